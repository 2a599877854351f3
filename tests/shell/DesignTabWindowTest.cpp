// The Design tab in the program's window, bound by its view factories: each designer panel gets its
// class, context and identifier, follows the selected object, applies through the open-database list
// and the designer, cancels through the main view model, keeps its page across a restart over the
// settings file, and a picture of the table designer on a real X server.

#include "Button.h"
#include "CommandIds.h"
#include "DatabaseCommands.h"
#include "DesignViewFactory.h"
#include "DesignViewModel.h"
#include "KeyValueSettings.Intf.h"
#include "MainWindowFixtures.h"
#include "MetadataList.h"
#include "ObjectDesignView.h"
#include "PageControl.h"
#include "SQLiteEditorContexts.h"
#include "SQLiteViewModels.h"
#include "Settings.h"
#include "TestSupport.h"
#include "UI.Actions.h"
#include "UI.Settings.Intf.h"
#include "ViewCommands.h"
#include "ViewForm.h"
#include "WidgetObjectEditor.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString MakeDatabase(const QTemporaryDir& Dir) {
  const QString file = Dir.filePath(QStringLiteral("design.db"));
  if (QFile::exists(file))
    return file;
  TTempDatabase maker;
  maker.Exec(QStringLiteral("create table t(id integer primary key, name text not null, price real default 0);"
                            "create index t_name on t(name);"
                            "create view v as select id, name from t;"
                            "create virtual table f using fts5(body);"));
  QFile::copy(maker.FileName(), file);
  return file;
}

class DesignTabWindowTest : public MainWindowTest {
protected:
  // Opens the database, selects Name and shows the Design tab.
  void Open(const QString& File, const QString& Name) {
    StartWindow({QStringLiteral("plurn"), QStringLiteral("-ns")});
    ASSERT_TRUE(ViewModel);
    ViewModel->DatabaseCommands()->OpenDatabase(File);
    Select(Name);
    ViewModel->ViewCommands()->acViewDesignTabExecute(nullptr);
    QCoreApplication::processEvents();
  }

  void Select(const QString& Name) {
    TMetadataList* list = ViewModel->MetadataList();
    TMetadataBaseItem* item = nullptr;
    ASSERT_TRUE(list->CurrentMetadata() && list->CurrentMetadata()->FindObject(Name, item)) << qPrintable(Name);
    list->SetCurrentItem(item);
    QCoreApplication::processEvents();
  }

  TQuenlorDesignViewModel* Design() const {
    for (int i = 0; i < ViewModel->ViewModels()->Count(); ++i)
      if (auto* design = qobject_cast<TQuenlorDesignViewModel*>(ViewModel->ViewModels()->Items(i)))
        return design;
    return nullptr;
  }

  // The designer panels in the order the factories made them: table, view, virtual table.
  QList<TQuenlorObjectDesignView*> Designers() const {
    QList<TQuenlorObjectDesignView*> result;
    if (auto* container = Panel->Form()->findChild<TQuenlorDesignView*>())
      result = container->findChildren<TQuenlorObjectDesignView*>(QString(), Qt::FindDirectChildrenOnly);
    return result;
  }

  QTemporaryDir FDir;
};

