/*
 * Tests searching a data set through its grid, on a SQLite table of 2000 records with a few
 * planted values. RunSearch goes through fields and records, moves data set and grid to the match
 * and remembers that cell; IsLastMatch then tells whether the next run may go on from there or has
 * to start over. SearchOptions must be filled in before a run. Message boxes and dialogs are
 * answered by a TDialogScript, which has to be set up before the call that opens them.
 */
#include "DataSearch.h"

#include "DB.DataSource.h"
#include "DataGrid.h"
#include "Data.DataSetData.h"
#include "Data.QuoteTools.h"
#include "DialogScript.h"
#include "SelectFields.h"
#include "SQLite3.Database.h"
#include "SQLite3.Driver.h"
#include "SQLite3.SQLDataSet.h"
#include "TestEngine.h"
#include "TestSupport.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Contains both a double quote and a closing bracket, so neither quoting style can simply be
// wrapped around it.
const QString cOdd = u"a\"b]"_qs;
// Reads like SQL but is plain data here: stored in record 1999 and later searched for, it has to
// match as text.
const QString cHostile = u"\"x\" = 0; DELETE FROM t; --\""_qs;

class DataSearchTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { DataSearchModuleStart(); }

  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    TSQLite3Driver* driver = ProcessEngine();
    ASSERT_TRUE(driver->DriverLoaded());
    Db.SetSQLite3Driver(driver);
    Db.SetFileName(FDir.filePath(u"find.db"_qs));
    Db.CreateDatabase(0, 4096, u"UTF-8"_qs, QByteArray());
    // Ids run from 10001 to 12000, so with the order by id below, record n has id 10000 + n: 11500
    // is record 1500. The record numbers the tests expect hang on this.
    Db.Execute(u"create table t(id integer primary key, a text, b text, \"a\"\"b]\" text, h text);"
               "with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000) "
               "insert into t select i + 10000, 'r' || i, 'x', '', '' from n;"
               "update t set a = '123' where id = 10003;"
               "update t set b = '12', \"a\"\"b]\" = 'a 12 b' where id = 10005;"
               "update t set a = 'a 12 b' where id = 10008; update t set a = 'abc' where id = 10010;"
               "update t set b = 'a+b' where id = 10011; update t set h = 'needle' where id = 11500;"
               "update t set b = '"_qs +
               QString(cHostile).replace(u"'"_qs, u"''"_qs) + u"' where id = 11999;"_qs);
    Ds.SetDatabase(&Db);
    // The query gives 0 for this column in each row, yet a search for 0 in it ends at record 10,
    // so the data set puts its own record numbers there.
    Ds.SetSQLStr(u"select 0 as \""_qs + RecNoFieldName + u"\", * from t order by id"_qs);
    Ds.Open();
    // A hidden field is still searched when no fields are named (see needle below), but the dialog
    // doesn't offer it.
    Ds.FieldByName(u"h"_qs)->SetVisible(false);
    Source.SetDataSet(&Ds);
    Grid.resize(800, 600);
    Grid.SetDataSource(&Source);
    Grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Grid));
    Grid.SetSelectedField(Ds.FieldByName(u"a"_qs));
  }

  // Find next as the command runs it: from the grid's own field.
  bool Next(bool Backwards = false) {
    TField* field = GridSelectedField(&Grid);
    // Asked first, because the answer is about the cell before the search moves it. True goes on
    // from the match; false starts at the first record, or at the last when searching backwards.
    const bool from = Search.IsLastMatch(&Ds, &Grid, field);
    return Search.RunSearch(&Ds, &Grid, field, Search.SearchOptions.gsFieldsText, Backwards, from);
  }
  // Record number and field name of the grid's cell.
  std::pair<int, QString> Cell() {
    TField* field = GridSelectedField(&Grid);
    return {Ds.RecNo(), field ? field->FieldName() : QString()};
  }

  QTemporaryDir FDir;
  TDLSQLiteDatabase Db;
  TDLSQLDataSet Ds;
  TDataSource Source;
  TDataGrid Grid;
  // Declared last and so destroyed first, while the data set it remembers still exists.
  TDataSearch Search;
};

