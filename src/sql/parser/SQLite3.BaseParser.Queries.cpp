// The grammar parser: queries and expressions.

#include "SQLite3.BaseParser.Private.h"
#include "System.ScopeGuard.h"

using namespace BaseParserDetail;

// ---- Queries -------------------------------------------------------------------------------------

std::unique_ptr<TSQLStmt> TSQLiteBaseParser::select_or_with() {
  // One symbol of lookahead decides, and nothing is consumed here: with_stmt() reads the word WITH
  // itself.
  if (FCurrentInputSymbol == symWITH)
    return with_stmt();
  return select_stmt();
}

// Reads a chain of SELECT or VALUES cores flat, in source order, then the ORDER BY and LIMIT that
// belong to the whole chain. The result is never null: past the nesting limit it comes back empty
// with no symbol read.
std::unique_ptr<TSelectStmt> TSQLiteBaseParser::select_stmt() {
  auto result = std::make_unique<TSelectStmt>();
  TNestingGuard guard(this);
  if (!guard)
    return result;
  result->SetSelectCore(select_core());
  while (FCurrentInputSymbol == symUNION || FCurrentInputSymbol == symINTERSECT || FCurrentInputSymbol == symEXCEPT) {
    // The operator and the core are read in statements of their own because the order in which
    // call arguments are evaluated is unspecified. "SELECT a UNION ALL SELECT b EXCEPT SELECT c"
    // gives the first core plus two items, "UNION ALL" with b and "EXCEPT" with c.
    const QString op = compound_operator();
    std::unique_ptr<TSelectCore> core = select_core();
    result->CompoundSelectCores().Add(std::make_unique<TCompoundSelectCore>(op, std::move(core)));
  }
  // ORDER BY and LIMIT belong to a closing SELECT core: the engine refuses them after VALUES.
  const TSelectCore* lastCore = result->CompoundSelectCores().IsEmpty()
                                    ? result->SelectCore()
                                    : result->CompoundSelectCores().Last()->SelectCore();
  // Only the last core counts. "VALUES (1) UNION SELECT 2 ORDER BY 1" goes on to its ORDER BY,
  // while "SELECT 2 UNION VALUES (1) ORDER BY 1" returns here with ORDER still unread for the
  // caller.
  if (lastCore && !lastCore->Values().IsEmpty())
    return result;
  if (FCurrentInputSymbol == symORDER) {
    Get();
    Expect(symBY);
    CommaList([&] { result->OrderingTerms().Add(ordering_term()); });
  }
  if (FCurrentInputSymbol == symLIMIT) {
    Get();
    // LexString() is the text of the symbol just consumed, so Limit holds the word LIMIT and
    // LimitExpr the value. It has to be taken before expr() moves on.
    result->SetLimit(LexString());
    result->SetLimitExpr(expr());
    if (FCurrentInputSymbol == symOFFSET || FCurrentInputSymbol == symComma) {
      Get();
      // Offset records which form was written, the word OFFSET or a comma. The expressions are
      // stored by position: "LIMIT 5, 10" puts 5 in LimitExpr and 10 in OffsetExpr, although
      // SQLite takes the first number of the comma form as the offset. A reader of the tree must
      // look at Offset to tell the forms apart.
      result->SetOffset(LexString());
      result->SetOffsetExpr(expr());
    }
  }
  return result;
}

QString TSQLiteBaseParser::compound_operator() {
  switch (FCurrentInputSymbol) {
  case symUNION: {
    Get();
    QString result = LexString();
    // ALL is taken after UNION only. In "INTERSECT ALL SELECT b" the ALL stays unread, and
    // select_core() then reports it as an invalid start of a core.
    if (FCurrentInputSymbol == symALL) {
      Get();
      result += QLatin1Char(' ') + LexString();
    }
    return result;
  }
  case symINTERSECT:
  case symEXCEPT:
    Get();
    return LexString();
  default:
    SyntaxError(errInvalidCompoundOperator);
    return QString();
  }
}

// Reads one SELECT or one VALUES list without the clauses that follow the whole compound. The
// clauses are tested once each in a fixed order, so one out of place, such as a WHERE after GROUP
// BY, is left unread for the caller. A wrong first symbol is reported and an empty core returned,
// not null.
std::unique_ptr<TSelectCore> TSQLiteBaseParser::select_core() {
  auto result = std::make_unique<TSelectCore>();
  if (FCurrentInputSymbol == symSELECT) {
    Get();
    if (FCurrentInputSymbol == symDISTINCT) {
      Get();
      result->SetDistinct(true);
    } else if (FCurrentInputSymbol == symALL) {
      Get();
      result->SetAll(true);
    }
    CommaList([&] { result->Columns().Add(result_column()); });
    if (FCurrentInputSymbol == symFROM) {
      Get();
      result->SetJoinSource(join_source());
    }
    if (FCurrentInputSymbol == symWHERE) {
      Get();
      result->SetWhere(expr());
    }
    if (FCurrentInputSymbol == symGROUP) {
      Get();
      Expect(symBY);
      CommaList([&] { result->GroupByTerms().Add(expr()); });
    }
    // HAVING may stand without GROUP BY (an aggregate query of one group).
    if (FCurrentInputSymbol == symHAVING) {
      Get();
      result->SetHaving(expr());
    }
    if (FCurrentInputSymbol == symWINDOW) {
      Get();
      CommaList([&] {
        // The name comes before the object that will carry it, so it is kept until window_defn()
        // returns. That method gives an object even when the nesting limit stops it, which is why
        // defn is used without a null test.
        const QString name = ident_name();
        Expect(symAS);
        std::unique_ptr<TWindowDefn> defn = window_defn();
        defn->SetName(name);
        result->WindowDefns().Add(std::move(defn));
      });
    }
  } else if (FCurrentInputSymbol == symVALUES) {
    Get();
    CommaList([&] {
      Expect(symOpenParen);
      // Each row gets its own list. Row lengths are not compared here: "VALUES (1), (2, 3)" gives
      // one list of one item and one of two. A non-empty Values() is also what tells select_stmt()
      // that this core was not a SELECT.
      auto row = std::make_unique<TExprList>();
      CommaList([&] { row->Add(expr()); });
      Expect(symCloseParen);
      result->Values().Add(std::move(row));
    });
  } else {
    SyntaxError(errInvalidSelectCore);
  }
  return result;
}

