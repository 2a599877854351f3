/*
 * Rebuilds the SQL text of index, view, trigger, virtual table, DROP and ALTER TABLE statements
 * from the fields their setters filled. The text is assembled from left to right in a TSQLBuilder:
 * keywords, names and ready-made fragments go in through separate calls, and the pieces carry
 * their own blanks. A view's query and a trigger's body can be held parsed or as raw text, and the
 * writers prefer the parsed form. The setters therefore drop one form when they take the other,
 * and a trigger's statement list does the same through its change handler.
 */
#include "SQLite3.SQLClasses.Schema.h"

#include "SQLite3.SQLClasses.Tools.h"
#include "System.Unicode.Tools.h"

using namespace sqlwriting;

namespace {

// "CREATE ", then TEMPORARY or TEMP as written, then the object's keywords.
QString CreateHead(bool temporary, bool temp, const QString& objectKeywords, bool ifNotExists) {
  // TEMPORARY wins when both flags are set. The caller gets a head ending in a blank, so a
  // qualifier or name can follow directly.
  QString head = QStringLiteral("CREATE ");
  if (temporary)
    head += QStringLiteral("TEMPORARY ");
  else if (temp)
    head += QStringLiteral("TEMP ");
  // The keywords must bring their own trailing blank, as in "VIEW ", because nothing is put
  // between them and IF NOT EXISTS.
  head += objectKeywords;
  if (ifNotExists)
    head += QStringLiteral("IF NOT EXISTS ");
  return head;
}

} // namespace

// ---- CREATE INDEX --------------------------------------------------------------------------------

QString TCreateIndexStmt::Layout(bool multiLine, const QString& condition) const {
  // multiLine decides only whether ON starts a new line. The column list breaks by column count
  // and the condition always gets its own lines, so Text() must choose the flag to match.
  TSQLBuilder sb;
  sb.AppendKeyword(QStringLiteral("CREATE ") + (FUnique ? QStringLiteral("UNIQUE ") : QString()) +
                   QStringLiteral("INDEX ") + (FIfNotExists ? QStringLiteral("IF NOT EXISTS ") : QString()));
  AppendQualifier(sb, FDatabaseName);
  sb.AppendIdentifier(FIndexName);
  sb.Append(multiLine ? LineBreak() : QStringLiteral(" "));
  sb.AppendKeyword(QStringLiteral("ON "));
  sb.AppendIdentifier(FTableName);
  sb.Append(QStringLiteral("("));
  // A single column stays inside the parentheses on the ON line. Otherwise the list opens with a
  // new indented line and puts each column on its own.
  if (FColumns->Count() == 1)
    sb.Append(FColumns->First()->Text());
  else
    sb.Append(NewIndentedLine() + JoinTexts(*FColumns, QStringLiteral(", ") + NewIndentedLine()));
  sb.Append(QStringLiteral(")"));
  if (!condition.isEmpty()) {
    sb.Append(LineBreak());
    sb.AppendKeyword(QStringLiteral("WHERE"));
    sb.Append(NewIndentedLine());
    sb.Append(IndentText(condition, sb.CurrentCol(), false));
  }
  return sb.ToString();
}

// Tries one line only for exactly one column without a condition, for example CREATE INDEX i ON
// t(a). That line is kept up to and including SQLMaxLineWidth characters; one character more and
// the statement is laid out again with ON on a new line.
QString TCreateIndexStmt::Text() const {
  const QString condition = TextOf(FWhere.get());
  if (FColumns->Count() != 1 || !TrimBlanks(condition).isEmpty())
    return Layout(true, condition);
  const QString line = Layout(false, condition);
  return line.size() > SQLMaxLineWidth ? Layout(true, condition) : line;
}

// ---- CREATE VIEW ---------------------------------------------------------------------------------

void TCreateViewStmt::SetSelectStmt(std::unique_ptr<TSQLStmt> value) {
  SetOwned(FSelectStmt, std::move(value));
  FSelectSQL.clear();
}

void TCreateViewStmt::SetSelectSQL(const QString& value) {
  FSelectSQL = value;
  // Text() prefers a held statement, so one left here would hide the new query text.
  FSelectStmt.reset();
}

