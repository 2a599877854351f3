#include "SQLite3.Pragmas.h"

#include "SQLite3.Database.h"

#include "Data.QuoteTools.h"
#include "SQLite3.SQLClasses.Tools.h"
#include "SysUtils.h"
#include "System.Services.h"

#include <QCollator>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Text that is no int, including the empty answer of a closed connection, becomes 0, so a caller
// cannot tell such an answer from a real 0.
int ToInt(const QString& text) {
  bool ok = false;
  const int value = text.toInt(&ok);
  return ok ? value : 0;
}

// An optional sign and decimal digits, nothing else: the only numbers a pragma takes.
bool IsWholeNumber(const QString& text) {
  // Skips one sign, so "-12" passes, while an empty text or a lone "-" leaves no digit and fails
  // the next test. Size is not checked: a number too long for an int still counts as whole.
  qsizetype i = text.startsWith(u'-') || text.startsWith(u'+') ? 1 : 0;
  if (i >= text.size())
    return false;
  for (; i < text.size(); ++i)
    if (text.at(i) < u'0' || text.at(i) > u'9')
      return false;
  return true;
}

// The position is the engine's number for the word (0 off, 1 on), because GetValue uses the answer
// as an index.
const QStringList cOffOn{QStringLiteral("off"), QStringLiteral("on")};

} // namespace

// ---- Pragma option ---------------------------------------------------------------------------------

TSQLitePragmaOption::TSQLitePragmaOption(TSQLitePragmaOptions* Owner, const QString& Name, TPragmaType PragmaType,
                                         TPragmaFlags Flags, TPragmaCategory PragmaCategory, const QStringList& Values)
    : FOwner(Owner), FName(Name.toLower()), FPragmaType(PragmaType), FValues(Values), FFlags(Flags),
      FPragmaCategory(PragmaCategory) {
  if (FPragmaType == ptBoolean && FValues.isEmpty())
    FValues = cOffOn;
}

QString TSQLitePragmaOption::TargetName(const QString& Database) const {
  return Database.isEmpty() ? FName : QuoteRawIdentifier(Database) + u'.' + FName;
}

QString TSQLitePragmaOption::GetValue(const QString& Database) const {
  TDLSQLiteDatabase* db = FOwner->Database();
  if (FPragmaType == ptList) {
    QStringList names;
    // The collation list takes the route that also sorts the names; the other lists keep the
    // engine's order.
    if (FName == QLatin1String("collation_list"))
      db->Pragmas().GetCollationNames(Database, names);
    else {
      db->CheckConnected();
      db->GetValues(QStringLiteral("pragma ") + TargetName(Database), names);
    }
    // Each name is quoted before joining, so that a name holding a comma or a blank can still be
    // told from its neighbours.
    for (QString& name : names)
      name = QuoteIdentifier(name);
    return names.join(QStringLiteral(", "));
  }
  // The engine cannot read case_sensitive_like back; a comparison shows it.
  QString result = FName == QLatin1String("case_sensitive_like")
                       ? db->GetStringValue(QStringLiteral("select 'a' not like 'A';"))
                       : db->GetStringValue(QStringLiteral("pragma ") + TargetName(Database));
  // An answer that is already an allowed word is kept, and this test must come first: page_size
  // 4096 stands in its own list and must not be taken as an index. Otherwise the number picks the
  // word at its position: synchronous 2 reads "full". A number past the end of the list, such as
  // synchronous 3, stays as the engine gave it.
  if (!FValues.isEmpty() && !FValues.contains(result, Qt::CaseInsensitive)) {
    bool ok = false;
    const int index = result.toInt(&ok);
    if (ok && index >= 0 && index < FValues.size())
      result = FValues.at(index);
  }
  return result;
}