std::unique_ptr<TResultColumn> TSQLiteBaseParser::result_column() {
  auto result = std::make_unique<TResultColumn>();
  // "SELECT FROM t" is reported here as a missing identifier, before expr() can run into FROM and
  // report a bad operand.
  if (FCurrentInputSymbol == symFROM)
    SyntaxError(symIdent);
  if (IsStar()) {
    Expect(symStar);
    result->SetAll(true);
    return result;
  }
  // This has to be tested before expr() is tried: column_ref() would take "t." and then ask for a
  // name where the star stands.
  if (IsTableStar()) {
    result->SetTableName(ident_name());
    Expect(symPoint);
    Expect(symStar);
    result->SetAll(true);
  } else {
    result->SetExpr(expr());
  }
  // UseAs keeps "a AS b" and "a b" apart in the tree. Without AS a name counts as an alias only if
  // it is no stop word, so in "SELECT a FROM t" the word FROM opens the source instead of naming
  // the column.
  if (IsAs()) {
    Get();
    result->SetUseAs(true);
    result->SetColumnAlias(ident_name());
  } else if (IsNameExcept(cResultAliasStopWords)) {
    result->SetColumnAlias(ident_name());
  }
  return result;
}

// Holds the first source and a flat list of joins, each with its operator, source and optional
// constraint. "a JOIN b ON x, c" gives a, then ("JOIN", b, ON x), then (",", c, no constraint).
// The guard is needed because a parenthesised source comes back here through table_or_subquery().
std::unique_ptr<TJoinSource> TSQLiteBaseParser::join_source() {
  auto result = std::make_unique<TJoinSource>();
  TNestingGuard guard(this);
  if (!guard)
    return result;
  result->SetSingleSource(table_or_subquery());
  while (In(3, FCurrentInputSymbol)) {
    const QString op = join_op();
    std::unique_ptr<TSingleSource> source = table_or_subquery();
    // The constraint stays null when neither ON nor USING follows, whatever the operator, and the
    // source is null after a syntax error in table_or_subquery(). Code that walks the joins must
    // allow for both.
    std::unique_ptr<TJoinConstraint> constraint;
    if (FCurrentInputSymbol == symON || FCurrentInputSymbol == symUSING)
      constraint = join_constraint();
    result->Joins().Add(std::make_unique<TJoinItem>(op, std::move(source), std::move(constraint)));
  }
  return result;
}

// Returns the operator as text: a comma, or its words joined by single spaces, such as "NATURAL
// LEFT JOIN". The bit mask serves only to check the combination and is not kept.
QString TSQLiteBaseParser::join_op() {
  if (FCurrentInputSymbol == symComma) {
    Get();
    return QStringLiteral(",");
  }
  if (!In(2, FCurrentInputSymbol)) {
    SyntaxError(errInvalidJoinOpStart);
    return QString();
  }
  // Up to three join words in any order, combined as the engine combines them.
  enum { jtNatural = 1, jtLeft = 2, jtRight = 4, jtOuter = 8, jtInner = 16, jtCross = 32 };
  QStringList words;
  int joinType = 0;
  // JOIN is excluded by name because it closes the operator and is read after the loop. A fourth
  // join word also ends the loop and is then reported, since JOIN was due there.
  while (words.size() < 3 && FCurrentInputSymbol != symJOIN && In(2, FCurrentInputSymbol)) {
    switch (FCurrentInputSymbol) {
    case symNATURAL:
      joinType |= jtNatural;
      break;
    case symLEFT:
      // LEFT carries the OUTER bit too, so "LEFT JOIN" and "LEFT OUTER JOIN" give the same mask, 2
      // + 8 = 10.
      joinType |= jtLeft | jtOuter;
      break;
    case symRIGHT:
      joinType |= jtRight | jtOuter;
      break;
    case symFULL:
      joinType |= jtLeft | jtRight | jtOuter;
      break;
    case symOUTER:
      joinType |= jtOuter;
      break;
    case symINNER:
      joinType |= jtInner;
      break;
    default:
      // The INNER bit is set along with CROSS so that the check below also refuses CROSS together
      // with an outer join: "LEFT CROSS" gives 10 + 48 = 58, which holds both 16 and 8.
      joinType |= jtInner | jtCross;
      break;
    }
    Get();
    words << LexString();
  }
  // Two mixtures are refused: INNER with OUTER, and OUTER without a side. "LEFT INNER" gives 10 +
  // 16 = 26, and 26 & 24 is 24, an error. A lone OUTER gives 8, and 8 & 14 is 8, an error. "LEFT
  // OUTER" gives 10, and 10 & 14 is 10, so it passes.
  if ((joinType & (jtInner | jtOuter)) == (jtInner | jtOuter) || (joinType & (jtOuter | jtLeft | jtRight)) == jtOuter)
    SyntaxError(errInvalidJoinOp);
  if (FCurrentInputSymbol == symJOIN) {
    Get();
    words << LexString();
  } else {
    // After NATURAL alone a join word is missing; after the others, JOIN itself.
    SyntaxError(joinType == jtNatural ? static_cast<int>(errInvalidJoinOp) : static_cast<int>(symJOIN));
  }
  return words.join(QLatin1Char(' ')).trimmed();
}

