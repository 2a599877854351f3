#include "SQLite3.Database.h"

namespace {

// Text that is not a whole number in int range, the empty text included, gives 0.
int ToInt(const QString& text) {
  bool ok = false;
  const int value = text.toInt(&ok);
  return ok ? value : 0;
}

} // namespace

int TSQLiteDatabaseParams::GetAutoVacuum() const {
  return ToInt(FOwner->GetStringValue(QStringLiteral("pragma auto_vacuum")));
}

void TSQLiteDatabaseParams::SetAutoVacuum(int value) {
  FOwner->Execute(QStringLiteral("pragma auto_vacuum = \"%1\"").arg(value));
}

int TSQLiteDatabaseParams::GetPageSize() const {
  return ToInt(FOwner->GetStringValue(QStringLiteral("pragma page_size")));
}

void TSQLiteDatabaseParams::SetPageSize(int value) {
  FOwner->Execute(QStringLiteral("pragma page_size = \"%1\"").arg(value));
}

QString TSQLiteDatabaseParams::GetEncoding() const { return FOwner->GetStringValue(QStringLiteral("pragma encoding")); }

void TSQLiteDatabaseParams::SetEncoding(const QString& value) {
  // The value stays inside its quotes whatever it holds.
  QString quoted = value;
  // Doubling a quote makes it data: a"b is sent as "a""b".
  quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  FOwner->Execute(QStringLiteral("pragma encoding = \"%1\"").arg(quoted));
}
