// The descriptions of the options form: its settings in order with their attributes, the pick lists
// whose positions are the enumerations' ordinals, the engine libraries offered, and the rows of its
// two list pages.

#include "Data.ObjectDataSet.h"
#include "DbCommon.TypeMappingExt.h"
#include "EngineLibraries.h"
#include "FileAssociations.h"
#include "ObjectEditor.Base.h"
#include "PickListProperty.h"
#include "StringProperty.h"
#include "SQLite3.Driver.h"
#include "Settings.h"
#include "SettingsViewModel.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QMetaEnum>
#include <gtest/gtest.h>

namespace {

// Checks what the options form is told to show, without opening a form: each test builds a view
// model and compares its properties, attributes, pick lists or columns with literal expectations.
// The engine library names and folders are process-wide lists, so the fixture saves them, empties
// the folders for each test and puts both back afterwards. A test that needs particular engines
// must set those lists before it constructs the model, because the SQLiteLibrary choices are
// expected to follow them. The editor and options modules run for the whole suite.
class SettingsViewModelTest : public TempDataFolderTest {
protected:
  static void SetUpTestSuite() {
    ObjectEditorModulesStart();
    OptionsModuleStart();
  }
  // Stops in the reverse of the start order, so the options module never outlives the object
  // editor modules it was started on top of.
  static void TearDownTestSuite() {
    OptionsModuleStop();
    ObjectEditorModulesStop();
  }
  void SetUp() override {
    // Both lists are copied before the folders are cleared below; saving after that would make
    // TearDown restore an empty list. The names are left as they were, so a test whose result
    // depends on them sets its own.
    FSavedNames = SystemEngineLibraryNames();
    FSavedFolders = SystemEngineLibraryFolders();
    // The machine's own library folders are not the tests' business, except where a test says so.
    SystemEngineLibraryFolders() = {};
  }
  void TearDown() override {
    SystemEngineLibraryNames() = FSavedNames;
    SystemEngineLibraryFolders() = FSavedFolders;
    // The model describes the engine it finds: the process's driver goes, as the next test expects.
    SQLite3DriverModuleStop();
  }

  // A missing property is recorded as a failure but null is still returned, since the fatal ASSERT
  // macros cannot be used in a function that returns a value. Callers therefore decide for
  // themselves whether to stop, skip the entry or go on.
  static TProperty* Find(const TObjectViewModel& Model, const QString& Name) {
    TProperty* prop = Model.GetPropertyByName(Name);
    EXPECT_NE(prop, nullptr) << qPrintable(Name);
    return prop;
  }

private:
  QStringList FSavedNames;
  QStringList FSavedFolders;
};

} // namespace

