// The grammar parser: the data-change, CREATE TABLE and other statements.

#include "SQLite3.BaseParser.Private.h"

using namespace BaseParserDetail;

// ---- Shared pieces of the statement productions --------------------------------------------------

void TSQLiteBaseParser::QualifiedName(QString& schema, QString& name) {
  // The first name is read before the parser knows what it is. For "main.t", name first holds
  // "main"; the point then moves it to schema and name becomes "t". Without a point schema is left
  // as it was, so a caller that tests it must pass an empty string.
  name = ident_name();
  if (FCurrentInputSymbol == symPoint) {
    Get();
    schema = name;
    name = ident_name();
  }
}

// The statement productions are shared by top-level SQL and trigger bodies. create_trigger_stmt
// raises FInTriggerBody around the body, and this check, placed at a form the body may not use,
// reports it there while the same form parses normally elsewhere.
void TSQLiteBaseParser::RefuseInTrigger() {
  if (FInTriggerBody)
    SyntaxError(errNotInTrigger);
}

// Works like QualifiedName, except that a point inside a trigger body is an error: a statement
// there names its target table without a schema. The check waits for the point, so a plain name
// passes in both places.
void TSQLiteBaseParser::TargetName(QString& schema, QString& name) {
  name = ident_name();
  if (FCurrentInputSymbol == symPoint) {
    RefuseInTrigger();
    Get();
    schema = name;
    name = ident_name();
  }
}

// The result tells whether the word was written. Callers store it in flags such as UseColumn or
// FullForm, or use it to decide whether a clause follows.
bool TSQLiteBaseParser::Optional(int sym) {
  if (FCurrentInputSymbol != sym)
    return false;
  Get();
  return true;
}

// IF commits the parser: once it is read, NOT EXISTS must follow, and anything else is reported by
// Expect. Nothing is consumed when IF is absent.
bool TSQLiteBaseParser::IfNotExists() {
  if (FCurrentInputSymbol != symIF)
    return false;
  Get();
  Expect(symNOT);
  Expect(symEXISTS);
  return true;
}

bool TSQLiteBaseParser::IfExists() {
  if (FCurrentInputSymbol != symIF)
    return false;
  Get();
  Expect(symEXISTS);
  return true;
}

// Reads at most one of the words and returns its text. An empty result means that no symbol was
// consumed, which is how ConflictResolution and create_trigger_stmt detect a missing word.
QString TSQLiteBaseParser::OptionalWord(std::initializer_list<int> words) {
  for (int w : words)
    if (FCurrentInputSymbol == w) {
      Get();
      return LexString();
    }
  return QString();
}

// TO is excluded from the ignored name so that rollback_stmt still finds it in "ROLLBACK
// TRANSACTION TO sp". The result reports the word TRANSACTION, not the name, which is dropped.
bool TSQLiteBaseParser::TransactionWord() {
  if (!Optional(symTRANSACTION))
    return false;
  // The engine reads a name after TRANSACTION and ignores it.
  if (IsNameExcept({symTO}))
    ident_name();
  return true;
}

// The result starts with a space so that callers can append it straight to the statement word:
// "INSERT" plus " OR IGNORE" gives "INSERT OR IGNORE". Without OR it is empty and the statement
// word stays as it is.
QString TSQLiteBaseParser::OrResolution(int errorCode) {
  if (!Optional(symOR))
    return QString();
  // LexString gives the symbol read last, so the text of OR must be taken before
  // ConflictResolution reads the next word.
  QString result = QLatin1Char(' ') + LexString();
  const QString resolution = ConflictResolution(errorCode);
  if (!resolution.isEmpty())
    result += QLatin1Char(' ') + resolution;
  return result;
}

// The word is mandatory here. The caller passes the error code because the same five words serve
// INSERT OR, UPDATE OR and ON CONFLICT, and each place reports its own error.
QString TSQLiteBaseParser::ConflictResolution(int errorCode) {
  const QString word = OptionalWord({symROLLBACK, symABORT, symFAIL, symIGNORE, symREPLACE});
  if (word.isEmpty())
    SyntaxError(errorCode);
  return word;
}

void TSQLiteBaseParser::NameList(QStringList& names) {
  Expect(symOpenParen);
  CommaList([&] { names << ident_name(); });
  Expect(symCloseParen);
}

// The common end of UPDATE and DELETE. The clauses are tested one after another, so they are
// accepted in this order: WHERE, RETURNING, ORDER BY, LIMIT. The caller must already have read
// everything before WHERE.
void TSQLiteBaseParser::RowChangeTail(TRowChangeStmt& stmt) {
  if (Optional(symWHERE))
    stmt.SetWhereExpression(expr());
  if (FCurrentInputSymbol == symRETURNING)
    stmt.SetReturningClause(returning_clause());
  // One check covers both clauses and runs before either keyword is consumed. RETURNING needs no
  // check here because returning_clause makes its own.
  if (FCurrentInputSymbol == symORDER || FCurrentInputSymbol == symLIMIT)
    RefuseInTrigger();
  if (FCurrentInputSymbol == symORDER) {
    Get();
    Expect(symBY);
    CommaList([&] { stmt.OrderingTerms().Add(ordering_term()); });
  }
  if (FCurrentInputSymbol == symLIMIT) {
    Get();
    // Get has just consumed LIMIT, so this stores the keyword's text; the expression after it goes
    // to LimitExpr.
    stmt.SetLimit(LexString());
    stmt.SetLimitExpr(expr());
    if (FCurrentInputSymbol == symOFFSET || FCurrentInputSymbol == symComma) {
      Get();
      // Stores the separator as read, OFFSET or a comma. It matters because SQLite reads "LIMIT 5,
      // 10" as offset 5 and limit 10, while here the first expression goes to LimitExpr and the
      // second to OffsetExpr in both forms. The stored separator is what tells the two apart.
      stmt.SetOffset(LexString());
      stmt.SetOffsetExpr(expr());
    }
  }
}

// ---- INSERT, UPDATE, DELETE ----------------------------------------------------------------------