QString TSQLitePragmaOption::SetValueSQL(const QString& Database, const QString& Value) const {
  // The value is outside input: it is written as a number or as one quoted literal, so that it can
  // never add to the statement.
  const QString value = Value.trimmed();
  // Stays empty until the value has been accepted; the check after the switch takes an empty
  // literal as a refusal.
  QString literal;
  switch (FPragmaType) {
  case ptInteger:
    if (IsWholeNumber(value))
      literal = value;
    break;
  case ptBoolean:
  case ptEnum:
    // A number goes through as it stands. A word is matched without letter case and written in the
    // table's spelling: "WAL" for journal_mode becomes the literal of "wal".
    if (IsWholeNumber(value))
      literal = value;
    else
      for (const QString& allowed : FValues)
        if (allowed.compare(value, Qt::CaseInsensitive) == 0)
          literal = sqlwriting::StringLiteral(allowed);
    break;
  case ptString:
    // Uses Value and not the trimmed copy, so blanks at the ends of a text are kept.
    literal = sqlwriting::StringLiteral(Value);
    break;
  case ptList:
    throw EArgumentException(QStringLiteral("Pragma %1 cannot be set").arg(FName));
  }
  if (literal.isEmpty()) {
    const QString expected =
        FPragmaType == ptInteger
            ? QStringLiteral("a whole number")
            : QStringLiteral("a whole number or one of: %1").arg(FValues.join(QStringLiteral(", ")));
    // All three parts are filled in by one arg call, so a "%2" typed inside the value is shown as
    // typed and not replaced.
    throw EArgumentException(
        QStringLiteral("Invalid value \"%1\" for pragma %2: %3 expected").arg(Value, FName, expected));
  }
  return QStringLiteral("pragma ") + TargetName(Database) + QStringLiteral(" = ") + literal;
}

void TSQLitePragmaOption::SetValue(const QString& Database, const QString& Value) const {
  // The statement is built before Execute is entered, so a refused value raises without reaching
  // the engine.
  FOwner->Database()->Execute(SetValueSQL(Database, Value));
}

// ---- Pragma table ----------------------------------------------------------------------------------