// The library names are emptied along with the folders, so the description under test does not
// depend on the engines installed on the machine.
TEST_F(SettingsViewModelTest, EverySettingInOrderOnTwelvePages) {
  SystemEngineLibraryNames() = {};
  TQuenlorSettingsViewModel model;
  EXPECT_EQ(model.Title, QStringLiteral("Options"));
  EXPECT_FALSE(model.ShowApplyButton);
  EXPECT_TRUE(model.ShowResetButton && model.ShowOkButton && model.ShowCancelButton && model.ShowList && model.ShowTabs);
  EXPECT_EQ(model.SourceClassType(), &TQuenlorSettings::staticMetaObject);

  QStringList keys;
  for (int i = 0; i < model.Properties()->Count(); ++i) {
    const QString key = model.Properties()->Items(i)->Name();
    keys.append(key);
    // indexOfProperty gives -1 for an unknown name, so a row whose name matches no declared
    // property of the settings class fails here with its key. The opposite case, a setting without
    // a row, is caught only by the full list below.
    EXPECT_GE(TQuenlorSettings::staticMetaObject.indexOfProperty(key.toLatin1().constData()), 0) << qPrintable(key);
  }
  // The comparison covers order as well as content: adding, removing or moving a setting in the
  // model means changing this list in the same place.
  EXPECT_EQ(keys, QStringList({"ShowToolbar", "LargeToolbarIcons", "GroupObjectsByType", "GroupObjectsByAttached",
                               "ShowObjectDetails", "ShowRecordCounts", "ShowSystemTables", "ShowShadowTables",
                               "SortDatabases", "SingleInstance", "RememberOpenDatabases", "AutoSaveFiles", "WordWrap",
                               "TabWidth", "SmartTabs", "ShowConstraintNames", "ApplicationFont", "MenuFont",
                               "EditorFont", "UseDefaultAlias", "AutoInstallGenericCollations", "ShowResults",
                               "MaxTextSize", "TimeType", "NumTimeType", "GuidType", "AutoRefreshData", "ShowFilter",
                               "CellSelect", "CellAutoHeight", "ImmediateEditor", "ShowCellHints", "ShowImages",
                               "ShowEditButtons", "ShowNullValues", "ShowHyperlinks", "ShowRecordNumbers", "ShowRowid",
                               "ThumbTracking", "DblClickOpensRecordEditor", "HighlightSuspiciousValues", "MaxBlobSize",
                               "HorzAlignment", "VertAlignment", "Capitalization", "QuoteChars",
                               "CodeCompletionEnabled", "CodeCompletionAutoInvoke", "CodeCompletionDelay",
                               "CodeTemplateEnabled", "CodeTemplates", "SQLiteLibrary", "TypeMappings",
                               "FileAssociations", "CheckUpdateDays"}));

  QList<TEditorPage> pages;
  // The pages come from the Page attributes of the properties. ShowToolbar carries Page=General,
  // for instance, and so belongs to the first name expected below.
  GetPageNames(&model, pages);
  QStringList pageNames;
  for (const TEditorPage& page : pages)
    pageNames.append(page.Name);
  EXPECT_EQ(pageNames, QStringList({"General", "Editors", "Designer", "Fonts", "Data", "Grids", "Code generation",
                                    "Code completion", "SQLite library", "Type mappings", "File associations",
                                    "Updates"}));
  QStringList groups;
  GetGroupNames(&model, QStringLiteral("General"), groups);
  EXPECT_EQ(groups, QStringList({"Toolbar", "Tree panel", "Startup"}));

  // The attribute texts where they differ in shape: label or none, quotes inside, extras.
  const struct {
    const char* Key;
    const char* Attributes;
  } cases[] = {
      {"ShowToolbar", "Page=General,Group=Toolbar,Label=Show Toolbar"},
      {"ApplicationFont", "Page=Fonts,Group=Application Font"},
      {"ShowRowid", "Page=Grids,Group=Grids,Label=Show \"rowid\" on Data tab"},
      {"MaxTextSize", "Page=Data,Group=Results,Label=Max text size (MB):,Min=1"},
      {"CodeCompletionDelay", "Page=Code completion,Group=Code completion,Label=Delay (ms),Min=0,Max=10000"},
      {"CodeTemplates",
       "Page=Code completion,Group=Code templates,Label=Code templates,MultiLine=True,Syntax=SQL,AlignToClient=True"},
      {"SQLiteLibrary", "Page=SQLite library,Group=SQLite library"},
      {"TypeMappings", "Page=Type mappings,Group=Type mappings,AlignToClient=True,AllowReset=True"},
      {"FileAssociations", "Page=File associations,Group=File associations,AlignToClient=True"},
      {"CheckUpdateDays", "Page=Updates,Group=Check for updates,Label=Days to check for updates (0 = never),Min=0"},
  };
  // The attributes are joined in their stored order, so swapping Min and Max of
  // CodeCompletionDelay would fail even though both values are right. A key that is not found has
  // already been reported by Find, and the loop goes on with the next one.
  for (const auto& c : cases)
    if (TProperty* prop = Find(model, QLatin1String(c.Key)))
      EXPECT_EQ(prop->Attributes().join(u','), QLatin1String(c.Attributes)) << c.Key;
  EXPECT_NE(qobject_cast<TStringProperty*>(Find(model, QStringLiteral("CodeTemplates"))), nullptr);
  // Reads a single attribute by name: the value is what follows "Label=", with the inner quotes
  // kept as part of the text.
  EXPECT_EQ(Find(model, QStringLiteral("ShowRowid"))->GetValue(QStringLiteral("Label")),
            QStringLiteral("Show \"rowid\" on Data tab"));
}