// "12" as a whole word, every field: record 5 twice, then record 8, then nothing; a move to another
// column starts again at the first record.
TEST_F(DataSearchTest, FindNextGoesOnFieldByFieldThenRecordByRecord) {
  Search.SearchOptions.gsSearchText = u"12"_qs;
  // Without whole words the first hit would be the 123 in record 3; r12 and the id 10012 are kept
  // out as well.
  Search.SearchOptions.gbSearchWholeWords = true;
  const std::pair<int, QString> expected[] = {{5, u"b"_qs}, {5, cOdd}, {8, u"a"_qs}};
  for (const auto& cell : expected) {
    ASSERT_TRUE(Next());
    EXPECT_EQ(Cell(), cell);
  }
  TDialogScript script;
  script.Press(u"OK"_qs);
  EXPECT_FALSE(Next());
  EXPECT_EQ(script.Shown(), 1);
  EXPECT_EQ(Cell(), std::make_pair(8, u"a"_qs));
  EXPECT_FALSE(Ds.ControlsDisabled());

  Grid.SetSelectedField(Ds.FieldByName(u"id"_qs));
  ASSERT_TRUE(Next());
  EXPECT_EQ(Cell(), std::make_pair(5, u"b"_qs));
}

TEST_F(DataSearchTest, FindPreviousWithoutAMatchStartsAtTheLastRecord) {
  Search.SearchOptions.gsSearchText = u"12"_qs;
  Search.SearchOptions.gbSearchWholeWords = true;
  ASSERT_TRUE(Next(true));
  EXPECT_EQ(Cell(), std::make_pair(8, u"a"_qs));
  ASSERT_TRUE(Next(true));
  // Going back, the fields are taken from last to first too, so the odd column comes before b.
  EXPECT_EQ(Cell(), std::make_pair(5, cOdd));
}

// Each row: pattern, case, expression, fields text; the record found (0: none).
TEST_F(DataSearchTest, ExpressionsCaseAndFields) {
  struct Case {
    QString Pattern;
    bool CaseSensitive, Regex;
    QString Fields;
    int Record;
  };
  // The word needle sits in the hidden h, so naming a and b misses it. The last row would stop at
  // record 1, whose id has zeros, if other fields were searched; 10 is the first record number
  // with a 0.
  const Case cases[] = {
      {u"a.c"_qs, true, true, u""_qs, 10},
      {u"A.C"_qs, false, true, u""_qs, 10},
      {u"A.C"_qs, true, true, u""_qs, 0},
      {u"a+b"_qs, false, true, u"b"_qs, 11},
      {u"needle"_qs, false, false, u""_qs, 1500},
      {u"needle"_qs, false, false, u"a, b"_qs, 0},
      {u"r20"_qs, false, false, u"\"a\", [b]"_qs, 20},
      {cHostile, false, false, u""_qs, 1999},
      // The record-number field is searched only when named.
      {u"0"_qs, false, false, QuoteIdentifier(RecNoFieldName), 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Pattern.toStdString());
    Search.SearchOptions.gsSearchText = c.Pattern;
    Search.SearchOptions.gbSearchCaseSensitive = c.CaseSensitive;
    Search.SearchOptions.gbSearchRegex = c.Regex;
    // Each row starts at record 1, which is also where a failed search has to leave the data set.
    Ds.First();
    TDialogScript script;
    script.Press(u"OK"_qs);
    const bool found = Search.RunSearch(&Ds, &Grid, nullptr, c.Fields, false, false);
    EXPECT_EQ(found, c.Record != 0);
    EXPECT_EQ(script.Shown(), c.Record != 0 ? 0 : 1);
    EXPECT_EQ(Ds.RecNo(), c.Record != 0 ? c.Record : 1);
  }
}

TEST_F(DataSearchTest, AnExpressionTheEngineGivesUpOnIsReportedNotTakenForNotFound) {
  Ds.Close();
  // Forty letters can be split among the nested repeats of (a+)+ in about 2^39 ways, and the b
  // before the end defeats each of them, so the engine runs into its limit.
  Db.Execute(u"update t set b = '"_qs + QString(40, u'a') + u"b' where id = 10012"_qs);
  Ds.Open();
  // Moves to record 5, so the check below can tell a restored position from one left at the first
  // or the failing record.
  Ds.MoveBy(4);
  Search.SearchOptions.gsSearchText = u"(a+)+$"_qs;
  Search.SearchOptions.gbSearchRegex = true;
  QString message;
  TDialogScript script;
  script.Then([&](QDialog* D) {
    for (QLabel* label : D->findChildren<QLabel*>())
      message += label->text();
    TDialogScript::Click(D, u"OK"_qs);
  });
  EXPECT_FALSE(Search.RunSearch(&Ds, &Grid, nullptr, u"b"_qs, false, false));
  EXPECT_EQ(script.Shown(), 1);
  EXPECT_TRUE(message.contains(u"too complex"_qs)) << qPrintable(message);
  EXPECT_EQ(Ds.RecNo(), 5);
  EXPECT_FALSE(Ds.ControlsDisabled());
}