// Kind keeps the opening word as read. After ON only the expression is filled, after USING only
// the column names.
std::unique_ptr<TJoinConstraint> TSQLiteBaseParser::join_constraint() {
  auto result = std::make_unique<TJoinConstraint>();
  if (FCurrentInputSymbol == symON) {
    Get();
    result->SetKind(LexString());
    result->SetExpr(expr());
  } else if (FCurrentInputSymbol == symUSING) {
    Get();
    result->SetKind(LexString());
    Expect(symOpenParen);
    CommaList([&] { result->Columns() << ident_name(); });
    Expect(symCloseParen);
  } else {
    SyntaxError(errInvalidJoinConstraint);
  }
  return result;
}

// Tells the forms of a source apart by lookahead: a parenthesis, a function call, then a plain
// name. The call must be tested before the name, as a call begins with a name as well. If none
// fits, the error is recorded and null is returned.
std::unique_ptr<TSingleSource> TSQLiteBaseParser::table_or_subquery() {
  // The alias after a table, a table-valued function or a parenthesised source.
  auto readAlias = [this](std::initializer_list<int> stopWords, bool& useAs) {
    // Returns an empty string when there is no alias. useAs is only ever set to true here, so each
    // caller must start it at false and copy it after the call.
    if (IsAs()) {
      Get();
      useAs = true;
      return ident_name();
    }
    if (IsNameExcept(stopWords))
      return ident_name();
    return QString();
  };

  if (FCurrentInputSymbol == symOpenParen) {
    Get();
    auto result = std::make_unique<TSingleSourceSelect>();
    const int s = FCurrentInputSymbol;
    if (s == symOpenParen || s == symWITH || s == symVALUES || s == symSELECT) {
      // A second parenthesis is read as a join source, which comes back to table_or_subquery() for
      // the inner part. "((SELECT 1))" thus becomes a source whose join source holds the subquery.
      if (s == symOpenParen)
        result->SetJoinSource(join_source());
      else
        result->SetSelectStmt(select_or_with());
    } else if (IsNameExcept(cJoinWords)) {
      // A plain name opens a parenthesised join such as "(a JOIN b)". A join word in its place, as
      // in "(LEFT JOIN b)", is not taken for a table name and is reported as a missing identifier.
      result->SetJoinSource(join_source());
    } else {
      SyntaxError(symIdent);
    }
    Expect(symCloseParen);
    bool useAs = false;
    result->SetSelectAlias(readAlias(cSubqueryAliasStopWords, useAs));
    result->SetUseAs(useAs);
    return result;
  }
  if (IsFunctionCall() || IsSchemaFunctionCall()) {
    auto result = std::make_unique<TSingleSourceFunction>();
    // The schema has to be taken off first. For "main.f(1)" expr() would otherwise see no call at
    // "main", and column_ref() would read "main.f" and stop before the parenthesis.
    if (PeekSymbol(1) == symPoint) {
      result->SetDatabaseName(ident_name());
      Expect(symPoint);
    }
    result->SetExpr(expr());
    bool useAs = false;
    result->SetFunctionAlias(readAlias(cTableAliasStopWords, useAs));
    result->SetUseAs(useAs);
    return result;
  }
  if (IsName()) {
    auto result = std::make_unique<TSingleSourceTable>();
    result->SetTableName(ident_name());
    if (FCurrentInputSymbol == symPoint) {
      Get();
      // The first name is stored as the table and turns out to be the schema only when a point
      // follows. It must be copied before the next line overwrites it: "main.t" ends as database
      // main, table t.
      result->SetDatabaseName(result->TableName());
      result->SetTableName(ident_name());
    }
    bool useAs = false;
    // The stop words for tables include INDEXED and NOT, so "t INDEXED BY i" and "t NOT INDEXED"
    // reach the tests below instead of losing their first word to the alias.
    result->SetTableAlias(readAlias(cTableAliasStopWords, useAs));
    result->SetUseAs(useAs);
    if (FCurrentInputSymbol == symINDEXED) {
      Get();
      Expect(symBY);
      result->SetIndexedBy(ident_name());
    } else if (FCurrentInputSymbol == symNOT) {
      Get();
      Expect(symINDEXED);
      result->SetNotIndexed(true);
    }
    return result;
  }
  SyntaxError(symIdent);
  return nullptr;
}

std::unique_ptr<TOrderingTerm> TSQLiteBaseParser::ordering_term() {
  auto result = std::make_unique<TOrderingTerm>();
  // A COLLATE after the expression belongs to the term, not to the expression's last operand.
  result->SetExpr(ExprAcceptingCollation(false));
  // ExprAcceptingCollation() leaves the flag as it set it, here false. It is turned on again so
  // that expressions read after this term take their COLLATE themselves.
  FAcceptCollation = true;
  // The engine orders by the last of several COLLATE clauses; the earlier ones stay in the
  // expression, where they are written back as read.
  while (FCurrentInputSymbol == symCOLLATE) {
    Get();
    const QString collation = ident_name();
    // Each new COLLATE pushes the one before it into the expression. For "a COLLATE x COLLATE y"
    // the first pass only stores x; the second appends COLLATE x to the expression and stores y.
    if (!result->Collate().isEmpty() && result->Expr()) {
      result->Expr()->Add(stKeyword, QStringLiteral("COLLATE"));
      result->Expr()->Add(stCollateOption, result->Collate());
    }
    result->SetCollate(collation);
  }
  QStringList direction;
  if (FCurrentInputSymbol == symASC || FCurrentInputSymbol == symDESC) {
    Get();
    direction << LexString();
  }
  // NULLS FIRST and NULLS LAST scan as names; they travel with the direction as written.
  if (FCurrentInputSymbol == symIdent && LookAheadName() == QLatin1String("NULLS")) {
    // Both words are checked before either is consumed, so a NULLS without FIRST or LAST after it
    // stays unread for the caller.
    const QString second = SecondLookAheadName();
    if (second == QLatin1String("FIRST") || second == QLatin1String("LAST")) {
      Get();
      direction << LexString();
      Get();
      direction << LexString();
    }
  }
  // Empty when neither a direction nor a NULLS part was written, otherwise for example "DESC NULLS
  // LAST".
  result->SetOrderDir(direction.join(QLatin1Char(' ')));
  return result;
}

