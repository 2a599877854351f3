#pragma once
// The settings that do not depend on the user interface: database opening, SQL generation, code
// completion and templates, storage forms of dates and GUIDs, recent files, file associations and the
// key-value store. Each published property is one settings key: its name is the key in the settings
// file, in the options dialog and in every property binding, and its declaration order is the order
// of the file. The application settings derive from this class.
//
// Setters notify the key's name only when the value changes, with these exceptions: assigning a
// string list always notifies once (StoredProperties as "Properties", StoredValues as "Values", the
// others under their own names), and so does assigning FileAssociations. DefaultDBExtensions always
// holds the five default extensions plus those of the file associations, kept sorted and without
// duplicates (letter case ignored).

#include "BaseSettings.Intf.h"
#include "Binding.PersistedProperties.Intf.h"
#include "KeyValueSettings.Intf.h"
#include "System.NotifyProperty.h"

#include <QStringList>
#include <memory>

class TQuenlorBaseSettings : public TNotifyPropertyChanged,
                             public IKeyValueSettings,
                             public IQuenlorBaseSettings,
                             public IPersistedProperties {
  Q_OBJECT
  Q_INTERFACES(IKeyValueSettings IQuenlorBaseSettings IPersistedProperties)
  Q_PROPERTY(QString Language READ Language WRITE SetLanguage)
  Q_PROPERTY(QStringList StoredProperties READ StoredProperties WRITE SetStoredProperties)
  Q_PROPERTY(QStringList StoredValues READ StoredValues WRITE SetStoredValues)
  Q_PROPERTY(bool RememberOpenDatabases READ RememberOpenDatabases WRITE SetRememberOpenDatabases)
  Q_PROPERTY(bool RememberEncryptionKeys READ RememberEncryptionKeys WRITE SetRememberEncryptionKeys)
  Q_PROPERTY(bool SortDatabases READ SortDatabases WRITE SetSortDatabases)
  Q_PROPERTY(bool UseDefaultAlias READ UseDefaultAlias WRITE SetUseDefaultAlias)
  Q_PROPERTY(bool OpenDatabasesAsReadOnly READ OpenDatabasesAsReadOnly WRITE SetOpenDatabasesAsReadOnly)
  Q_PROPERTY(bool AlwaysShowOpenOptionsDialog READ AlwaysShowOpenOptionsDialog WRITE SetAlwaysShowOpenOptionsDialog)
  Q_PROPERTY(BaseSettingsTypes::TCapitalization Capitalization READ Capitalization WRITE SetCapitalization)
  Q_PROPERTY(TQuoteChars QuoteChars READ QuoteChars WRITE SetQuoteChars)
  // As the user typed it; the settings file never holds it in clear.
  Q_PROPERTY(QString DefaultEncryptionKey READ DefaultEncryptionKey WRITE SetDefaultEncryptionKey)
  Q_PROPERTY(QString SQLiteLibrary READ SQLiteLibrary WRITE SetSQLiteLibrary)
  Q_PROPERTY(TDLTypeMappingsExt* TypeMappings READ TypeMappings WRITE SetTypeMappings)
  Q_PROPERTY(int CheckUpdateDays READ CheckUpdateDays WRITE SetCheckUpdateDays)
  Q_PROPERTY(bool ShowRecordNumbers READ ShowRecordNumbers WRITE SetShowRecordNumbers)
  Q_PROPERTY(bool ShowRowid READ ShowRowid WRITE SetShowRowid)
  Q_PROPERTY(bool AutoRefreshData READ AutoRefreshData WRITE SetAutoRefreshData)
  Q_PROPERTY(QStringList RecentDatabases READ RecentDatabases WRITE SetRecentDatabases)
  Q_PROPERTY(QStringList RecentSQLScripts READ RecentSQLScripts WRITE SetRecentSQLScripts)
  Q_PROPERTY(QStringList RecentScripts READ RecentScripts WRITE SetRecentScripts)
  Q_PROPERTY(QStringList DefaultDBExtensions READ DefaultDBExtensions WRITE SetDefaultDBExtensions)
  Q_PROPERTY(TFileAssociationList* FileAssociations READ FileAssociations WRITE SetFileAssociations)
  Q_PROPERTY(bool CodeCompletionEnabled READ CodeCompletionEnabled WRITE SetCodeCompletionEnabled)
  Q_PROPERTY(bool CodeCompletionAutoInvoke READ CodeCompletionAutoInvoke WRITE SetCodeCompletionAutoInvoke)
  Q_PROPERTY(int CodeCompletionDelay READ CodeCompletionDelay WRITE SetCodeCompletionDelay)
  Q_PROPERTY(bool CodeTemplateEnabled READ CodeTemplateEnabled WRITE SetCodeTemplateEnabled)
  Q_PROPERTY(QString CodeTemplates READ CodeTemplates WRITE SetCodeTemplates)
  Q_PROPERTY(bool AutoInstallGenericCollations READ AutoInstallGenericCollations WRITE SetAutoInstallGenericCollations)
  Q_PROPERTY(DateTimeTypes::TTimeType TimeType READ TimeType WRITE SetTimeType)
  Q_PROPERTY(DateTimeTypes::TNumTimeType NumTimeType READ NumTimeType WRITE SetNumTimeType)
  Q_PROPERTY(DateTimeTypes::TGuidType GuidType READ GuidType WRITE SetGuidType)

public:
  Q_INVOKABLE explicit TQuenlorBaseSettings(QObject* parent = nullptr);
  ~TQuenlorBaseSettings() override;

  // The "Default" values of every key that a reset touches; the rest keep theirs.
  virtual void SetDefaults();
  // DefaultDBExtensions := the five defaults plus the extension of every file association.
  void RebuildDefaultDBExtensions();

  // The key-value store: lines name=value of StoredValues, names in any letter case, the first
  // matching line counting. A missing name reads as empty; writing empty deletes the line.
  QString GetValues(const QString& Key) const;
  void SetValues(const QString& Key, const QString& Value);

  QString Language() const { return FLanguage; }
  void SetLanguage(const QString& Value);
  QStringList StoredProperties() const { return FStoredProperties; }
  void SetStoredProperties(const QStringList& Value);
  QStringList StoredValues() const { return FStoredValues; }
  void SetStoredValues(const QStringList& Value);
  bool RememberOpenDatabases() const { return FRememberOpenDatabases; }
  void SetRememberOpenDatabases(bool Value);
  bool RememberEncryptionKeys() const { return FRememberEncryptionKeys; }
  void SetRememberEncryptionKeys(bool Value);
  bool SortDatabases() const { return FSortDatabases; }
  void SetSortDatabases(bool Value);
  bool UseDefaultAlias() const { return FUseDefaultAlias; }
  void SetUseDefaultAlias(bool Value);
  bool OpenDatabasesAsReadOnly() const { return FOpenDatabasesAsReadOnly; }
  void SetOpenDatabasesAsReadOnly(bool Value);
  bool AlwaysShowOpenOptionsDialog() const { return FAlwaysShowOpenOptionsDialog; }
  void SetAlwaysShowOpenOptionsDialog(bool Value);
  TCapitalization Capitalization() const { return FCapitalization; }
  void SetCapitalization(TCapitalization Value);
  TQuoteChars QuoteChars() const { return FQuoteChars; }
  void SetQuoteChars(TQuoteChars Value);
  QString DefaultEncryptionKey() const { return FDefaultEncryptionKey; }
  void SetDefaultEncryptionKey(const QString& Value);
  QString SQLiteLibrary() const { return FSQLiteLibrary; }
  void SetSQLiteLibrary(const QString& Value);
  // The settings' own list.
  TDLTypeMappingsExt* TypeMappings() const { return FTypeMappings.get(); }
  // Copies Value in when it differs.
  void SetTypeMappings(TDLTypeMappingsExt* Value);
  int CheckUpdateDays() const { return FCheckUpdateDays; }
  // A negative value counts as 0 (never).
  void SetCheckUpdateDays(int Value);
  bool ShowRecordNumbers() const { return FShowRecordNumbers; }
  void SetShowRecordNumbers(bool Value);
  bool ShowRowid() const { return FShowRowid; }
  void SetShowRowid(bool Value);
  bool AutoRefreshData() const { return FAutoRefreshData; }
  void SetAutoRefreshData(bool Value);
  QStringList RecentDatabases() const { return FRecentDatabases; }
  void SetRecentDatabases(const QStringList& Value);
  QStringList RecentSQLScripts() const { return FRecentSQLScripts; }
  void SetRecentSQLScripts(const QStringList& Value);
  QStringList RecentScripts() const { return FRecentScripts; }
  void SetRecentScripts(const QStringList& Value);
  QStringList DefaultDBExtensions() const { return FDefaultDBExtensions; }
  // Sorted, duplicates dropped.
  void SetDefaultDBExtensions(const QStringList& Value);
  // The settings' own list.
  TFileAssociationList* FileAssociations() const { return FFileAssociations.get(); }
  // Copies Value in.
  void SetFileAssociations(TFileAssociationList* Value);
  bool CodeCompletionEnabled() const { return FCodeCompletionEnabled; }
  void SetCodeCompletionEnabled(bool Value);
  bool CodeCompletionAutoInvoke() const { return FCodeCompletionAutoInvoke; }
  void SetCodeCompletionAutoInvoke(bool Value);
  // Milliseconds.
  int CodeCompletionDelay() const { return FCodeCompletionDelay; }
  void SetCodeCompletionDelay(int Value);
  bool CodeTemplateEnabled() const { return FCodeTemplateEnabled; }
  void SetCodeTemplateEnabled(bool Value);
  QString CodeTemplates() const { return FCodeTemplates; }
  void SetCodeTemplates(const QString& Value);
  bool AutoInstallGenericCollations() const { return FAutoInstallGenericCollations; }
  void SetAutoInstallGenericCollations(bool Value);
  TTimeType TimeType() const { return FTimeType; }
  void SetTimeType(TTimeType Value);
  TNumTimeType NumTimeType() const { return FNumTimeType; }
  void SetNumTimeType(TNumTimeType Value);
  TGuidType GuidType() const { return FGuidType; }
  void SetGuidType(TGuidType Value);

private:
  template <class V> void Change(V& Field, const V& Value, const char* Key);
  void RebuildDefaultDBExtensions(const QObject* Leaving);
  void AssignLines(QStringList& Field, const QStringList& Value, const char* Notification);
  void TypeMappingsNotify(QObject* Sender, QObject* Item, TDroqCollectionNotification Action);
  void FileAssociationsNotify(QObject* Sender, QObject* Item, TDroqCollectionNotification Action);

  QString FLanguage;
  QStringList FStoredProperties;
  QStringList FStoredValues;
  bool FRememberOpenDatabases = true;
  bool FRememberEncryptionKeys = false;
  bool FSortDatabases = false;
  bool FUseDefaultAlias = true;
  bool FOpenDatabasesAsReadOnly = false;
  bool FAlwaysShowOpenOptionsDialog = false;
  TCapitalization FCapitalization = cpUpperCase;
  TQuoteChars FQuoteChars = qcBrackets;
  QString FDefaultEncryptionKey;
  QString FSQLiteLibrary;
  std::unique_ptr<TDLTypeMappingsExt> FTypeMappings;
  int FCheckUpdateDays = 14;
  bool FShowRecordNumbers = false;
  bool FShowRowid = false;
  bool FAutoRefreshData = false;
  QStringList FRecentDatabases;
  QStringList FRecentSQLScripts;
  QStringList FRecentScripts;
  QStringList FDefaultDBExtensions;
  std::unique_ptr<TFileAssociationList> FFileAssociations;
  bool FCodeCompletionEnabled = false;
  bool FCodeCompletionAutoInvoke = false;
  int FCodeCompletionDelay = 0;
  bool FCodeTemplateEnabled = false;
  QString FCodeTemplates;
  bool FAutoInstallGenericCollations = false;
  TTimeType FTimeType = ttTextISO8601;
  TNumTimeType FNumTimeType = ntJulianDay;
  TGuidType FGuidType = gtBlob;
  // While a setter copies a whole list in, the list's own notifications do not repeat its key.
  bool FAssigningList = false;
};

// ".db", ".db3", ".dbsqlite", ".sqlite", ".sqlite3".
QStringList DefaultDBExtensionList();
// The built-in SQL code templates: "[abbreviation | description]" lines, each followed by its body
// ("|" marks the caret), templates separated by an empty line.
QString DefaultCodeTemplates();

// The enumerations of the keys are written by name, and the classes inside the settings' lists are
// found by name.
void BaseSettingsModuleStart();
