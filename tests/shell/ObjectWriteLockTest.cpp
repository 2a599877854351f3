// The schema and database writes the window makes outside the grid (a Paste of a copied table into
// another database, Reindex Table, Delete of a view, Rename Table, the Database tab's Apply of a
// pragma) on a file another program holds locked, through the real window: a lock that goes while the
// write waits lets it through; one that outlasts the busy timeout, or a wait the user stops, leaves
// the file as it was, no transaction of the program's open, and one box naming what the user asked
// for (a stopped Apply of the Database tab ends quietly, as every long work of that tab does). The
// file is read back through connections of the test's own.

#include "Button.h"
#include "CommandIds.h"
#include "DBGrid.h"
#include "DatabaseCommands.h"
#include "DbPropertiesView.h"
#include "DbPropertiesViewModel.h"
#include "DialogAnswers.h"
#include "LockOutcomes.h"
#include "Edit.h"
#include "MainWindowFixtures.h"
#include "MetadataList.h"
#include "OtherProgram.h"
#include "SQLite3.Metadata.h"
#include "SQLite3.ReadLocks.h"
#include "SchemaTreeView.h"
#include "SessionFixtures.h"
#include "TestSupport.h"
#include "ViewCommands.h"
#include "ViewForm.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <optional>

namespace {

class ObjectWriteLockTest : public MainWindowTest {
protected:
  // The case's file (a table t of three rows with an index, a view v) and a second database src
  // (a table s of two rows, an empty table e, a table c whose trigger writes src's table audit)
  // opened in the window; the case's database is current.
  QString Open(int Case) {
    const QString source = FDir.filePath(QStringLiteral("src%1.db").arg(Case));
    const QString file = FDir.filePath(QStringLiteral("case%1.db").arg(Case));
    {
      TTempDatabase maker;
      maker.Exec(QStringLiteral("create table s(id integer primary key, note text); create table e(x);"
                                "insert into s values (1, 'first'), (2, 'second');"
                                "create table audit(x); create table c(id integer primary key);"
                                "create trigger c_ai after insert on c begin insert into audit values (new.id); end;"
                                "insert into c values (1);"));
      EXPECT_TRUE(QFile::copy(maker.FileName(), source));
    }
    {
      TTempDatabase maker;
      maker.Exec(QStringLiteral("create table t(id integer primary key, note text); create index t_note on t(note);"
                                "create view v as select note from t;"
                                "insert into t values (1, 'one'), (2, 'two'), (3, 'three');"));
      EXPECT_TRUE(QFile::copy(maker.FileName(), file));
    }
    StartWindow({QStringLiteral("plurn"), QStringLiteral("-ns")});
    if (!ViewModel)
      return QString();
    ViewModel->DatabaseCommands()->OpenDatabase(source);
    FSource = ViewModel->MetadataList()->CurrentMetadata();
    ViewModel->DatabaseCommands()->OpenDatabase(file);
    FCase = ViewModel->MetadataList()->CurrentMetadata();
    EXPECT_TRUE(FSource && FCase && FSource != FCase);
    return file;
  }
  void Close() {
    CloseWindow();
    delete ViewModel.data();
    QCoreApplication::processEvents();
  }
  TDLSQLiteDatabase* Db() const { return FCase->Database(); }

  // Clicks the database's node in the tree and waits until it is the current database.
  void ClickDatabase(TDLSQLiteMetadata* Metadata) {
    TSchemaTreePanel* tree = Panel->TreeView();
    TSchemaTreeNode* node = tree->FindNode(Metadata);
    ASSERT_NE(node, nullptr);
    TSchemaTreeList* list = tree->TreeView();
    list->scrollTo(tree->IndexOf(node));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(tree->IndexOf(node)).center());
    ASSERT_TRUE(WaitFor([&] { return ViewModel->MetadataList()->CurrentMetadata() == Metadata; }));
  }

  // Copy of src's table Name in the tree, then a click on the case's database, ready for Paste.
  void CopyFromSource(const QString& Name) {
    ClickDatabase(FSource);
    SelectTableInTree(Name);
    Command(Cmd::acCopyItem);
    ClickDatabase(FCase);
  }