// Reads the table expressions and then the one statement that uses them. The guard counts this
// level because a WITH may stand inside a table expression or follow directly as the main
// statement.
std::unique_ptr<TWithStmt> TSQLiteBaseParser::with_stmt() {
  auto result = std::make_unique<TWithStmt>();
  TNestingGuard guard(this);
  if (!guard)
    return result;
  Expect(symWITH);
  if (FCurrentInputSymbol == symRECURSIVE) {
    Get();
    result->SetRecursive(true);
  }
  CommaList([&] {
    auto cte = std::make_unique<TCte>();
    cte->SetCteTableName(cte_table_name());
    Expect(symAS);
    // With neither flag set, the query gave no hint. The two are kept apart so that a missing hint
    // is not mistaken for NOT MATERIALIZED.
    if (FCurrentInputSymbol == symMATERIALIZED) {
      Get();
      cte->SetMaterialized(true);
    }
    if (FCurrentInputSymbol == symNOT) {
      Get();
      Expect(symMATERIALIZED);
      cte->SetNotMaterialized(true);
    }
    Expect(symOpenParen);
    cte->SetSelectStmt(select_or_with());
    Expect(symCloseParen);
    result->Ctes().Add(std::move(cte));
  });
  // The symbol is only looked at here; select_stmt() and with_stmt() read their own opening word.
  // If no case fits, the error is recorded and no main statement is set.
  switch (FCurrentInputSymbol) {
  case symDELETE:
    result->SetMainStmt(delete_stmt());
    break;
  case symUPDATE:
    result->SetMainStmt(update_stmt());
    break;
  case symINSERT:
  case symREPLACE:
    result->SetMainStmt(insert_stmt());
    break;
  case symWITH:
    result->SetMainStmt(with_stmt());
    break;
  case symSELECT:
  case symVALUES:
    result->SetMainStmt(select_stmt());
    break;
  default:
    SyntaxError(errInvalidWithStmt);
    break;
  }
  return result;
}

std::unique_ptr<TCteTableName> TSQLiteBaseParser::cte_table_name() {
  auto result = std::make_unique<TCteTableName>();
  result->SetTableName(ident_name());
  // Columns() stays empty when the name has no column list.
  if (FCurrentInputSymbol == symOpenParen) {
    Get();
    CommaList([&] { result->Columns() << ident_name(); });
    Expect(symCloseParen);
  }
  return result;
}

// ---- Expressions ---------------------------------------------------------------------------------

void TSQLiteBaseParser::AddLookAhead(TSQLList* list, TSQLToken token) {
  // Get() must come first: it consumes the lookahead symbol, and LexString() then returns that
  // symbol's text. There is no check here, so callers test the symbol beforehand.
  Get();
  list->Add(token, LexString());
}

// Checks for a symbol and also keeps it in the list, so that the text can be written out again
// from the items. On a mismatch nothing is consumed or added.
void TSQLiteBaseParser::ExpectAdd(TSQLList* list, int sym, TSQLToken token) {
  if (FCurrentInputSymbol == sym)
    AddLookAhead(list, token);
  else
    SyntaxError(sym);
}

// Takes ownership of the item. A null, which literal_value() returns after an error, is dropped,
// so that the list gets no null entry from here.
void TSQLiteBaseParser::AddNested(TSQLList* list, std::unique_ptr<TSQLBase> item) {
  if (item)
    list->Items().Add(std::move(item));
}

// An expression accepts COLLATE on its operands whatever surrounds it, and the surrounding setting
// comes back afterwards. In "ORDER BY a + (b COLLATE c) COLLATE d" the first COLLATE is read
// inside the parentheses, and the second is left for the ordering term.
std::unique_ptr<TExpr> TSQLiteBaseParser::expr() {
  const bool saved = FAcceptCollation;
  std::unique_ptr<TExpr> result = ExprAcceptingCollation(true);
  FAcceptCollation = saved;
  return result;
}

// Does not restore FAcceptCollation; that is up to the caller, as expr() and ordering_term() do.
// Past the nesting limit the result is an empty expression, not null.
std::unique_ptr<TExpr> TSQLiteBaseParser::ExprAcceptingCollation(bool accept) {
  auto result = std::make_unique<TExpr>();
  TNestingGuard guard(this);
  if (guard) {
    FAcceptCollation = accept;
    ExprChain(result.get(), false);
  }
  return result;
}

// Reads one operand with its tails and stops before a following AND, OR, plus or minus. After a
// tail such as "=" the rest is a full expression, so there the chain does go on over those words.
std::unique_ptr<TExpr> TSQLiteBaseParser::operand() {
  auto result = std::make_unique<TExpr>();
  TNestingGuard guard(this);
  if (!guard)
    return result;
  // The tail of an operand goes on with a whole expression; read it into the same list.
  if (operand(result.get()) != oeComplete)
    ExprChain(result.get(), false);
  return result;
}