QString TCreateViewStmt::Text() const {
  TSQLBuilder sb;
  sb.AppendKeyword(CreateHead(FTemporary, FTemp, QStringLiteral("VIEW "), FIfNotExists));
  AppendQualifier(sb, FDatabaseName);
  sb.AppendIdentifier(FViewName);
  if (!FColumns.isEmpty()) {
    AppendColumnNames(sb, FColumns);
  }
  sb.Append(LineBreak());
  sb.AppendKeyword(QStringLiteral("AS"));
  sb.Append(LineBreak());
  // A new object holds an empty select statement, so this branch also runs before either setter
  // was called.
  if (FSelectStmt)
    sb.Append(FSelectStmt->Text());
  else
    sb.Append(FSelectSQL + NewIndentedLine());
  return sb.ToString();
}

// ---- CREATE TRIGGER ------------------------------------------------------------------------------

void TTriggerStmtList::Insert(int index, std::unique_ptr<TSQLStmt> item) {
  // The handler runs after the base list has changed. Add() ends up here too, so an added
  // statement also discards the raw trigger body.
  TSQLStmtList::Insert(index, std::move(item));
  FOnChange();
}

void TTriggerStmtList::Delete(int index) {
  TSQLStmtList::Delete(index);
  FOnChange();
}

std::unique_ptr<TSQLStmt> TTriggerStmtList::Extract(int index) {
  // The statement is held locally while the handler runs, then its ownership passes to the caller.
  std::unique_ptr<TSQLStmt> result = TSQLStmtList::Extract(index);
  FOnChange();
  return result;
}

void TTriggerStmtList::Clear() {
  // Must be read before the base call empties the list. Clearing an already empty list does not
  // call the handler, so a raw body that did not parse survives it.
  const bool changed = !IsEmpty();
  TSQLStmtList::Clear();
  if (changed)
    FOnChange();
}

// The statement list is this statement's own member, so its change callback never outlives `this`.
TCreateTriggerStmt::TCreateTriggerStmt()
    : TSQLStmt(scCreateTrigger), FStatements(std::make_unique<TTriggerStmtList>([this] { FTriggerBody.clear(); })) {}

QString TCreateTriggerStmt::TriggerBody() const {
  if (FStatements->IsEmpty())
    return FTriggerBody + LineBreak();
  return FStatements->Text();
}

void TCreateTriggerStmt::SetTriggerBody(const QString& value) {
  // Has to come before the raw text is stored: clearing a filled list calls the handler, which
  // wipes FTriggerBody.
  FStatements->Clear();
  // A plain list without a handler, so a failed parse leaves the trigger's own list and raw text
  // alone.
  TSQLStmtList parsed;
  if (!ParseTriggerBody(value, parsed)) {
    FTriggerBody = value;
    return;
  }
  // Taking the first statement each time and adding it at the end keeps the order of the body.
  while (!parsed.IsEmpty())
    FStatements->Add(parsed.Extract(0));
  // Each Add() has already cleared the raw text. This matters when the parse gave no statements,
  // since an older raw body would otherwise remain.
  FTriggerBody.clear();
}

QString TCreateTriggerStmt::Text() const {
  TSQLBuilder sb;
  sb.AppendKeyword(CreateHead(FTemporary, FTemp, QStringLiteral("TRIGGER "), FIfNotExists));
  // The schema of a TEMPORARY trigger goes with its table; TEMP does not count here.
  if (!FTemporary)
    AppendQualifier(sb, FDatabaseName);
  sb.AppendIdentifier(FTriggerName);
  sb.Append(QStringLiteral(" "));
  if (!FWhenClause.isEmpty())
    sb.AppendKeyword(FWhenClause + u' ');
  sb.AppendKeyword(FDatabaseEvent);
  // Columns set together with another event stay in FColumns but are not written. UPDATE OF with a
  // and b gives "UPDATE OF a, b ON t".
  if (SameTextAscii(FDatabaseEvent, QStringLiteral("UPDATE OF")))
    sb.Append(u' ' + JoinIdentifiers(FColumns));
  sb.AppendKeyword(QStringLiteral(" ON "));
  if (FTemporary)
    AppendQualifier(sb, FDatabaseName);
  sb.AppendIdentifier(FTableName);
  if (!FTriggerAction.isEmpty())
    sb.AppendKeyword(u' ' + FTriggerAction);
  // The expression object exists from construction, so a non-null pointer does not mean there is a
  // WHEN part; its items tell.
  if (FWhenExpression && !FWhenExpression->Items().IsEmpty()) {
    sb.AppendKeyword(QStringLiteral(" WHEN "));
    sb.Append(IndentText(FWhenExpression->Text(), sb.CurrentCol(), false));
  }
  sb.AppendKeyword(LineBreak() + QStringLiteral("BEGIN") + LineBreak());
  sb.Append(IndentText(TriggerBody(), SQLIndentWidth, true));
  sb.Append(LineBreak());
  sb.AppendKeyword(QStringLiteral("END"));
  return sb.ToString();
}