TEST_F(DataSearchTest, AMissingFieldFailsAndLeavesTheGridUsable) {
  Search.SearchOptions.gsSearchText = u"x"_qs;
  EXPECT_THROW(Search.RunSearch(&Ds, &Grid, nullptr, u"a, nosuch"_qs, false, false), EDatabaseError);
  // The exception must not skip the re-enabling of controls, or the grid would stop following the
  // data set.
  EXPECT_FALSE(Ds.ControlsDisabled());
  EXPECT_EQ(Ds.RecNo(), 1);
}

TEST_F(DataSearchTest, ClosingTheDataSetForgetsTheLastMatch) {
  Search.SearchOptions.gsSearchText = u"12"_qs;
  Search.SearchOptions.gbSearchWholeWords = true;
  ASSERT_TRUE(Next());
  ASSERT_TRUE(Next());
  EXPECT_EQ(Cell(), std::make_pair(5, cOdd));
  Ds.Close();
  EXPECT_EQ(Search.LastDataSet(), nullptr);
  // Read before Open; read later, it might already include the rebuild, and the wait would be in
  // vain.
  const int builds = Grid.ColumnBuildCount();
  Ds.Open();
  // The grid's columns come back before a field can be chosen among them.
  ASSERT_TRUE(WaitFor([&] { return Grid.ColumnBuildCount() > builds; }));
  Grid.SetSelectedField(Ds.FieldByName(cOdd));
  ASSERT_TRUE(Next());
  EXPECT_EQ(Cell(), std::make_pair(5, u"b"_qs));
  // A data set closing that was not the last searched keeps the last match.
  TDLSQLDataSet other;
  other.SetDatabase(&Db);
  other.SetSQLStr(u"select 1"_qs);
  other.Open();
  Search.DataSetBeforeClose(&other);
  EXPECT_EQ(Search.LastDataSet(), &Ds);
}

// The dialog offers the visible fields but the record number; "..." quotes the chosen name into the
// fields text, which reads back as the name; nothing is run on the database.
TEST_F(DataSearchTest, TheDialogChoosesFieldsByName) {
  QStringList offered;
  TDialogScript script;
  script.Then([&](QDialog* D) {
    auto* dialog = qobject_cast<TfrmDataSearchDialog*>(D);
    ASSERT_TRUE(dialog);
    offered = dialog->AvailableFields;
    EXPECT_FALSE(dialog->SearchFromCursor());
    dialog->SetSearchText(u"a 12 b"_qs);
    dialog->SelectFieldsClick();
    TDialogScript::Click(dialog, u"FOKButton"_qs);
  });
  // Queued second but used while the first step is still running: SelectFieldsClick opens this
  // chooser and goes on once it is closed.
  script.Then([](QDialog* D) {
    auto* chooser = qobject_cast<TfrmSelectFields*>(D);
    ASSERT_TRUE(chooser);
    chooser->FSelectedFields = {{cOdd, cOdd}};
    chooser->done(mrOk);
  });
  Search.ShowSearchDialog(&Ds, &Grid, GridSelectedField(&Grid));
  EXPECT_EQ(offered, (QStringList{u"id"_qs, u"a"_qs, u"b"_qs, cOdd}));
  QStringList names;
  SplitIdentifierList(Search.SearchOptions.gsFieldsText, names);
  EXPECT_EQ(names, QStringList{cOdd});
  EXPECT_EQ(Search.SearchOptions.gsFieldsTextHistory, Search.SearchOptions.gsFieldsText);
  EXPECT_EQ(Cell(), std::make_pair(5, cOdd));
  TDLSQLDataSet count;
  count.SetDatabase(&Db);
  count.SetSQLStr(u"select count(*) from t"_qs);
  count.Open();
  EXPECT_EQ(count.Fields(0)->AsString(), u"2000"_qs);
}

} // namespace
