/*
 * Supplies the connection with text comparisons that SQLite asks for when a statement names a
 * collation it does not know, and lists the collations and functions the engine reports. Once the
 * hook is installed, the engine calls back with the missing name, and a comparison chosen by that
 * name is registered on the connection. From then on the engine calls a small adapter, which wraps
 * its raw UTF-16 buffers and hands them to the public comparison methods. Those share per-thread
 * collators, which also sort the name lists.
 */
#include "SQLite3.Database.h"

#include "Data.QuoteTools.h"
#include "System.Services.h"

#include <QCollator>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// One collator per thread and letter-case mode: a collator is not shared between threads, and making
// one per comparison would dominate an ORDER BY.
const QCollator& Collator(bool caseSensitive) {
  thread_local const QCollator insensitive = [] {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
  }();
  thread_local const QCollator sensitive = [] {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseSensitive);
    return collator;
  }();
  return caseSensitive ? sensitive : insensitive;
}

// Reduces a result of whatever size to -1, 0 or 1: 5 gives 1 - 0 = 1, and -3 gives 0 - 1 = -1.
int Sign(int value) { return (value > 0) - (value < 0); }

// A finite number written with "." as decimal point, blanks around it allowed; the same text reads
// the same way whatever the user's locale, so an index sorted today stays sorted tomorrow.
bool ReadNumber(QStringView text, double& value) {
  text = text.trimmed();
  // std::from_chars accepts a leading minus but no plus, so the plus is dropped here.
  if (text.startsWith(u'+'))
    text = text.mid(1);
  constexpr qsizetype cMaxDigits = 400;
  // Must come before the copy, as it keeps the loop inside the buffer. A longer text counts as
  // text, even if it is all digits.
  if (text.isEmpty() || text.size() > cMaxDigits)
    return false;
  char buffer[cMaxDigits];
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c > 127)
      return false;
    buffer[i] = static_cast<char>(c);
  }
  const char* end = buffer + text.size();
  const auto [ptr, error] = std::from_chars(buffer, end, value, std::chars_format::general);
  // The whole text must be used up: "12abc" stops at "a" and is no number. "1e999" is out of
  // range, and "inf" and "nan" parse but are not finite, so all three sort as text.
  return error == std::errc() && ptr == end && std::isfinite(value);
}

int CompareUtf16(int (*compare)(QStringView, QStringView), int LengthA, const void* A, int LengthB, const void* B) {
  // The engine gives lengths in bytes, and a UTF-16 unit takes two. The views copy nothing and
  // hold only during the call.
  return compare(QStringView(static_cast<const QChar*>(A), LengthA / 2),
                 QStringView(static_cast<const QChar*>(B), LengthB / 2));
}

int NumericStringCallback(void*, int LengthA, const void* A, int LengthB, const void* B) {
  return CompareUtf16(&TDLSQLiteDatabase::CollateNumericString, LengthA, A, LengthB, B);
}

int CaseSensitiveCallback(void*, int LengthA, const void* A, int LengthB, const void* B) {
  return CompareUtf16(&TDLSQLiteDatabase::CollateCaseSensitive, LengthA, A, LengthB, B);
}

int IgnoreCaseCallback(void*, int LengthA, const void* A, int LengthB, const void* B) {
  return CompareUtf16(&TDLSQLiteDatabase::CollateIgnoreCase, LengthA, A, LengthB, B);
}

} // namespace

// ---- Comparisons -----------------------------------------------------------------------------------

int TDLSQLiteDatabase::CollateIgnoreCase(QStringView A, QStringView B) { return Sign(Collator(false).compare(A, B)); }

int TDLSQLiteDatabase::CollateCaseSensitive(QStringView A, QStringView B) { return Sign(Collator(true).compare(A, B)); }