std::unique_ptr<TInsertStmt> TSQLiteBaseParser::insert_stmt() {
  auto result = std::make_unique<TInsertStmt>();
  if (FCurrentInputSymbol == symREPLACE) {
    Get();
    // REPLACE is a complete statement word and takes no OR part, so "REPLACE OR IGNORE" fails at
    // the INTO expected next.
    result->SetInsertKind(LexString());
  } else if (FCurrentInputSymbol == symINSERT) {
    Get();
    // The word is saved in its own statement because OrResolution moves the scanner on. C++ does
    // not fix which operand of + is evaluated first, so joining the two calls in one expression
    // could read the wrong symbol.
    const QString kind = LexString();
    result->SetInsertKind(kind + OrResolution(errInvalidInsertStmtOr));
  } else {
    SyntaxError(errInvalidInsertStmt);
  }
  Expect(symINTO);
  QualifiedNameInto(*result, &TInsertStmt::SetTableName, true);
  if (IsAs()) {
    Get();
    result->SetAlias(ident_name());
  }
  // DEFAULT VALUES replaces both the column list and the row source. It is refused inside a
  // trigger body.
  if (IsDefault()) {
    RefuseInTrigger();
    Expect(symDEFAULT);
    Expect(symVALUES);
    result->SetDefaultValues(true);
  } else {
    if (IsOpenParen())
      NameList(result->Columns());
    // A VALUES list has no branch of its own here: whatever supplies the rows, plain or introduced
    // by WITH, is left to select_or_with.
    result->SetSelectStmt(select_or_with());
  }
  // SQLite accepts several ON CONFLICT clauses and tries them in the order written, so they are
  // collected in source order. RETURNING can follow only after the last of them.
  while (FCurrentInputSymbol == symON)
    result->UpsertClauses().Add(upsert_clause());
  if (FCurrentInputSymbol == symRETURNING)
    result->SetReturningClause(returning_clause());
  return result;
}

std::unique_ptr<TUpsertClause> TSQLiteBaseParser::upsert_clause() {
  auto result = std::make_unique<TUpsertClause>();
  Expect(symON);
  Expect(symCONFLICT);
  // The conflict target is optional. Without it IndexedColumns stays unset, and a WHERE directly
  // after CONFLICT is not accepted because it would have no target to belong to.
  if (FCurrentInputSymbol == symOpenParen) {
    Get();
    auto columns = std::make_unique<TIndexColumnList>();
    CommaList([&] { columns->Add(indexed_column()); });
    Expect(symCloseParen);
    result->SetIndexedColumns(std::move(columns));
    // This WHERE belongs to the conflict target, where it matches a partial index; the one after
    // SET below filters the update. In "ON CONFLICT(a) WHERE b > 0 DO UPDATE SET c = 1 WHERE d",
    // "b > 0" goes to ConflictWhereExpr and "d" to UpdateWhereExpr.
    if (Optional(symWHERE))
      result->SetConflictWhereExpr(expr());
  }
  Expect(symDO);
  if (FCurrentInputSymbol == symNOTHING) {
    Get();
    result->SetNothing(true);
  } else if (FCurrentInputSymbol == symUPDATE) {
    Get();
    result->SetNothing(false);
    Expect(symSET);
    auto items = std::make_unique<TUpdateItemList>();
    CommaList([&] { items->Add(update_item()); });
    result->SetUpdateList(std::move(items));
    if (Optional(symWHERE))
      result->SetUpdateWhereExpr(expr());
  } else {
    SyntaxError(errInvalidUpsertClause);
  }
  return result;
}

// Serves both UPDATE and the DO UPDATE part of an upsert. An item has one or more columns but a
// single value expression.
std::unique_ptr<TUpdateItem> TSQLiteBaseParser::update_item() {
  auto result = std::make_unique<TUpdateItem>();
  if (IsOpenParen()) {
    // Records the parentheses themselves, since "(a) = 1" and "a = 1" both leave one entry in
    // Columns. For "(a, b) = (1, 2)" Columns holds two names and Values one expression, the whole
    // right side.
    result->SetUseColumnList(true);
    NameList(result->Columns());
  } else {
    result->Columns() << ident_name();
  }
  Expect(symEqual);
  result->Values().Add(expr());
  return result;
}

std::unique_ptr<TUpdateStmt> TSQLiteBaseParser::update_stmt() {
  auto result = std::make_unique<TUpdateStmt>();
  Expect(symUPDATE);
  // Saved before OrResolution reads on, for the same reason as in insert_stmt.
  const QString kind = LexString();
  result->SetUpdateKind(kind + OrResolution(errInvalidUpdateStmt));
  result->SetQualifiedTableName(qualified_table_name());
  Expect(symSET);
  CommaList([&] { result->UpdateList().Add(update_item()); });
  // FROM comes between the SET list and WHERE, so it is read here rather than in RowChangeTail,
  // which DELETE shares.
  if (Optional(symFROM))
    result->SetJoinSource(join_source());
  RowChangeTail(*result);
  return result;
}

std::unique_ptr<TDeleteStmt> TSQLiteBaseParser::delete_stmt() {
  auto result = std::make_unique<TDeleteStmt>();
  Expect(symDELETE);
  Expect(symFROM);
  result->SetQualifiedTableName(qualified_table_name());
  RowChangeTail(*result);
  return result;
}

std::unique_ptr<TQualifiedTableName> TSQLiteBaseParser::qualified_table_name() {
  auto result = std::make_unique<TQualifiedTableName>();
  QualifiedNameInto(*result, &TQualifiedTableName::SetTableName, true);
  // Here an alias needs AS: "UPDATE t x SET" is refused, as the engine refuses it.
  if (IsAs()) {
    Get();
    result->SetAlias(ident_name());
  }
  // The two index hints exclude each other, and both are refused inside a trigger body. NOT can be
  // taken without looking further ahead because nothing else that may follow the table name in
  // UPDATE or DELETE starts with it.
  if (FCurrentInputSymbol == symINDEXED) {
    RefuseInTrigger();
    Get();
    Expect(symBY);
    result->SetIndexedBy(ident_name());
  } else if (FCurrentInputSymbol == symNOT) {
    RefuseInTrigger();
    Get();
    Expect(symINDEXED);
    result->SetNotIndexed(true);
  }
  return result;
}

std::unique_ptr<TReturningClause> TSQLiteBaseParser::returning_clause() {
  auto result = std::make_unique<TReturningClause>();
  // The refusal sits here rather than in the callers, so INSERT, UPDATE and DELETE are covered by
  // one check while RETURNING is still the current symbol.
  RefuseInTrigger();
  Expect(symRETURNING);
  CommaList([&] { result->ReturningTerms().Add(returning_term()); });
  return result;
}

