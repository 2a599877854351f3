// The options form as the user meets it: Tools, Options in the program's window, its pages and
// buttons, settings that take effect at OK and only then, Reset, the engine library page, and a
// picture on a real X server.

#include "AppFolders.h"
#include "BaseSettings.Intf.h"
#include "DialogAnswers.h"
#include "EngineLibraries.h"
#include "MainWindowFixtures.h"
#include "DatabaseCommands.h"
#include "ViewCommands.h"
#include "MetadataList.h"
#include "RadioButton.h"
#include "SQLite3.DatabaseExt.h"
#include "SQLite3.Driver.h"
#include "SchemaTreeView.h"
#include "SessionFixtures.h"
#include "Settings.h"
#include "SettingsViewModel.h"
#include "System.Rtti.h"
#include "System.RegFileType.h"
#include "System.ScopeGuard.h"
#include "System.Services.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

// The captions in the order of the page tree. They are compared as a whole list, so a moved page
// fails as well as a renamed one.
const QStringList cPages{"General",         "Editors",        "Designer",      "Fonts",
                         "Data",            "Grids",          "Code generation", "Code completion",
                         "SQLite library",  "Type mappings",  "File associations", "Updates"};

// The service is known by its interface, which isn't a QObject, so a dynamic_cast crosses to the
// object behind it before the cast to the settings class. Without the service, or with another
// class behind it, the result is null.
TQuenlorSettings* Settings() {
  return qobject_cast<TQuenlorSettings*>(dynamic_cast<QObject*>(TryGetService<IQuenlorBaseSettings>().get()));
}

// The keys the form edits, in its order.
QStringList FormKeys() {
  // The model lives for this call only; the names are copied out of it.
  TQuenlorSettingsViewModel model;
  QStringList names;
  for (int i = 0; i < model.Properties()->Count(); ++i)
    names.append(model.Properties()->Items(i)->Name());
  return names;
}

// Whether A and B hold the same value for every key (objects compared by their properties).
QStringList Differences(const QObject* A, const QObject* B, const QStringList& Keys) {
  // Returns the names of the keys that differ, so an empty list means equal, and a failed check
  // prints which settings changed. A key that neither object has reads as an invalid value on both
  // sides and counts as equal.
  QStringList differing;
  for (const QString& key : Keys) {
    const QVariant a = A->property(key.toLatin1().constData());
    const QVariant b = B->property(key.toLatin1().constData());
    QObject* objectA = a.value<QObject*>();
    // Two settings objects hold separate fonts or lists at different addresses, so comparing the
    // pointers would report a difference even for the same content. Plain values, and a null
    // object in A, are compared as variants.
    const bool same = objectA ? SameObjectProperties(objectA, b.value<QObject*>()) : a == b;
    if (!same)
      differing.append(key);
  }
  return differing;
}

// Adds the texts in the order shown, each parent before its children. A null Node means the top
// level. The limit on Depth ends the recursion after 17 levels, 0 to 16.
void CollectTexts(const TSchemaTreePanel* Tree, const TSchemaTreeNode* Node, QStringList& Texts, int Depth = 0) {
  if (Depth > 16)
    return;
  const int count = Node ? Node->ChildCount() : Tree->TopLevelCount();
  for (int i = 0; i < count; ++i) {
    const TSchemaTreeNode* child = Node ? Node->Child(i) : Tree->TopLevelNode(i);
    Texts.append(child->Text());
    CollectTexts(Tree, child, Texts, Depth + 1);
  }
}

QStringList TreeTexts(const TSchemaTreePanel* Tree) {
  QStringList texts;
  CollectTexts(Tree, nullptr, texts);
  return texts;
}

// Fills a temporary database and copies its file while that database still exists. QFile::copy
// doesn't overwrite, so a Dir takes one such file. The three rows of t are what the tree shows as
// "t (3)".
QString MakeDatabase(const QTemporaryDir& Dir) {
  const QString file = Dir.filePath(QStringLiteral("shop.db"));
  TTempDatabase maker;
  maker.Exec(QStringLiteral("create table t(a); insert into t values (1), (2), (3);"));
  QFile::copy(maker.FileName(), file);
  return file;
}