TSQLitePragmaOptions::TSQLitePragmaOptions(TDLSQLiteDatabase* Database) : FDatabase(Database) {
  const TPragmaFlags rw = pfRead | pfWrite;
  const TPragmaFlags r = pfRead;
  Add(QStringLiteral("analysis_limit"), ptInteger, rw, pcLibrary);
  Add(QStringLiteral("application_id"), ptInteger, rw, pcDatabase);
  Add(QStringLiteral("auto_vacuum"), ptEnum, rw, pcDatabase,
      {QStringLiteral("none"), QStringLiteral("full"), QStringLiteral("incremental")});
  Add(QStringLiteral("automatic_index"), ptBoolean, rw, pcLibrary);
  Add(QStringLiteral("busy_timeout"), ptInteger, rw, pcLibrary);
  Add(QStringLiteral("cache_size"), ptInteger, rw, pcDatabase);
  Add(QStringLiteral("cache_spill"), ptInteger, rw, pcLibrary);
  Add(QStringLiteral("case_sensitive_like"), ptBoolean, rw, pcLibrary);
  Add(QStringLiteral("cell_size_check"), ptBoolean, rw, pcLibrary);
  Add(QStringLiteral("checkpoint_fullfsync"), ptBoolean, rw, pcLibrary);
  Add(QStringLiteral("collation_list"), ptList, r, pcDatabase);
  Add(QStringLiteral("compile_options"), ptList, r, pcLibrary);
  Add(QStringLiteral("data_version"), ptInteger, r, pcLibrary);
  Add(QStringLiteral("defer_foreign_keys"), ptBoolean, rw, pcLibrary);
  Add(QStringLiteral("encoding"), ptEnum, rw, pcDatabase,
      {QStringLiteral("UTF-8"), QStringLiteral("UTF-16"), QStringLiteral("UTF-16le"), QStringLiteral("UTF-16be")});
  Add(QStringLiteral("foreign_keys"), ptBoolean, rw, pcLibrary);
  Add(QStringLiteral("freelist_count"), ptInteger, r, pcDatabase);
  Add(QStringLiteral("fullfsync"), ptBoolean, rw, pcLibrary);
  Add(QStringLiteral("hard_heap_limit"), ptInteger, rw, pcLibrary);
  Add(QStringLiteral("ignore_check_constraints"), ptBoolean, rw, pcLibrary);
  Add(QStringLiteral("journal_mode"), ptEnum, rw, pcDatabase,
      {QStringLiteral("delete"), QStringLiteral("truncate"), QStringLiteral("persist"), QStringLiteral("memory"),
       QStringLiteral("wal"), QStringLiteral("off")});
  Add(QStringLiteral("journal_size_limit"), ptInteger, rw, pcDatabase);
  Add(QStringLiteral("legacy_alter_table"), ptBoolean, rw, pcLibrary);
  Add(QStringLiteral("locking_mode"), ptEnum, rw, pcLibrary, {QStringLiteral("normal"), QStringLiteral("exclusive")});
  Add(QStringLiteral("max_page_count"), ptInteger, rw, pcDatabase);
  Add(QStringLiteral("mmap_size"), ptInteger, rw, pcDatabase);
  Add(QStringLiteral("page_count"), ptInteger, r, pcDatabase);
  // An integer with a list: SetValueSQL accepts any whole number here, and the sizes serve as the
  // offered values.
  Add(QStringLiteral("page_size"), ptInteger, rw, pcDatabase,
      {QStringLiteral("512"), QStringLiteral("1024"), QStringLiteral("2048"), QStringLiteral("4096"),
       QStringLiteral("8192"), QStringLiteral("16384"), QStringLiteral("32768"), QStringLiteral("65536")});
  Add(QStringLiteral("query_only"), ptBoolean, rw, pcLibrary);
  Add(QStringLiteral("read_uncommitted"), ptBoolean, rw, pcLibrary);
  Add(QStringLiteral("recursive_triggers"), ptBoolean, rw, pcLibrary);
  Add(QStringLiteral("reverse_unordered_selects"), ptBoolean, rw, pcLibrary);
  Add(QStringLiteral("schema_version"), ptInteger, rw, pcDatabase);
  Add(QStringLiteral("secure_delete"), ptEnum, rw, pcLibrary,
      {QStringLiteral("off"), QStringLiteral("on"), QStringLiteral("fast")});
  Add(QStringLiteral("soft_heap_limit"), ptInteger, rw, pcLibrary);
  Add(QStringLiteral("synchronous"), ptEnum, rw, pcLibrary,
      {QStringLiteral("off"), QStringLiteral("normal"), QStringLiteral("full")});
  Add(QStringLiteral("temp_store"), ptEnum, rw, pcLibrary,
      {QStringLiteral("default"), QStringLiteral("file"), QStringLiteral("memory")});
  Add(QStringLiteral("threads"), ptInteger, rw, pcLibrary);
  Add(QStringLiteral("trusted_schema"), ptBoolean, rw, pcLibrary);
  Add(QStringLiteral("user_version"), ptInteger, rw, pcDatabase);
  Add(QStringLiteral("wal_autocheckpoint"), ptInteger, rw, pcLibrary);
  Add(QStringLiteral("writable_schema"), ptBoolean, rw, pcDatabase);
}

void TSQLitePragmaOptions::Add(const QString& Name, TPragmaType PragmaType, TPragmaFlags Flags,
                               TPragmaCategory PragmaCategory, const QStringList& Values) {
  // Each option keeps a plain pointer to this table and reaches the connection through it, so the
  // table must stay at its address while its options are in use.
  FItems.push_back(std::make_unique<TSQLitePragmaOption>(this, Name, PragmaType, Flags, PragmaCategory, Values));
}

