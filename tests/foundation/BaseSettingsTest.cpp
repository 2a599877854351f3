/*
 * Exercises the settings object through its whole life: creation, reset to defaults, single
 * changes, and copies made through JSON or cloning. SetUp hooks a recorder to the object, and each
 * notification is kept as a text such as "s.Language" in the order it arrives. Tests that count
 * notifications clear Recorder.Calls just before the step they measure, since the reset and other
 * preparations notify too. The list of database extensions gets special attention because it
 * follows the file associations.
 */
#include "BaseSettings.h"
#include "ModelFixtures.h"
#include "System.JSON.Serialization.h"
#include "System.Rtti.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

class BaseSettingsTest : public ::testing::Test {
protected:
  // Runs once, before the first fixture and so before the first Settings member is constructed.
  static void SetUpTestSuite() { BaseSettingsModuleStart(); }

  void SetUp() override {
    // The object name is the prefix of the recorded calls, so the expected texts below begin with
    // "s.".
    Settings.setObjectName(QStringLiteral("s"));
    Settings.AddObserver(Recorder.PropertyEvent());
  }

  void AddAssociation(const QString& Extension) {
    // The list takes over the new association; no test deletes one unless it has first taken it
    // back with Extract.
    auto* association = new TFileAssociation;
    association->SetExtension(Extension);
    Settings.FileAssociations()->Add(association);
  }

  TQuenlorBaseSettings Settings;
  TRecorder Recorder;
};

// A new object and a reset one differ: creation leaves the type mappings and extensions empty and
// TimeType at ttTextISO8601, while SetDefaults loads 48 mappings, fills the extensions and chooses
// ttText. The values set in between are the user's own and must survive the reset.
TEST_F(BaseSettingsTest, CreatedAndDefaultValues) {
  EXPECT_TRUE(Settings.RememberOpenDatabases());
  EXPECT_TRUE(Settings.UseDefaultAlias());
  EXPECT_EQ(Settings.CheckUpdateDays(), 14);
  EXPECT_EQ(Settings.QuoteChars(), qcBrackets);
  EXPECT_EQ(Settings.TimeType(), ttTextISO8601);
  EXPECT_EQ(Settings.TypeMappings()->Count(), 0);
  EXPECT_TRUE(Settings.DefaultDBExtensions().isEmpty());
  EXPECT_FALSE(Settings.CodeCompletionEnabled());

  // What a reset keeps.
  Settings.SetSortDatabases(true);
  Settings.SetOpenDatabasesAsReadOnly(true);
  Settings.SetSQLiteLibrary(QStringLiteral("libsqlite3.so.0"));
  Settings.SetDefaultEncryptionKey(QStringLiteral("secret"));
  Settings.SetRecentDatabases({QStringLiteral("/a.db")});
  Settings.SetValues(QStringLiteral("Width"), QStringLiteral("10"));
  AddAssociation(QStringLiteral(".mydb"));
  Settings.SetDefaults();
  EXPECT_TRUE(Settings.SortDatabases());
  EXPECT_TRUE(Settings.OpenDatabasesAsReadOnly());
  EXPECT_EQ(Settings.SQLiteLibrary(), QStringLiteral("libsqlite3.so.0"));
  EXPECT_EQ(Settings.DefaultEncryptionKey(), QStringLiteral("secret"));
  EXPECT_EQ(Settings.RecentDatabases(), QStringList{QStringLiteral("/a.db")});
  // The value was stored as "Width"; the lookup ignores case.
  EXPECT_EQ(Settings.GetValues(QStringLiteral("width")), QStringLiteral("10"));
  EXPECT_EQ(Settings.FileAssociations()->Count(), 1);

  EXPECT_TRUE(Settings.AutoRefreshData());
  EXPECT_EQ(Settings.Language(), QStringLiteral("English"));
  EXPECT_EQ(Settings.CodeCompletionDelay(), 1000);
  EXPECT_EQ(Settings.TimeType(), ttText);
  EXPECT_EQ(Settings.TypeMappings()->Count(), 48);
  EXPECT_EQ(Settings.TypeMappings()->Items(0)->DeclaredType(), QStringLiteral("ANY"));
  // The five built-in extensions and the association's .mydb, merged in sorted order.
  EXPECT_EQ(Settings.DefaultDBExtensions(), QStringList({".db", ".db3", ".dbsqlite", ".mydb", ".sqlite", ".sqlite3"}));
}