// The star forms are tested before expr() gets the input. The All flag marks a bare "*" alone;
// "t.*" is stored as an expression made of the name, the dot and the star.
std::unique_ptr<TReturningTerm> TSQLiteBaseParser::returning_term() {
  auto result = std::make_unique<TReturningTerm>();
  if (IsStar()) {
    Expect(symStar);
    result->SetAll(true);
    return result;
  }
  if (IsTableStar()) {
    // The engine reads "t.*" here and refuses it only when it resolves the clause.
    auto e = std::make_unique<TExpr>();
    e->Add(stIdentifier, ident_name());
    AddLookAhead(e.get(), stDot);
    AddLookAhead(e.get(), stAll);
    result->SetExpr(std::move(e));
    return result;
  }
  result->SetExpr(expr());
  if (IsAs()) {
    Get();
    // Keeps the difference between "a AS b" and "a b", which give the same alias.
    result->SetUseAs(true);
    result->SetColumnAlias(ident_name());
  } else if (IsNameExcept({symORDER, symLIMIT})) {
    // ORDER BY and LIMIT of UPDATE and DELETE may follow the clause.
    result->SetColumnAlias(ident_name());
  }
  return result;
}

// ---- CREATE TABLE --------------------------------------------------------------------------------

std::unique_ptr<TCreateTableStmt> TSQLiteBaseParser::create_table_stmt() {
  auto result = std::make_unique<TCreateTableStmt>();
  Expect(symTABLE);
  result->SetIfNotExists(IfNotExists());
  QualifiedNameInto(*result, &TCreateTableStmt::SetTableName);
  if (FCurrentInputSymbol == symOpenParen) {
    Get();
    // The first entry must be a column, so a table that opens with a constraint is refused.
    // Constraints are looked for only after a comma.
    result->ColumnDefs().Add(column_def());
    while (FCurrentInputSymbol == symComma) {
      Get();
      if (IsTableConstraintStart()) {
        // Table constraints need no comma between them.
        do
          table_constraint(*result);
        while (IsTableConstraintStart());
      } else {
        result->ColumnDefs().Add(column_def());
      }
    }
    Expect(symCloseParen);
    // Reads exactly one option and reports anything else. The loop below calls it after each
    // comma, so the options may come in either order, as in "WITHOUT ROWID, STRICT", while a
    // trailing comma is an error.
    auto tableOption = [&] {
      if (FCurrentInputSymbol == symSTRICT) {
        Get();
        result->SetStrict(true);
      } else if (FCurrentInputSymbol == symWITHOUT) {
        Get();
        Expect(symROWID);
        result->SetWithoutRowid(true);
      } else {
        SyntaxError(errInvalidCreateTableOption);
      }
    };
    if (FCurrentInputSymbol == symSTRICT || FCurrentInputSymbol == symWITHOUT) {
      tableOption();
      while (FCurrentInputSymbol == symComma) {
        Get();
        tableOption();
      }
    }
  } else if (FCurrentInputSymbol == symAS) {
    Get();
    // This form takes neither column definitions nor table options; the columns come from the
    // query.
    result->SetAsSelectStmt(select_or_with());
  } else {
    SyntaxError(errInvalidCreateTableStmt);
  }
  return result;
}

// Also used by ALTER TABLE ADD. The type is optional, and the constraints need no separator, so
// the loop goes on as long as the next symbol can start one.
std::unique_ptr<TColumnDef> TSQLiteBaseParser::column_def() {
  auto result = std::make_unique<TColumnDef>();
  result->SetColumnName(ident_name());
  if (IsTypeNameWord())
    type_name(result->TypeName());
  // IsDeferrableStart is tested beside the symbol set because a deferral clause can stand apart
  // from its REFERENCES clause; column_constraint then attaches it.
  while (In(5, FCurrentInputSymbol) || IsDeferrableStart())
    column_constraint(*result);
  return result;
}

void TSQLiteBaseParser::type_name(TTypeName& typeName) {
  // A type may be several words: "UNSIGNED BIG INT" gives three entries in Names.
  typeName.Names() << ident_name();
  while (IsTypeNameWord())
    typeName.Names() << ident_name();
  if (FCurrentInputSymbol == symOpenParen) {
    Get();
    const QString size = signed_number();
    typeName.SetSize(size);
    // The first number serves as both size and precision. "VARCHAR(20)" gives size 20, precision
    // 20 and no scale; "DECIMAL(10, 2)" gives size 10, precision 10 and scale 2.
    typeName.SetPrecision(size);
    if (Optional(symComma))
      typeName.SetScale(signed_number());
    Expect(symCloseParen);
  }
}

