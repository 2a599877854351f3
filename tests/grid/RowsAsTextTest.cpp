/*
 * Compares the plain-text table that BuildDataSetText makes from a data set with the exact text
 * expected, down to the trailing blanks. The query tests create and fill a table through the
 * inherited Db, open a select on it with Open and then call Build, FieldValueAsText or
 * ShowDataSetAsText on the shared Ds. A closed data set is a case of its own, apart from an open
 * one without rows. The last test needs no database and exercises TDataSetData alone.
 */
#include "DataSet.h"
#include "Grid.DataTools.h"
#include "GridFixtures.h"
#include "RichEdit.h"
#include "SQLite3.SQLDataSet.h"

namespace {

class RowsAsTextTest : public GridTest {
protected:
  // Opens a query over the test database.
  void Open(const QString& Sql) {
    Ds.SetDatabase(&Db);
    Ds.SetSQLStr(Sql);
    Ds.Open();
  }
  // The lines, one per line of the result (the blanks that end them show).
  std::string Build(qint64 Limit = 1048576, const TDataSetTextProgress& Progress = {}) {
    // Joining adds no newline after the last line, so no lines at all give an empty string.
    QStringList lines;
    BuildDataSetText(&Ds, lines, Limit, Progress);
    return lines.join(u'\n').toStdString();
  }
  TDLSQLDataSet Ds;
};

TEST_F(RowsAsTextTest, ColumnsTakeTheirWidestTextAndNumbersAlignRight) {
  // The placeholders count towards the widths: id is 6 wide because of "(null)", though its
  // longest number has 2 digits, and name is 13 wide because of "two (more...)".
  Db.Execute(QStringLiteral("create table t(id integer, name text, price real, pic blob);"
                            "insert into t values (1, 'Widget', 2.5, x'00');"
                            "insert into t values (22, 'two' || char(10) || 'lines', null, null);"
                            "insert into t values (null, null, 10.25, null);"));
  Open(QStringLiteral("select * from t"));
  EXPECT_EQ(Build(), ("    id name           price pic    \n"
                                    "------ ------------- ------ ------ \n"
                                    "     1 Widget           2.5 (blob) \n"
                                    "    22 two (more...) (null) (null) \n"
                                    "(null) (null)         10.25 (null) "));
  // The build has to walk all three rows, so it must put the cursor back on the first and enable
  // the controls again.
  EXPECT_EQ(Ds.RecNo(), 1);
  EXPECT_FALSE(Ds.ControlsDisabled());
}

TEST_F(RowsAsTextTest, ValueTexts) {
  Db.Execute(QStringLiteral("create table v(a text, b text, c text, d text, e blob, f integer, g blob, h text);"
                            "insert into v values ('one line', 'cr' || char(13) || char(10) || 'lf', "
                            "'a' || char(13) || 'b', '', x'0102', null, null, printf('%.300c', 'x'))"));
  Open(QStringLiteral("select * from v"));
  const QStringList expected = {QStringLiteral("one line"), QStringLiteral("cr (more...)"),
                                QStringLiteral("a (more...)"), QString(), QStringLiteral("(blob)"),
                                QStringLiteral("(null)"), QStringLiteral("(null)"),
                                // a value too long to come with its row is read in full
                                QString(300, u'x')};
  // The columns are named a to h in order, so i = 7 reads h, the value of 300 characters.
  for (int i = 0; i < expected.size(); ++i)
    EXPECT_EQ(FieldValueAsText(Ds.FieldByName(QString(QChar(u'a' + i)))).toStdString(), expected[i].toStdString()) << i;
}

TEST_F(RowsAsTextTest, NoRowsGiveHeaderAndRule) {
  Db.Execute(QStringLiteral("create table e(a integer, longer_name text)"));
  Open(QStringLiteral("select * from e"));
  EXPECT_EQ(Build(), ("a longer_name \n- ----------- "));
  // An open query without rows still has its header and rule; once closed it gives no lines.
  Ds.Close();
  EXPECT_EQ(Build(), "");
}

TEST_F(RowsAsTextTest, MemoryLimitEndsTheScanAfterTheRecordThatReachesIt) {
  // The texts are 6, 1 and 1 long, so the running total is 6, 7, 8. A limit of 5 is passed by the
  // first record, which is still shown whole; a limit of 8 is met exactly and all three appear.
  Db.Execute(QStringLiteral("create table m(a text); insert into m values ('abcdef'), ('g'), ('h')"));
  Open(QStringLiteral("select * from m"));
  EXPECT_EQ(Build(5), ("a      \n------ \nabcdef \n\n\n"
                                     "Could not load all records: memory limit of 5 bytes reached."));
  // Exactly at the limit is within it.
  EXPECT_EQ(Build(8), ("a      \n------ \nabcdef \ng      \nh      "));
}

TEST_F(RowsAsTextTest, ProgressEvery314Records) {
  Db.Execute(QStringLiteral("create table p(i integer);"
                            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 700) "
                            "insert into p select i from n"));
  Open(QStringLiteral("select * from p"));
  QStringList reports;
  const QStringList lines = QString::fromStdString(Build(1048576, [&](const QString& Text) { reports.append(Text); })).split(u'\n');
  // Header, rule and 700 records make 702 lines.
  EXPECT_EQ(lines.size(), 702);
  EXPECT_EQ(lines.last().toStdString(), "700 ");
  // The scan reports only full multiples of 314, while the generating pass also reports at 0 and
  // closes with the total.
  EXPECT_EQ(reports.join(u'|').toStdString(), ("Scanning 314 records...|Scanning 628 records...|"
                                               "Generating 0 records...|Generating 314 records...|"
                                               "Generating 628 records...|Generated 700 records..."));
}