class OptionsWindowTest : public MainWindowTest {
protected:
  // Returns nothing because the gtest asserts need a void function. A failed one leaves this
  // helper, not the test that called it. The wait is there because the tree may fill after
  // OpenDatabase has returned.
  void StartWithDatabase() {
    StartWindow({QStringLiteral("plurn"), QStringLiteral("-ns")});
    ASSERT_TRUE(ViewModel);
    ViewModel->DatabaseCommands()->OpenDatabase(MakeDatabase(FDir));
    ASSERT_TRUE(WaitFor([this] { return TreeTexts(Panel->TreeView()).contains(QStringLiteral("t")); }));
  }
  // Runs the options command; the answers get the dialogs as they show (the form again after a
  // question it asked).
  void Options(TDialogAnswers::TAnswer Answer, TDialogAnswers::TAnswer Then = nullptr,
               TDialogAnswers::TAnswer Last = nullptr) {
    // The answers have to be queued before the command, which runs the form modally and returns
    // once it is closed. The settings can therefore be checked right after this call. Empty
    // answers are skipped, so a test passes one to three.
    TDialogAnswers answers;
    for (TDialogAnswers::TAnswer* answer : {&Answer, &Then, &Last})
      if (*answer)
        answers.Add(std::move(*answer));
    ViewModel->ViewCommands()->acToolsOptionsExecute(nullptr);
    EXPECT_TRUE(answers.Done());
    EXPECT_EQ(answers.Unexpected, 0) << qPrintable(answers.Seen.join(u','));
  }
  // Presses Reset once the answer returned: its question is a dialog of its own.
  static TDialogAnswers::TAnswer Reset() {
    return [](QWidget* form) {
      // The click comes from the event loop after the answer has returned, and the form may be
      // gone by then; the guarded pointer is null in that case.
      QPointer<QWidget> target = form;
      QTimer::singleShot(0, [target] {
        if (target)
          Click(target, QStringLiteral("btnReset"));
      });
    };
  }
  static void Click(QWidget* Form, const QString& Button) {
    // Finds the button by its object name. A failed assert leaves Click alone, so the caller goes
    // on with the form still open.
    auto* button = Form->findChild<QAbstractButton*>(Button);
    ASSERT_NE(button, nullptr) << qPrintable(Button);
    button->click();
  }

  QTemporaryDir FDir;
};

} // namespace