// The grammar nests the right side of every binary operator one level deeper. Written out, the
// levels are flattened again, so the chain is read into one list: a condition of many thousand
// terms then needs neither stack nor nested objects.
void TSQLiteBaseParser::ExprChain(TExpr* e, bool stopAtAndOr) {
  // LIKE-like tails whose pattern is being read; each may take an ESCAPE once its pattern ends.
  int pendingPatterns = 0;
  for (;;) {
    // "continue" goes round the outer loop to read the next operand, while "break" only leaves the
    // switch. "a LIKE b ESCAPE c AND d" runs as: a and LIKE (one pattern pending), b, ESCAPE (none
    // pending), c, AND, d, return.
    switch (operand(e)) {
    case oeTailExpr:
      continue;
    case oeTailPattern:
      ++pendingPatterns;
      continue;
    case oeComplete:
      break;
    }
    const int s = FCurrentInputSymbol;
    // With stopAtAndOr set, as for the lower bound of a BETWEEN, AND and OR are left unread and
    // the chain ends before them.
    if (((s == symOR || s == symAND) && !stopAtAndOr)) {
      AddLookAhead(e, stKeyword);
      continue;
    }
    // A minus that gets this far is a real subtraction: operand() has already taken those that
    // begin a JSON arrow.
    if (s == symPlus || s == symMinus) {
      AddLookAhead(e, stOperator);
      continue;
    }
    bool resumed = false;
    // Each pending pattern may claim one ESCAPE. In "a LIKE b LIKE c ESCAPE d ESCAPE e" the count
    // is 2 after c, 1 after the first ESCAPE and 0 after the second. Without an ESCAPE the count
    // runs down to 0 and the chain ends.
    while (pendingPatterns > 0 && !resumed) {
      --pendingPatterns;
      if (FCurrentInputSymbol == symESCAPE) {
        AddLookAhead(e, stKeyword);
        resumed = true;
      }
    }
    if (!resumed)
      return;
  }
}

// Appends one operand and its tails to e and tells the caller how it stopped. oeComplete means the
// operand is finished. oeTailExpr means an operator was added and another operand must follow;
// oeTailPattern means the same, with an ESCAPE possible later. Returning instead of recursing is
// what lets ExprChain() read long chains in a loop.
TSQLiteBaseParser::TOperandEnd TSQLiteBaseParser::operand(TExpr* e) {
  // Prefixes: signs, bitwise NOT and NOT, in any number.
  for (;;) {
    const int s = FCurrentInputSymbol;
    if (s == symPlus || s == symMinus || s == symTilde)
      AddLookAhead(e, stOperator);
    else if (s == symNOT)
      AddLookAhead(e, stKeyword);
    else
      break;
  }
  if (IsNameOperand())
    name_operand(e);
  else
    operand_inner(e);
  // Tails that complete the operand (ISNULL, IN (...), COLLATE ...) may be followed by another.
  for (;;) {
    const int s = FCurrentInputSymbol;
    if (In(1, s)) {
      bool negated = false;
      if (s == symNOT) {
        AddLookAhead(e, stKeyword);
        negated = true;
      }
      // This switch looks at the symbol after an optional NOT. The later one looks at s, the
      // symbol the tail began with, and is reached only without a NOT.
      switch (FCurrentInputSymbol) {
      case symNULL:
      case symTRUE:
      case symFALSE:
        AddLookAhead(e, stKeyword);
        continue;
      case symLIKE:
      case symGLOB:
      case symMATCH:
      case symREGEXP:
        AddLookAhead(e, stKeyword);
        return oeTailPattern;
      case symDISTINCT:
        AddLookAhead(e, stKeyword);
        ExpectAdd(e, symFROM, stKeyword);
        return oeTailPattern;
      case symBETWEEN: {
        AddLookAhead(e, stKeyword);
        // The lower bound ends at the AND of the BETWEEN.
        auto lower = std::make_unique<TExpr>();
        {
          // The block gives the nesting level back before the AND is read. The upper bound belongs
          // to the outer chain: "x BETWEEN 1 AND 5" becomes x, BETWEEN, a nested list with 1, AND,
          // and then 5 read by the caller.
          TNestingGuard guard(this);
          if (guard)
            ExprChain(lower.get(), true);
        }
        AddNested(e, std::move(lower));
        ExpectAdd(e, symAND, stKeyword);
        return oeTailExpr;
      }
      case symIN:
        AddLookAhead(e, stKeyword);
        InList(e);
        continue;
      default:
        break;
      }
      // The NOT is already in the list, so it must be followed by one of the words above; it
      // cannot go with a comparison such as "a NOT = b".
      if (negated) {
        SyntaxError(errInvalidOperandAfterNot);
        return oeComplete;
      }
      switch (s) {
      case symISNULL:
      case symNOTNULL:
        AddLookAhead(e, stKeyword);
        continue;
      case symIS:
        AddLookAhead(e, stKeyword);
        // IS [NOT] DISTINCT FROM compares like IS [NOT], with NULLs equal.
        if (FCurrentInputSymbol == symNOT && PeekSymbol(1) == symDISTINCT)
          AddLookAhead(e, stKeyword);
        if (FCurrentInputSymbol == symDISTINCT) {
          AddLookAhead(e, stKeyword);
          ExpectAdd(e, symFROM, stKeyword);
        }
        // "IS NOT NULL" needs no case of its own: after IS the next call reads NOT as a prefix and
        // NULL as a literal.
        return oeTailExpr;
      default:
        // Comparison and binary operators.
        AddLookAhead(e, stOperator);
        // No precedence is worked out: "a = b * c" becomes five items in a row, in the order
        // written.
        return oeTailExpr;
      }
    }
    if (IsCollateAccepted()) {
      ExpectAdd(e, symCOLLATE, stKeyword);
      e->Add(stCollateOption, ident_name());
      continue;
    }
    if (s == symMinus) {
      const QString arrow = JsonArrow();
      if (!arrow.isEmpty()) {
        // JsonArrow() only looks ahead, so the two symbols are consumed here and stored as a
        // single operator. Added one by one they would be a minus followed by a comparison.
        Get();
        Get();
        e->Add(stOperator, arrow);
        return oeTailExpr;
      }
    }
    return oeComplete;
  }
}

