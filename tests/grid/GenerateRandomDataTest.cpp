#include "Button.h"
#include "Data.QuoteTools.h"
#include "Edit.h"
#include "EngineStandIn.h"
#include "GenerateRandomData.h"
#include "GridFixtures.h"
#include "Labels.h"

#include <QRegularExpression>
#include <QTest>
#include <QTimer>

namespace {

class GenerateRandomDataTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    Db.SetSQLite3Driver(Engine());
    Db.SetFileName(FDir.filePath(QStringLiteral("random.db")));
    Db.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
    Form = std::make_unique<TfrmGenerateRandomData>();
    Form->SetDatabase(&Db);
  }
  qint64 Count(const QString& Table) {
    return Db.GetStringValue(QStringLiteral("select count(*) from ") + QuoteRawIdentifier(Table)).toLongLong();
  }
  QString Label() const { return Form->ProgressLabel()->Caption(); }
  void Generate(const QString& Table, int Rows) { Form->GenerateRandomRows(TQualifiedName({}, Table), &Db, Rows); }

  QTemporaryDir FDir;
  TDLSQLiteDatabase Db;
  std::unique_ptr<TfrmGenerateRandomData> Form;
};

const QRegularExpression cTimed(QStringLiteral("^Generating\\.\\.\\. (\\d+)/(\\d+)  Time: \\d+ ms$"));

TEST_F(GenerateRandomDataTest, StartWaitsForAPositiveCountAndTheCountIsKept) {
  Form->SetRandomRecordCount(250);
  Form->show();
  EXPECT_EQ(Form->RecordCountEdit()->Text(), QStringLiteral("250"));
  EXPECT_TRUE(Form->StartButton()->isEnabled());
  const struct {
    const char* Text;
    bool Enabled;
  } cases[] = {{"0", false}, {"", false}, {"abc", false}, {"-3", false}, {"12", true}};
  for (const auto& c : cases) {
    Form->RecordCountEdit()->setText(QString::fromLatin1(c.Text));
    EXPECT_EQ(Form->StartButton()->isEnabled(), c.Enabled) << c.Text;
  }
  Form->close();
  EXPECT_EQ(Form->RandomRecordCount(), 12);
}

TEST_F(GenerateRandomDataTest, EachTypeGetsItsValues) {
  Db.Execute(QStringLiteral("create table v(t20 text(20), t0 text, n integer, r real, m money, d date, dt datetime, "
                            "b boolean, g guid, c clob, p blob)"));
  Generate(QStringLiteral("v"), 40);
  EXPECT_EQ(Count(QStringLiteral("v")), 40);
  EXPECT_TRUE(Form->DataModified());
  const auto rowsWhere = [this](const QString& Condition) {
    return Db.GetStringValue(QStringLiteral("select count(*) from v where ") + Condition).toInt();
  };
  EXPECT_EQ(rowsWhere(QStringLiteral("length(t20) = 20 and t20 not glob '*[^a-z]*'")), 40);
  EXPECT_EQ(rowsWhere(QStringLiteral("length(t0) = 50 and t0 not glob '*[^a-z]*'")), 40);
  EXPECT_EQ(rowsWhere(QStringLiteral("length(c) = 100 and length(p) = 10000")), 40);
  EXPECT_EQ(rowsWhere(QStringLiteral("typeof(n) = 'integer' and n between 0 and 999999")), 40);
  EXPECT_EQ(rowsWhere(QStringLiteral("r between 0 and 9999.99 and m between 0 and 9999.99")), 40);
  EXPECT_EQ(rowsWhere(QStringLiteral("d is not null and dt is not null and b is not null and g is not null")), 40);
  // Forty draws from two values, thirty thousand days and a million numbers do not all agree.
  EXPECT_GT(Db.GetStringValue(QStringLiteral("select count(distinct b) from v")).toInt(), 1);
  EXPECT_GT(Db.GetStringValue(QStringLiteral("select count(distinct d) from v")).toInt(), 30);
  EXPECT_GT(Db.GetStringValue(QStringLiteral("select count(distinct n) from v")).toInt(), 30);
  EXPECT_TRUE(cTimed.match(Label()).hasMatch()) << qPrintable(Label());
}

TEST_F(GenerateRandomDataTest, ATableWhoseInsertsAllFailGivesUpWithTheEnginesReason) {
  // The attempts are counted by a trigger whose failure keeps what it did before.
  Db.Execute(QStringLiteral("create table attempts(n integer)"));
  Db.Execute(QStringLiteral("create table f(a text)"));
  Db.Execute(QStringLiteral("create trigger f_refuses before insert on f begin insert into attempts values (1); "
                            "select raise(fail, 'no rows here'); end"));
  for (const auto& [rows, attempts] : {std::pair{1, 4}, std::pair{50, 100}}) {
    Db.Execute(QStringLiteral("delete from attempts"));
    Generate(QStringLiteral("f"), rows);
    EXPECT_EQ(Count(QStringLiteral("attempts")), attempts) << rows;
    EXPECT_EQ(Label().toStdString(), "Unable to generate random data. no rows here") << rows;
  }
  EXPECT_EQ(Count(QStringLiteral("f")), 0);
  EXPECT_FALSE(Form->DataModified());
  EXPECT_FALSE(Db.GetInTransaction());
}