  // The Database tab with the user's new user_version typed in and waiting for Apply.
  void EditUserVersion(const QString& Value) {
    Command(Cmd::acViewDatabaseTab);
    FPage = VisibleView<TQuenlorDbPropertiesView>();
    ASSERT_NE(FPage, nullptr);
    auto* page = qobject_cast<TQuenlorDbPropertiesViewModel*>(
        ViewModel->GetViewModel(&TQuenlorDbPropertiesViewModel::staticMetaObject));
    ASSERT_NE(page, nullptr);
    auto* rows = page->DbPropertiesDataSet();
    ASSERT_TRUE(WaitFor([&] {
      for (int i = 1; rows->Active() && i <= rows->RecordCount(); ++i) {
        rows->SetRecNo(i);
        if (rows->CurrentItem() && rows->CurrentItem()->Name() == QLatin1String("user_version"))
          return true;
      }
      return false;
    }));
    TDialogAnswers answers;
    answers.Add([&](QWidget* Dialog) {
      auto* edit = Dialog->findChild<TDroqEdit*>(QStringLiteral("edValue"));
      ASSERT_NE(edit, nullptr);
      edit->selectAll();
      QTest::keyClicks(edit, Value);
      ChooseOption(QStringLiteral("OK"))(Dialog);
    });
    QTest::keyClick(FPage->DbPropertiesGrid()->View(), Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return answers.Done(); }));
    EXPECT_EQ(answers.Unexpected, 0);
    ASSERT_TRUE(WaitFor([&] { return FPage->ApplyButton()->isEnabled(); }));
  }

  // The rows, the schema and the header's user version of the file, read by a connection of the
  // test's own.
  static QStringList Digest(const QString& File) {
    return FileColumn(File, QStringLiteral("select group_concat(id || ':' || quote(note), ',') from t")) +
           FileColumn(File, QStringLiteral("select group_concat(type || name || sql, ',') from sqlite_master")) +
           FileColumn(File, QStringLiteral("pragma user_version"));
  }

  QTemporaryDir FDir;
  QPointer<TDLSQLiteMetadata> FSource;
  QPointer<TDLSQLiteMetadata> FCase;
  QPointer<TQuenlorDbPropertiesView> FPage;
};

// One road: what the user does before the write, the questions it asks on its way (answered in order),
// the write itself, the Stop the window offers for it, what the file holds once it is done, and the
// box that tells a success.
struct TRoad {
  const char* Name;
  QString Action;
  std::function<void()> Prepare;
  std::function<void(TDialogAnswers&)> Ask;
  std::function<void()> Write;
  std::function<QAbstractButton*()> Stop;
  QString DoneSQL;
  QString Done;
  QString DoneBox;
  // A Stop ends the road without a word.
  bool QuietStop = false;
};