QString TSQLiteBaseParser::JsonArrow() {
  // The scanner reads "->" and "->>" as "-" and ">" or ">>"; written together they are the JSON
  // extraction operators.
  const TSQLGrammarBookmark bookmark = SaveBookmark();
  // Runs on each return below, so the caller finds the minus still unread whether or not an arrow
  // was found.
  auto restore = ScopeExit([&] { RestoreBookmark(bookmark); });
  // Has to be taken before Get() moves on to the next symbol. With the minus at position 4 the end
  // is 5: ">" at 5 makes an arrow, while in "- >" it stands at 6 and the two stay separate
  // operators.
  const int minusEnd = FScanner->NextSymbol().Pos + 1;
  Get();
  if ((FCurrentInputSymbol != symGreater && FCurrentInputSymbol != symShiftRight) ||
      FScanner->NextSymbol().Pos != minusEnd)
    return QString();
  return FCurrentInputSymbol == symGreater ? QStringLiteral("->") : QStringLiteral("->>");
}

// The call is tested first because column_ref() would accept the function's name and leave its
// parenthesis unread.
void TSQLiteBaseParser::name_operand(TExpr* e) {
  if (IsFunctionCall())
    function_call(e);
  else if (IsCurrentTimeWord())
    expr_current_time(e);
  else
    column_ref(e);
}

void TSQLiteBaseParser::column_ref(TExpr* e) {
  e->Add(stIdentifier, ident_name());
  // At most two more parts follow the first name, as in schema.table.column. Of "a.b.c.d" the last
  // point and name stay unread.
  for (int part = 1; part < 3 && FCurrentInputSymbol == symPoint; ++part) {
    AddLookAhead(e, stDot);
    e->Add(stIdentifier, ident_name());
  }
}

void TSQLiteBaseParser::expr_current_time(TExpr* e) {
  if (IsCurrentTimeWord())
    AddLookAhead(e, stKeyword);
  else
    SyntaxError(errInvalidExprCurrentTime);
}

// The call is stored flat in the caller's list: "count(*)" adds the name, the opening parenthesis,
// the star and the closing one. Arguments that are expressions are nested lists of their own.
void TSQLiteBaseParser::function_call(TExpr* e) {
  e->Add(stFunction, ident_name());
  ExpectAdd(e, symOpenParen, stOpenParen);
  function_args(e);
  ExpectAdd(e, symCloseParen, stCloseParen);
  // FILTER and OVER are words of the call only where the engine takes them so: FILTER before "(",
  // OVER before "(" or a name; elsewhere they are names ("sum(x) over FROM t").
  if (FCurrentInputSymbol == symFILTER && PeekSymbol(1) == symOpenParen) {
    AddLookAhead(e, stKeyword);
    ExpectAdd(e, symOpenParen, stOpenParen);
    ExpectAdd(e, symWHERE, stKeyword);
    AddNested(e, expr());
    ExpectAdd(e, symCloseParen, stCloseParen);
  }
  // Tested after FILTER because that is the order of the two clauses. IsOverClause() has already
  // looked past OVER, so what follows here is either a window name or a definition in parentheses.
  if (FCurrentInputSymbol == symOVER && IsOverClause()) {
    AddLookAhead(e, stKeyword);
    if (IsName())
      e->Add(stIdentifier, ident_name());
    else
      AddNested(e, window_defn());
  }
}

void TSQLiteBaseParser::function_args(TExpr* e) {
  if (FCurrentInputSymbol == symStar) {
    AddLookAhead(e, stAll);
    return;
  }
  if (FCurrentInputSymbol == symDISTINCT || FCurrentInputSymbol == symALL)
    AddLookAhead(e, stKeyword);
  if (FCurrentInputSymbol == symCloseParen)
    return;
  CommaItems(e, [&] { AddNested(e, expr()); });
  if (FCurrentInputSymbol == symORDER) {
    AddLookAhead(e, stKeyword);
    ExpectAdd(e, symBY, stKeyword);
    AddNested(e, expr());
  }
}

std::unique_ptr<TSQLBase> TSQLiteBaseParser::SelectOrExpr() {
  // The query must be recognised first: an operand has no case for SELECT and would report it as
  // an error.
  if (IsSelectStart())
    return select_or_with();
  return expr();
}

