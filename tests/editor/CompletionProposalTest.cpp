/*
 * Checks what completion offers at a given caret, without an editor: the tests hand a statement
 * and a caret position to the proposal and read its item list. In the fixture the names come from
 * two small SQLite files built for each test, one opened as main and one attached as aux, through
 * lookups bound to that connection. Items are flattened to strings, so one comparison covers
 * priority, kind, shown text and inserted text. One test also checks that looking names up writes
 * nothing to the database.
 */
#include "CompletionProposal.h"
#include "CompletionLookups.h"

#include "Data.QuoteTools.h"
#include "SQLite3.Database.h"
#include "SQLite3.Driver.h"
#include "TestEngine.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// main: t1, "my table", a"b], view v; aux: t1. The lookups answer from the real connection.
class CompletionProposalTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    TSQLite3Driver* driver = ProcessEngine();
    ASSERT_TRUE(driver->DriverLoaded());
    for (const QString& name : {MainFile(), AuxFile()}) {
      TDLSQLiteDatabase maker;
      maker.SetSQLite3Driver(driver);
      maker.SetFileName(name);
      maker.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
      maker.Execute(name == MainFile()
                        ? QStringLiteral("create table t1(id, name); create table [my table](x);"
                                         "create table \"a\"\"b]\"(q); create view v as select 1 as one;")
                        : QStringLiteral("create table t1(aux_id);"));
    }
    Database.SetSQLite3Driver(driver);
    Database.SetFileName(MainFile());
    Database.SetConnected(true);
    Database.Attachments().Attach(AuxFile(), QStringLiteral("aux"), QByteArray());
    SetQuoteChars(qcBrackets);
    // The lambda hands out the address of a member, so the lookups must not run after Database is
    // gone; Proposal, declared later, is destroyed first.
    ConnectCompletionLookups(&Proposal, [this] { return &Database; });
  }

  QString MainFile() const { return FDir.filePath(QStringLiteral("main.db")); }
  QString AuxFile() const { return FDir.filePath(QStringLiteral("aux.db")); }

  // The list at the "|" of Marked, each item as "priority kind display=insert".
  QStringList ItemsAt(const QString& Marked, const QString& Input = QString()) {
    QString text = Marked;
    // The first bar is the caret, and Marked must hold one: "SELECT a.| FROM t1 AS a" gives caret
    // 9 in the text without the bar.
    const qsizetype caret = text.indexOf(QLatin1Char('|'));
    text.remove(caret, 1);
    Proposal.CompletionProposalExecute(text, static_cast<int>(caret), Input);
    QStringList result;
    for (const TProposalItem& item : Proposal.Items())
      result.append(QStringLiteral("%1 %2 %3=%4").arg(item.Priority).arg(item.Kind, item.Display, item.Insert));
    return result;
  }

  // The file header's change counter.
  QByteArray ChangeCounter() const {
    QFile file(MainFile());
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.read(28).mid(24);
  }

  // Declared first and so destroyed last: the directory is removed after the connection to the
  // files in it has gone.
  QTemporaryDir FDir;
  TDLSQLiteDatabase Database;
  TCompletionProposal Proposal;
};

std::string Join(const QStringList& Items) { return Items.join(QStringLiteral(" | ")).toStdString(); }

// The kind is the second word of an item, since neither priority nor kind holds a blank; blanks in
// a name come later and don't matter.
QStringList Filter(const QStringList& Items, const QString& Kind) {
  QStringList result;
  for (const QString& item : Items)
    if (item.section(QLatin1Char(' '), 1, 1) == Kind)
      result.append(item);
  return result;
}

} // namespace

TEST_F(CompletionProposalTest, StatementStartListsTheCommandsInOrder) {
  const QStringList items = ItemsAt(QStringLiteral("select 1;\n|"));
  ASSERT_EQ(items.size(), 31);
  EXPECT_EQ(items.first(), QStringLiteral("5 command ALTER TABLE=ALTER TABLE"));
  EXPECT_EQ(items.last(), QStringLiteral("5 command VACUUM=VACUUM"));
  EXPECT_TRUE(items.contains(QStringLiteral("5 command CREATE TEMPORARY TRIGGER=CREATE TEMPORARY TRIGGER")));
  EXPECT_EQ(Filter(items, QStringLiteral("command")).size(), 31);
}