TSQLitePragmaOption* TSQLitePragmaOptions::GetItems(int Index) const {
  if (Index < 0 || Index >= Count())
    throw ERangeError(QStringLiteral("Argument out of range: pragma index %1").arg(Index));
  // The table keeps ownership. The pointer survives growth of the vector, since the options live
  // on the heap, but not a replacement by SetItems.
  return FItems[static_cast<size_t>(Index)].get();
}

// Destroys the option that stood at Index, so pointers to it handed out earlier become invalid.
// The new value must not be null, because GetByName dereferences every item it passes.
void TSQLitePragmaOptions::SetItems(int Index, std::unique_ptr<TSQLitePragmaOption> value) {
  if (Index < 0 || Index >= Count())
    throw ERangeError(QStringLiteral("Argument out of range: pragma index %1").arg(Index));
  FItems[static_cast<size_t>(Index)] = std::move(value);
}

TSQLitePragmaOption* TSQLitePragmaOptions::GetByName(const QString& Name) const {
  for (const auto& item : FItems)
    if (item->Name().compare(Name, Qt::CaseInsensitive) == 0)
      return item.get();
  return nullptr;
}

// ---- Creation parameters ---------------------------------------------------------------------------

int TSQLiteDatabaseParams::GetAutoVacuum() const {
  return ToInt(FOwner->GetStringValue(QStringLiteral("pragma auto_vacuum")));
}

void TSQLiteDatabaseParams::SetAutoVacuum(int value) {
  FOwner->Execute(QStringLiteral("pragma auto_vacuum = %1").arg(value));
}

int TSQLiteDatabaseParams::GetPageSize() const {
  return ToInt(FOwner->GetStringValue(QStringLiteral("pragma page_size")));
}

void TSQLiteDatabaseParams::SetPageSize(int value) {
  FOwner->Execute(QStringLiteral("pragma page_size = %1").arg(value));
}

QString TSQLiteDatabaseParams::GetEncoding() const { return FOwner->GetStringValue(QStringLiteral("pragma encoding")); }

void TSQLiteDatabaseParams::SetEncoding(const QString& value) {
  const TSQLitePragmaOption* encoding = FOwner->Pragmas().GetPragmaByName(QStringLiteral("encoding"));
  if (IsWholeNumber(value.trimmed()))
    throw EArgumentException(QStringLiteral("Invalid value \"%1\" for pragma encoding").arg(value));
  encoding->SetValue(QString(), value);
}

// ---- Encoding of the connection --------------------------------------------------------------------

TSQLitePragmas::TSQLitePragmas(TDLSQLiteDatabase& Database)
    : FDatabase(Database), FPragmaOptions(&Database), FDatabaseParams(&Database) {}

// Asks the engine once and then answers from FEncoding until ForgetEncoding is called. The
// reference is to that member, so a later call can change what it shows.
const TEncoding& TSQLitePragmas::Encoding() {
  if (!FEncodingKnown) {
    const QString name = FDatabase.GetConnected() ? FDatabaseParams.GetEncoding() : QString();
    // An answer the engine never gives reads as its default, UTF-8.
    if (name.compare(QLatin1String("UTF-16"), Qt::CaseInsensitive) == 0 ||
        name.compare(QLatin1String("UTF-16le"), Qt::CaseInsensitive) == 0)
      FEncoding = TEncoding::Unicode();
    else if (name.compare(QLatin1String("UTF-16be"), Qt::CaseInsensitive) == 0)
      FEncoding = TEncoding::BigEndianUnicode();
    else
      FEncoding = TEncoding::UTF8();
    // An answer given while closed is not kept, so the first call after opening asks the engine.
    // The flag is set last: if the query throws, the encoding stays unknown.
    FEncodingKnown = FDatabase.GetConnected();
  }
  return FEncoding;
}