// Reads one constraint per call and writes it into the column; column_def calls it again for the
// next. The optional name is read first and passed to whichever kind follows.
void TSQLiteBaseParser::column_constraint(TColumnDef& column) {
  QString name;
  if (Optional(symCONSTRAINT))
    name = ident_name();
  // A name alone is a constraint of its own to the engine, one that constrains nothing.
  if (!name.isEmpty() && !In(5, FCurrentInputSymbol) && !IsDeferrableStart())
    return;
  // Another CONSTRAINT after a name starts the next constraint, so it is left unread for the
  // following call. In "CONSTRAINT a CONSTRAINT b UNIQUE" the first call ends after "a" and the
  // second reads the named UNIQUE.
  if (FCurrentInputSymbol == symCONSTRAINT)
    return;
  // The engine also takes a deferral clause here: it belongs to the last REFERENCES clause.
  if (IsDeferrableStart()) {
    // With no REFERENCES clause before it the deferral is still parsed, but into an object that is
    // thrown away. Otherwise the reference points into the last foreign key the column owns, which
    // is changed in place. This runs before the switch because NOT also begins NOT NULL, and the
    // switch would demand NULL after it.
    TForeignKeyClause scratch;
    TForeignKeyClause& clause =
        column.ForeignKeys().IsEmpty() ? scratch : *column.ForeignKeys().Last()->ForeignKeyClause();
    deferrable_clause(clause);
    return;
  }
  switch (FCurrentInputSymbol) {
  case symPRIMARY:
    Get();
    Expect(symKEY);
    column.SetPrimaryKey(true);
    column.SetPrimaryKeyConstraintName(name);
    if (FCurrentInputSymbol == symASC || FCurrentInputSymbol == symDESC) {
      Get();
      column.SetPrimaryKeyOrderDir(LexString());
    }
    if (FCurrentInputSymbol == symON)
      column.SetPrimaryKeyConflictClause(conflict_clause());
    // AUTOINCREMENT is read last, after the sort direction and the conflict clause, as in "PRIMARY
    // KEY ASC ON CONFLICT ABORT AUTOINCREMENT".
    column.SetPrimaryKeyAutoincrement(Optional(symAUTOINCREMENT));
    break;
  case symNOT:
  case symNULL:
    if (FCurrentInputSymbol == symNOT) {
      Get();
      column.SetNotNull(true);
      column.SetNotNullConstraintName(name);
    }
    Expect(symNULL);
    // NULL is marked only if the column is not NOT NULL. After "NOT NULL" NotNull is true and Null
    // becomes false; after plain "NULL" on a column without NOT NULL, Null becomes true. In "NOT
    // NULL NULL" the earlier NOT NULL wins.
    column.SetNull(!column.NotNull());
    if (FCurrentInputSymbol == symON)
      column.SetNotNullConflictClause(conflict_clause());
    break;
  case symUNIQUE:
    Get();
    column.SetUnique(true);
    column.SetUniqueConstraintName(name);
    if (FCurrentInputSymbol == symON)
      column.SetUniqueConflictClause(conflict_clause());
    break;
  case symCHECK: {
    Get();
    auto check = std::make_unique<TCheckConstraint>(name);
    Expect(symOpenParen);
    // The opening parenthesis has been consumed, so the scanner's next symbol is the first of the
    // expression. Its position must be noted now, before expr() moves on.
    const int start = FScanner->NextSymbol().Pos;
    check->SetExpr(expr());
    // Must run before the closing parenthesis is read, because SourceFrom ends at the last
    // consumed symbol. A call after Expect would put ")" into the text.
    check->SetSourceText(SourceFrom(start));
    column.CheckConstraints().Add(std::move(check));
    Expect(symCloseParen);
    break;
  }
  case symDEFAULT:
    Get();
    column.SetDefaultConstraintName(name);
    switch (FCurrentInputSymbol) {
    case symIdent:
      Get();
      column.SetDefaultValue(LexString());
      break;
    case symIntegerLiteral:
    case symFloatingPointLiteral:
      column.SetDefaultValue(signed_number());
      break;
    case symPlus:
    case symMinus: {
      // The engine takes a sign before any literal ("DEFAULT -'x'").
      const int next = PeekSymbol(1);
      if (next == symIntegerLiteral || next == symFloatingPointLiteral) {
        column.SetDefaultValue(signed_number());
      } else {
        // The sign and the literal are read separately and joined as text. The sign must be saved
        // first because literal_value() reads on and changes what LexString returns.
        Get();
        const QString sign = LexString();
        std::unique_ptr<TSQLItem> literal = literal_value();
        column.SetDefaultValue(sign + (literal ? literal->Value() : QString()));
      }
      break;
    }
    case symStringLiteral:
    case symBlobLiteral:
    case symNULL:
    case symCURRENT_TIME:
    case symCURRENT_DATE:
    case symCURRENT_TIMESTAMP: {
      std::unique_ptr<TSQLItem> literal = literal_value();
      column.SetDefaultValue(literal ? literal->Value() : QString());
      break;
    }
    case symOpenParen: {
      Get();
      std::unique_ptr<TExpr> value = expr();
      // The parentheses are consumed but are not part of the expression, so they are put back.
      // SQLite needs them around an expression default, and without them the stored value would
      // not be valid after DEFAULT.
      column.SetDefaultValue(QStringLiteral("(") + value->Text() + QStringLiteral(")"));
      Expect(symCloseParen);
      break;
    }
    case symTRUE:
    case symFALSE:
      // Stored as a bool, not as text. The test must come before Get, which replaces the current
      // symbol.
      column.SetDefaultValue(FCurrentInputSymbol == symTRUE);
      Get();
      break;
    default:
      SyntaxError(errInvalidColumnConstraintDefault);
      break;
    }
    break;
  case symCOLLATE:
    Get();
    column.SetCollateConstraintName(name);
    column.SetCollateValue(ident_name());
    break;
  case symGENERATED:
  case symAS: {
    // GENERATED ALWAYS may be left out as a whole, but GENERATED without ALWAYS is an error.
    // "GENERATED ALWAYS AS (a + b)" and "AS (a + b)" fill the same fields.
    if (Optional(symGENERATED))
      Expect(symALWAYS);
    Expect(symAS);
    Expect(symOpenParen);
    column.SetGeneratedConstraintName(name);
    column.SetGeneratedExpr(expr()->Text());
    Expect(symCloseParen);
    // Without either word the storage is left unset, and SQLite then treats the column as VIRTUAL.
    if (FCurrentInputSymbol == symSTORED || FCurrentInputSymbol == symVIRTUAL) {
      Get();
      column.SetGeneratedStorage(LexString());
    }
    break;
  }
  case symREFERENCES: {
    // Foreign keys are collected in a list, so a column may have several. A later deferral clause
    // goes to the last of them, which makes the order of adding significant.
    auto constraint = std::make_unique<TForeignKeyColumnConstraint>(name);
    constraint->SetForeignKeyClause(foreign_key_clause());
    column.ForeignKeys().Add(std::move(constraint));
    break;
  }
  default:
    SyntaxError(errInvalidColumnConstraint);
    break;
  }
}

// The table-level counterpart of column_constraint: one constraint per call, with the columns
// named explicitly. create_table_stmt repeats the call, with or without commas between
// constraints.
void TSQLiteBaseParser::table_constraint(TCreateTableStmt& table) {
  QString name;
  if (FCurrentInputSymbol == symCONSTRAINT) {
    Get();
    name = ident_name();
    // A name alone constrains nothing; the engine accepts it.
    if (FCurrentInputSymbol == symCONSTRAINT || FCurrentInputSymbol == symComma || FCurrentInputSymbol == symCloseParen)
      return;
  }
  switch (FCurrentInputSymbol) {
  case symPRIMARY:
    Get();
    Expect(symKEY);
    // A table's primary key is kept in fields of the statement itself, while UNIQUE, CHECK and
    // FOREIGN KEY constraints are added to lists as objects that carry their own name.
    table.SetPrimaryKeyConstraintName(name);
    Expect(symOpenParen);
    CommaList([&] { table.PrimaryKeyColumns().Add(indexed_column()); });
    // The engine reads AUTOINCREMENT after the last column (it applies to a single INTEGER column).
    table.SetPrimaryKeyAutoincrement(Optional(symAUTOINCREMENT));
    Expect(symCloseParen);
    if (FCurrentInputSymbol == symON)
      table.SetPrimaryKeyConflictClause(conflict_clause());
    break;
  case symUNIQUE: {
    Get();
    auto unique = std::make_unique<TUniqueTableConstraint>(name);
    Expect(symOpenParen);
    CommaList([&] { unique->Columns().Add(indexed_column()); });
    Expect(symCloseParen);
    if (FCurrentInputSymbol == symON)
      unique->SetConflictClause(conflict_clause());
    table.UniqueConstraints().Add(std::move(unique));
    break;
  }
  case symCHECK: {
    Get();
    auto check = std::make_unique<TCheckConstraint>(name);
    Expect(symOpenParen);
    // Notes where the expression starts, as for a column CHECK; SourceFrom is again called before
    // the closing parenthesis is consumed.
    const int start = FScanner->NextSymbol().Pos;
    check->SetExpr(expr());
    check->SetSourceText(SourceFrom(start));
    Expect(symCloseParen);
    // The engine reads and ignores a conflict clause here.
    if (FCurrentInputSymbol == symON)
      conflict_clause();
    table.CheckConstraints().Add(std::move(check));
    break;
  }
  case symFOREIGN: {
    Get();
    Expect(symKEY);
    auto foreignKey = std::make_unique<TForeignKeyTableConstraint>(name);
    NameList(foreignKey->Columns());
    foreignKey->SetForeignKeyClause(foreign_key_clause());
    table.ForeignKeys().Add(std::move(foreignKey));
    break;
  }
  default:
    SyntaxError(errInvalidTableConstraint);
    break;
  }
}

