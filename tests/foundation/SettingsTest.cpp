/*
 * Tests the settings object by itself and then as the service that the module registers.
 * SettingsTest holds one object per test with a recorder attached, so the tests can compare both
 * the stored values and the exact list of notifications, written as "s." plus the property name.
 * Copying, JSON and font handling are checked on that same object without any settings file.
 * SettingsServiceTest starts the module in a temporary folder and goes through the interfaces, to
 * show that they share one object and lose it at the stop.
 */
#include "Settings.h"
#include "ModelFixtures.h"
#include "System.JSON.Serialization.h"
#include "System.Rtti.h"
#include "TestSupport.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <gtest/gtest.h>

namespace {

// A highlighter scheme as the editor would make it.
class TTestScheme : public TDroqSyntaxHighlighter {
  Q_OBJECT
  Q_PROPERTY(QString SchemeName READ SchemeName WRITE SetSchemeName)

public:
  // Being invokable, the constructor is known to the meta-object and can be called by code that
  // has no static knowledge of the class.
  Q_INVOKABLE explicit TTestScheme(QObject* parent = nullptr) : TDroqSyntaxHighlighter(parent) {}
  QString SchemeName() const { return FSchemeName; }
  // As a Qt property the name takes part in copying, comparing and serializing by reflection,
  // which is how the tests tell one scheme from another.
  void SetSchemeName(const QString& Value) { FSchemeName = Value; }

private:
  QString FSchemeName;
};

// The name is set before the scheme is added, so the list never holds a nameless one.
void AddScheme(TDroqSyntaxHighlighterList& List, const QString& Name) {
  auto* scheme = new TTestScheme;
  scheme->SetSchemeName(Name);
  List.Add(scheme);
}

class SettingsTest : public ::testing::Test {
protected:
  // Runs once, before the first fixture is constructed. Settings is a member and takes its default
  // highlighters at creation, so registering them in SetUp would be too late for it.
  static void SetUpTestSuite() {
    RegisterClass<TTestScheme>();
    SetDefaultHighlightersProc([](TDroqSyntaxHighlighterList& List) {
      AddScheme(List, QStringLiteral("light"));
      AddScheme(List, QStringLiteral("dark"));
    });
  }

  void SetUp() override {
    // The object name becomes the prefix of the recorded calls, as in "s.TabWidth".
    Settings.setObjectName(QStringLiteral("s"));
    // The recorder is attached after construction, so setting the defaults leaves no trace in
    // Calls.
    Settings.AddObserver(Recorder.PropertyEvent());
  }