TEST_F(ObjectWriteLockTest, EachWriteWaitsStoppablyForAnotherProgramsLockThenSucceedsOrSaysSoOnce) {
  const auto writeStop = [this]() -> QAbstractButton* { return Panel->WriteStopButton(); };
  const auto yes = [](TDialogAnswers& Answers) { Answers.Add(ChooseOption(QStringLiteral("Yes"))); };
  const auto none = [](TDialogAnswers&) {};
  // The new name typed over the old one.
  const auto newName = [](TDialogAnswers& Answers) {
    Answers.Add([](QWidget* Dialog) {
      auto* edit = Dialog->findChild<QLineEdit*>();
      ASSERT_NE(edit, nullptr);
      edit->selectAll();
      QTest::keyClicks(edit, QStringLiteral("u"));
      ChooseOption(QStringLiteral("OK"))(Dialog);
    });
  };
  const TRoad roads[] = {
      {"paste a table with rows", QStringLiteral("paste s into "), [this] { CopyFromSource(QStringLiteral("s")); }, yes,
       [this] { Command(Cmd::acPasteItem); }, writeStop, QStringLiteral("select group_concat(id || note) from s"),
       QStringLiteral("1first,2second"), QString(), false},
      {"paste an empty table", QStringLiteral("paste e into "), [this] { CopyFromSource(QStringLiteral("e")); }, yes,
       [this] { Command(Cmd::acPasteItem); }, writeStop,
       QStringLiteral("select count(*) from sqlite_master where name = 'e'"), QStringLiteral("1"), QString(), false},
      {"reindex table", QStringLiteral("reindex t"), [this] { SelectTableInTree(QStringLiteral("t")); }, none,
       [this] { Command(Cmd::acReindexTable); }, writeStop, QStringLiteral("pragma integrity_check"),
       QStringLiteral("ok"), QStringLiteral("Reindex completed OK"), false},
      {"delete a view", QStringLiteral("delete v"), [this] { SelectTableInTree(QStringLiteral("v")); }, yes,
       [this] { Command(Cmd::acDeleteItem_Menu); }, writeStop,
       QStringLiteral("select count(*) from sqlite_master where name = 'v'"), QStringLiteral("0"), QString(), false},
      {"rename table", QStringLiteral("rename t"), [this] { SelectTableInTree(QStringLiteral("t")); }, newName,
       [this] { Command(Cmd::acRenameTable); }, writeStop,
       QStringLiteral("select group_concat(name) from sqlite_master where type = 'table'"), QStringLiteral("u"),
       QString(), false},
      {"database tab apply", QStringLiteral("apply the properties of "),
       [this] { EditUserVersion(QStringLiteral("7")); }, none,
       [this] { QTest::mouseClick(FPage->ApplyButton(), Qt::LeftButton); },
       [this]() -> QAbstractButton* { return FPage->StopButton(); }, QStringLiteral("pragma user_version"),
       QStringLiteral("7"), QString(), true},
  };
  int made = 0;
  for (const TRoad& road : roads)
    for (const TLockCase& c : cLockCases) {
      SCOPED_TRACE(std::string(road.Name) + ", " + c.Lock->Name + ", " + OutcomeName(c.Outcome));
      const QString file = Open(++made);
      ASSERT_TRUE(ViewModel && FCase);
      road.Prepare();
      if (HasFatalFailure())
        return;
      const QString action =
          road.Action.endsWith(u' ') ? road.Action + FCase->AliasName() : road.Action;
      const QStringList before = Digest(file);
      Db()->Execute(BusyTimeoutFor(c.Outcome));
      TOtherProgram other(file);
      ASSERT_EQ(other.Take(c.Lock->Take), SQLITE_OK);
      const auto letGo = [&] { other.Release(); };
      QAbstractButton* stop = road.Stop();
      ASSERT_NE(stop, nullptr);
      {
        TCollectedReports reports;
        TDialogAnswers answers;
        QStringList boxes;
        road.Ask(answers);
        // The other program lets go once the window shows that the write waits.
        const TLockOutcome outcome(c.Outcome, stop, answers, letGo,
                                   [&] { return stop->isVisible() && TStoppableBusyWait::Waiting(Db()); });
        if (c.Outcome == TOutcome::ShortLock && !road.DoneBox.isEmpty())
          answers.Add(ChooseOption(QStringLiteral("OK"), &boxes));
        road.Write();
        EXPECT_TRUE(WaitFor([&] { return answers.Done(); }));
        EXPECT_FALSE(stop->isVisible());
        letGo();
        const bool fails = c.Outcome == TOutcome::LongLock || (c.Outcome == TOutcome::Stopped && !road.QuietStop);
        if (c.Outcome == TOutcome::ShortLock) {
          EXPECT_TRUE(outcome.Released()) << "the write waited for the lock";
          EXPECT_TRUE(reports.Messages.isEmpty()) << qPrintable(reports.Messages.join(u'|'));
          EXPECT_TRUE(WaitFor([&] { return FileColumn(file, road.DoneSQL) == QStringList{road.Done}; }))
              << qPrintable(FileColumn(file, road.DoneSQL).join(u','));
          if (!road.DoneBox.isEmpty()) {
            EXPECT_EQ(boxes.size() == 1 ? boxes[0].section(u'|', -1) : boxes.join(u'|'), road.DoneBox);
          }
        } else if (fails) {
          ASSERT_TRUE(WaitFor([&] { return !reports.Messages.isEmpty(); }));
          EXPECT_EQ(reports.Messages.size(), 1) << qPrintable(reports.Messages.join(u'|'));
          EXPECT_TRUE(reports.Messages[0].startsWith(QStringLiteral("Could not ") + action +
                                                     QStringLiteral(": the database is locked by another program\n")))
              << qPrintable(reports.Messages[0]);
          reports.Messages.clear();
        } else {
          EXPECT_TRUE(reports.Messages.isEmpty()) << qPrintable(reports.Messages.join(u'|'));
        }
        if (c.Outcome != TOutcome::ShortLock) {
          EXPECT_EQ(Digest(file), before);
        }
        if (c.Outcome == TOutcome::Stopped) {
          EXPECT_TRUE(outcome.Pressed());
          ASSERT_EQ(outcome.Prompts().size(), 1);
          EXPECT_TRUE(outcome.Prompts()[0].contains(QStringLiteral("Stop query execution?")))
              << qPrintable(outcome.Prompts()[0]);
        }
        EXPECT_EQ(answers.Unexpected, 0) << qPrintable(answers.Seen.join(u','));
      }
      EXPECT_FALSE(Db()->GetInTransaction());
      EXPECT_EQ(FileColumn(file, QStringLiteral("pragma integrity_check")), QStringList{QStringLiteral("ok")});
      Close();
    }
}