// Fills either the column name or the expression and leaves the other empty or null, so a reader
// of the result must check which one is set. "a COLLATE NOCASE DESC" read as a plain column gives
// name "a", collation "NOCASE" and direction "DESC". Empty strings mean that the part was not
// written.
std::unique_ptr<TIndexColumn> TSQLiteBaseParser::indexed_column() {
  std::unique_ptr<TExpr> expression;
  QString columnName;
  if (IsPlainIndexedColumn())
    columnName = ident_name();
  else
    expression = expr();
  QString collation;
  if (Optional(symCOLLATE))
    collation = ident_name();
  const QString direction = OptionalWord({symASC, symDESC});
  return std::make_unique<TIndexColumn>(std::move(expression), columnName, collation, direction);
}

std::unique_ptr<TForeignKeyClause> TSQLiteBaseParser::foreign_key_clause() {
  auto result = std::make_unique<TForeignKeyClause>();
  Expect(symREFERENCES);
  result->SetParentTable(ident_name());
  if (FCurrentInputSymbol == symOpenParen) {
    Get();
    CommaList([&] { result->ParentColumns() << ident_name(); });
    Expect(symCloseParen);
  }
  // One rule object is reused for the whole loop, and ProcessRule gets it after each clause. ON
  // DELETE, ON UPDATE and MATCH may therefore come in mixed order.
  TForeignKeyRule rule;
  while (FCurrentInputSymbol == symON || FCurrentInputSymbol == symMATCH) {
    foreign_key_rule(rule);
    result->ProcessRule(rule);
  }
  // Starts both fields as empty, meaning not written; deferrable_clause then overwrites them if
  // the clause is there. Resetting after that call would lose what it read.
  result->SetDeferrable(QString());
  result->SetInitially(QString());
  if (IsDeferrableStart())
    deferrable_clause(*result);
  return result;
}

void TSQLiteBaseParser::foreign_key_rule(TForeignKeyRule& rule) {
  // The caller reuses the object, so the event and action are cleared first. Otherwise a MATCH
  // after "ON DELETE CASCADE" would still carry the delete event and its action.
  rule.When = fkwUnknown;
  rule.Action.clear();
  if (FCurrentInputSymbol == symON) {
    Get();
    if (FCurrentInputSymbol == symDELETE) {
      Get();
      rule.When = fkwOnDelete;
    } else if (FCurrentInputSymbol == symUPDATE) {
      Get();
      rule.When = fkwOnUpdate;
    } else {
      SyntaxError(errInvalidForeignKeyRuleEvent);
    }
    switch (FCurrentInputSymbol) {
    case symSET:
      Get();
      if (FCurrentInputSymbol == symNULL) {
        Get();
        // Actions are stored as fixed upper-case text rather than as written, so "set null" and
        // "SET  NULL" both become "SET NULL".
        rule.Action = QStringLiteral("SET NULL");
      } else if (FCurrentInputSymbol == symDEFAULT) {
        Get();
        rule.Action = QStringLiteral("SET DEFAULT");
      } else {
        SyntaxError(errInvalidForeignKeyRuleSet);
      }
      break;
    case symCASCADE:
      Get();
      rule.Action = QStringLiteral("CASCADE");
      break;
    case symRESTRICT:
      Get();
      rule.Action = QStringLiteral("RESTRICT");
      break;
    case symNO:
      Get();
      Expect(symACTION);
      rule.Action = QStringLiteral("NO ACTION");
      break;
    default:
      SyntaxError(errInvalidForeignKeyRuleAction);
      break;
    }
  } else if (FCurrentInputSymbol == symMATCH) {
    Get();
    rule.MatchIdentifier = ident_name();
  } else {
    SyntaxError(errInvalidForeignKeyRule);
  }
}

// Writes into a clause that already exists, because column_constraint can call it after the
// foreign key has been added. INITIALLY is read only after DEFERRABLE or NOT DEFERRABLE; standing
// alone it is an error.
void TSQLiteBaseParser::deferrable_clause(TForeignKeyClause& clause) {
  if (FCurrentInputSymbol == symNOT) {
    Get();
    Expect(symDEFERRABLE);
    clause.SetDeferrable(QStringLiteral("NOT DEFERRABLE"));
  } else if (FCurrentInputSymbol == symDEFERRABLE) {
    Get();
    clause.SetDeferrable(QStringLiteral("DEFERRABLE"));
  } else {
    SyntaxError(errInvalidDeferrableClause);
  }
  if (FCurrentInputSymbol == symINITIALLY) {
    Get();
    if (FCurrentInputSymbol == symDEFERRED) {
      Get();
      clause.SetInitially(QStringLiteral("DEFERRED"));
    } else if (FCurrentInputSymbol == symIMMEDIATE) {
      Get();
      clause.SetInitially(QStringLiteral("IMMEDIATE"));
    } else {
      SyntaxError(errInvalidDeferrableInitially);
    }
  }
}

// Returns the resolution word alone: "ON CONFLICT REPLACE" gives "REPLACE". ON CONFLICT without a
// valid word is an error.
QString TSQLiteBaseParser::conflict_clause() {
  Expect(symON);
  Expect(symCONFLICT);
  return ConflictResolution(errInvalidConflictClause);
}

// ---- The other statements ------------------------------------------------------------------------