namespace {

// One collator per thread and letter-case mode: a collator is not shared between threads, and making
// one per comparison would dominate an ORDER BY.
const QCollator& Collator(bool caseSensitive) {
  // Both collators are built on a thread's first call, whichever mode it asks for, and are reused
  // until that thread ends.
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

// Reduces a comparison to -1, 0 or 1, so 7 becomes 1 and -3 becomes -1.
int Sign(int value) { return (value > 0) - (value < 0); }

// A finite number written with "." as decimal point, blanks around it allowed; the same text reads
// the same way whatever the user's locale, so an index sorted today stays sorted tomorrow.
bool ReadNumber(QStringView text, double& value) {
  text = text.trimmed();
  // from_chars reads a leading minus but no plus, so the plus is cut off first: "+5" reads as 5.
  if (text.startsWith(u'+'))
    text = text.mid(1);
  // Bounds the stack buffer below; a longer text is treated as text, however numeric it looks.
  constexpr qsizetype cMaxDigits = 400;
  if (text.isEmpty() || text.size() > cMaxDigits)
    return false;
  char buffer[cMaxDigits];
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    // from_chars works on char, and the cast would cut a wider character down to some other one.
    // Digits of other scripts therefore make the value a text.
    if (c > 127)
      return false;
    buffer[i] = static_cast<char>(c);
  }
  const char* end = buffer + text.size();
  const auto [ptr, error] = std::from_chars(buffer, end, value, std::chars_format::general);
  // The whole text must be used up: "12abc" stops at "a" and is a text, while "1e3" is the number
  // 1000. "1e999" fails as out of range, and "inf" and "nan" parse but are turned away by
  // isfinite.
  return error == std::errc() && ptr == end && std::isfinite(value);
}

// The engine gives lengths in bytes and the views count UTF-16 units, hence the halving: 6 bytes
// are 3 units. The texts are not zero-terminated, so the lengths must be used.
int CompareUtf16(int (*compare)(QStringView, QStringView), int LengthA, const void* A, int LengthB, const void* B) {
  return compare(QStringView(static_cast<const QChar*>(A), LengthA / 2),
                 QStringView(static_cast<const QChar*>(B), LengthB / 2));
}

int NumericStringCallback(void*, int LengthA, const void* A, int LengthB, const void* B) {
  return CompareUtf16(&TSQLitePragmas::CollateNumericString, LengthA, A, LengthB, B);
}

int CaseSensitiveCallback(void*, int LengthA, const void* A, int LengthB, const void* B) {
  return CompareUtf16(&TSQLitePragmas::CollateCaseSensitive, LengthA, A, LengthB, B);
}

int IgnoreCaseCallback(void*, int LengthA, const void* A, int LengthB, const void* B) {
  return CompareUtf16(&TSQLitePragmas::CollateIgnoreCase, LengthA, A, LengthB, B);
}

} // namespace

// ---- Comparisons -----------------------------------------------------------------------------------

int TSQLitePragmas::CollateIgnoreCase(QStringView A, QStringView B) { return Sign(Collator(false).compare(A, B)); }

int TSQLitePragmas::CollateCaseSensitive(QStringView A, QStringView B) { return Sign(Collator(true).compare(A, B)); }

// "10" against "9" gives 1 by value, and "5" against "abc" gives -1 because a number precedes a
// text.
int TSQLitePragmas::CollateNumericString(QStringView A, QStringView B) {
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
    // Equal values still need an order: "1.0" and "1" are both 1, and the longer text comes
    // second.
    return Sign(A.compare(B));
  }
  if (aIsNumber != bIsNumber)
    return aIsNumber ? -1 : 1;
  const int result = CollateIgnoreCase(A, B);
  // The collator finds "abc" and "ABC" equal; the exact text then decides, and "a" (97) comes
  // after "A" (65).
  return result != 0 ? result : Sign(A.compare(B));
}

// ---- Substitute collations -------------------------------------------------------------------------

