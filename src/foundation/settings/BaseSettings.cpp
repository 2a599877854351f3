/*
 * Stores the settings' values and tells observers which key changed. Scalar setters go through
 * Change, which notifies only on a difference, while string-list setters go through AssignLines,
 * which notifies regardless. The type mappings and file associations are owned lists observed from
 * construction to destruction, and their own notifications are turned into notifications of the
 * settings key. FAssigningList mutes that translation while a setter copies a whole list in.
 * Whatever the file associations tell also leads to a rebuild of the database extensions.
 */
#include "BaseSettings.h"

#include "System.JSON.Serialization.h"
#include "System.Logging.h"
#include "System.Rtti.h"
#include "System.ScopeGuard.h"

#include <algorithm>

namespace {

void RegisterQuoteCharsNames() {
  // The comma operator gives the static a value of true, so the registration runs as its
  // initializer: once per process, however many settings objects are made. Later calls do nothing.
  static const bool registered =
      (RegisterEnumNames<TQuoteChars>({QStringLiteral("qcDoubleQuotes"), QStringLiteral("qcBrackets")}), true);
  Q_UNUSED(registered);
}

// Sorted, letter case ignored; a line equal to one present is dropped.
QStringList SortedUnique(const QStringList& Lines) {
  // Of several spellings the first one met is kept. For .DB, .db, .abc the second is dropped and
  // the third goes in front, giving .abc, .DB.
  QStringList result;
  for (const QString& line : Lines) {
    const auto at = std::lower_bound(result.begin(), result.end(), line, [](const QString& a, const QString& b) {
      return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    // lower_bound gives the first entry not less than the line, so this one entry is the only
    // possible duplicate. Inserting at the same place keeps the list sorted, which the next search
    // relies on.
    if (at == result.end() || at->compare(line, Qt::CaseInsensitive) != 0)
      result.insert(at, line);
  }
  return result;
}

// The index of the first line name=value whose name is Key, letter case ignored; -1 when none.
qsizetype IndexOfName(const QStringList& Lines, const QString& Key) {
  // The name ends at the first equals sign and must match as a whole: in "Path=a=b" it is "Path".
  // Lines without an equals sign are passed over.
  for (qsizetype i = 0; i < Lines.size(); ++i) {
    const qsizetype equals = Lines.at(i).indexOf(QLatin1Char('='));
    if (equals >= 0 && QStringView(Lines.at(i)).left(equals).compare(Key, Qt::CaseInsensitive) == 0)
      return i;
  }
  return -1;
}

// One built-in template before it is turned into text. The two char pointers are read as Latin-1,
// and Body holds one entry per line of the template.
struct TCodeTemplate {
  const char* Abbreviation;
  const char* Description;
  QStringList Body;
};

// The body shared by the trigger templates, with only the event line differing. The empty line
// before END; belongs to the body, so in the joined text an empty line alone does not prove that a
// template has ended.
QStringList TriggerBody(const char* Event) {
  return {QStringLiteral("CREATE TRIGGER | "),
          QString::fromLatin1(Event),
          QStringLiteral("ON"),
          QStringLiteral("BEGIN"),
          QString(),
          QStringLiteral("END;")};
}

} // namespace

// The entries carry their leading dot and already stand in the order SortedUnique gives, so
// without file associations a rebuild yields exactly this list.
QStringList DefaultDBExtensionList() {
  return {QStringLiteral(".db"), QStringLiteral(".db3"), QStringLiteral(".dbsqlite"), QStringLiteral(".sqlite"),
          QStringLiteral(".sqlite3")};
}

QString DefaultCodeTemplates() {
  const TCodeTemplate templates[] = {
      {"atr", "ALTER TABLE RENAME", {"ALTER TABLE | RENAME TO ;"}},
      {"ata", "ALTER TABLE ADD COLUMN", {"ALTER TABLE | ADD COLUMN ;"}},
      {"an", "ANALYZE", {"ANALYZE |"}},
      {"ad", "ATTACH DATABASE", {"ATTACH DATABASE | AS ;"}},
      {"bt", "BEGIN TRANSACTION", {"BEGIN TRANSACTION;"}},
      {"ct", "COMMIT TRANSACTION", {"COMMIT TRANSACTION;"}},
      {"ci", "CREATE INDEX", {"CREATE INDEX | ON ( );"}},
      {"cui", "CREATE UNIQUE INDEX", {"CREATE UNIQUE INDEX | ON ( );"}},
      {"ct", "CREATE TABLE", {"CREATE TABLE | ( );"}},
      {"cta", "CREATE TABLE AS", {"CREATE TABLE | AS SELECT ;"}},
      {"ctt", "CREATE TEMPORARY TABLE", {"CREATE TEMPORARY TABLE | ( );"}},
      {"ctta", "CREATE TEMPORARY TABLE AS", {"CREATE TEMPORARY TABLE | AS SELECT ;"}},
      {"ctbd", "CREATE TRIGGER BEFORE DELETE", TriggerBody("BEFORE DELETE")},
      {"ctbi", "CREATE TRIGGER BEFORE INSERT", TriggerBody("BEFORE INSERT")},
      {"ctbu", "CREATE TRIGGER BEFORE UPDATE OF", TriggerBody("BEFORE UPDATE OF")},
      {"ctad", "CREATE TRIGGER AFTER DELETE", TriggerBody("AFTER DELETE")},
      {"ctai", "CREATE TRIGGER AFTER INSERT", TriggerBody("AFTER INSERT")},
      {"ctau", "CREATE TRIGGER AFTER UPDATE OF", TriggerBody("AFTER UPDATE OF")},
      {"ctid", "CREATE TRIGGER INSTEAD OF DELETE", TriggerBody("INSTEAD OF DELETE")},
      {"ctii", "CREATE TRIGGER INSTEAD OF INSERT", TriggerBody("INSTEAD OF INSERT")},
      {"ctiu", "CREATE TRIGGER INSTEAD OF UPDATE OF", TriggerBody("INSTEAD OF UPDATE OF")},
      {"fer", "FOR EACH ROW", {"FOR EACH ROW"}},
      {"cv", "CREATE VIEW", {"CREATE VIEW | AS", "SELECT ;"}},
      {"cvt", "CREATE VIRTUAL TABLE", {"CREATE VIRTUAL TABLE |", "USING  ( );"}},
      {"rt", "ROLLBACK TRANSACTION", {"ROLLBACK TRANSACTION;"}},
      {"df", "DELETE FROM", {"DELETE FROM |", "WHERE ;"}},
      {"dd", "DETACH DATABASE", {"DETACH DATABASE | ;"}},
      {"dt", "DROP TABLE", {"DROP TABLE | ;"}},
      {"di", "DROP INDEX", {"DROP INDEX | ;"}},
      {"dtr", "DROP TRIGGER", {"DROP TRIGGER | ;"}},
      {"dv", "DROP VIEW", {"DROP VIEW | ;"}},
      {"et", "END TRANSACTION", {"END TRANSACTION;"}},
      {"ex", "EXPLAIN", {"EXPLAIN | ;"}},
      // These two headers have always had a second blank after the abbreviation.
      {"i ", "INSERT", {"INSERT INTO", "  | ( )", "VALUES", "  ( );"}},
      {"ir ", "INSERT OR REPLACE", {"INSERT OR REPLACE INTO", "  | ( )", "VALUES", "  ( );"}},
      {"ie", "IF EXISTS", {"IF EXISTS"}},
      {"ine", "IF NOT EXISTS", {"IF NOT EXISTS"}},
      {"pg", "PRAGMA", {"PRAGMA | ;"}},
      {"re", "REINDEX", {"REINDEX | ;"}},
      {"rs", "RELEASE SAVEPOINT", {"RELEASE SAVEPOINT | ;"}},
      {"rts", "ROLLBACK TO SAVEPOINT", {"ROLLBACK TRANSACTION TO SAVEPOINT | ;"}},
      {"scf", "SELECT COUNT FROM", {"SELECT COUNT(*) FROM | ;"}},
      {"ssf", "SELECT * FROM", {"SELECT * FROM | ;"}},
      {"sv", "SAVEPOINT", {"SAVEPOINT | ;"}},
      {"ut", "UPDATE TABLE", {"UPDATE |", "SET", "WHERE ;"}},
      {"vc", "VACUUM", {"VACUUM;"}},
  };
  // Each entry becomes a header line and its body. The entry "ata" gives "[ata | ALTER TABLE ADD
  // COLUMN]", a line break, then "ALTER TABLE | ADD COLUMN ;". The join puts separators between
  // templates only, so the text does not end in an empty line.
  QStringList parts;
  for (const TCodeTemplate& t : templates)
    parts.append(
        QStringLiteral("[%1 | %2]\n").arg(QString::fromLatin1(t.Abbreviation), QString::fromLatin1(t.Description)) +
        t.Body.join(QLatin1Char('\n')));
  return parts.join(QStringLiteral("\n\n"));
}

// The quote names are also registered by the constructor, and whichever runs first does the work.
// The two list modules are started here and not by the constructor.
void BaseSettingsModuleStart() {
  RegisterQuoteCharsNames();
  TypeMappingExtModuleStart();
  FileAssociationsModuleStart();
}

// SetDefaults is not called here, so a new object holds the initial values of its fields, which
// are not all the reset values: TimeType starts as ttTextISO8601, but a reset makes it ttText.
TQuenlorBaseSettings::TQuenlorBaseSettings(QObject* parent)
    : TNotifyPropertyChanged(parent), FTypeMappings(std::make_unique<TDLTypeMappingsExt>()),
      FFileAssociations(std::make_unique<TFileAssociationList>()) {
  const auto scope = TLogging::BeginProc(QStringLiteral("TQuenlorBaseSettings.Create"));
  // The settings are written by name, whoever made them.
  RegisterQuoteCharsNames();
  FTypeMappings->AddObserver(TDroqCollectionNotifyEvent(this, &TQuenlorBaseSettings::TypeMappingsNotify));
  FFileAssociations->AddObserver(TDroqCollectionNotifyEvent(this, &TQuenlorBaseSettings::FileAssociationsNotify));
}

TQuenlorBaseSettings::~TQuenlorBaseSettings() {
  // Both observers go before the member lists are destroyed, so nothing the lists tell during
  // their destruction can reach a half-destroyed object. The events are built anew from the same
  // object and method as in the constructor, so the two places must be changed together.
  FTypeMappings->RemoveObserver(TDroqCollectionNotifyEvent(this, &TQuenlorBaseSettings::TypeMappingsNotify));
  FFileAssociations->RemoveObserver(TDroqCollectionNotifyEvent(this, &TQuenlorBaseSettings::FileAssociationsNotify));
}

// The field is written before the notification, so an observer that reads the property back gets
// the new value. Key has to be the property's exact name, because observers know the setting by
// it.
template <class V> void TQuenlorBaseSettings::Change(V& Field, const V& Value, const char* Key) {
  if (Field == Value)
    return;
  Field = Value;
  NotifyPropertyChanged(QString::fromLatin1(Key));
}

// There is no comparison here. A caller that wants silence when nothing changed has to compare
// first, as SetValues does.
void TQuenlorBaseSettings::AssignLines(QStringList& Field, const QStringList& Value, const char* Notification) {
  Field = Value;
  NotifyPropertyChanged(QString::fromLatin1(Notification));
}

void TQuenlorBaseSettings::SetDefaults() {
  SetAutoRefreshData(true);
  SetRememberOpenDatabases(true);
  SetUseDefaultAlias(true);
  SetCapitalization(cpUpperCase);
  SetQuoteChars(qcBrackets);
  SetCheckUpdateDays(14);
  SetCodeCompletionEnabled(true);
  SetCodeCompletionAutoInvoke(true);
  SetCodeCompletionDelay(1000);
  SetCodeTemplateEnabled(true);
  SetCodeTemplates(DefaultCodeTemplates());
  SetLanguage(QStringLiteral("English"));
  SetRememberEncryptionKeys(false);
  // One update: observers hear of the new table once.
  {
    // FAssigningList stays false here on purpose of the flow: the list's own notification passes
    // through TypeMappingsNotify and becomes the one for the key. The scope guard calls EndUpdate
    // even if Assign or Sort throws, and the block ends the update before the next settings are
    // reset.
    FTypeMappings->BeginUpdate();
    auto endUpdate = ScopeExit([this] { FTypeMappings->EndUpdate(); });
    FTypeMappings->Assign(SQLiteDefaultTypeMappings());
    FTypeMappings->Sort();
  }
  FAutoInstallGenericCollations = false;
  // Through the setters, so that whoever applies the storage forms process-wide hears of a reset.
  SetTimeType(ttText);
  SetNumTimeType(ntJulianDay);
  SetGuidType(gtBlob);
  // The file associations are kept, so their extensions stay among the database extensions.
  RebuildDefaultDBExtensions();
}

void TQuenlorBaseSettings::RebuildDefaultDBExtensions() { RebuildDefaultDBExtensions(nullptr); }

// Starts anew from the five defaults instead of editing the present list, so an extension
// disappears once no association gives it. With associations for .foo and .DB the result is .db,
// .db3, .dbsqlite, .foo, .sqlite, .sqlite3. Leaving is compared by address, and null leaves out
// nothing. Change keeps a rebuild with the same outcome silent.
void TQuenlorBaseSettings::RebuildDefaultDBExtensions(const QObject* Leaving) {
  QStringList lines = DefaultDBExtensionList();
  for (int i = 0; i < FFileAssociations->Count(); ++i)
    if (FFileAssociations->Items(i) != Leaving)
      lines.append(FFileAssociations->Items(i)->Extension());
  Change(FDefaultDBExtensions, SortedUnique(lines), "DefaultDBExtensions");
}

// The value is everything after the first equals sign, so "Path=a=b" reads as "a=b". IndexOfName
// returns only lines that contain one, so the search below cannot fail.
QString TQuenlorBaseSettings::GetValues(const QString& Key) const {
  const qsizetype index = IndexOfName(FStoredValues, Key);
  if (index < 0)
    return QString();
  const QString& line = FStoredValues.at(index);
  return line.mid(line.indexOf(QLatin1Char('=')) + 1);
}

// Works on a copy, so that the comparison at the end decides whether anything is stored and told.
// Key must not contain an equals sign, since the name would then be read back as ending there.
void TQuenlorBaseSettings::SetValues(const QString& Key, const QString& Value) {
  QStringList lines = FStoredValues;
  const qsizetype index = IndexOfName(lines, Key);
  if (Value.isEmpty()) {
    // Only the first matching line is removed. Deleting a name that is not there changes nothing
    // and notifies nobody.
    if (index >= 0)
      lines.removeAt(index);
  } else if (index < 0 || GetValues(Key) != Value) {
    const QString line = Key + QLatin1Char('=') + Value;
    if (index >= 0)
      lines[index] = line;
    else
      lines.append(line);
  }
  // AssignLines notifies even for equal lists, so this test is what keeps a write without effect
  // silent.
  if (lines != FStoredValues)
    AssignLines(FStoredValues, lines, "Values");
}

void TQuenlorBaseSettings::SetLanguage(const QString& Value) { Change(FLanguage, Value, "Language"); }
void TQuenlorBaseSettings::SetStoredProperties(const QStringList& Value) {
  AssignLines(FStoredProperties, Value, "Properties");
}
void TQuenlorBaseSettings::SetStoredValues(const QStringList& Value) { AssignLines(FStoredValues, Value, "Values"); }
void TQuenlorBaseSettings::SetRememberOpenDatabases(bool Value) {
  Change(FRememberOpenDatabases, Value, "RememberOpenDatabases");
}
void TQuenlorBaseSettings::SetRememberEncryptionKeys(bool Value) {
  Change(FRememberEncryptionKeys, Value, "RememberEncryptionKeys");
}
void TQuenlorBaseSettings::SetSortDatabases(bool Value) { Change(FSortDatabases, Value, "SortDatabases"); }
void TQuenlorBaseSettings::SetUseDefaultAlias(bool Value) { Change(FUseDefaultAlias, Value, "UseDefaultAlias"); }
void TQuenlorBaseSettings::SetOpenDatabasesAsReadOnly(bool Value) {
  Change(FOpenDatabasesAsReadOnly, Value, "OpenDatabasesAsReadOnly");
}
void TQuenlorBaseSettings::SetAlwaysShowOpenOptionsDialog(bool Value) {
  Change(FAlwaysShowOpenOptionsDialog, Value, "AlwaysShowOpenOptionsDialog");
}
void TQuenlorBaseSettings::SetCapitalization(TCapitalization Value) {
  Change(FCapitalization, Value, "Capitalization");
}
void TQuenlorBaseSettings::SetQuoteChars(TQuoteChars Value) { Change(FQuoteChars, Value, "QuoteChars"); }
void TQuenlorBaseSettings::SetDefaultEncryptionKey(const QString& Value) {
  Change(FDefaultEncryptionKey, Value, "DefaultEncryptionKey");
}
void TQuenlorBaseSettings::SetSQLiteLibrary(const QString& Value) { Change(FSQLiteLibrary, Value, "SQLiteLibrary"); }

// Null, the settings' own list and a list with equal properties are all ignored without a
// notification. The pointer itself is not kept.
void TQuenlorBaseSettings::SetTypeMappings(TDLTypeMappingsExt* Value) {
  if (!Value || Value == FTypeMappings.get() || SameObjectProperties(Value, FTypeMappings.get()))
    return;
  {
    // While the flag is set, TypeMappingsNotify stays quiet, so the copy is told once, by the call
    // after the block. The guard clears the flag even if CopyFrom throws; left set, it would mute
    // later edits of the list.
    FAssigningList = true;
    auto assigned = ScopeExit([this] { FAssigningList = false; });
    FTypeMappings->CopyFrom(Value);
  }
  NotifyPropertyChanged(QStringLiteral("TypeMappings"));
}

void TQuenlorBaseSettings::SetCheckUpdateDays(int Value) {
  // Clamped before the comparison: -3 becomes 0, and if 0 is already stored nobody is notified.
  Change(FCheckUpdateDays, std::max(Value, 0), "CheckUpdateDays");
}
void TQuenlorBaseSettings::SetShowRecordNumbers(bool Value) { Change(FShowRecordNumbers, Value, "ShowRecordNumbers"); }
void TQuenlorBaseSettings::SetShowRowid(bool Value) { Change(FShowRowid, Value, "ShowRowid"); }
void TQuenlorBaseSettings::SetAutoRefreshData(bool Value) { Change(FAutoRefreshData, Value, "AutoRefreshData"); }
void TQuenlorBaseSettings::SetRecentDatabases(const QStringList& Value) {
  AssignLines(FRecentDatabases, Value, "RecentDatabases");
}
void TQuenlorBaseSettings::SetRecentSQLScripts(const QStringList& Value) {
  AssignLines(FRecentSQLScripts, Value, "RecentSQLScripts");
}
void TQuenlorBaseSettings::SetRecentScripts(const QStringList& Value) {
  AssignLines(FRecentScripts, Value, "RecentScripts");
}
void TQuenlorBaseSettings::SetDefaultDBExtensions(const QStringList& Value) {
  AssignLines(FDefaultDBExtensions, SortedUnique(Value), "DefaultDBExtensions");
}

void TQuenlorBaseSettings::SetFileAssociations(TFileAssociationList* Value) {
  // Unlike SetTypeMappings, this makes no test for equal content, and the notification below
  // stands outside the condition, so null or the own list still notifies. The flag mutes only the
  // key's name: FileAssociationsNotify goes on rebuilding the extensions during the copy.
  if (Value && Value != FFileAssociations.get()) {
    FAssigningList = true;
    auto assigned = ScopeExit([this] { FAssigningList = false; });
    FFileAssociations->CopyFrom(Value);
  }
  NotifyPropertyChanged(QStringLiteral("FileAssociations"));
}

void TQuenlorBaseSettings::SetCodeCompletionEnabled(bool Value) {
  Change(FCodeCompletionEnabled, Value, "CodeCompletionEnabled");
}
void TQuenlorBaseSettings::SetCodeCompletionAutoInvoke(bool Value) {
  Change(FCodeCompletionAutoInvoke, Value, "CodeCompletionAutoInvoke");
}
void TQuenlorBaseSettings::SetCodeCompletionDelay(int Value) {
  Change(FCodeCompletionDelay, Value, "CodeCompletionDelay");
}
void TQuenlorBaseSettings::SetCodeTemplateEnabled(bool Value) {
  Change(FCodeTemplateEnabled, Value, "CodeTemplateEnabled");
}
void TQuenlorBaseSettings::SetCodeTemplates(const QString& Value) { Change(FCodeTemplates, Value, "CodeTemplates"); }
void TQuenlorBaseSettings::SetAutoInstallGenericCollations(bool Value) {
  Change(FAutoInstallGenericCollations, Value, "AutoInstallGenericCollations");
}
void TQuenlorBaseSettings::SetTimeType(TTimeType Value) { Change(FTimeType, Value, "TimeType"); }
void TQuenlorBaseSettings::SetNumTimeType(TNumTimeType Value) { Change(FNumTimeType, Value, "NumTimeType"); }
void TQuenlorBaseSettings::SetGuidType(TGuidType Value) { Change(FGuidType, Value, "GuidType"); }

void TQuenlorBaseSettings::TypeMappingsNotify(QObject* Sender, QObject* Item, TDroqCollectionNotification Action) {
  Q_UNUSED(Sender);
  Q_UNUSED(Item);
  // Other actions are let through without a word, so a change that the list tells in several steps
  // does not repeat the key for each of them.
  if (!FAssigningList && (Action == vnModified || Action == vnListModified))
    NotifyPropertyChanged(QStringLiteral("TypeMappings"));
}

// The key is told first and the extensions are rebuilt after it, so an observer of
// FileAssociations may still read the former DefaultDBExtensions. The rebuild runs for every
// action, even during an assignment, and Change keeps it silent when the result is the same.
void TQuenlorBaseSettings::FileAssociationsNotify(QObject* Sender, QObject* Item, TDroqCollectionNotification Action) {
  Q_UNUSED(Sender);
  Q_UNUSED(Item);
  if (!FAssigningList && (Action == vnModified || Action == vnListModified))
    NotifyPropertyChanged(QStringLiteral("FileAssociations"));
  // A removed or extracted item is still in the list while its removal is told.
  RebuildDefaultDBExtensions(Action == vnRemoved || Action == vnExtracted ? Item : nullptr);
}