// Handles the operands that do not begin with a name, which operand() has sent to name_operand()
// already. An unknown symbol is reported and left unread.
void TSQLiteBaseParser::operand_inner(TExpr* e) {
  switch (FCurrentInputSymbol) {
  case symIntegerLiteral:
    AddLookAhead(e, stIntegerLiteral);
    break;
  case symFloatingPointLiteral:
    AddLookAhead(e, stFloatingPointLiteral);
    break;
  case symBindParam:
    AddLookAhead(e, stBindParam);
    break;
  case symStringLiteral:
  case symBlobLiteral:
  case symNULL:
  case symCURRENT_TIME:
  case symCURRENT_DATE:
  case symCURRENT_TIMESTAMP:
    AddNested(e, literal_value());
    break;
  case symOpenParen:
    // A parenthesised expression, a subquery, or a row value of any number of elements.
    AddLookAhead(e, stOpenParen);
    CommaItems(e, [&] { AddNested(e, SelectOrExpr()); });
    ExpectAdd(e, symCloseParen, stCloseParen);
    break;
  case symTRUE:
  case symFALSE:
    AddLookAhead(e, stKeyword);
    break;
  case symEXISTS:
    AddLookAhead(e, stKeyword);
    ExpectAdd(e, symOpenParen, stOpenParen);
    AddNested(e, select_or_with());
    ExpectAdd(e, symCloseParen, stCloseParen);
    break;
  case symRAISE:
    // raise_function() expects the word RAISE itself, so unlike the cases around it this one must
    // not consume the keyword first.
    AddNested(e, raise_function());
    break;
  case symCAST:
    CastExpr(e);
    break;
  case symCASE:
    CaseExpr(e);
    break;
  default:
    SyntaxError(errInvalidOperandInner);
    break;
  }
}

// Entered with IN already in the list. The right side is a table name, a table function with
// arguments, or a parenthesised query or list.
void TSQLiteBaseParser::InList(TExpr* e) {
  if (IsName()) {
    // A table, or a table-valued function with its arguments.
    e->Add(stIdentifier, ident_name());
    if (FCurrentInputSymbol == symPoint) {
      AddLookAhead(e, stDot);
      e->Add(stIdentifier, ident_name());
    }
    if (FCurrentInputSymbol == symOpenParen) {
      AddLookAhead(e, stOpenParen);
      if (FCurrentInputSymbol != symCloseParen)
        CommaItems(e, [&] { AddNested(e, expr()); });
      ExpectAdd(e, symCloseParen, stCloseParen);
    }
    return;
  }
  ExpectAdd(e, symOpenParen, stOpenParen);
  if (IsSelectStart()) {
    AddNested(e, select_or_with());
  } else if (FCurrentInputSymbol != symCloseParen) {
    // An empty list is allowed: x IN () is false.
    CommaItems(e, [&] { AddNested(e, expr()); });
  }
  ExpectAdd(e, symCloseParen, stCloseParen);
}

void TSQLiteBaseParser::CastExpr(TExpr* e) {
  AddLookAhead(e, stKeyword);
  ExpectAdd(e, symOpenParen, stOpenParen);
  AddNested(e, expr());
  ExpectAdd(e, symAS, stKeyword);
  // A type of one or more words (UNSIGNED BIG INT), or none at all: the engine reads CAST(x AS) as
  // a cast to a type without affinity.
  if (FCurrentInputSymbol == symCloseParen) {
    AddLookAhead(e, stCloseParen);
    return;
  }
  // Each word of the type becomes an item of its own, so UNSIGNED BIG INT adds three identifiers.
  e->Add(stIdentifier, ident_name());
  while (IsName())
    e->Add(stIdentifier, ident_name());
  if (FCurrentInputSymbol == symOpenParen) {
    AddLookAhead(e, stOpenParen);
    // Copies the size in parentheses up to and including its closing one: DECIMAL(10,2) adds 10, a
    // comma, 2 and ")". What is neither a comma nor that parenthesis is stored as a number without
    // a check. The test for the end of input keeps an unclosed size from looping forever; the
    // missing parenthesis is then reported below.
    for (;;) {
      if (FCurrentInputSymbol == symEOF)
        break;
      const int s = FCurrentInputSymbol;
      AddLookAhead(e, s == symComma ? stComma : s == symCloseParen ? stCloseParen : stNumber);
      if (s == symCloseParen)
        break;
    }
  }
  // This one closes the CAST itself; the parenthesis of a size was consumed in the loop.
  ExpectAdd(e, symCloseParen, stCloseParen);
}

void TSQLiteBaseParser::CaseExpr(TExpr* e) {
  AddLookAhead(e, stKeyword);
  // The base expression is optional: "CASE x WHEN 1" has one, "CASE WHEN x = 1" does not. The
  // first WHEN is required, later ones are read while they last. An inner CASE is read by expr()
  // together with its own END, so the END below belongs to this one.
  if (IsNotWhen())
    AddNested(e, expr());
  ExpectAdd(e, symWHEN, stKeyword);
  AddNested(e, expr());
  ExpectAdd(e, symTHEN, stKeyword);
  AddNested(e, expr());
  while (FCurrentInputSymbol == symWHEN) {
    AddLookAhead(e, stKeyword);
    AddNested(e, expr());
    ExpectAdd(e, symTHEN, stKeyword);
    AddNested(e, expr());
  }
  if (FCurrentInputSymbol == symELSE) {
    AddLookAhead(e, stKeyword);
    AddNested(e, expr());
  }
  ExpectAdd(e, symEND, stKeyword);
}

// The token kind is chosen before Get(), which replaces the current symbol. Returns null after an
// error, and AddNested() then adds nothing.
std::unique_ptr<TSQLItem> TSQLiteBaseParser::literal_value() {
  TSQLToken token;
  switch (FCurrentInputSymbol) {
  case symStringLiteral:
    token = stStringLiteral;
    break;
  case symBlobLiteral:
    token = stBlobLiteral;
    break;
  case symNULL:
  case symCURRENT_TIME:
  case symCURRENT_DATE:
  case symCURRENT_TIMESTAMP:
    token = stKeyword;
    break;
  default:
    SyntaxError(errInvalidLiteralValue);
    return nullptr;
  }
  Get();
  return std::make_unique<TSQLItem>(token, LexString());
}