std::unique_ptr<TSQLStmt> TSQLiteBaseParser::create_stmt() {
  Expect(symCREATE);
  // Sorts out the forms that cannot be temporary. Indexes and virtual tables leave at once;
  // tables, triggers and views go on to the second switch, where TEMP or TEMPORARY may have come
  // first. "CREATE TEMP INDEX" is thus refused there.
  switch (FCurrentInputSymbol) {
  case symUNIQUE:
  case symINDEX:
    return create_index_stmt();
  case symVIRTUAL:
    return create_virtual_table_stmt();
  case symTABLE:
  case symTEMP:
  case symTEMPORARY:
  case symTRIGGER:
  case symVIEW:
    break;
  default:
    SyntaxError(errInvalidCreateStmt);
    return nullptr;
  }
  const int tempWord = FCurrentInputSymbol == symTEMP || FCurrentInputSymbol == symTEMPORARY ? FCurrentInputSymbol : 0;
  if (tempWord != 0)
    Get();
  // Writes both flags each time, so at most one is true and both are false when neither word was
  // given. The difference is kept so that the word can be written back as it was read.
  auto markTemp = [tempWord](auto& stmt) {
    stmt->SetTemp(tempWord == symTEMP);
    stmt->SetTemporary(tempWord == symTEMPORARY);
  };
  switch (FCurrentInputSymbol) {
  case symTABLE: {
    auto result = create_table_stmt();
    markTemp(result);
    return result;
  }
  case symTRIGGER: {
    auto result = create_trigger_stmt();
    markTemp(result);
    // A temporary trigger's schema can only be its table's, which the model writes before the table
    // only for TEMPORARY; both words mean the same to the engine.
    if (result->Temp() && !result->DatabaseName().isEmpty()) {
      // For "CREATE TEMP TRIGGER x ... ON main.t" the database name is "main", so Temp is cleared
      // and Temporary set in its place.
      result->SetTemp(false);
      result->SetTemporary(true);
    }
    return result;
  }
  case symVIEW: {
    auto result = create_view_stmt();
    markTemp(result);
    return result;
  }
  default:
    SyntaxError(errInvalidCreateTempStmt);
    return nullptr;
  }
}

std::unique_ptr<TCreateIndexStmt> TSQLiteBaseParser::create_index_stmt() {
  auto result = std::make_unique<TCreateIndexStmt>();
  result->SetUnique(Optional(symUNIQUE));
  Expect(symINDEX);
  result->SetIfNotExists(IfNotExists());
  QualifiedNameInto(*result, &TCreateIndexStmt::SetIndexName);
  Expect(symON);
  // The table takes no schema: it lies in the same database as the index, whose name can carry
  // one. "ON main.t" fails at the point, where "(" is expected.
  result->SetTableName(ident_name());
  Expect(symOpenParen);
  CommaList([&] { result->Columns().Add(indexed_column()); });
  Expect(symCloseParen);
  if (Optional(symWHERE))
    result->SetWhere(expr());
  return result;
}

std::unique_ptr<TCreateViewStmt> TSQLiteBaseParser::create_view_stmt() {
  auto result = std::make_unique<TCreateViewStmt>();
  Expect(symVIEW);
  result->SetIfNotExists(IfNotExists());
  QualifiedNameInto(*result, &TCreateViewStmt::SetViewName);
  if (FCurrentInputSymbol == symOpenParen) {
    QStringList columns;
    NameList(columns);
    result->SetColumns(columns);
  }
  Expect(symAS);
  result->SetSelectStmt(select_or_with());
  return result;
}

std::unique_ptr<TCreateTriggerStmt> TSQLiteBaseParser::create_trigger_stmt() {
  auto result = std::make_unique<TCreateTriggerStmt>();
  Expect(symTRIGGER);
  // WhenClause holds the timing (BEFORE, AFTER or INSTEAD OF), not the WHEN condition, which goes
  // to WhenExpression below. Empty means that no timing was written, which SQLite takes as BEFORE.
  result->SetWhenClause(QString());
  result->SetIfNotExists(IfNotExists());
  QualifiedNameInto(*result, &TCreateTriggerStmt::SetTriggerName);

  if (FCurrentInputSymbol == symBEFORE || FCurrentInputSymbol == symAFTER) {
    Get();
    result->SetWhenClause(LexString());
  } else if (FCurrentInputSymbol == symINSTEAD) {
    Get();
    // The two words are joined from separate reads, so INSTEAD must be saved before Expect moves
    // on to OF.
    QString timing = LexString();
    Expect(symOF);
    result->SetWhenClause(timing + QLatin1Char(' ') + LexString());
  }

  if (FCurrentInputSymbol == symDELETE || FCurrentInputSymbol == symINSERT) {
    Get();
    result->SetDatabaseEvent(LexString());
  } else if (FCurrentInputSymbol == symUPDATE) {
    Get();
    QString event = LexString();
    if (FCurrentInputSymbol == symOF) {
      Get();
      // The event text becomes "UPDATE OF", while the column names go to Columns. Plain UPDATE
      // leaves Columns empty.
      event += QLatin1Char(' ') + LexString();
      CommaList([&] { result->Columns() << ident_name(); });
    }
    result->SetDatabaseEvent(event);
  }

  Expect(symON);
  QString tableSchema, table;
  QualifiedName(tableSchema, table);
  result->SetTableName(table);
  // The engine keeps a schema before the table ("ON main.t"); the model holds one schema, written
  // before the trigger name, or before the table for a TEMPORARY trigger.
  if (!tableSchema.isEmpty() && result->DatabaseName().isEmpty())
    result->SetDatabaseName(tableSchema);
  if (FCurrentInputSymbol == symFOR) {
    Get();
    // FOR, EACH and the last word are collected one by one as they are consumed, giving for
    // example "FOR EACH ROW". If the whole phrase is absent, TriggerAction is not set.
    QString action = LexString();
    Expect(symEACH);
    action += QLatin1Char(' ') + LexString();
    const QString rowOrStatement = OptionalWord({symROW, symSTATEMENT});
    if (rowOrStatement.isEmpty())
      SyntaxError(errInvalidCreateTriggerStmt);
    else
      action += QLatin1Char(' ') + rowOrStatement;
    result->SetTriggerAction(action);
  }
  if (Optional(symWHEN))
    result->SetWhenExpression(expr());

  Expect(symBEGIN);
  // Raised after the header, so the limits of RefuseInTrigger apply to the body's statements
  // alone. The nested productions see the flag because they run on this same parser object.
  FInTriggerBody = true;
  // A symbol that can start a body statement keeps the loop going, and END stops it. Those not
  // named in the switch go to select_stmt. A semicolon is required after every statement, the last
  // one included.
  while (In(4, FCurrentInputSymbol)) {
    std::unique_ptr<TSQLStmt> statement;
    switch (FCurrentInputSymbol) {
    case symUPDATE:
      statement = update_stmt();
      break;
    case symINSERT:
    case symREPLACE:
      statement = insert_stmt();
      break;
    case symDELETE:
      statement = delete_stmt();
      break;
    case symWITH:
      statement = with_stmt();
      break;
    default:
      statement = select_stmt();
      break;
    }
    result->Statements().Add(std::move(statement));
    Expect(symSemicolon);
  }
  // Must be cleared once the body is done, or the next statement read by this parser would be
  // refused schema names, RETURNING and the other limited forms.
  FInTriggerBody = false;
  Expect(symEND);
  return result;
}