// Before a paste writes anything it looks at the target for what the copies would name: under
// another program's exclusive lock that look waits as the write does, with the same Stop, and the
// question about what is missing comes only once it could look.
TEST_F(ObjectWriteLockTest, ThePastesLookAtTheTargetWaitsStoppablyBeforeItsQuestion) {
  int made = 0;
  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped ? "stopped" : "the lock goes");
    const QString file = Open(++made);
    ASSERT_TRUE(ViewModel && FCase);
    CopyFromSource(QStringLiteral("c"));
    if (HasFatalFailure())
      return;
    const QStringList before = Digest(file);
    Db()->Execute(QStringLiteral("pragma busy_timeout = 600000"));
    TOtherProgram other(file);
    ASSERT_EQ(other.Take("begin exclusive; insert into t values (9, 'other');"), SQLITE_OK);
    const auto letGo = [&] { other.Release(); };
    QAbstractButton* stop = Panel->WriteStopButton();
    {
      TCollectedReports reports;
      TDialogAnswers answers;
      QStringList asked;
      answers.Add(ChooseOption(QStringLiteral("Yes")));
      std::optional<TWhen> release;
      std::optional<TButtonPresser> user;
      if (stopped) {
        answers.Add(ChooseOption(QStringLiteral("Yes"), &asked));
        user.emplace(stop, [stop] { return stop->isVisible(); });
      } else {
        release.emplace([&] { return stop->isVisible() && TStoppableBusyWait::Waiting(Db()); }, letGo);
        answers.Add(ChooseOption(QStringLiteral("No"), &asked));
      }
      Command(Cmd::acPasteItem);
      EXPECT_TRUE(WaitFor([&] { return answers.Done(); }));
      letGo();
      ASSERT_EQ(asked.size(), 1);
      if (stopped) {
        EXPECT_TRUE(user->Pressed);
        EXPECT_TRUE(asked[0].contains(QStringLiteral("Stop query execution?"))) << qPrintable(asked[0]);
        ASSERT_TRUE(WaitFor([&] { return !reports.Messages.isEmpty(); }));
        EXPECT_EQ(reports.Messages.size(), 1) << qPrintable(reports.Messages.join(u'|'));
        EXPECT_TRUE(reports.Messages[0].startsWith(QStringLiteral("Could not paste c into ") + FCase->AliasName() +
                                                   QStringLiteral(": the database is locked by another program\n")))
            << qPrintable(reports.Messages[0]);
        reports.Messages.clear();
        EXPECT_EQ(Digest(file), before);
      } else {
        EXPECT_TRUE(release->Happened) << "the look waited for the lock";
        EXPECT_TRUE(asked[0].contains(QStringLiteral("Trigger c_ai of c names audit"))) << qPrintable(asked[0]);
        EXPECT_TRUE(reports.Messages.isEmpty()) << qPrintable(reports.Messages.join(u'|'));
        EXPECT_EQ(FileColumn(file, QStringLiteral("select group_concat(id) from c")), QStringList{QStringLiteral("1")});
        EXPECT_EQ(FileColumn(file, QStringLiteral("select count(*) from sqlite_master where type = 'trigger'")),
                  QStringList{QStringLiteral("0")});
      }
      EXPECT_EQ(answers.Unexpected, 0) << qPrintable(answers.Seen.join(u','));
    }
    EXPECT_FALSE(Db()->GetInTransaction());
    Close();
  }
}

} // namespace