// ---- CREATE VIRTUAL TABLE ------------------------------------------------------------------------

QString TCreateVirtualTableStmt::Text() const {
  TSQLBuilder sb;
  sb.AppendKeyword(QStringLiteral("CREATE VIRTUAL TABLE ") +
                   (FIfNotExists ? QStringLiteral("IF NOT EXISTS ") : QString()));
  AppendQualifier(sb, FDatabaseName);
  sb.AppendIdentifier(FTableName);
  sb.AppendKeyword(QStringLiteral(" USING "));
  sb.AppendIdentifier(FModuleName);
  // Without arguments the module name stands alone, as typed: the engine stores the text as written,
  // and "USING m" is not "USING m()" (one empty argument).
  if (FArguments.isEmpty())
    return sb.ToString();
  sb.Append(QStringLiteral("("));
  // One argument stays on the module's line, and a single empty one gives "m()". Two or more go on
  // separate indented lines, unchanged, since their syntax belongs to the module.
  if (FArguments.size() == 1) {
    sb.Append(FArguments.first());
  } else {
    sb.Append(LineBreak());
    const QString indent(SQLIndentWidth, u' ');
    for (qsizetype i = 0; i < FArguments.size(); ++i) {
      if (i > 0)
        sb.Append(QStringLiteral(", ") + LineBreak());
      sb.Append(indent + FArguments.at(i));
    }
  }
  sb.Append(QStringLiteral(")"));
  return sb.ToString();
}

// ---- DROP and ALTER ------------------------------------------------------------------------------

QString TDropStmt::Text() const {
  TSQLBuilder sb;
  // FKeywords is a bare pointer read up to its terminating zero, so it must outlive the object;
  // the subclasses pass string literals, each ending in a blank.
  sb.AppendKeyword(QString::fromUtf16(FKeywords) + (FIfExists ? QStringLiteral("IF EXISTS ") : QString()));
  AppendQualifier(sb, FDatabaseName);
  sb.AppendIdentifier(FObjectName);
  return sb.ToString();
}

// The action flags are independent, and the first match in the order rename, add, drop is written.
// With no match, such as an add without a column definition and no drop flag, the text ends after
// the table name.
QString TAlterTableStmt::Text() const {
  TSQLBuilder sb;
  sb.AppendKeyword(QStringLiteral("ALTER TABLE "));
  AppendQualifier(sb, FDatabaseName);
  sb.AppendIdentifier(FTableName);
  const QString column = FUseColumn ? QStringLiteral("COLUMN ") : QString();
  if (FIsRename) {
    // A new table name takes precedence, so it must be empty for a column rename such as RENAME
    // COLUMN a TO b to be written.
    if (!FNewTableName.isEmpty()) {
      sb.AppendKeyword(QStringLiteral(" RENAME TO "));
      sb.AppendIdentifier(FNewTableName);
    } else {
      sb.AppendKeyword(QStringLiteral(" RENAME ") + column);
      sb.AppendIdentifier(FOldColumnName);
      sb.AppendKeyword(QStringLiteral(" TO "));
      sb.AppendIdentifier(FNewColumnName);
    }
  } else if (FIsAddColumn && FColumnDef) {
    sb.AppendKeyword(QStringLiteral(" ADD ") + column);
    sb.Append(FColumnDef->Text());
  } else if (FIsDropColumn) {
    sb.AppendKeyword(QStringLiteral(" DROP ") + column);
    AppendStoredName(sb, FColumnName);
  }
  return sb.ToString();
}