TEST_F(DesignTabWindowTest, TheFactoriesBindEachDesignerToItsModelTheListAndTheMainViewModel) {
  Open(MakeDatabase(FDir), QStringLiteral("t"));
  TQuenlorDesignViewModel* design = Design();
  ASSERT_NE(design, nullptr);
  const QList<TQuenlorObjectDesignView*> designers = Designers();
  ASSERT_EQ(designers.size(), 3);
  TQuenlorObjectDesignView* table = designers[0];
  TMetadataList* list = ViewModel->MetadataList();

  // Class, context and identifier of each.
  const QList<const QMetaObject*> classes = {&TSQLiteTableInfo::staticMetaObject, &TSQLiteViewInfo::staticMetaObject,
                                             &TSQLiteVirtualTableInfo::staticMetaObject};
  const QStringList identifiers = {"TableDesign", "ViewDesign", "VirtualTableDesign"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(designers[i]->SourceClass(), classes[i]);
    EXPECT_EQ(designers[i]->Identifier(), identifiers[i]);
    ASSERT_NE(designers[i]->Editor(), nullptr);
  }
  auto* tableContext = dynamic_cast<TSQLiteTableEditorContext*>(table->Context().get());
  ASSERT_NE(tableContext, nullptr);
  EXPECT_EQ(tableContext->CurrentMetadata(), list->CurrentMetadata());
  EXPECT_NE(dynamic_cast<TSQLiteViewEditorContext*>(designers[1]->Context().get()), nullptr);
  EXPECT_NE(dynamic_cast<TSQLiteVirtualTableEditorContext*>(designers[2]->Context().get()), nullptr);

  // The selected table reaches the table designer; its copy reaches the designer's model.
  TQuenlorTableDesignViewModel* vm = design->TableDesignViewModel();
  EXPECT_EQ(design->SourceObject(), list->CurrentObject());
  EXPECT_EQ(table->Source(), vm->Source());
  ASSERT_NE(vm->Source(), nullptr);
  EXPECT_EQ(vm->Target(), table->Target());
  EXPECT_EQ(vm->CurrentMetadata(), list->CurrentMetadata());
  EXPECT_FALSE(table->isHidden());
  EXPECT_TRUE(designers[1]->isHidden());
  EXPECT_EQ(design->ViewContainer()->property("Caption").toString(), design->Title());

  // The setting reaches the table designer only; without edits its form is rebuilt at once.
  QObject* settings = dynamic_cast<QObject*>(GetUISettings().get());
  ASSERT_NE(settings, nullptr);
  settings->setProperty("ShowConstraintNames", true);
  EXPECT_TRUE(ShowConstraintNames());
  EXPECT_NE(table->findChild<QWidget*>(QStringLiteral("rowPrimaryKeyConstraintName")), nullptr);
  settings->setProperty("ShowConstraintNames", false);
  EXPECT_EQ(table->findChild<QWidget*>(QStringLiteral("rowPrimaryKeyConstraintName")), nullptr);

  // Edits count as the tab's pending changes; the page goes back to the first on request.
  auto* copy = qobject_cast<TSQLiteTableInfo*>(table->Target());
  copy->SetTableName(QStringLiteral("t2"));
  EXPECT_TRUE(WaitFor([&] { return ViewModel->DesignModified(); }));
  table->Editor()->SetTabIndex(3);
  design->ResetTab();
  EXPECT_EQ(table->Editor()->PageControl->currentIndex(), 0);

  // Apply: the designer's script runs inside the list's bracket, which selects the renamed table.
  table->Editor()->Apply();
  EXPECT_TRUE(WaitFor([&] {
    auto* item = qobject_cast<TSQLiteTableInfo*>(list->CurrentObject());
    return item && item->TableName() == QLatin1String("t2");
  }));
  EXPECT_TRUE(WaitFor([&] { return !ViewModel->DesignModified(); }));

  // Cancel of a new table: the tab shows the selected object again.
  design->SetSourceObject(nullptr);
  design->SetSourceClass(&TSQLiteTableInfo::staticMetaObject);
  EXPECT_EQ(table->Source(), nullptr);
  qobject_cast<TSQLiteTableInfo*>(table->Target())->SetTableName(QStringLiteral("fresh"));
  table->Editor()->Cancel();
  EXPECT_EQ(design->SourceObject(), list->CurrentObject());
  EXPECT_EQ(table->Source(), list->CurrentObject());
}

TEST_F(DesignTabWindowTest, TheNewCommandsEmptyTheOneDesignTabForTheirClassOnItsFirstPage) {
  Open(MakeDatabase(FDir), QStringLiteral("t"));
  TQuenlorDesignViewModel* design = Design();
  ASSERT_NE(design, nullptr);
  ASSERT_EQ(Designers().size(), 3);
  Designers()[0]->Editor()->SetTabIndex(3);
  ViewModel->ViewCommands()->acViewSQLTabExecute(nullptr);
  const struct {
    TCommandId Command;
    const QMetaObject* Class;
    int Designer;
  } cases[] = {{Cmd::acNewTable, &TSQLiteTableInfo::staticMetaObject, 0},
               {Cmd::acNewView, &TSQLiteViewInfo::staticMetaObject, 1},
               {Cmd::acNewVirtualTable, &TSQLiteVirtualTableInfo::staticMetaObject, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Command);
    TMenuAction* action = GetActionList(Panel->Frame())->FindAction(c.Command);
    ASSERT_NE(action, nullptr);
    action->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(Design(), design);
    EXPECT_EQ(design->SourceObject(), nullptr);
    EXPECT_EQ(design->SourceClass(), c.Class);
    EXPECT_TRUE(design->Selected());
    TQuenlorObjectDesignView* designer = Designers().value(c.Designer);
    ASSERT_NE(designer, nullptr);
    EXPECT_FALSE(designer->isHidden());
    EXPECT_EQ(designer->Source(), nullptr);
    EXPECT_EQ(designer->Editor()->PageControl->currentIndex(), 0);
    // A new object counts as pending work, which disables the New commands until it is cancelled.
    designer->Editor()->Cancel();
    QCoreApplication::processEvents();
  }
}