TEST_F(GenerateRandomDataTest, DuplicateKeysAreDrawnAgainUntilTheCountIsReached) {
  // Half of the keys the generator draws are taken. (A key declared INT is not the row id: it is drawn.)
  Db.Execute(QStringLiteral("create table k(id int primary key)"));
  Db.Execute(QStringLiteral("with recursive n(i) as (select 0 union all select i + 2 from n where i < 999998) "
                            "insert into k select i from n"));
  Generate(QStringLiteral("k"), 300);
  EXPECT_EQ(Count(QStringLiteral("k")), 500000 + 300);
  EXPECT_TRUE(cTimed.match(Label()).hasMatch()) << qPrintable(Label());
  EXPECT_FALSE(Db.GetInTransaction());
}

// Only the column that is the row id under another name is left to the engine; any other key is drawn.
TEST_F(GenerateRandomDataTest, TheRowIdKeyIsNumberedByTheEngineOtherKeysAreDrawn) {
  const struct {
    const char* Table;
    bool Numbered;
  } cases[] = {{"create table a(x text, id integer primary key)", true},
               {"create table b(id int primary key, x text)", false},
               {"create table c(id integer primary key, x text) without rowid", false}};
  for (const auto& c : cases) {
    const QString create = QString::fromLatin1(c.Table);
    Db.Execute(create);
    const QString table = create.section(QLatin1Char(' '), 2, 2).section(QLatin1Char('('), 0, 0);
    Generate(table, 300);
    EXPECT_EQ(Count(table), 300) << c.Table;
    const QString keys = Db.GetStringValue(
        QStringLiteral("select min(id) || ' ' || max(id) || ' ' || count(distinct x) from ") + table);
    if (c.Numbered)
      EXPECT_EQ(keys, QStringLiteral("1 300 300")) << c.Table;
    else // three hundred draws from a million all at most 300: practically never
      EXPECT_GT(Db.GetStringValue(QStringLiteral("select max(id) from ") + table).toInt(), 300) << c.Table;
  }
}

// Two values for a unique column: the run ends by its failure rule and says how many rows went in.
TEST_F(GenerateRandomDataTest, ARunEndedShortByRefusedRowsShowsHowManyWentIn) {
  Db.Execute(QStringLiteral("create table u(b boolean unique)"));
  Generate(QStringLiteral("u"), 5);
  EXPECT_EQ(Count(QStringLiteral("u")), 2);
  const QRegularExpressionMatch match = cTimed.match(Label());
  ASSERT_TRUE(match.hasMatch()) << qPrintable(Label());
  EXPECT_EQ(match.captured(1), QStringLiteral("2"));
  EXPECT_EQ(match.captured(2), QStringLiteral("5"));
  EXPECT_TRUE(Form->DataModified());
  EXPECT_FALSE(Db.GetInTransaction());
}

TEST_F(GenerateRandomDataTest, ATableNameIsOneNameWhateverItHolds) {
  const QString name = QStringLiteral("a\"b]");
  Db.Execute(QStringLiteral("create table %1(x text)").arg(QuoteRawIdentifier(name)));
  Db.Execute(QStringLiteral("create table a(x text)"));
  Db.Execute(QStringLiteral("create table b(x text)"));
  Generate(name, 10);
  EXPECT_EQ(Count(name), 10);
  EXPECT_EQ(Count(QStringLiteral("a")) + Count(QStringLiteral("b")), 0);
}

TEST_F(GenerateRandomDataTest, RowsGoInsideTheCallersTransactionAndNoSavepointRemains) {
  Db.Execute(QStringLiteral("create table t(x text)"));
  Db.BeginTransaction();
  Generate(QStringLiteral("t"), 5);
  EXPECT_TRUE(Db.GetInTransaction());
  EXPECT_THROW(Db.Execute(QStringLiteral("release savepoint quenlor_generate_random_data")), Exception);
  Db.Rollback();
  EXPECT_EQ(Count(QStringLiteral("t")), 0);
}