TEST_F(OptionsWindowTest, TwelvePagesOkCancelResetAndBoundedEditors) {
  StartWindow({QStringLiteral("plurn"), QStringLiteral("-ns")});
  ASSERT_TRUE(ViewModel);
  Options([](QWidget* form) {
    EXPECT_EQ(form->objectName(), QStringLiteral("Settings_Editor"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Options"));
    auto* pages = form->findChild<QTreeWidget*>(QStringLiteral("tlPages"));
    ASSERT_NE(pages, nullptr);
    QStringList names;
    for (int i = 0; i < pages->topLevelItemCount(); ++i)
      names.append(pages->topLevelItem(i)->text(0));
    EXPECT_EQ(names, cPages);
    for (const char* button : {"btnOK", "btnCancel", "btnReset"})
      EXPECT_NE(form->findChild<QAbstractButton*>(QLatin1String(button)), nullptr) << button;
    // The form has no Apply button: its changes wait for OK.
    EXPECT_EQ(form->findChild<QAbstractButton*>(QStringLiteral("btnApply")), nullptr);

    auto* delay = form->findChild<QSpinBox*>(QStringLiteral("spnCodeCompletionDelay"));
    ASSERT_NE(delay, nullptr);
    EXPECT_EQ(delay->minimum(), 0);
    // One above the upper limit, so the box must fall back to 10000. OK stores that value and the
    // test reads it from the settings at the end.
    delay->setValue(10001);
    EXPECT_EQ(delay->value(), 10000);
    // A box takes only what its setting keeps: a value below or above shows as the bound it is kept as.
    const struct {
      const char* Box;
      int Min;
      int Max;
    } bounded[] = {{"spnMaxBlobSize", 1000, 1000000}, {"spnTabWidth", 2, INT_MAX},
                   {"spnMaxTextSize", 1, INT_MAX},   {"spnCheckUpdateDays", 0, INT_MAX}};
    for (const auto& b : bounded) {
      auto* box = form->findChild<QSpinBox*>(QLatin1String(b.Box));
      ASSERT_NE(box, nullptr) << b.Box;
      EXPECT_EQ(box->minimum(), b.Min) << b.Box;
      EXPECT_EQ(box->maximum(), b.Max) << b.Box;
      // -5 is below each of the four minimums, so the box shows its minimum. These values stay in
      // the form, and OK then stores 1000 for the blob size and 2 for the tab width.
      box->setValue(-5);
      EXPECT_EQ(box->value(), b.Min) << b.Box;
    }
    auto* numeric = form->findChild<QComboBox*>(QStringLiteral("cmbNumTimeType"));
    ASSERT_NE(numeric, nullptr);
    // findText gives -1 for an unknown text, so the check of the index also proves that the entry
    // exists.
    const int index = numeric->findText(QStringLiteral("Unix Time (milliseconds)"));
    EXPECT_EQ(index, 2);
    numeric->setCurrentIndex(index);
    // The engine page shows each library the system has, by its description.
    auto* engines = form->findChild<QWidget*>(QStringLiteral("pnlSQLiteLibrary"));
    ASSERT_NE(engines, nullptr);
    const auto radios = engines->findChildren<TDroqRadioButton*>();
    ASSERT_FALSE(radios.isEmpty());
    // The space at the end of the prefix makes sure that the file name ends there and a
    // description follows.
    EXPECT_TRUE(radios.first()->text().startsWith(QStringLiteral("libsqlite3.so.0 "))) << qPrintable(radios.first()->text());
    Click(form, QStringLiteral("btnOK"));
  });
  EXPECT_EQ(Settings()->NumTimeType(), ntUnixTimeMilliSec);
  EXPECT_EQ(Settings()->CodeCompletionDelay(), 10000);
  EXPECT_EQ(Settings()->MaxBlobSize(), 1000);
  EXPECT_EQ(Settings()->TabWidth(), 2);
}

TEST_F(OptionsWindowTest, RecordCountsShowAtOkAndCancelOrResetThenCancelChangeNothing) {
  StartWithDatabase();
  ASSERT_FALSE(Settings()->ShowRecordCounts());
  const QStringList keys = FormKeys();
  // Guards the comparisons below: with an empty list of keys they would all pass. A setting added
  // to the form changes this number.
  ASSERT_EQ(keys.size(), 55);
  // The command reads the desktop's associations into the settings first.
  Settings()->FileAssociations()->Refresh();
  // A copy to compare with, taken after Refresh so that associations read from the desktop don't
  // show up as changes made by the form.
  auto before = CloneObject(Settings());

  // Cancel after a change, and Reset followed by Cancel: no setting changes.
  Options([](QWidget* form) {
    form->findChild<QCheckBox*>(QStringLiteral("chkShowRecordCounts"))->click();
    Click(form, QStringLiteral("btnCancel"));
  });
  EXPECT_EQ(Differences(Settings(), before.get(), keys), QStringList());
  // Three dialogs in turn: the form, where Reset is pressed, its question, answered Yes, and the
  // form again, now with the defaults, which is cancelled.
  Options(Reset(), ChooseOption(QStringLiteral("Yes")),
          [](QWidget* form) { Click(form, QStringLiteral("btnCancel")); });
  EXPECT_EQ(Differences(Settings(), before.get(), keys), QStringList());
  EXPECT_FALSE(TreeTexts(Panel->TreeView()).contains(QStringLiteral("t (3)")));

  // OK: the tree counts at once.
  Options([](QWidget* form) {
    auto* counts = form->findChild<QCheckBox*>(QStringLiteral("chkShowRecordCounts"));
    ASSERT_NE(counts, nullptr);
    // Still unchecked, so neither the cancelled click nor the cancelled Reset has left a trace in
    // the new form.
    EXPECT_FALSE(counts->isChecked());
    counts->click();
    Click(form, QStringLiteral("btnOK"));
  });
  EXPECT_TRUE(Settings()->ShowRecordCounts());
  // The table with its three rows turns from "t" into "t (3)" without the database being opened
  // again.
  EXPECT_TRUE(WaitFor([this] { return TreeTexts(Panel->TreeView()).contains(QStringLiteral("t (3)")); }));
}

TEST_F(OptionsWindowTest, ResetThenOkGivesEveryDefault) {
  StartWindow({QStringLiteral("plurn"), QStringLiteral("-ns")});
  ASSERT_TRUE(ViewModel);
  // Moves settings of several kinds away from their defaults: a flag, a number, a choice, a text
  // and a list held as an object. Otherwise Reset would have nothing to bring back.
  Settings()->SetShowRecordCounts(true);
  Settings()->SetTabWidth(7);
  Settings()->SetQuoteChars(qcDoubleQuotes);
  Settings()->SetCodeTemplates(QStringLiteral("[x | y]\nSELECT 1;"));
  Settings()->TypeMappings()->Clear();
  Options(Reset(), ChooseOption(QStringLiteral("Yes")),
          [](QWidget* form) { Click(form, QStringLiteral("btnOK")); });
  // A second settings object, reset by itself, supplies the expected values, so that no default is
  // written down here.
  TQuenlorSettings defaults;
  defaults.Reset();
  QStringList keys = FormKeys();
  // Reset keeps the engine in use, the desktop's associations and the grid alignment (whose default
  // is set once, when a settings file is first loaded).
  for (const char* kept : {"SQLiteLibrary", "FileAssociations", "HorzAlignment", "VertAlignment"})
    keys.removeAll(QLatin1String(kept));
  EXPECT_EQ(Differences(Settings(), &defaults, keys), QStringList());
}

// Reset shows the defaults on every page, the fonts' pages too, whose objects it changes in place.
TEST_F(OptionsWindowTest, ResetShowsTheDefaultsOnTheFontsPage) {
  StartWindow({QStringLiteral("plurn"), QStringLiteral("-ns")});
  ASSERT_TRUE(ViewModel);
  const QFont before = Settings()->EditorFont()->Font();
  // Registered before the font is changed, so the original comes back even if a check ends the
  // test early. The settings outlive a single test.
  auto restore = ScopeExit([before] { Settings()->EditorFont()->SetFont(before); });
  Settings()->EditorFont()->SetName(QStringLiteral("Chosen Mono"));
  Settings()->EditorFont()->SetSize(31);
  TQuenlorSettings defaults;
  defaults.Reset();
  // Built the way the label shows a font, name and size with a comma between, as in "Chosen Mono,
  // 31".
  const QString shown = QStringLiteral("%1, %2").arg(defaults.EditorFont()->Name()).arg(defaults.EditorFont()->Size());
  // The font rows' name labels, as the Fonts page shows them.
  const auto fontCaptions = [](QWidget* form) {
    QStringList captions;
    for (QLabel* label : form->findChildren<QLabel*>(QStringLiteral("lblFontName")))
      captions.append(label->text());
    return captions;
  };
  Options(
      [&](QWidget* form) {
        EXPECT_TRUE(fontCaptions(form).contains(QStringLiteral("Chosen Mono, 31"))) << qPrintable(fontCaptions(form).join(u'|'));
        // Reset() returns an answer, which is run on this form at once. The click itself follows
        // later, so the check above still sees the chosen font.
        Reset()(form);
      },
      ChooseOption(QStringLiteral("Yes")),
      [&](QWidget* form) {
        const QStringList captions = fontCaptions(form);
        // Looks at the labels after the reset. The old caption must be gone and the default one
        // present, so a page that wasn't redrawn fails.
        EXPECT_FALSE(captions.contains(QStringLiteral("Chosen Mono, 31"))) << qPrintable(captions.join(u'|'));
        EXPECT_TRUE(captions.contains(shown)) << qPrintable(captions.join(u'|'));
        Click(form, QStringLiteral("btnCancel"));
      });
  // The form was cancelled, so the reset of the font objects must have stayed within the form.
  EXPECT_EQ(Settings()->EditorFont()->Name(), QStringLiteral("Chosen Mono"));
}

TEST_F(OptionsWindowTest, ChoosingAnotherEngineReopensTheOpenDatabases) {
#ifndef DROQ_SQLCIPHER_SHIM
  GTEST_SKIP() << "no second engine library in this build";
#else
  // A second engine beside the executable, named as an engine.
  ASSERT_TRUE(QFile::copy(QStringLiteral(DROQ_SQLCIPHER_SHIM), ApplicationExeFolder() + QStringLiteral("libsqlcipher_shim.so")));
  StartWithDatabase();
  // Taken before the form opens, to show later that the choice is a different library.
  const QString before = SQLite3DriverList().SQLite3Driver()->sqlite3drv_filename();
  QString chosen;
  Options([&chosen, before](QWidget* form) {
    auto* engines = form->findChild<QWidget*>(QStringLiteral("pnlSQLiteLibrary"));
    ASSERT_NE(engines, nullptr);
    const auto radios = engines->findChildren<TDroqRadioButton*>();
    QStringList captions;
    for (auto* radio : radios)
      captions.append(radio->text());
    ASSERT_GE(radios.size(), 2) << qPrintable(captions.join(u'|'));
    // Clicks the first library that isn't in use. Once chosen is filled the loop passes over the
    // rest, so the click that unchecks the old button can't lead to a second choice.
    for (auto* radio : radios)
      if (!radio->isChecked() && chosen.isEmpty()) {
        // The caption is the file name, a space and a description; the first word is the name, as
        // in "libsqlite3.so.0".
        chosen = radio->text().section(QLatin1Char(' '), 0, 0);
        radio->click();
      }
    EXPECT_NE(chosen, before);
    Click(form, QStringLiteral("btnOK"));
  });
  EXPECT_EQ(Settings()->SQLiteLibrary(), chosen);
  EXPECT_EQ(SQLite3DriverList().SQLite3Driver()->sqlite3drv_filename(), chosen);
  // The database is still listed after the change of engine, and the count of three below shows
  // that its connection works with the new one.
  ASSERT_EQ(ViewModel->MetadataList()->Count(), 1);
  TDLSQLiteDatabaseExt* database = ViewModel->MetadataList()->Items(0)->Database();
  ASSERT_NE(database, nullptr);
  EXPECT_EQ(database->GetRecordCount(QStringLiteral("select * from t")), 3);
#endif
}

TEST_F(OptionsWindowTest, TheWindowAppliesTheAssociationsItReceivesAndReportsARefusalOnce) {
  StartWindow({QStringLiteral("plurn"), QStringLiteral("-ns")});
  ASSERT_TRUE(ViewModel);
  TFileAssociationList* list = Settings()->FileAssociations();
  // Reads the desktop's state first, so that the selection below is a change made by this test.
  list->Refresh();
  for (int i = 0; i < list->Count(); ++i)
    if (list->Items(i)->Extension() == QStringLiteral(".db"))
      list->Items(i)->SetSelected(true);
  // Selecting the item is enough: the window hears of the change and writes the desktop's file
  // without any further call.
  EXPECT_TRUE(QFileInfo::exists(ExtensionPackageFileName(QStringLiteral("db"))));
  EXPECT_EQ(ViewModel->FileAssociations()->FileExtensions(), QStringList{".db"});

  int reported = 0;
  QString message;
  // Counts every report, whatever its type; the message is kept for the program's own exceptions.
  // The pointer has to be thrown again to get at its type.
  SetExceptionHandler([&](std::exception_ptr Error) {
    ++reported;
    try {
      std::rethrow_exception(Error);
    } catch (const Exception& e) {
      message = e.Message();
    } catch (...) {
    }
  });
  // Puts in place a handler that fails the test on any report, so that later tests don't run with
  // one that refers to the variables of this test. Declared after them, the guard runs while they
  // still exist.
  auto restore = ScopeExit([] {
    SetExceptionHandler([](std::exception_ptr) { ADD_FAILURE() << "reported"; });
  });
  auto* bad = new TFileAssociation();
  // The slash can't be part of a file name, so the desktop's file for this extension can't be
  // written.
  bad->SetExtension(QStringLiteral("a/b"));
  // Unselected when it joins the list, so that selecting it afterwards is the one change that is
  // applied and refused.
  bad->SetSelected(false);
  list->Add(bad);
  bad->SetSelected(true);
  EXPECT_EQ(reported, 1);
  EXPECT_TRUE(message.contains(QStringLiteral("a/b"))) << qPrintable(message);
  // Nothing changed on the desktop; the window's list shows it.
  EXPECT_EQ(ViewModel->FileAssociations()->FileExtensions(), QStringList{".db"});
  EXPECT_FALSE(QFileInfo::exists(ExtensionPackageFileName(QStringLiteral("a/b"))));
  // The refused item leaves the settings, which the suite's next test starts from.
  list->Refresh();
  // Dropping the refused item must not report the same failure again.
  EXPECT_EQ(reported, 1);
}

// ---- A picture on a real X server ----------------------------------------------------------------

TEST_F(OptionsWindowTest, DISABLED_OptionsPicture) {
  // Meant for the process that PictureUnderXvfb starts; run directly, it skips.
  if (!IsChild())
    GTEST_SKIP() << "runs as a child";
  StartWindow({QStringLiteral("plurn"), QStringLiteral("-ns")});
  ASSERT_TRUE(ViewModel);
  Options([](QWidget* form) {
    form->resize(800, 600);
    // The condition stays false, so the wait uses its whole limit and gives the form time to be
    // laid out and painted after the resize.
    WaitFor([] { return false; }, 300);
    for (const char* name : {"tlPages", "grpToolbar", "grpTree panel", "grpStartup"}) {
      auto* part = form->findChild<QWidget*>(QLatin1String(name));
      ASSERT_NE(part, nullptr) << name;
      EXPECT_TRUE(part->isVisible()) << name;
    }
    const QImage picture = form->grab().toImage();
    EXPECT_FALSE(picture.isNull());
    // The parent test passes the file name in this variable. Without it the name is empty and
    // saving fails.
    EXPECT_TRUE(picture.save(qEnvironmentVariable("DROQ_SCREENSHOT_FILE")));
    Click(form, QStringLiteral("btnCancel"));
  });
}

TEST_F(OptionsWindowTest, PictureUnderXvfb) {
  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
  if (xvfb.isEmpty())
    GTEST_SKIP() << "xvfb-run is not installed";
  QTemporaryDir dir;
  const QString picture = ScreenshotFileName(QStringLiteral("options-window.png"));
  // Removes the picture of an earlier run, so that the check at the end can't pass on an old file.
  QFile::remove(picture);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Makes the child use Qt's X11 platform, whatever the parent runs on, so that it draws on the
  // server xvfb-run starts.
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  environment.insert(QStringLiteral("DROQ_SCREENSHOT_FILE"), picture);
  QString output;
  // Runs the picture test in a process of its own under xvfb-run. Its name begins with DISABLED_,
  // so gtest needs the extra flag to run it. The result must be 0, and the child's output is
  // printed if it isn't.
  EXPECT_EQ(RunChild(QStringLiteral("OptionsWindowTest.DISABLED_OptionsPicture"),
                     {QStringLiteral("-ns"), QStringLiteral("--gtest_also_run_disabled_tests")},
                     dir.filePath(QStringLiteral("data")), output, environment, xvfb),
            0)
      << output.toStdString();
  EXPECT_TRUE(QFile::exists(picture));
}