// A pick list stores no numbers beside its texts, so the position of an item has to equal the
// ordinal of its enumerator. Reordering either side alone would make the form show one choice and
// mean another.
TEST_F(SettingsViewModelTest, PickListPositionsAreTheEnumerationsOrdinals) {
  SystemEngineLibraryNames() = {};
  TQuenlorSettingsViewModel model;
  const struct {
    const char* Key;
    TPickListEditorType EditorType;
    // Filled from the enumerators themselves rather than from literal numbers, so the table
    // follows the enumeration if its values move and the text check then exposes a list that did
    // not.
    int Ordinal;
    const char* Text;
  } cases[] = {
      {"ShowResults", TPickListProperty::plDropDownList, srText, "As text"},
      {"TimeType", TPickListProperty::plDropDownList, ttTextISO8601, "ISO 8601 Text (YYYY-MM-DDTHH:MM:SS.SSS)"},
      {"NumTimeType", TPickListProperty::plDropDownList, ntUnixTimeMilliSec, "Unix Time (milliseconds)"},
      {"NumTimeType", TPickListProperty::plDropDownList, ntMicrosoftTicks, "Microsoft Ticks"},
      {"GuidType", TPickListProperty::plDropDownList, gtTextWithBraces,
       "Text (with braces) {123E4567-E89B-12D3-A456-426655440000}"},
      {"HorzAlignment", TPickListProperty::plDropDownList, taDefault, "Default"},
      {"VertAlignment", TPickListProperty::plDropDownList, taBottomJustify, "Bottom"},
      {"Capitalization", TPickListProperty::plRadioGroup, cpLowerCase, "Lower case"},
      {"QuoteChars", TPickListProperty::plRadioGroup, qcDoubleQuotes, "Double quotes (\"\")"},
      {"QuoteChars", TPickListProperty::plRadioGroup, qcBrackets, "Square brackets ([])"},
  };
  for (const auto& c : cases) {
    auto* list = qobject_cast<TPickListProperty*>(Find(model, QLatin1String(c.Key)));
    // Fatal, because the lines below dereference the list; a wrong key or another property class
    // ends the test here.
    ASSERT_NE(list, nullptr) << c.Key;
    EXPECT_EQ(list->EditorType(), c.EditorType) << c.Key;
    // value() returns an empty string for a position past the end, so a list that is too short
    // shows up as a text mismatch instead of an out-of-range access.
    EXPECT_EQ(list->Items().value(c.Ordinal), QLatin1String(c.Text)) << c.Key;
    // One item per value of the enumeration, no more.
    const QMetaProperty property =
        TQuenlorSettings::staticMetaObject.property(TQuenlorSettings::staticMetaObject.indexOfProperty(c.Key));
    // For a property the meta-object system knows as an enumeration, the expected size is its
    // number of keys. Any other property in the table is expected to offer exactly two items.
    const int values = property.isEnumType() ? property.enumerator().keyCount() : 2;
    EXPECT_EQ(list->Items().size(), values) << c.Key;
  }
}