TEST_F(RowsAsTextTest, ShowReplacesTheEditorsText) {
  Db.Execute(QStringLiteral("create table s(a integer); insert into s values (7)"));
  Open(QStringLiteral("select * from s"));
  TDroqRichEdit editor;
  editor.setPlainText(QStringLiteral("old"));
  ShowDataSetAsText(&Ds, &editor, 1048576);
  EXPECT_EQ(editor.toPlainText().toStdString(), "a \n- \n7 ");
  EXPECT_EQ(editor.textCursor().position(), 0);
  EXPECT_FALSE(editor.textCursor().hasSelection());
  Ds.Close();
  // With the data set closed the editor is emptied rather than left with the earlier text.
  ShowDataSetAsText(&Ds, &editor, 1048576);
  EXPECT_TRUE(editor.toPlainText().isEmpty());
}

TEST(DataSetDataTest, ValuesGrowByRowsAndCheckTheirIndexes) {
  TDataSetData data(2);
  // The column comes first, then the row: writing row 2 of an empty table adds rows 0 to 2, and
  // the cells not written read as empty.
  data.SetValues(1, 2, QStringLiteral("x"));
  ASSERT_EQ(data.Count(), 3);
  EXPECT_EQ(data.GetValues(0, 0), QString());
  EXPECT_EQ(data.GetValues(1, 2), QStringLiteral("x"));
  const struct {
    // Columns 0 to 1 and rows 0 to 2 are valid here, so each pair is just outside one end.
    int Col, Row;
  } bad[] = {{-1, 0}, {2, 0}, {0, -1}, {0, 3}};
  for (const auto& c : bad) {
    EXPECT_THROW(data.GetValues(c.Col, c.Row), EAssertionFailed) << c.Col << "," << c.Row;
    // Row 3 is left out for writing because a write past the last row grows the table; row -1 is
    // tried after the loop.
    if (c.Row < 3 && c.Row >= 0) {
      EXPECT_THROW(data.SetValues(c.Col, c.Row, QString()), EAssertionFailed) << c.Col << "," << c.Row;
    }
  }
  EXPECT_THROW(data.SetValues(0, -1, QString()), EAssertionFailed);
}

} // namespace