TEST_F(BaseSettingsTest, DefaultCodeTemplates) {
  const QString text = DefaultCodeTemplates();
  // Templates are separated by one empty line; trigger bodies hold one too.
  const QStringList templates = text.split(QRegularExpression(QStringLiteral("\n\n(?=\\[)")));
  // The split pattern only looks ahead at the bracket, so each part keeps its own heading. The
  // empty line between BEGIN and END in a trigger body is not followed by a bracket and does not
  // cut the template.
  ASSERT_EQ(templates.size(), 46);
  EXPECT_EQ(templates.first(), QStringLiteral("[atr | ALTER TABLE RENAME]\nALTER TABLE | RENAME TO ;"));
  EXPECT_EQ(
      templates.at(12),
      QStringLiteral("[ctbd | CREATE TRIGGER BEFORE DELETE]\nCREATE TRIGGER | \nBEFORE DELETE\nON\nBEGIN\n\nEND;"));
  // Compared exactly: the second blank after the short name and the indentation are part of the
  // template.
  EXPECT_EQ(templates.at(33), QStringLiteral("[i  | INSERT]\nINSERT INTO\n  | ( )\nVALUES\n  ( );"));
  EXPECT_EQ(templates.at(23), QStringLiteral("[cvt | CREATE VIRTUAL TABLE]\nCREATE VIRTUAL TABLE |\nUSING  ( );"));
  EXPECT_TRUE(text.endsWith(QStringLiteral("[vc | VACUUM]\nVACUUM;")));
  // Two templates share the short name ct, so a short name alone does not identify a template.
  EXPECT_EQ(text.count(QStringLiteral("[ct | ")), 2);
}

TEST_F(BaseSettingsTest, SettersNotifyOnlyChanges) {
  // A negative number of days is stored as 0, which changes the created value 14 and notifies. The
  // 0 set next is already there and stays silent, so both calls leave one entry in the record.
  Settings.SetCheckUpdateDays(-5);
  Settings.SetCheckUpdateDays(0);
  EXPECT_EQ(Settings.CheckUpdateDays(), 0);
  Settings.SetLanguage(QStringLiteral("English"));
  Settings.SetLanguage(QStringLiteral("English"));
  // Differs from the stored text only in case, yet counts as a change: hence the second
  // "s.Language" below.
  Settings.SetLanguage(QStringLiteral("english"));
  Settings.SetAlwaysShowOpenOptionsDialog(true);
  // Brackets are already the created value, so only the next call is recorded.
  Settings.SetQuoteChars(qcBrackets);
  Settings.SetQuoteChars(qcDoubleQuotes);
  EXPECT_EQ(Recorder.Calls, QStringList({"s.CheckUpdateDays", "s.Language", "s.Language",
                                         "s.AlwaysShowOpenOptionsDialog", "s.QuoteChars"}));

  // Lists notify once per assignment, equal or not; the stores under their own names.
  Recorder.Calls.clear();
  // The list is empty already and is still reported, unlike a plain value.
  Settings.SetRecentDatabases({});
  Settings.SetStoredProperties({QStringLiteral("a=1")});
  Settings.SetValues(QStringLiteral("TreeWidth"), QStringLiteral("200"));
  // Same value under a key that differs only in case: no notification, and the entry keeps its
  // first spelling, TreeWidth. Together with the removal below, the three SetValues calls give two
  // "s.Values".
  Settings.SetValues(QStringLiteral("treewidth"), QStringLiteral("200"));
  EXPECT_EQ(Settings.StoredValues(), QStringList{QStringLiteral("TreeWidth=200")});
  // A null value removes the entry instead of storing an empty one.
  Settings.SetValues(QStringLiteral("TREEWIDTH"), QString());
  EXPECT_TRUE(Settings.StoredValues().isEmpty());
  EXPECT_EQ(Recorder.Calls, QStringList({"s.RecentDatabases", "s.Properties", "s.Values", "s.Values"}));

  // The list is sorted and freed of duplicates regardless of case: .A and .a become one entry,
  // here in the spelling that came first.
  Settings.SetDefaultDBExtensions({QStringLiteral(".b"), QStringLiteral(".A"), QStringLiteral(".a")});
  EXPECT_EQ(Settings.DefaultDBExtensions(), QStringList({".A", ".b"}));
}