std::unique_ptr<TCreateVirtualTableStmt> TSQLiteBaseParser::create_virtual_table_stmt() {
  auto result = std::make_unique<TCreateVirtualTableStmt>();
  Expect(symVIRTUAL);
  Expect(symTABLE);
  result->SetIfNotExists(IfNotExists());
  QualifiedNameInto(*result, &TCreateVirtualTableStmt::SetTableName);
  Expect(symUSING);
  result->SetModuleName(ident_name());
  if (FCurrentInputSymbol == symOpenParen) {
    Get();
    // Without parentheses Arguments is left untouched. The closing parenthesis is not consumed by
    // module_arguments, so it is checked here.
    result->Arguments() = module_arguments();
    Expect(symCloseParen);
  }
  return result;
}

// Cuts the text from Start to the end of the last consumed symbol, so the result depends on when
// it is called. If the source is "CHECK (a > 0)", Start is 7 and the last symbol "0" is at 11 with
// length 1, so 11 + 1 - 7 = 5 characters are taken: "a > 0".
QString TSQLiteBaseParser::SourceFrom(int Start) const {
  const TSQLSymbolPosition& last = FScanner->CurrentSymbol();
  return FScanner->SourceStream().mid(Start, last.Pos + last.Len - Start);
}

QStringList TSQLiteBaseParser::module_arguments() {
  // Each argument is kept as its source text from its first to its last symbol: a module reads its
  // arguments as written ("filename=data.csv" must not become "filename = data.csv"), and a comma
  // inside parentheses belongs to the argument.
  QStringList result;
  int depth = 0;
  // -1 means that the current argument has no symbol yet. start is set by its first symbol and end
  // moves with each one, so blanks and comments around an argument are dropped while those inside
  // it stay.
  int start = -1;
  int end = -1;
  auto appendArgument = [&] {
    result << (start < 0 ? QString() : FScanner->SourceStream().mid(start, end - start));
    start = end = -1;
  };
  for (;;) {
    const int s = FCurrentInputSymbol;
    // The list ends at the parenthesis that closes it, which is left for the caller. End of input
    // also stops the loop, since an unclosed list would otherwise run on forever; the caller's
    // Expect then reports the missing parenthesis.
    if ((s == symCloseParen && depth == 0) || s == symEOF) {
      // The last argument has no comma after it, so it is added here. Empty arguments are kept:
      // "()" gives one empty string, and "(a,)" gives "a" and an empty string.
      appendArgument();
      return result;
    }
    if (s == symComma && depth == 0) {
      appendArgument();
      Get();
      continue;
    }
    if (s == symNoSym)
      SyntaxError(symNoSym);
    Get();
    const TSQLSymbolPosition& symbol = FScanner->CurrentSymbol();
    if (start < 0)
      start = symbol.Pos;
    end = symbol.Pos + symbol.Len;
    // Uses the kind saved before Get, since the current symbol is already the next one. In "(x(b,
    // c), d)" the first comma comes at depth 1 and stays inside, so the arguments are "x(b, c)"
    // and "d".
    if (s == symOpenParen)
      ++depth;
    else if (s == symCloseParen)
      --depth;
  }
}

std::unique_ptr<TSQLStmt> TSQLiteBaseParser::drop_stmt() {
  Expect(symDROP);
  // The four DROP forms differ only in the class and in the setter for the name, so both are
  // passed in. The first Get consumes the object word that the switch below has tested but not
  // read. The result is converted to the base pointer so that every branch returns the same type.
  auto read = [this](auto result, auto setName) {
    Get();
    result->SetIfExists(IfExists());
    QString schema, name;
    QualifiedName(schema, name);
    result->SetDatabaseName(schema);
    (result.get()->*setName)(name);
    return std::unique_ptr<TSQLStmt>(std::move(result));
  };
  switch (FCurrentInputSymbol) {
  case symINDEX:
    return read(std::make_unique<TDropIndexStmt>(), &TDropIndexStmt::SetIndexName);
  case symTABLE:
    return read(std::make_unique<TDropTableStmt>(), &TDropTableStmt::SetTableName);
  case symTRIGGER:
    return read(std::make_unique<TDropTriggerStmt>(), &TDropTriggerStmt::SetTriggerName);
  case symVIEW:
    return read(std::make_unique<TDropViewStmt>(), &TDropViewStmt::SetViewName);
  default:
    SyntaxError(errInvalidDropStmt);
    return nullptr;
  }
}

std::unique_ptr<TAlterTableStmt> TSQLiteBaseParser::alter_table_stmt() {
  auto result = std::make_unique<TAlterTableStmt>();
  Expect(symALTER);
  Expect(symTABLE);
  QualifiedNameInto(*result, &TAlterTableStmt::SetTableName);
  // COLUMN is optional in all three column forms; the flag records whether it was written.
  auto columnWord = [&] { result->SetUseColumn(Optional(symCOLUMN)); };
  switch (FCurrentInputSymbol) {
  case symRENAME:
    Get();
    result->SetIsRename(true);
    // TO directly after RENAME means the table itself is renamed. Otherwise a column is: "RENAME a
    // TO b" gives old name "a" and new name "b".
    if (FCurrentInputSymbol == symTO) {
      Get();
      result->SetNewTableName(ident_name());
    } else {
      columnWord();
      result->SetOldColumnName(ident_name());
      Expect(symTO);
      result->SetNewColumnName(ident_name());
    }
    break;
  case symADD:
    Get();
    result->SetIsAddColumn(true);
    columnWord();
    // Takes the full column grammar. SQLite's further limits on added columns, such as no PRIMARY
    // KEY, are not checked here.
    result->SetColumnDef(column_def());
    break;
  case symDROP:
    Get();
    result->SetIsDropColumn(true);
    columnWord();
    result->SetColumnName(ident_name());
    break;
  default:
    SyntaxError(errInvalidAlterTableStmt);
    break;
  }
  return result;
}

std::unique_ptr<TAnalyzeStmt> TSQLiteBaseParser::analyze_stmt() {
  auto result = std::make_unique<TAnalyzeStmt>();
  Expect(symANALYZE);
  // The engine analyzes every database when no name follows.
  if (IsName()) {
    // A lone name is stored as the database name, although SQLite may also take it for a table or
    // an index: the syntax alone cannot tell them apart. "ANALYZE main.t" fills both fields.
    result->SetDatabaseName(ident_name());
    if (Optional(symPoint))
      result->SetTableName(ident_name());
  }
  return result;
}

