#include "SQLite3.SQLClasses.Misc.h"

#include "Data.BinaryTools.h"
#include "SQLite3.SQLClasses.Tools.h"

using namespace sqlwriting;

namespace {

bool IsDigits(QStringView text, int base) {
  if (text.isEmpty())
    return false;
  for (QChar c : text) {
    const char16_t u = c.unicode();
    const bool digit =
        (u >= u'0' && u <= u'9') || (base == 16 && ((u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')));
    if (!digit)
      return false;
  }
  return true;
}

// Whether the text reads as a 64-bit integer: an optional sign, then decimal digits or hexadecimal
// ones after 0x or $.
bool IsInt64Text(const QString& text) {
  QStringView digits(text);
  if (!digits.isEmpty() && (digits.front() == u'+' || digits.front() == u'-'))
    digits = digits.mid(1);
  if (digits.startsWith(u'$'))
    return IsDigits(digits.mid(1), 16) && digits.size() - 1 <= 16;
  if (digits.startsWith(u"0x", Qt::CaseInsensitive))
    return IsDigits(digits.mid(2), 16) && digits.size() - 2 <= 16;
  if (!IsDigits(digits, 10))
    return false;
  bool ok = false;
  text.toLongLong(&ok, 10);
  return ok;
}

// A bind parameter: ?, ?NNN, :name, @name or $name.
bool IsBindParameter(const QString& text) {
  if (text.isEmpty() || !QStringView(u"?:@$").contains(text.front()))
    return false;
  for (qsizetype i = 1; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (!c.isLetterOrNumber() && c != u'_')
      return false;
  }
  return text.size() > 1 || text.front() == u'?';
}

// A file expression as written when it is one string literal or a parameter; any other text is a
// path handed in by code and becomes one literal, so a path with an apostrophe stays one literal.
QString FileExpression(const QString& text) {
  if (IsWellFormedQuoted(text, u'\'') || IsBindParameter(text))
    return text;
  return StringLiteral(text);
}

// The file of ATTACH or VACUUM INTO: an expression written as one, else the stored file text.
void AppendFileOrExpr(TSQLBuilder& sb, const QString& fileName, const TExpr* expr) {
  if (expr)
    sb.Append(IndentText(expr->Text(), sb.CurrentCol(), false));
  else
    sb.Append(FileExpression(fileName));
}

// The schema of ATTACH or DETACH: an expression written as one, else the name quoted.
void AppendNameOrExpr(TSQLBuilder& sb, const QString& name, const TExpr* expr) {
  if (expr)
    sb.Append(IndentText(expr->Text(), sb.CurrentCol(), false));
  else
    sb.AppendIdentifier(name);
}

} // namespace

QString PragmaValueLiteral(const QString& value) {
  // A value in name quotes is a name the engine unquotes itself; wrapping it in apostrophes as well
  // would make the quotes part of the value ("t" would name a table called "t" with its quotes).
  if (IsInt64Text(value) || (IsSingleNameToken(value) && !IsPlainIdentifier(value)))
    return value;
  return StringLiteral(value);
}

QString TBeginStmt::Text() const {
  QString result = QStringLiteral("BEGIN");
  if (!FTransactionKind.isEmpty())
    result += u' ' + FTransactionKind;
  if (FFullForm)
    result += QStringLiteral(" TRANSACTION");
  return TSQLBuilder::GetAsKeyword(result);
}

QString TCommitStmt::Text() const {
  QString result = SQLCommand() == scEnd ? QStringLiteral("END") : QStringLiteral("COMMIT");
  if (FFullForm)
    result += QStringLiteral(" TRANSACTION");
  return TSQLBuilder::GetAsKeyword(result);
}

QString TRollbackStmt::Text() const {
  TSQLBuilder sb;
  sb.AppendKeyword(QStringLiteral("ROLLBACK "));
  if (FFullForm)
    sb.AppendKeyword(QStringLiteral("TRANSACTION "));
  if (!FSavepointName.isEmpty()) {
    sb.AppendKeyword(QStringLiteral("TO "));
    if (FFullSavepoint)
      sb.AppendKeyword(QStringLiteral("SAVEPOINT "));
    sb.AppendIdentifier(FSavepointName);
  }
  return sb.ToString();
}

QString TSavepointStmt::Text() const {
  TSQLBuilder sb;
  sb.AppendKeyword(QStringLiteral("SAVEPOINT "));
  sb.AppendIdentifier(FSavepointName);
  return sb.ToString();
}

QString TReleaseStmt::Text() const {
  TSQLBuilder sb;
  sb.AppendKeyword(QStringLiteral("RELEASE "));
  if (FFullForm)
    sb.AppendKeyword(QStringLiteral("SAVEPOINT "));
  sb.AppendIdentifier(FSavepointName);
  return sb.ToString();
}

void TAttachStmt::SetRawFileName(const QString& path) { FFileName = StringLiteral(path); }

void TAttachStmt::SetEncryptionKey(const QString& value) { FEncryptionKey = TextToBytes(value); }

QString TAttachStmt::TextWithKey(const QString& keyLiteral) const {
  TSQLBuilder sb;
  sb.AppendKeyword(QStringLiteral("ATTACH "));
  if (FFullForm)
    sb.AppendKeyword(QStringLiteral("DATABASE "));
  AppendFileOrExpr(sb, FFileName, FFileExpr.get());
  sb.AppendKeyword(QStringLiteral(" AS "));
  AppendNameOrExpr(sb, FDatabaseName, FDatabaseExpr.get());
  if (!FEncryptionKey.isEmpty()) {
    sb.AppendKeyword(QStringLiteral(" KEY "));
    sb.Append(keyLiteral);
  }
  return sb.ToString();
}

QString TAttachStmt::Text() const { return TextWithKey(BlobLiteral(FEncryptionKey)); }

QString TAttachStmt::MaskedText() const { return TextWithKey(QStringLiteral("'***'")); }

QString TDetachStmt::Text() const {
  TSQLBuilder sb;
  sb.AppendKeyword(QStringLiteral("DETACH "));
  if (FFullForm)
    sb.AppendKeyword(QStringLiteral("DATABASE "));
  AppendNameOrExpr(sb, FDatabaseName, FDatabaseExpr.get());
  return sb.ToString();
}

QString TPragmaStmt::Text() const {
  TSQLBuilder sb;
  sb.AppendKeyword(QStringLiteral("PRAGMA "));
  AppendQualifier(sb, FDatabaseName);
  AppendStoredName(sb, FPragmaName);
  if (!FValue.isEmpty()) {
    const QString literal = PragmaValueLiteral(FValue);
    sb.Append(FUseParen ? u'(' + literal + u')' : QStringLiteral(" = ") + literal);
  }
  return sb.ToString();
}

void TVacuumStmt::SetRawFileName(const QString& path) { FFileName = StringLiteral(path); }

QString TVacuumStmt::Text() const {
  TSQLBuilder sb;
  sb.AppendKeyword(QStringLiteral("VACUUM"));
  if (!FSchemaName.isEmpty()) {
    sb.Append(QStringLiteral(" "));
    sb.AppendIdentifier(FSchemaName);
  }
  if (!FFileName.isEmpty() || FFileExpr) {
    sb.AppendKeyword(QStringLiteral(" INTO "));
    AppendFileOrExpr(sb, FFileName, FFileExpr.get());
  }
  return sb.ToString();
}

QString TAnalyzeStmt::Text() const {
  TSQLBuilder sb;
  sb.AppendKeyword(QStringLiteral("ANALYZE "));
  if (!FDatabaseName.isEmpty())
    sb.AppendIdentifier(FDatabaseName);
  if (!FTableName.isEmpty()) {
    sb.Append(QStringLiteral("."));
    sb.AppendIdentifier(FTableName);
  }
  return sb.ToString();
}

QString TReindexStmt::Text() const {
  TSQLBuilder sb;
  sb.AppendKeyword(QStringLiteral("REINDEX "));
  AppendQualifier(sb, FDatabaseName);
  sb.AppendIdentifier(FObjectName);
  return sb.ToString();
}

TExplainStmt::~TExplainStmt() = default;

QString TExplainStmt::Text() const {
  TSQLBuilder sb;
  sb.AppendKeyword(QStringLiteral("EXPLAIN "));
  if (FQueryPlan)
    sb.AppendKeyword(QStringLiteral("QUERY PLAN "));
  if (FStatement)
    sb.Append(FStatement->Text());
  return sb.ToString();
}