// Sign and number are joined without the space that may stand between them, so "- 5" gives "-5".
QString TSQLiteBaseParser::signed_number() {
  QString sign;
  if (FCurrentInputSymbol == symPlus || FCurrentInputSymbol == symMinus) {
    Get();
    sign = LexString();
  }
  if (FCurrentInputSymbol == symIntegerLiteral || FCurrentInputSymbol == symFloatingPointLiteral)
    Get();
  else
    SyntaxError(errInvalidSignedNumber);
  return sign + LexString();
}

std::unique_ptr<TRaise> TSQLiteBaseParser::raise_function() {
  auto result = std::make_unique<TRaise>();
  Expect(symRAISE);
  Expect(symOpenParen);
  switch (FCurrentInputSymbol) {
  case symIGNORE:
    Get();
    result->SetRaiseKind(LexString());
    break;
  case symROLLBACK:
  case symABORT:
  case symFAIL:
    Get();
    result->SetRaiseKind(LexString());
    Expect(symComma);
    // IGNORE above takes no message; these kinds require one, written either as a name or as a
    // string literal.
    if (IsName()) {
      Get();
      result->SetErrorMessage(LexString());
    } else {
      Expect(symStringLiteral);
      result->SetErrorMessage(LexString());
    }
    break;
  default:
    SyntaxError(errInvalidRaiseFunction);
    break;
  }
  Expect(symCloseParen);
  return result;
}

std::unique_ptr<TWindowDefn> TSQLiteBaseParser::window_defn() {
  auto result = std::make_unique<TWindowDefn>();
  // A level of windows nested in ORDER BY takes some ten frames: it counts as well as its expression.
  TNestingGuard guard(this);
  if (!guard)
    return result;
  TWindowDefn* w = result.get();
  ExpectAdd(w, symOpenParen, stOpenParen);
  // The optional name of a window to build on, as in "(base ORDER BY x)", comes before the other
  // parts.
  if (IsWindowBaseName())
    w->Add(stIdentifier, ident_name());
  if (FCurrentInputSymbol == symPARTITION) {
    AddLookAhead(w, stKeyword);
    ExpectAdd(w, symBY, stKeyword);
    CommaItems(w, [&] { AddNested(w, expr()); });
  }
  if (FCurrentInputSymbol == symORDER) {
    AddLookAhead(w, stKeyword);
    ExpectAdd(w, symBY, stKeyword);
    CommaItems(w, [&] { AddNested(w, ordering_term()); });
  }
  if (FCurrentInputSymbol == symRANGE || FCurrentInputSymbol == symROWS || FCurrentInputSymbol == symGROUPS) {
    AddLookAhead(w, stKeyword);
    if (IsBetween()) {
      ExpectAdd(w, symBETWEEN, stKeyword);
      // The second argument is the direction that UNBOUNDED may not take at this end: FOLLOWING
      // for the start, PRECEDING for the end. The single bound of the short form is a start too
      // and is checked as one.
      frame_limit(w, symFOLLOWING);
      ExpectAdd(w, symAND, stKeyword);
      frame_limit(w, symPRECEDING);
    } else {
      frame_limit(w, symFOLLOWING);
    }
    if (FCurrentInputSymbol == symEXCLUDE) {
      AddLookAhead(w, stKeyword);
      switch (FCurrentInputSymbol) {
      case symNO:
        AddLookAhead(w, stKeyword);
        ExpectAdd(w, symOTHERS, stKeyword);
        break;
      case symCURRENT:
        AddLookAhead(w, stKeyword);
        ExpectAdd(w, symROW, stKeyword);
        break;
      case symGROUP:
      case symTIES:
        AddLookAhead(w, stKeyword);
        break;
      default:
        SyntaxError(errInvalidWindowDefn);
        break;
      }
    }
  }
  ExpectAdd(w, symCloseParen, stCloseParen);
  return result;
}

void TSQLiteBaseParser::frame_limit(TSQLList* w, int refusedUnboundedEnd) {
  if (IsFrameBoundWord()) {
    // A frame cannot start at UNBOUNDED FOLLOWING nor end at UNBOUNDED PRECEDING.
    if (FCurrentInputSymbol == symUNBOUNDED && PeekSymbol(1) == refusedUnboundedEnd) {
      // UNBOUNDED is consumed before the error is raised, so the current symbol at that moment is
      // the direction word that does not fit.
      AddLookAhead(w, stKeyword);
      SyntaxError(errInvalidFrameLimitNoExpr);
      return;
    }
    frame_limit_no_expr(w);
  } else {
    frame_limit_expr(w);
  }
}

// Reads a bound such as "3 PRECEDING": the expression stops before the direction word, which is no
// operator and is required here.
void TSQLiteBaseParser::frame_limit_expr(TSQLList* w) {
  AddNested(w, expr());
  if (FCurrentInputSymbol == symPRECEDING || FCurrentInputSymbol == symFOLLOWING)
    AddLookAhead(w, stKeyword);
  else
    SyntaxError(errInvalidFrameLimitExpr);
}

void TSQLiteBaseParser::frame_limit_no_expr(TSQLList* w) {
  if (FCurrentInputSymbol == symUNBOUNDED) {
    AddLookAhead(w, stKeyword);
    // UNBOUNDED is incomplete without a direction, just as CURRENT below is without ROW.
    if (FCurrentInputSymbol == symPRECEDING || FCurrentInputSymbol == symFOLLOWING)
      AddLookAhead(w, stKeyword);
    else
      SyntaxError(errInvalidFrameLimitNoExpr);
  } else if (FCurrentInputSymbol == symCURRENT) {
    AddLookAhead(w, stKeyword);
    ExpectAdd(w, symROW, stKeyword);
  } else {
    SyntaxError(errInvalidFrameLimitNoExprStart);
  }
}