int TDLSQLiteDatabase::CollateNumericString(QStringView A, QStringView B) {
  // The engine keeps index order by this comparison: it must be a total order, so numbers and texts
  // never mix and equal values are told apart by their text.
  double a = 0;
  double b = 0;
  const bool aIsNumber = ReadNumber(A, a);
  const bool bIsNumber = ReadNumber(B, b);
  if (aIsNumber && bIsNumber) {
    if (a < b)
      return -1;
    if (a > b)
      return 1;
    // "2" sorts before "10" by value, while "1" and "1.0" tie and the text decides: "1" comes
    // first as the shorter prefix.
    return Sign(A.compare(B));
  }
  if (aIsNumber != bIsNumber)
    return aIsNumber ? -1 : 1;
  const int result = CollateIgnoreCase(A, B);
  // "abc" and "ABC" tie when case is ignored; the code units then put "ABC" first. Only identical
  // texts give 0.
  return result != 0 ? result : Sign(A.compare(B));
}

// ---- Substitute collations -------------------------------------------------------------------------

void TDLSQLiteDatabase::InstallCollationCallbacks() {
  // The engine keeps this pointer and passes it back as Data, so the object must outlive the
  // connection's use of the hook.
  FSQLite3Driver->sqlite3_collation_needed(FDB, this, &TDLSQLiteDatabase::CollationNeeded);
}

void TDLSQLiteDatabase::CollationNeeded(void* Data, sqlite3* Handle, int TextRep, const char* Name) {
  Q_UNUSED(TextRep);
  auto* database = static_cast<TDLSQLiteDatabase*>(Data);
  if (!database->FAutoInstallGenericCollations)
    return;
  // Nothing may unwind through the engine; the statement then fails with the missing collation.
  try {
    const QString name = QString::fromUtf8(Name);
    // A name not matched below gets the case-insensitive comparison, so a statement using an
    // unfamiliar collation can still run.
    int (*compare)(void*, int, const void*, int, const void*) = &IgnoreCaseCallback;
    if (name.compare(QLatin1String("NUMERICSTRING"), Qt::CaseInsensitive) == 0)
      compare = &NumericStringCallback;
    else if (name.compare(QLatin1String("IUNICODE"), Qt::CaseInsensitive) == 0)
      compare = &CaseSensitiveCallback;
    // SQLITE_UTF16_ALIGNED makes the engine pass buffers on even addresses, which the adapters'
    // cast to QChar relies on.
    database->CheckError(
        database->FSQLite3Driver->sqlite3_create_collation(Handle, Name, SQLITE_UTF16_ALIGNED, database, compare));
  } catch (...) {
    HandleException();
  }
}

// ---- Lists -----------------------------------------------------------------------------------------

namespace {

void AppendSortedNames(TDLSQLiteDatabase* database, const QString& SQL, QStringList& names) {
  const auto records = database->GetRecordSet(SQL);
  QStringList found;
  for (int i = 0; i < records->GetRecordCount(); ++i)
    found.append(records->GetValueByName(i, QStringLiteral("name")));
  const QCollator& collator = Collator(false);
  // Only the new names are sorted, and they go after whatever the caller's list already holds.
  // Names differing only in case keep the engine's order.
  std::stable_sort(found.begin(), found.end(),
                   [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
  names.append(found);
}

QString ListPragma(const QString& DatabaseName, const QString& name) {
  // Both values go into one arg call, so a "%2" inside a database name is not taken for a
  // placeholder.
  return DatabaseName.isEmpty() ? QStringLiteral("pragma ") + name
                                : QStringLiteral("pragma %1.%2").arg(QuoteRawIdentifier(DatabaseName), name);
}

} // namespace

void TDLSQLiteDatabase::GetCollationNames(const QString& DatabaseName, QStringList& Collations) {
  CheckConnected();
  AppendSortedNames(this, ListPragma(DatabaseName, QStringLiteral("collation_list")), Collations);
}

void TDLSQLiteDatabase::GetFunctionNames(const QString& DatabaseName, QStringList& Functions) {
  CheckConnected();
  AppendSortedNames(this, ListPragma(DatabaseName, QStringLiteral("function_list")), Functions);
}