  TQuenlorSettings Settings;
  TRecorder Recorder;
};

TEST_F(SettingsTest, DefaultsAfterCreation) {
  EXPECT_TRUE(Settings.ShowToolbar());
  EXPECT_TRUE(Settings.LargeToolbarIcons());
  EXPECT_EQ(Settings.LookAndFeel(), QStringLiteral("Native"));
  EXPECT_TRUE(Settings.ShowFilter());
  EXPECT_EQ(Settings.MaxBlobSize(), 100000);
  EXPECT_EQ(Settings.MaxTextSize(), 1);
  EXPECT_EQ(Settings.TabWidth(), 2);
  EXPECT_TRUE(Settings.ShowRowid());
  EXPECT_EQ(Settings.ShowResults(), srGrid);
  // These are the values before ApplyLoadFixUps, which replaces them with taDefault and
  // taVDefault.
  EXPECT_EQ(Settings.HorzAlignment(), taLeftJustify);
  EXPECT_EQ(Settings.VertAlignment(), taTopJustify);
  EXPECT_FALSE(Settings.AlignmentFixed());
  EXPECT_EQ(Settings.EditorFont()->Name(), QStringLiteral("Courier new"));
  // The size depends on the system, so the fonts are compared with each other instead of with a
  // number.
  EXPECT_EQ(Settings.EditorFont()->Size(), Settings.ApplicationFont()->Size());
  EXPECT_EQ(Settings.MenuFont()->Size(), Settings.ApplicationFont()->Size());
  EXPECT_EQ(Settings.Highlighters()->Count(), 2);
  EXPECT_EQ(Settings.Language(), QStringLiteral("English"));
}

TEST_F(SettingsTest, ClampsAndNotifications) {
  // Pointers to the setter and the getter let one loop cover three properties.
  struct TCase {
    void (TQuenlorSettings::*Set)(int);
    int (TQuenlorSettings::*Get)() const;
    int Given;
    int Stored;
  };
  // The rows run on the same object, so each starts from what the previous one stored. 50 is
  // raised to 1000 and 5000000 lowered to 1000000. A tab width of 0 becomes 2 and a text size of
  // -1 becomes 1, which are the values already there: seven calls, five notifications.
  const TCase cases[] = {
      {&TQuenlorSettings::SetMaxBlobSize, &TQuenlorSettings::MaxBlobSize, 50, 1000},
      {&TQuenlorSettings::SetMaxBlobSize, &TQuenlorSettings::MaxBlobSize, 5000000, 1000000},
      {&TQuenlorSettings::SetMaxBlobSize, &TQuenlorSettings::MaxBlobSize, 4000, 4000},
      {&TQuenlorSettings::SetTabWidth, &TQuenlorSettings::TabWidth, 0, 2},
      {&TQuenlorSettings::SetTabWidth, &TQuenlorSettings::TabWidth, 8, 8},
      {&TQuenlorSettings::SetMaxTextSize, &TQuenlorSettings::MaxTextSize, -1, 1},
      {&TQuenlorSettings::SetMaxTextSize, &TQuenlorSettings::MaxTextSize, 5, 5},
  };
  for (const TCase& c : cases) {
    (Settings.*c.Set)(c.Given);
    EXPECT_EQ((Settings.*c.Get)(), c.Stored) << c.Given;
  }
  // Each change notified once; a value that clamps to the stored one notifies nothing.
  EXPECT_EQ(Recorder.Calls,
            (QStringList{"s.MaxBlobSize", "s.MaxBlobSize", "s.MaxBlobSize", "s.TabWidth", "s.MaxTextSize"}));
  Recorder.Calls.clear();
  // MaxBlobSize stands at 4000 here. The first call stores 1000 and notifies; the second clamps to
  // the same 1000 and stays silent.
  Settings.SetMaxBlobSize(1);
  Settings.SetMaxBlobSize(1);
  // Only the case differs from the stored "Native", and that counts as a change. Setting
  // AlignmentFixed, by contrast, is never reported here.
  Settings.SetLookAndFeel(QStringLiteral("native"));
  Settings.SetAlignmentFixed(true);
  EXPECT_EQ(Recorder.Calls, (QStringList{"s.MaxBlobSize", "s.LookAndFeel"}));
}

TEST_F(SettingsTest, ResetKeepsTheRememberedStateAndSetsTheRest) {
  // Everything gets a value other than its default, so the checks can tell what Reset keeps from
  // what it sets back.
  auto* item = new TDbCacheItem;
  item->SetFileName(QStringLiteral("/a.db"));
  Settings.DbCache()->Add(item);
  Settings.AutoExtensions()->Add(new TSQLiteExtension);
  Settings.SetSQLFiles({QStringLiteral("/q.sql")});
  Settings.SetPlacements({QStringLiteral("Main=1,2")});
  Settings.SetExpandedNodes({QStringLiteral("db/Tables")});
  Settings.SetHiddenToolbars({QStringLiteral("Edit")});
  Settings.SetAlignmentFixed(true);
  Settings.SetShowRowid(false);
  Settings.SetTabWidth(8);
  Settings.SetLookAndFeel(QStringLiteral("Fusion"));
  Recorder.Calls.clear();

  // The cast goes through the interface known to Qt, so this also checks that the class declares
  // IResetable to the meta-object.
  qobject_cast<IResetable*>(&Settings)->Reset();
  EXPECT_EQ(Settings.DbCache()->Count(), 1);
  EXPECT_EQ(Settings.AutoExtensions()->Count(), 1);
  EXPECT_EQ(Settings.SQLFiles(), QStringList{QStringLiteral("/q.sql")});
  EXPECT_EQ(Settings.Placements(), QStringList{QStringLiteral("Main=1,2")});
  EXPECT_EQ(Settings.ExpandedNodes(), QStringList{QStringLiteral("db/Tables")});
  EXPECT_TRUE(Settings.AlignmentFixed());
  // Unlike the other lists here, the hidden toolbars do not count as remembered state and are
  // emptied.
  EXPECT_TRUE(Settings.HiddenToolbars().isEmpty());
  EXPECT_TRUE(Settings.ShowRowid());
  EXPECT_EQ(Settings.TabWidth(), 2);
  // Stored without notification.
  EXPECT_EQ(Settings.LookAndFeel(), QStringLiteral("Native"));
  EXPECT_FALSE(Recorder.Calls.contains(QStringLiteral("s.LookAndFeel")));
  // ShowFilter is set false and then true again.
  EXPECT_EQ(Recorder.Calls.count(QStringLiteral("s.ShowFilter")), 2);
}

// The options dialog edits a copy made by reflection.
TEST_F(SettingsTest, ACopyOwnsCopiesOfEveryObject) {
  Settings.EditorFont()->SetSize(17);
  Settings.DbCache()->Add(new TDbCacheItem);
  Settings.SetPlacements({QStringLiteral("Main=1")});
  const std::unique_ptr<QObject> clone = CloneObject(&Settings);
  auto* copy = qobject_cast<TQuenlorSettings*>(clone.get());
  ASSERT_NE(copy, nullptr);
  // The owned objects have different addresses in the two settings, so equality here means equal
  // content.
  EXPECT_TRUE(SameObjectProperties(copy, &Settings));
  EXPECT_NE(copy->EditorFont(), Settings.EditorFont());
  EXPECT_EQ(copy->EditorFont()->Size(), 17);
  EXPECT_NE(copy->DbCache(), Settings.DbCache());
  EXPECT_EQ(copy->DbCache()->Count(), 1);
  // A change in the copy must not show in the original, as the dialog's edits count only once they
  // are copied back.
  copy->EditorFont()->SetSize(5);
  copy->SetTabWidth(9);
  EXPECT_EQ(Settings.EditorFont()->Size(), 17);
  EXPECT_FALSE(SameObjectProperties(copy, &Settings));
  // The source comes first and the target second: the edited values 5 and 9 move from the copy
  // into Settings.
  CopyPublishedProperties(copy, &Settings);
  EXPECT_EQ(Settings.EditorFont()->Size(), 5);
  EXPECT_EQ(Settings.TabWidth(), 9);
}

TEST_F(SettingsTest, OwnedObjectsNotifyTheirKey) {
  Settings.DbCache()->Add(new TDbCacheItem);
  Settings.ColumnsCache()->Add(new TColumnsCacheItem);
  TFont font;
  // Starting from the current font keeps all other attributes equal, so the size and the style are
  // the only differences.
  font.Assign(Settings.EditorFont());
  font.SetSize(31);
  font.SetStyle(TFont::fsBold | TFont::fsItalic);
  Settings.SetEditorFont(&font);
  // The font now equals the stored one, so this call adds nothing. The first call changed two
  // attributes but notified once.
  Settings.SetEditorFont(&font);
  EXPECT_EQ(Recorder.Calls, (QStringList{"s.DbCache", "s.ColumnsCache", "s.EditorFont"}));
  EXPECT_EQ(Settings.EditorFont()->Size(), 31);
  EXPECT_TRUE(Settings.EditorFont()->Font().bold());

  // A copy of a whole list notifies through the list.
  Recorder.Calls.clear();
  TColumnsCache columns;
  Settings.SetColumnsCache(&columns);
  // Only the presence of the key is checked, as the number of notifications depends on the steps
  // the list takes.
  EXPECT_TRUE(Recorder.Calls.contains(QStringLiteral("s.ColumnsCache")));
  EXPECT_EQ(Settings.ColumnsCache()->Count(), 0);
}

TEST_F(SettingsTest, AFontMissingHereFallsBackToTheSystemFont) {
  Settings.EditorFont()->SetName(QStringLiteral("No Such Font Family 4711"));
  Settings.ApplicationFont()->SetName(QStringLiteral("No Such Font Family 4711"));
  // The editor falls back to the fixed-width system font and the application to the general one,
  // so each keeps its character.
  EXPECT_EQ(Settings.EditorFont()->Font().family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
  EXPECT_EQ(Settings.ApplicationFont()->Font().family(),
            QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
  // The stored name stays.
  EXPECT_EQ(Settings.EditorFont()->Name(), QStringLiteral("No Such Font Family 4711"));
  // Without installed fonts value(0) gives an empty string, and the check of a present family is
  // skipped.
  const QString present = QFontDatabase::families().value(0);
  if (!present.isEmpty()) {
    Settings.ApplicationFont()->SetName(present);
    EXPECT_EQ(Settings.ApplicationFont()->Font().family(), present);
  }
}

TEST_F(SettingsTest, FontsAreStoredInTheirFileForm) {
  Settings.EditorFont()->SetName(QStringLiteral("Courier new"));
  Settings.EditorFont()->SetSize(9);
  Settings.EditorFont()->SetStyle(TFont::fsBold | TFont::fsUnderline);
  const TJSONObject form = TSerializer::ObjectToJSON(Settings.EditorFont());
  EXPECT_EQ(form.value(QStringLiteral("Type")).toString(), QStringLiteral("TFont"));
  const TJSONObject value = form.value(QStringLiteral("Value")).toMap();
  QStringList names;
  for (auto it = value.constBegin(); it != value.constEnd(); ++it)
    names.append(it.key().toString());
  // The names are compared in the order the map yields them. "Quality" after "Style" is not
  // alphabetical, so the written order is part of the form.
  EXPECT_EQ(names,
            (QStringList{"Charset", "Color", "Height", "Name", "Orientation", "Pitch", "Size", "Style", "Quality"}));
  // The value agrees with 9 points at 96 pixels per inch: 9 * 96 / 72 = 12, with the sign turned.
  EXPECT_EQ(value.value(QStringLiteral("Height")).toInteger(), -12);
  // A set of styles is stored as the names of its members, joined by commas without spaces.
  EXPECT_EQ(value.value(QStringLiteral("Style")).toString(), QStringLiteral("fsBold,fsUnderline"));
  EXPECT_EQ(value.value(QStringLiteral("Color")).toInteger(), clWindowText);

  TFont read;
  TSerializer::JSONToObject(form, &read);
  EXPECT_EQ(read.Name(), QStringLiteral("Courier new"));
  EXPECT_EQ(read.Size(), 9);
  EXPECT_EQ(read.Style(), TFont::fsBold | TFont::fsUnderline);
}

TEST_F(SettingsTest, AnotherLookColoursTheFonts) {
  // The fonts take the palette's colour only under a look other than "Native". The change of look
  // notifies too, so Calls is cleared after it.
  Settings.SetLookAndFeel(QStringLiteral("Dark"));
  Recorder.Calls.clear();
  const QPalette original = QGuiApplication::palette();
  QPalette palette = original;
  palette.setColor(QPalette::Text, QColor(0x12, 0x34, 0x56));
  QGuiApplication::setPalette(palette);
  // Lets pending events be handled before the colours are checked.
  QCoreApplication::processEvents();
  // The stored number has red in the lowest byte: 0x12, 0x34, 0x56 becomes 0x563412.
  EXPECT_EQ(Settings.ApplicationFont()->Color(), 0x563412);
  EXPECT_EQ(Settings.EditorFont()->QtColor(), QColor(0x12, 0x34, 0x56));
  EXPECT_EQ(Recorder.Calls, (QStringList{"s.ApplicationFont", "s.MenuFont", "s.EditorFont"}));

  Settings.SetLookAndFeel(QStringLiteral("Native"));
  // The palette belongs to the whole process, so it is put back for the tests that follow. The
  // checks above are EXPECTs, which let a failed run get this far.
  QGuiApplication::setPalette(original);
  QCoreApplication::processEvents();
  EXPECT_EQ(Settings.MenuFont()->Color(), clWindowText);
}

TEST_F(SettingsTest, LoadFixUps) {
  // Empty lists stand for a file that brought neither mappings nor highlighters; the fix-ups must
  // fill both again.
  Settings.TypeMappings()->Clear();
  Settings.Highlighters()->Clear();
  Settings.SetHorzAlignment(taCenter);
  Settings.ApplyLoadFixUps();
  EXPECT_EQ(Settings.TypeMappings()->Count(), SQLiteDefaultTypeMappings().Count());
  EXPECT_EQ(Settings.Highlighters()->Count(), 2);
  // AlignmentFixed was still false, so the centred alignment is overwritten once and the flag is
  // set to mark it as done.
  EXPECT_EQ(Settings.HorzAlignment(), taDefault);
  EXPECT_EQ(Settings.VertAlignment(), taVDefault);
  EXPECT_TRUE(Settings.AlignmentFixed());
  // Once only: a later choice survives.
  Settings.SetHorzAlignment(taCenter);
  Settings.ApplyLoadFixUps();
  EXPECT_EQ(Settings.HorzAlignment(), taCenter);
}

TEST_F(SettingsTest, HighlightersCopyOnlyWhenDifferent) {
  TDroqSyntaxHighlighterList other;
  AddScheme(other, QStringLiteral("light"));
  AddScheme(other, QStringLiteral("dark"));
  // The list holds other objects, but with equal content, so nothing is copied and nothing is
  // notified.
  Settings.SetHighlighters(&other);
  EXPECT_TRUE(Recorder.Calls.isEmpty());
  AddScheme(other, QStringLiteral("blue"));
  Settings.SetHighlighters(&other);
  EXPECT_EQ(Recorder.Calls, QStringList{QStringLiteral("s.Highlighters")});
  EXPECT_EQ(Settings.Highlighters()->Count(), 3);
  // Settings gets its own copy of the scheme, not the pointer from the other list.
  EXPECT_NE(Settings.Highlighters()->Items(2), other.Items(2));

  // The schemes travel in the list's own form.
  TDroqSyntaxHighlighterList read;
  TSerializer::JSONToObject(TSerializer::ObjectToJSONText(&other), &read);
  // An assertion that ends the test, because the next line reads the third element.
  ASSERT_EQ(read.Count(), 3);
  EXPECT_EQ(static_cast<TTestScheme*>(read.Items(2))->SchemeName(), QStringLiteral("blue"));
}

// The module's object through the service registry.
class SettingsServiceTest : public TempDataFolderTest {
protected:
  void SetUp() override {
    // Nothing here may reach the user's own Secret Service.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    // The bus address has to be set before this call, as the load may already ask for the Secret
    // Service.
    SettingsModuleStart();
  }
  void TearDown() override {
    if (TryGetService<IUISettings>())
      SettingsModuleStop();
  }
};

TEST_F(SettingsServiceTest, EveryInterfaceReachesTheOneObject) {
  const auto ui = GetUISettings();
  const auto base = GetBaseSettings();
  ui->SetTabWidth(6);
  EXPECT_EQ(dynamic_cast<TQuenlorSettings*>(base.get())->TabWidth(), 6);
  base->SetLanguage(QStringLiteral("Deutsch"));
  EXPECT_EQ(dynamic_cast<TQuenlorSettings*>(ui.get())->Language(), QStringLiteral("Deutsch"));
  // Interface pointers to one object can differ in value, so all of them are cast to QObject
  // before the addresses are compared.
  const QObject* object = dynamic_cast<QObject*>(ui.get());
  EXPECT_EQ(dynamic_cast<QObject*>(GetAppUISettings().get()), object);
  EXPECT_EQ(dynamic_cast<QObject*>(GetDbCacheSettings().get()), object);
  EXPECT_EQ(dynamic_cast<QObject*>(GetStartupSettings().get()), object);
  EXPECT_EQ(dynamic_cast<QObject*>(GetKeyValueSettings().get()), object);
  EXPECT_EQ(dynamic_cast<QObject*>(GetPersistedProperties().get()), object);
  EXPECT_NE(TryGetService<IPlacementSettings>(), nullptr);

  // The editors' schemes follow the settings'.
  TDroqSyntaxHighlighterList schemes;
  AddScheme(schemes, QStringLiteral("solo"));
  ui->SetHighlighters(&schemes);
  EXPECT_EQ(SharedHighlighters()->Count(), 1);

  SettingsModuleStop();
  // After the stop these two lookups give null, while GetBaseSettings throws. Callers that may run
  // after the stop need the first kind.
  EXPECT_EQ(TryGetService<IUISettings>(), nullptr);
  EXPECT_EQ(GetPersistedProperties(), nullptr);
  try {
    GetBaseSettings();
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Service factory not found for {F12F5DB3-460E-4E29-8FBC-4C17940CA85E}"));
  }
}

TEST_F(SettingsServiceTest, KeyValueStore) {
  const auto values = GetKeyValueSettings();
  values->SetValues(QStringLiteral("TreeWidth"), QStringLiteral("240"));
  values->SetValues(QStringLiteral("SelectedTab"), QStringLiteral("2"));
  // Names are looked up without regard to case.
  EXPECT_EQ(values->GetValues(QStringLiteral("treewidth")), QStringLiteral("240"));
  values->SetValues(QStringLiteral("TREEWIDTH"), QStringLiteral("300"));
  EXPECT_EQ(GetBaseSettings()->DefaultDBExtensions().size(), 5);
  // Writing under another spelling replaces the entry where it stands: still first in the list,
  // but now with the new spelling.
  EXPECT_EQ(dynamic_cast<TQuenlorSettings*>(values.get())->StoredValues(),
            (QStringList{"TREEWIDTH=300", "SelectedTab=2"}));
  // A null string removes the entry instead of storing an empty value.
  values->SetValues(QStringLiteral("treeWidth"), QString());
  EXPECT_EQ(values->GetValues(QStringLiteral("TreeWidth")), QString());
  EXPECT_EQ(dynamic_cast<TQuenlorSettings*>(values.get())->StoredValues(), QStringList{"SelectedTab=2"});
}

} // namespace

#include "SettingsTest.moc"