TEST_F(SettingsViewModelTest, TheEngineListHoldsTheLibrariesThatLoadWithTheirDescriptions) {
  // A file named like an engine that is none, beside the executable.
  Folders.WriteFile(QStringLiteral("bin/libsqlite3-broken.so"), "not a library");
  // One name that loads and one that does not exist. Together with the broken file in bin this
  // gives two ways to fail, and neither may leave an entry in the list.
  SystemEngineLibraryNames() = {cSystemSQLiteLibrary, QStringLiteral("libno-such-engine.so.0")};
  {
    TQuenlorSettingsViewModel model;
    auto* list = qobject_cast<TPickListProperty*>(Find(model, QStringLiteral("SQLiteLibrary")));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->EditorType(), TPickListProperty::plRadioGroup);
    // The item is the name as it was listed, not the path the loader resolved it to.
    EXPECT_EQ(list->Items(), QStringList{cSystemSQLiteLibrary});
    ASSERT_EQ(list->DisplayValues().size(), 1);
    // Only the name and the space after it are checked, since the rest of the description depends
    // on the engine installed.
    EXPECT_TRUE(list->DisplayValues().first().startsWith(cSystemSQLiteLibrary + QLatin1Char(' ')))
        << qPrintable(list->DisplayValues().first());
  }
  // No engine anywhere: no choice.
  SystemEngineLibraryNames() = {QStringLiteral("libno-such-engine.so.0")};
  // A new model is built because the names have changed since the first one. The property must
  // still exist with both lists empty, although the broken file is still in bin.
  TQuenlorSettingsViewModel model;
  auto* list = qobject_cast<TPickListProperty*>(Find(model, QStringLiteral("SQLiteLibrary")));
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->Items().isEmpty());
  EXPECT_TRUE(list->DisplayValues().isEmpty());
}

// Needs both named libraries installed, and a libsqlcipher.so.0 that reports the version expected
// below.
TEST_F(SettingsViewModelTest, TheEngineListOffersTheEnginesOfTheSystemsLibraryFoldersOnce) {
  // Debian's key engine, found under its usual name, is offered beside the system's engine.
  SystemEngineLibraryNames() = {cSystemSQLiteLibrary, QStringLiteral("libsqlcipher.so.0")};
  // A library folder of the system: a link to the engine already listed, a copy of it of its own, a
  // file named as an engine that is none, and a library that is not named as one.
  TSQLite3Driver probe;
  ASSERT_TRUE(probe.sqlite3drv_load_library(cSystemSQLiteLibrary));
  // The path is read while the library is loaded and kept in a string of its own, so the links and
  // copies below can use it after the unload.
  const QString engine = probe.LibraryPath();
  probe.sqlite3drv_unload_library();
  const QString folder = Folders.Root() + QStringLiteral("/syslib");
  ASSERT_TRUE(QDir().mkpath(folder));
  // This link leads to the file already offered under its system name, so it must not appear a
  // second time.
  ASSERT_TRUE(QFile::link(engine, folder + QStringLiteral("/libsqlite3.so.0")));
  // The same bytes in a file of their own count as a separate engine: duplicates are judged by the
  // file reached, not by its content.
  ASSERT_TRUE(QFile::copy(engine, folder + QStringLiteral("/libsqlite3x.so.9")));
  Folders.WriteFile(QStringLiteral("syslib/libsqlcipher-broken.so.1"), "not a library");
  // A working engine under a name that does not look like one. It would load, so its absence from
  // the result shows that the name is tested too.
  ASSERT_TRUE(QFile::copy(engine, folder + QStringLiteral("/libother.so.1")));
  // The second folder is never created; a missing folder must simply add nothing.
  SystemEngineLibraryFolders() = {folder, Folders.Root() + QStringLiteral("/missing")};

  TQuenlorSettingsViewModel model;
  auto* list = qobject_cast<TPickListProperty*>(Find(model, QStringLiteral("SQLiteLibrary")));
  ASSERT_NE(list, nullptr);
  // The listed names come first, in their order, and then the one file left from the folder, given
  // by its full path. Of the four files placed there, the link, the broken file and libother.so.1
  // drop out.
  EXPECT_EQ(list->Items(), (QStringList{cSystemSQLiteLibrary, QStringLiteral("libsqlcipher.so.0"),
                                        folder + QStringLiteral("/libsqlite3x.so.9")}));
  // Fatal, because the checks below index the second description.
  ASSERT_EQ(list->DisplayValues().size(), 3);
  EXPECT_TRUE(list->DisplayValues()[1].startsWith(QStringLiteral("libsqlcipher.so.0 3.15.2 [")))
      << qPrintable(list->DisplayValues()[1]);
  EXPECT_TRUE(list->DisplayValues()[1].endsWith(QStringLiteral("ENC2]"))) << qPrintable(list->DisplayValues()[1]);

  // Names as the folders hold them.
  for (const auto& [name, engineName] : {std::pair{"libsqlite3.so.0", true}, std::pair{"libsqlcipher.so.0", true},
                                         std::pair{"libfoo-sqlite.so.12", true}, std::pair{"libsqlite3.so.0.8.6", false},
                                         std::pair{"libsqlite3.so", false}, std::pair{"libsqlite3odbc.so", false},
                                         std::pair{"libspatialite.so.7", false}})
    EXPECT_EQ(IsEngineLibraryFileName(QLatin1String(name)), engineName) << name;
}