TEST_F(CompletionProposalTest, NamesFollowTheTypedSchemaAndAreInsertedAsNames) {
  const QStringList afterMain = Filter(ItemsAt(QStringLiteral("SELECT * FROM main.|")), QStringLiteral("table"));
  // Brackets can't hold a name with ] in it, so a"b] goes between double quotes with its own quote
  // doubled, while t1 needs no quotes.
  EXPECT_EQ(afterMain,
            (QStringList{QStringLiteral("1 table a\"b]=\"a\"\"b]\""), QStringLiteral("1 table my table=[my table]"),
                         QStringLiteral("1 table t1=t1")}));
  // A view is offered as a view.
  EXPECT_EQ(Filter(ItemsAt(QStringLiteral("SELECT * FROM main.|")), QStringLiteral("view")),
            QStringList{QStringLiteral("1 view v=v")});
  const QStringList afterAux = Filter(ItemsAt(QStringLiteral("SELECT * FROM aux.|")), QStringLiteral("table"));
  EXPECT_EQ(afterAux, QStringList{QStringLiteral("1 table t1=t1")});
  const QStringList bare = ItemsAt(QStringLiteral("SELECT * FROM |"));
  EXPECT_TRUE(bare.contains(QStringLiteral("1 table aux.t1=aux.t1")));
  EXPECT_TRUE(bare.contains(QStringLiteral("1 table t1=t1")));
  EXPECT_TRUE(bare.contains(QStringLiteral("0 database aux=aux")));
  // What goes in reads back as exactly the stored name.
  for (const QString& item : afterMain) {
    // Takes everything after the first equals sign, which is the insert text because no name here
    // contains one.
    const QString insert = item.section(QLatin1Char('='), 1);
    QStringList columns;
    Database.Schema().GetFieldNamesFromSQL(QStringLiteral("select * from main.") + insert, columns);
    EXPECT_FALSE(columns.isEmpty()) << qPrintable(insert);
  }
}

TEST_F(CompletionProposalTest, KeywordsAndCommandsAfterInsertOr) {
  // All have priority 5; then the kind counts before the text, so the command REPLACE precedes the
  // keyword ABORT.
  EXPECT_EQ(Join(ItemsAt(QStringLiteral("INSERT OR |"))),
            "5 command REPLACE=REPLACE | 5 command ROLLBACK=ROLLBACK | 5 keyword ABORT=ABORT | 5 keyword FAIL=FAIL | "
            "5 keyword IGNORE=IGNORE");
}

TEST_F(CompletionProposalTest, FieldsThroughAnAliasAndNothingForAnUnknownName) {
  // Both values are taken before the lookups and compared after them, so a write would show in the
  // file or in the connection's own count.
  const QByteArray counter = ChangeCounter();
  const qint64 changes = Database.GetTotalChanges();
  // The alias is declared behind the caret, so the text after it has to be read as well.
  EXPECT_EQ(Filter(ItemsAt(QStringLiteral("SELECT a.| FROM t1 AS a")), QStringLiteral("field")),
            (QStringList{QStringLiteral("3 field id=id"), QStringLiteral("3 field name=name"),
                         QStringLiteral("5 field *=*")}));
  // The column aux_id exists in aux.t1 alone; taking main's t1 by mistake would give id first.
  EXPECT_EQ(Filter(ItemsAt(QStringLiteral("SELECT x.| FROM aux.t1 x")), QStringLiteral("field")).first(),
            QStringLiteral("3 field aux_id=aux_id"));
  EXPECT_TRUE(ItemsAt(QStringLiteral("SELECT q.|")).isEmpty());
  EXPECT_TRUE(ItemsAt(QStringLiteral("SELECT * FROM |"), QString()).size() > 0);
  EXPECT_EQ(ChangeCounter(), counter);
  EXPECT_EQ(Database.GetTotalChanges(), changes);
}

TEST_F(CompletionProposalTest, AFieldLookupNeverPreparesASecondStatement) {
  QStringList names;
  EXPECT_ANY_THROW(GetCompletionFieldNames(&Database, QStringLiteral("t1; drop table t1"), names));
  // A name may come in already quoted, as completion inserts it. The answer also shows that t1
  // outlived the call above.
  GetCompletionFieldNames(&Database, QStringLiteral("[t1]"), names);
  EXPECT_EQ(names, (QStringList{QStringLiteral("id"), QStringLiteral("name")}));
}

TEST_F(CompletionProposalTest, CaseOnlyDuplicatesAppearOnceAndDisabledBuildsNothing) {
  TCompletionProposal proposal;
  proposal.OnGetDatabases = [](QObject*, QStringList& list) {
    list = {QStringLiteral("Zed"), QStringLiteral("zed"), QStringLiteral("my db")};
  };
  const QString text = QStringLiteral("SELECT * FROM ");
  proposal.CompletionProposalExecute(text, 14, QString());
  QStringList shown;
  for (const TProposalItem& item : proposal.Items())
    shown.append(item.Display + QLatin1Char('=') + item.Insert);
  // Of two spellings the first stays. "my db" precedes Zed because sorting ignores case; by
  // character code the capital Z would come first.
  EXPECT_EQ(shown.join(u',').toStdString(), "my db=[my db],Zed=Zed");
  proposal.SetEnabled(false);
  proposal.CompletionProposalExecute(text, 14, QString());
  EXPECT_TRUE(proposal.Items().empty());
  proposal.SetEnabled(true);
  proposal.ClearEvents(); // no handler: the lookup adds nothing, the rest stays
  proposal.CompletionProposalExecute(text, 14, QString());
  EXPECT_TRUE(proposal.Items().empty());
  proposal.CompletionProposalExecute(QStringLiteral("PRAGMA "), 7, QString());
  EXPECT_EQ(proposal.Items().size(), 27u);
}