TEST_F(BaseSettingsTest, ResetNotifiesTheStorageFormsThatChange) {
  Settings.SetDefaults();
  // These two are moved off their defaults so that the second reset has something to change back.
  // NumTimeType is left alone and must therefore stay silent, and the 48 mappings must be reported
  // as one change, not one by one.
  Settings.SetTimeType(ttNumeric);
  Settings.SetGuidType(gtText);
  Recorder.Calls.clear();
  Settings.SetDefaults();
  EXPECT_TRUE(Recorder.Calls.contains(QStringLiteral("s.TimeType")));
  EXPECT_TRUE(Recorder.Calls.contains(QStringLiteral("s.GuidType")));
  EXPECT_FALSE(Recorder.Calls.contains(QStringLiteral("s.NumTimeType")));
  EXPECT_EQ(Recorder.Calls.count(QStringLiteral("s.TypeMappings")), 1);
}

TEST_F(BaseSettingsTest, FileAssociationsFeedTheDatabaseExtensions) {
  Settings.SetDefaults();
  Recorder.Calls.clear();
  // Matches the built-in .db apart from its case, so the list must stay at five entries.
  AddAssociation(QStringLiteral(".DB"));
  EXPECT_EQ(Settings.DefaultDBExtensions()
                .filter(QRegularExpression(QStringLiteral("^\\.db$"), QRegularExpression::CaseInsensitiveOption))
                .size(),
            1);
  EXPECT_EQ(Settings.DefaultDBExtensions().size(), 5);
  AddAssociation(QStringLiteral(".mine"));
  EXPECT_TRUE(Settings.DefaultDBExtensions().contains(QStringLiteral(".mine")));

  // An item's change is the list's change.
  Recorder.Calls.clear();
  // Item 1 is .mine, added after .DB. The associations are reported first, then the extensions
  // derived from them.
  Settings.FileAssociations()->Items(1)->SetExtension(QStringLiteral(".other"));
  EXPECT_EQ(Recorder.Calls, QStringList({"s.FileAssociations", "s.DefaultDBExtensions"}));
  EXPECT_TRUE(Settings.DefaultDBExtensions().contains(QStringLiteral(".other")));

  // Removing an association takes its extension away.
  Settings.FileAssociations()->Remove(Settings.FileAssociations()->Items(1));
  EXPECT_FALSE(Settings.DefaultDBExtensions().contains(QStringLiteral(".other")));
  // Extract hands the object back without deleting it, so the test must. With the last association
  // gone, only the built-in extensions remain.
  delete Settings.FileAssociations()->Extract(Settings.FileAssociations()->Items(0));
  EXPECT_EQ(Settings.DefaultDBExtensions(), DefaultDBExtensionList());
  // Gives the assignment of an empty list below something to take away.
  AddAssociation(QStringLiteral(".other"));

  // Assigning a list always notifies once.
  TFileAssociationList other;
  Recorder.Calls.clear();
  Settings.SetFileAssociations(&other);
  EXPECT_EQ(Recorder.Calls.count(QStringLiteral("s.FileAssociations")), 1);
  EXPECT_EQ(Settings.FileAssociations()->Count(), 0);
  EXPECT_EQ(Settings.DefaultDBExtensions(), DefaultDBExtensionList());
}

TEST_F(BaseSettingsTest, TypeMappingsAreCopiedInWhenTheyDiffer) {
  Settings.SetDefaults();
  TDLTypeMappingsExt same;
  same.Assign(SQLiteDefaultTypeMappings());
  same.Sort();
  Recorder.Calls.clear();
  // An equal list is recognised by its content, although it is another object, and causes no
  // notification.
  Settings.SetTypeMappings(&same);
  EXPECT_TRUE(Recorder.Calls.isEmpty());

  same.AddTypeMapping(QStringLiteral("JSON"), ftWideMemo);
  Settings.SetTypeMappings(&same);
  EXPECT_EQ(Recorder.Calls, QStringList{QStringLiteral("s.TypeMappings")});
  // The settings keep their own list and copy the mappings into it, so the local one may go out of
  // scope: 48 defaults and JSON make 49.
  EXPECT_NE(Settings.TypeMappings(), &same);
  EXPECT_EQ(Settings.TypeMappings()->Count(), 49);

  Recorder.Calls.clear();
  // A change inside one mapping is reported under the name of the list that holds it.
  Settings.TypeMappings()->Items(0)->SetDataType(ftMemo);
  EXPECT_EQ(Recorder.Calls, QStringList{QStringLiteral("s.TypeMappings")});
}