TEST_F(SettingsViewModelTest, RowsOfTheListPages) {
  // Meta-objects are compared by address, so each lookup must give exactly that view model class
  // and not a base of it.
  EXPECT_EQ(FindObjectViewModelClass(&TQuenlorSettings::staticMetaObject), &TQuenlorSettingsViewModel::staticMetaObject);
  EXPECT_EQ(FindObjectViewModelClass(&TFileAssociation::staticMetaObject), &TFileAssociationViewModel::staticMetaObject);
  EXPECT_EQ(FindObjectViewModelClass(&TDLTypeMappingExt::staticMetaObject), &TTypeMappingViewModel::staticMetaObject);

  TFileAssociationViewModel associations;
  EXPECT_EQ(associations.Title, QStringLiteral("File associations"));
  EXPECT_FALSE(associations.ShowApplyButton);
  // Fatal, since the rows at positions 0 and 1 are read next.
  ASSERT_EQ(associations.Properties()->Count(), 2);
  EXPECT_EQ(associations.Properties()->Items(0)->Attributes().join(u','),
            QStringLiteral("ColumnTitle=Selected,Label=Selected"));
  EXPECT_EQ(associations.Properties()->Items(1)->Name(), QStringLiteral("Extension"));

  TTypeMappingViewModel mappings;
  EXPECT_EQ(mappings.Title, QStringLiteral("Type mapping"));
  auto* displayType = qobject_cast<TPickListProperty*>(Find(mappings, QStringLiteral("DisplayType")));
  ASSERT_NE(displayType, nullptr);
  EXPECT_EQ(displayType->EditorType(), TPickListProperty::plDropDownList);
  // These choices are in alphabetical order, and the whole list is compared, so a new display type
  // has to be inserted at its place here.
  EXPECT_EQ(displayType->Items(), QStringList({"Blob", "Boolean", "Currency", "Date", "DateTime", "Float", "Graphic",
                                               "Guid", "Largeint", "Memo", "String", "Time", "WideMemo",
                                               "WideString"}));

  // The grid of the type mappings shows two columns; the mapping's DataType stays hidden.
  TDLTypeMappingsExt list;
  list.AddTypeMapping(QStringLiteral("INT"), ftLargeint);
  TDLObjectDataSet<TDLTypeMappingExt> dataSet;
  dataSet.SetItems(&list);
  // The editor columns are applied before Open, and the loop below then reads the resulting
  // visibility and labels from the fields of the open data set.
  dataSet.ApplyEditorColumns(nullptr);
  dataSet.Open();
  QStringList columns;
  for (int i = 0; i < dataSet.FieldCount(); ++i)
    if (dataSet.Fields(i)->Visible())
      columns.append(dataSet.Fields(i)->DisplayLabel());
  EXPECT_EQ(columns, QStringList({"Declared type", "Data type"}));
}