namespace {

// The engine reads an attached file's schema: another program's exclusive lock on that file is waited
// for with the window's Stop; then the file is attached, or one box names the attach and nothing is.
TEST_F(ObjectWriteLockTest, AttachWaitsStoppablyForAnotherProgramsLockOnTheAttachedFile) {
  int made = 0;
  for (const TOutcome outcome : {TOutcome::ShortLock, TOutcome::LongLock, TOutcome::Stopped}) {
    SCOPED_TRACE(OutcomeName(outcome));
    ASSERT_FALSE(Open(++made).isEmpty());
    const QString name = QStringLiteral("aux%1").arg(made);
    const QString aux = FDir.filePath(name + QStringLiteral(".db"));
    {
      TTempDatabase maker;
      maker.Exec(QStringLiteral("create table a(x); insert into a values (1);"));
      ASSERT_TRUE(QFile::copy(maker.FileName(), aux));
    }
    Db()->Execute(BusyTimeoutFor(outcome));
    TOtherProgram other(aux);
    ASSERT_EQ(other.Take("begin exclusive; insert into a values (2);"), SQLITE_OK);
    const auto letGo = [&] { other.Release(); };
    QAbstractButton* stop = Panel->WriteStopButton();
    {
      TCollectedReports reports;
      TDialogAnswers answers;
      answers.Add([aux](QWidget* Form) {
        auto* dialog = qobject_cast<QFileDialog*>(Form);
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(aux);
        QMetaObject::invokeMethod(dialog, "accept");
      });
      const TLockOutcome end(outcome, stop, answers, letGo,
                             [&] { return stop->isVisible() && TStoppableBusyWait::Waiting(Db()); });
      Command(Cmd::acFileAttach);
      EXPECT_FALSE(stop->isVisible());
      letGo();
      QStringList names;
      Db()->GetDatabaseNames(names);
      if (outcome == TOutcome::ShortLock) {
        EXPECT_TRUE(end.Released());
        EXPECT_TRUE(reports.Messages.isEmpty()) << qPrintable(reports.Messages.join(u'|'));
        EXPECT_EQ(names, (QStringList{QStringLiteral("main"), name}));
      } else {
        ASSERT_TRUE(WaitFor([&] { return !reports.Messages.isEmpty(); }));
        ASSERT_EQ(reports.Messages.size(), 1) << qPrintable(reports.Messages.join(u'|'));
        EXPECT_TRUE(reports.Messages[0].startsWith(QStringLiteral("Could not attach ") + name +
                                                   QStringLiteral(".db: the database is locked by another program\n")))
            << qPrintable(reports.Messages[0]);
        reports.Messages.clear();
        EXPECT_EQ(names, QStringList{QStringLiteral("main")});
      }
      if (outcome == TOutcome::Stopped) {
        EXPECT_TRUE(end.Pressed());
        EXPECT_EQ(end.Prompts().size(), 1);
      }
      EXPECT_TRUE(answers.Done());
      EXPECT_EQ(answers.Unexpected, 0) << qPrintable(answers.Seen.join(u','));
    }
    EXPECT_FALSE(Db()->GetInTransaction());
    Close();
  }
}

} // namespace