std::unique_ptr<TAttachStmt> TSQLiteBaseParser::attach_stmt() {
  auto result = std::make_unique<TAttachStmt>();
  Expect(symATTACH);
  result->SetFullForm(Optional(symDATABASE));
  // The engine takes any expression for the file and the schema. A string literal standing alone
  // stays the file literal and a name alone the schema name; anything else is kept as an expression.
  if (FCurrentInputSymbol == symStringLiteral && PeekSymbol(1) == symAS) {
    // Looking ahead to AS is what separates the two cases: "'a.db' AS x" is a file literal, while
    // "'a' || '.db' AS x" also starts with a string but has to be read as an expression.
    Get();
    result->SetFileName(LexString());
  } else {
    result->SetFileExpr(expr());
  }
  Expect(symAS);
  // A parameter ($name, :name ...) passes the name test but is a value.
  const int afterName = PeekSymbol(1);
  if (IsName() && FCurrentInputSymbol != symBindParam &&
      (afterName == symKEY || afterName == symSemicolon || afterName == symEOF))
    result->SetDatabaseName(ident_name());
  else
    result->SetDatabaseExpr(expr());
  // Unlike the file and the schema, the key is accepted only as a string or blob literal.
  if (FCurrentInputSymbol == symKEY) {
    Get();
    if (FCurrentInputSymbol == symStringLiteral || FCurrentInputSymbol == symBlobLiteral) {
      Get();
      result->SetEncryptionKey(LexString());
    } else {
      SyntaxError(errInvalidAttachStmt);
    }
  }
  return result;
}

std::unique_ptr<TDetachStmt> TSQLiteBaseParser::detach_stmt() {
  auto result = std::make_unique<TDetachStmt>();
  Expect(symDETACH);
  // DATABASE has to be consumed before the look-ahead below, which expects the name to be the
  // current symbol. "DETACH x" then ends right after the name, while "DETACH x || 'y'" does not
  // and is kept as an expression.
  result->SetFullForm(Optional(symDATABASE));
  // A name alone is the schema name; any other expression (a parameter, NULL ...) stays one.
  const int afterName = PeekSymbol(1);
  if (IsName() && FCurrentInputSymbol != symBindParam && (afterName == symSemicolon || afterName == symEOF))
    result->SetDatabaseName(ident_name());
  else
    result->SetDatabaseExpr(expr());
  return result;
}

std::unique_ptr<TBeginStmt> TSQLiteBaseParser::begin_stmt() {
  auto result = std::make_unique<TBeginStmt>();
  Expect(symBEGIN);
  // An empty kind means that none was written, which SQLite treats as DEFERRED.
  result->SetTransactionKind(OptionalWord({symDEFERRED, symIMMEDIATE, symEXCLUSIVE}));
  result->SetFullForm(TransactionWord());
  return result;
}

std::unique_ptr<TCommitStmt> TSQLiteBaseParser::commit_stmt() {
  auto result = std::make_unique<TCommitStmt>();
  // COMMIT and END do the same in SQLite; the command is stored so that the word used is not lost.
  if (FCurrentInputSymbol == symCOMMIT) {
    Get();
    result->SetSQLCommand(scCommit);
  } else if (FCurrentInputSymbol == symEND) {
    Get();
    result->SetSQLCommand(scEnd);
  } else {
    SyntaxError(errInvalidCommitStmt);
  }
  result->SetFullForm(TransactionWord());
  return result;
}

std::unique_ptr<TRollbackStmt> TSQLiteBaseParser::rollback_stmt() {
  auto result = std::make_unique<TRollbackStmt>();
  Expect(symROLLBACK);
  result->SetFullForm(TransactionWord());
  // Without TO the whole transaction is rolled back and no savepoint name is set. With TO a name
  // is required, and the word SAVEPOINT before it is optional.
  if (FCurrentInputSymbol == symTO) {
    Get();
    result->SetFullSavepoint(Optional(symSAVEPOINT));
    result->SetSavepointName(ident_name());
  }
  return result;
}

std::unique_ptr<TSavepointStmt> TSQLiteBaseParser::savepoint_stmt() {
  auto result = std::make_unique<TSavepointStmt>();
  Expect(symSAVEPOINT);
  result->SetSavepointName(ident_name());
  return result;
}

std::unique_ptr<TReleaseStmt> TSQLiteBaseParser::release_stmt() {
  auto result = std::make_unique<TReleaseStmt>();
  Expect(symRELEASE);
  result->SetFullForm(Optional(symSAVEPOINT));
  result->SetSavepointName(ident_name());
  return result;
}

std::unique_ptr<TPragmaStmt> TSQLiteBaseParser::pragma_stmt() {
  auto result = std::make_unique<TPragmaStmt>();
  Expect(symPRAGMA);
  QualifiedNameInto(*result, &TPragmaStmt::SetPragmaName);
  // A signed number is one value, as the engine reads it ("PRAGMA cache_size = -2000").
  auto value = [this] {
    const int s = FCurrentInputSymbol;
    if (s == symPlus || s == symMinus) {
      const int next = PeekSymbol(1);
      if (next == symIntegerLiteral || next == symFloatingPointLiteral)
        return signed_number();
    }
    return pragma_value();
  };
  if (FCurrentInputSymbol == symEqual) {
    Get();
    result->SetValue(value());
  } else if (FCurrentInputSymbol == symOpenParen) {
    Get();
    result->SetUseParen(true);
    result->SetValue(value());
    Expect(symCloseParen);
  }
  return result;
}

std::unique_ptr<TReindexStmt> TSQLiteBaseParser::reindex_stmt() {
  auto result = std::make_unique<TReindexStmt>();
  Expect(symREINDEX);
  // Without a name the engine rebuilds every index.
  if (IsName()) {
    // The name may be that of a table, an index or a collation. The syntax does not tell which, so
    // it is stored simply as an object name.
    QualifiedNameInto(*result, &TReindexStmt::SetObjectName);
  }
  return result;
}

std::unique_ptr<TVacuumStmt> TSQLiteBaseParser::vacuum_stmt() {
  auto result = std::make_unique<TVacuumStmt>();
  Expect(symVACUUM);
  // INTO is excluded so that in "VACUUM INTO 'copy.db'" it is not taken for the schema name.
  if (IsNameExcept({symINTO}))
    result->SetSchemaName(ident_name());
  if (FCurrentInputSymbol == symINTO) {
    Get();
    // A string literal alone stays the file literal; any other expression is kept as one.
    const int afterLiteral = PeekSymbol(1);
    if (FCurrentInputSymbol == symStringLiteral && (afterLiteral == symSemicolon || afterLiteral == symEOF)) {
      Get();
      result->SetFileName(LexString());
    } else {
      result->SetFileExpr(expr());
    }
  }
  return result;
}