void TSQLitePragmas::InstallCollationCallbacks() {
  // The engine keeps this object's address and hands it back as Data, so the object must outlive
  // the engine's use of the hook. The hook has to be in place before a statement that needs a
  // missing collation is prepared.
  FDatabase.GetSQLite3Driver()->sqlite3_collation_needed(FDatabase.Handle(), this, &TSQLitePragmas::CollationNeeded);
}

// Called by the engine while it prepares a statement that names an unknown collation. It registers
// a comparison under exactly that name, after which the engine looks the name up again.
void TSQLitePragmas::CollationNeeded(void* Data, sqlite3* Handle, int TextRep, const char* Name) {
  Q_UNUSED(TextRep);
  TDLSQLiteDatabase* database = &static_cast<TSQLitePragmas*>(Data)->FDatabase;
  if (!database->GetAutoInstallGenericCollations())
    return;
  // Nothing may unwind through the engine; the statement then fails with the missing collation.
  try {
    const QString name = QString::fromUtf8(Name);
    // Any name other than the two tested below gets the comparison without letter case.
    int (*compare)(void*, int, const void*, int, const void*) = &IgnoreCaseCallback;
    if (name.compare(QLatin1String("NUMERICSTRING"), Qt::CaseInsensitive) == 0)
      compare = &NumericStringCallback;
    else if (name.compare(QLatin1String("IUNICODE"), Qt::CaseInsensitive) == 0)
      compare = &CaseSensitiveCallback;
    // UTF-16 is requested whatever encoding the engine prefers, since the comparisons read QChar;
    // the engine converts the text itself. That is why TextRep is not needed.
    database->CheckError(
        database->GetSQLite3Driver()->sqlite3_create_collation(Handle, Name, SQLITE_UTF16_ALIGNED, database, compare));
  } catch (...) {
    HandleException();
  }
}

// ---- Lists -----------------------------------------------------------------------------------------

namespace {

// Sorts the found names by themselves and appends them, so entries already in the caller's list
// keep their places.
void AppendSortedNames(TDLSQLiteDatabase* database, const QString& SQL, QStringList& names) {
  const auto records = database->GetRecordSet(SQL);
  QStringList found;
  for (int i = 0; i < records->GetRecordCount(); ++i)
    found.append(records->GetValueByName(i, QStringLiteral("name")));
  const QCollator& collator = Collator(false);
  // A stable sort keeps names that compare equal, such as the variants of one function, in the
  // engine's order.
  std::stable_sort(found.begin(), found.end(),
                   [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
  names.append(found);
}

QString ListPragma(const QString& DatabaseName, const QString& name) {
  // Both parts are filled in by one arg call, so a schema name that contains "%2" is not expanded
  // again.
  return DatabaseName.isEmpty() ? QStringLiteral("pragma ") + name
                                : QStringLiteral("pragma %1.%2").arg(QuoteRawIdentifier(DatabaseName), name);
}

} // namespace

void TSQLitePragmas::GetCollationNames(const QString& DatabaseName, QStringList& Collations) {
  // Raises on a closed connection before a query is tried, so the caller's list is left untouched.
  FDatabase.CheckConnected();
  AppendSortedNames(&FDatabase, ListPragma(DatabaseName, QStringLiteral("collation_list")), Collations);
}

void TSQLitePragmas::GetFunctionNames(const QString& DatabaseName, QStringList& Functions) {
  FDatabase.CheckConnected();
  AppendSortedNames(&FDatabase, ListPragma(DatabaseName, QStringLiteral("function_list")), Functions);
}

// ---- Integrity check -------------------------------------------------------------------------------

QString TSQLitePragmas::IntegrityCheck() {
  FDatabase.CheckConnected();
  QStringList lines;
  // No limit is given, so the engine stops at its default of 100 reported problems; a badly
  // damaged file may hold more than the result shows.
  FDatabase.GetValues(QStringLiteral("pragma integrity_check"), lines);
  QString result;
  for (const QString& line : lines)
    result += line + QStringLiteral("\r\n");
  return result;
}