TEST_F(DesignTabWindowTest, TheChosenPageSurvivesARestartOverTheSettingsFile) {
  const QString file = MakeDatabase(FDir);
  Open(file, QStringLiteral("t"));
  ASSERT_EQ(Designers().size(), 3);
  Designers()[0]->Editor()->SetTabIndex(4);
  // The program frees the panels when it ends, before the settings are written.
  CloseWindow();
  delete ViewModel.data();
  DesignViewFactoryModuleStop();
  const QString key = QStringLiteral("TableDesign_TabIndex");
  EXPECT_EQ(GetKeyValueSettings()->GetValues(key), QStringLiteral("4"));
  SaveSettings();
  GetKeyValueSettings()->SetValues(key, QStringLiteral("abc"));
  LoadSettings();
  EXPECT_EQ(GetKeyValueSettings()->GetValues(key), QStringLiteral("4"));
  Open(file, QStringLiteral("t"));
  ASSERT_EQ(Designers().size(), 3);
  EXPECT_EQ(Designers()[0]->Editor()->PageControl->currentIndex(), 4);
}

// A column that another table's foreign key names, renamed in the Design tab and applied with the
// Apply button: the file, read on a connection of its own, has the key naming the new column.
TEST_F(DesignTabWindowTest, ApplyingARenamedKeyColumnTakesTheForeignKeysOfTheFileAlong) {
  TTempDatabase file(QStringLiteral("keys.db"));
  file.Exec(QStringLiteral("create table p(b integer primary key, v); insert into p values (1, 'x');"
                           "create table c(x references p(b)); insert into c values (1);"));
  Open(file.FileName(), QStringLiteral("p"));
  ASSERT_EQ(Designers().size(), 3);
  TQuenlorObjectDesignView* table = Designers()[0];
  auto* copy = qobject_cast<TSQLiteTableInfo*>(table->Target());
  ASSERT_NE(copy, nullptr);
  copy->FieldByName(QStringLiteral("b"))->SetFieldName(QStringLiteral("k"));
  QPointer<TDroqButton> apply = table->Editor()->ApplyButton;
  ASSERT_TRUE(apply);
  ASSERT_TRUE(WaitFor([&] { return apply->isEnabled(); }));
  QTest::mouseClick(apply, Qt::LeftButton);
  EXPECT_TRUE(WaitFor([&] {
    return file.Column(QStringLiteral("select \"to\" from pragma_foreign_key_list('c')")) == QStringList{"k"};
  }));
  EXPECT_EQ(file.Column(QStringLiteral("select count(*) from pragma_foreign_key_check")), QStringList{"0"});
  EXPECT_EQ(file.Column(QStringLiteral("select k || v from p")), QStringList{"1x"});
}

TEST_F(DesignTabWindowTest, DISABLED_Screenshot) {
  Open(qEnvironmentVariable("DROQ_DESIGN_TAB_DATABASE"), QStringLiteral("t"));
  Panel->Form()->resize(1100, 700);
  ASSERT_EQ(Designers().size(), 3);
  TQuenlorObjectDesignView* table = Designers()[0];
  TWidgetHelper* editor = table->Editor();
  const auto shoot = [this](const QString& Name) {
    WaitFor([] { return false; }, 300);
    const QImage picture = Panel->Form()->grab().toImage();
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(QDir(qEnvironmentVariable("DROQ_SCREENSHOT_DIR")).filePath(Name)));
  };
  editor->SetTabIndex(1);
  shoot(QStringLiteral("design-columns.png"));
  qobject_cast<TSQLiteTableInfo*>(table->Target())->Fields()->Items(1)->SetFieldName(QStringLiteral("title"));
  editor->SetTabIndex(editor->Pages().size() - 1);
  shoot(QStringLiteral("design-script.png"));
}

TEST_F(DesignTabWindowTest, ScreenshotUnderXvfb) {
  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
  if (xvfb.isEmpty())
    GTEST_SKIP() << "xvfb-run is not installed";
  const QStringList pictures = {ScreenshotFileName(QStringLiteral("design-columns.png")),
                                ScreenshotFileName(QStringLiteral("design-script.png"))};
  for (const QString& picture : pictures)
    QFile::remove(picture);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  environment.insert(QStringLiteral("DROQ_SCREENSHOT_DIR"), ScreenshotFolder());
  environment.insert(QStringLiteral("DROQ_DESIGN_TAB_DATABASE"), MakeDatabase(FDir));
  QString output;
  const int code = RunChild(QStringLiteral("DesignTabWindowTest.DISABLED_Screenshot"),
                            {QStringLiteral("--gtest_also_run_disabled_tests")}, FDir.filePath(QStringLiteral("data")),
                            output, environment, xvfb);
  EXPECT_EQ(code, 0) << output.toStdString();
  for (const QString& picture : pictures)
    EXPECT_TRUE(QFile::exists(picture)) << qPrintable(picture);
}

} // namespace