TEST_F(GenerateRandomDataTest, CancelTakesEffectAtTheNextProgressPointAndTheDialogStaysDuringTheRun) {
  Db.Execute(QStringLiteral("create table t(id integer primary key, x text)"));
  Form->SetTableName(TQualifiedName({}, QStringLiteral("t")));
  Form->SetRandomRecordCount(1000);
  Form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
  int seenAt = -1;
  // Runs at the first progress point, where the run lets the dialog's events through.
  QTimer::singleShot(0, Form.get(), [&] {
    seenAt = int(Count(QStringLiteral("t")));
    EXPECT_EQ(Form->StartButton()->Caption(), QStringLiteral("Cancel"));
    EXPECT_FALSE(Form->CloseButton()->isEnabled());
    QTest::keyClick(Form.get(), Qt::Key_Escape);
    Form->close();
    EXPECT_TRUE(Form->isVisible());
    Form->StartButton()->click();
  });
  Form->StartButton()->click();
  EXPECT_EQ(seenAt, 100);
  EXPECT_EQ(Count(QStringLiteral("t")), 100);
  const QRegularExpressionMatch match = cTimed.match(Label());
  ASSERT_TRUE(match.hasMatch()) << qPrintable(Label());
  EXPECT_EQ(match.captured(1), QStringLiteral("100"));
  EXPECT_EQ(match.captured(2), QStringLiteral("1000"));
  EXPECT_TRUE(Form->DataModified());
  EXPECT_FALSE(Form->Generating());
  EXPECT_EQ(Form->StartButton()->Caption(), QStringLiteral("Start"));
  EXPECT_TRUE(Form->CloseButton()->isEnabled());
  // Idle again, Escape closes it.
  QTest::keyClick(Form.get(), Qt::Key_Escape);
  EXPECT_FALSE(Form->isVisible());
}


// The engine fails one insert of a run: a full disk (the engine has rolled the whole transaction
// back, the caller's with it), a read error that leaves the transaction open, and an engine that
// cannot allocate. The run stops there, says why, and no row is written outside its transaction.
TEST_F(GenerateRandomDataTest, AnEngineFailureStopsTheRunAndLeavesNoRowOfIt) {
  Db.Execute(QStringLiteral("create table t(id integer primary key, x text)"));
  const struct {
    int Code;
    bool EngineRollsBack;
  } cases[] = {{SQLITE_FULL, true}, {SQLITE_IOERR_READ, false}, {SQLITE_NOMEM, false}};
  for (const auto& c : cases) {
    Db.Execute(QStringLiteral("delete from t"));
    Db.BeginTransaction();
    Db.Execute(QStringLiteral("insert into t values (-1, 'pending')"));
    TStatementTexts texts(Engine());
    int inserts = 0;
    TEngineStandIn<&TSQLite3Driver::sqlite3_step> step(Engine(), [&](sqlite3_stmt* S) -> std::optional<int> {
      if (!texts.StartsWith(S, "insert into") || ++inserts != 150)
        return std::nullopt;
      if (c.EngineRollsBack)
        Engine()->sqlite3_exec(Db.Handle(), "rollback", nullptr, nullptr, nullptr);
      return c.Code;
    });
    QString message;
    try {
      Generate(QStringLiteral("t"), 300);
      ADD_FAILURE() << "no error: " << c.Code;
    } catch (const Exception& E) {
      message = E.Message();
    }
    EXPECT_EQ(inserts, 150) << c.Code;
    // The user's own pending row went with the engine's rollback: the message says so.
    EXPECT_EQ(message.contains(cEngineRolledBackTransaction), c.EngineRollsBack) << qPrintable(message);
    if (c.EngineRollsBack) {
      EXPECT_FALSE(Db.GetInTransaction());
      EXPECT_EQ(Count(QStringLiteral("t")), 0);
    } else {
      // The caller's transaction as it was: its own row, none of the run's.
      EXPECT_TRUE(Db.GetInTransaction()) << c.Code;
      EXPECT_EQ(Db.GetStringValue(QStringLiteral("select group_concat(x) from t")), QStringLiteral("pending"));
      Db.Rollback();
    }
  }
}

// A run without a transaction around it ends with its commit; when that fails, the run's rows are
// rolled back and no transaction stays open.
TEST_F(GenerateRandomDataTest, AFailingReleaseLeavesNoTransactionOpen) {
  Db.Execute(QStringLiteral("create table t(x text)"));
  TStatementTexts texts(Engine());
  TEngineStandIn<&TSQLite3Driver::sqlite3_step> step(Engine(), [&](sqlite3_stmt* S) -> std::optional<int> {
    if (texts.StartsWith(S, "commit"))
      return SQLITE_FULL;
    return std::nullopt;
  });
  EXPECT_THROW(Generate(QStringLiteral("t"), 20), Exception);
  EXPECT_FALSE(Db.GetInTransaction());
  EXPECT_EQ(Count(QStringLiteral("t")), 0);
}

} // namespace