TEST_F(BaseSettingsTest, SettingsComeBackFromTheirJSONForm) {
  Settings.SetDefaults();
  Settings.SetRecentDatabases({QStringLiteral("/data/caf\u00e9.db")});
  Settings.SetNumTimeType(ntUnixTimeMilliSec);
  Settings.SetCapitalization(cpLowerCase);
  Settings.SetQuoteChars(qcDoubleQuotes);
  AddAssociation(QStringLiteral(".mydb"));
  const QString text = TSerializer::ObjectToJSONText(&Settings);
  EXPECT_TRUE(text.startsWith(QStringLiteral(R"({"Type":"TQuenlorBaseSettings","Value":{"Language":"English",)")));
  EXPECT_TRUE(text.contains(QStringLiteral(R"("Capitalization":"cpLowerCase","QuoteChars":"qcDoubleQuotes",)")));
  EXPECT_TRUE(text.contains(QStringLiteral(R"("TimeType":"ttText","NumTimeType":"ntUnixTimeMilliSec",)")));

  TQuenlorBaseSettings read;
  // A key from a newer version, or one spoilt by hand, leaves the others to be read.
  QString spoilt = text;
  spoilt.replace(QStringLiteral("\"cpLowerCase\""), QStringLiteral("\"cpTitleCase\""));
  // The unknown enumeration name makes the call throw, but only after the other keys were read.
  // The spoilt property keeps the value the object had, cpUpperCase. The 48 mappings checked below
  // must come from the text, since a new object has none.
  EXPECT_THROW(TSerializer::JSONToObject(spoilt, &read), EPropertyConvertError);
  EXPECT_EQ(read.Capitalization(), cpUpperCase);
  EXPECT_EQ(read.QuoteChars(), qcDoubleQuotes);
  EXPECT_EQ(read.NumTimeType(), ntUnixTimeMilliSec);
  EXPECT_EQ(read.RecentDatabases(), Settings.RecentDatabases());
  EXPECT_EQ(read.TypeMappings()->Count(), 48);
  ASSERT_EQ(read.FileAssociations()->Count(), 1);
  EXPECT_TRUE(read.DefaultDBExtensions().contains(QStringLiteral(".mydb")));

  // The enumerations carry their names for whoever lists their values (the options dialog).
  const QMetaObject& meta = TQuenlorBaseSettings::staticMetaObject;
  // A key that is no property gives an invalid meta property, which is no enumeration either, so a
  // renamed property fails here as well.
  for (const char* key : {"Capitalization", "TimeType", "NumTimeType", "GuidType"})
    EXPECT_TRUE(meta.property(meta.indexOfProperty(key)).isEnumType()) << key;

  // Restores the one value the spoilt text lost; after that the two objects must agree in full.
  read.SetCapitalization(cpLowerCase);
  EXPECT_TRUE(SameObjectProperties(&read, &Settings));
}

TEST_F(BaseSettingsTest, CloneIsADeepCopy) {
  Settings.SetDefaults();
  AddAssociation(QStringLiteral(".x"));
  auto clone = CloneObject(&Settings);
  // The clone comes back under a general type; the cast proves that it is of the same class, and
  // the assertion keeps the lines below from using a null pointer.
  auto* copy = qobject_cast<TQuenlorBaseSettings*>(clone.get());
  ASSERT_TRUE(copy);
  EXPECT_NE(copy->TypeMappings(), Settings.TypeMappings());
  EXPECT_EQ(copy->TypeMappings()->Count(), 48);
  EXPECT_EQ(copy->FileAssociations()->Count(), 1);
  EXPECT_TRUE(SameObjectProperties(copy, &Settings));
}

} // namespace
