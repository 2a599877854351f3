/*
 * Checks the table model that shows a data set in a Qt view: reading cells, editing through the
 * view's own editor, and removing and inserting rows. The small tests run on three stored records
 * and follow each change from the model through the data set down to the store. The large test
 * puts a store behind the model that makes its records when asked and notes each position, which
 * shows that a million rows can be opened and scrolled without being read through. Views need a
 * pass of the event loop after a change before the results can be looked at.
 */
#include "Data.DataSetModel.h"
#include "DataSetFixtures.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QSet>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A store of Count records made when asked: record i has ID i + 1 and Name "row i". It remembers
// which positions were asked for.
class TGeneratedData : public TDLDataSetData {
public:
  // The single record is made once and filled again for each request, so no memory is needed per
  // row.
  TGeneratedData(const TFieldDefs& fields, TDLDataSet* dataSet, int count)
      : TDLDataSetData(fields, dataSet), FCount(count),
        FRecord(CreateRecDataOf<TDLRecData>(this, &CreateBookmarkDataOf<TSerialBookmarkData>)) {}
  // The pointer returned stays the same from call to call, and its content is that of the last
  // index asked for. A caller that keeps it over a second call sees the other row.
  TDLRecData* GetItems(int index) override {
    Asked.insert(index);
    const qint64 id = index + 1;
    FRecord->SetField(Fields().at(0), &id);
    const QString name = QStringLiteral("row %1").arg(index);
    FRecord->SetField(Fields().at(1), name.utf16());
    return FRecord.get();
  }
  void SetItems(int, std::unique_ptr<TDLRecData>) override {}
  int GetCount() override { return FCount; }
  void Clear() override {}
  std::unique_ptr<TDLRecData> CreateRecData(TDLRecDataClass recDataClass) override {
    return recDataClass(this, &CreateBookmarkDataOf<TSerialBookmarkData>);
  }
  int GetBookmarkIndex(const QByteArray&) override { return -1; }
  void Delete(int) override {}
  bool Sortable() override { return false; }
  // Answering false keeps the data set from taking the records for loaded; together with Sortable
  // it makes the store look like a large, partly read one.
  bool AllRecordsLoaded() override { return false; }
  int GetBookmarkSize() override { return 4; }
  bool BookmarkValid(const QByteArray&) override { return false; }
  int CompareBookmarks(const QByteArray&, const QByteArray&) override { return 0; }

  // A set, so a position asked for repeatedly counts once and its size is the number of different
  // rows touched.
  QSet<int> Asked;

private:
  int FCount;
  std::unique_ptr<TDLRecData> FRecord;
};

class TGeneratedDataSet : public TDLDataSet {
public:
  // Count is read when the store is created, so it has to be set before the data set is opened.
  std::unique_ptr<TDLDataSetData> CreateDataSetData() override {
    return std::make_unique<TGeneratedData>(StoreFieldDefs(), this, Count);
  }
  TGeneratedData* Store() const { return static_cast<TGeneratedData*>(Recs()); }
  int Count = 0;
};

class DataSetModelTest : public ::testing::Test {
protected:
  // The field classes must be registered before fields are created, and the fields must exist
  // before opening, because the store is built from their definitions. The cursor goes back to the
  // first row, since adding records leaves it on the last.
  void SetUp() override {
    DataFieldsModuleStart();
    Ds.CreateField(ftLargeint, QStringLiteral("ID"));
    Ds.CreateField(ftWideString, QStringLiteral("Name"), 20);
    Ds.Open();
    for (int i = 1; i <= 3; ++i)
      AddRecord(Ds, {i, QStringLiteral("n%1").arg(i)});
    Ds.First();
    Model.SetDataSet(&Ds);
    View.setModel(&Model);
    View.resize(400, 300);
    View.show();
    QApplication::processEvents();
  }
  QString Cell(int row, int column) { return Model.data(Model.index(row, column)).toString(); }

  // Members are destroyed in reverse order, so the view goes before its model and the model before
  // its data set. Changing the order would leave one of them pointing to something already
  // destroyed.
  TTestDataSet Ds;
  TDataSetTableModel Model;
  QTableView View;
};

TEST_F(DataSetModelTest, ListsTheRows) {
  EXPECT_EQ(Model.rowCount(), 3);
  EXPECT_EQ(Model.columnCount(), 2);
  EXPECT_EQ(Model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Name"));
  EXPECT_EQ(Cell(2, 1), QStringLiteral("n3"));
  EXPECT_EQ(Cell(0, 0), QStringLiteral("1"));
  // Reading rows does not move the cursor.
  EXPECT_EQ(Ds.RecNo(), 1);
  // Rows added through the data set show up.
  Ds.Close();
  // A closed data set shows as no rows. The fixture's store brings its three rows back on opening,
  // so one more makes four.
  EXPECT_EQ(Model.rowCount(), 0);
  Ds.Open();
  AddRecord(Ds, {4, QStringLiteral("n4")});
  EXPECT_EQ(Model.rowCount(), 4);
  EXPECT_EQ(Cell(3, 1), QStringLiteral("n4"));
}

TEST_F(DataSetModelTest, EditsThroughTheViewsEditor) {
  const QModelIndex index = Model.index(1, 1);
  View.setCurrentIndex(index);
  // Opens the delegate's editor as a child of the view, which is how findChild gets hold of it.
  View.edit(index);
  QApplication::processEvents();
  auto* editor = View.findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), QStringLiteral("n2"));
  editor->setText(QStringLiteral("edited"));
  // Return commits the text: the view passes it to the model's setData, and the browse state
  // afterwards shows that the record was posted as well.
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(Ds.State(), dsBrowse);
  EXPECT_EQ(Ds.Store()->Items(1)->GetAsString(Ds.Fields(1)->Def()), QStringLiteral("edited"));
  EXPECT_EQ(Cell(1, 1), QStringLiteral("edited"));
  // NULL through an invalid value; a refused value leaves the record as it was.
  EXPECT_TRUE(Model.setData(Model.index(0, 1), QVariant()));
  EXPECT_TRUE(Ds.Store()->Items(0)->GetHasData(Ds.Fields(1)->Def()) == false);
  // The text cannot become a number, so setData answers false. The state is back to browse,
  // meaning that the edit begun for it was cancelled and does not linger.
  EXPECT_FALSE(Model.setData(Model.index(0, 0), QStringLiteral("not a number")));
  EXPECT_EQ(Ds.State(), dsBrowse);
  EXPECT_EQ(Cell(0, 0), QStringLiteral("1"));
}

TEST_F(DataSetModelTest, DeletesAndAppendsRows) {
  EXPECT_TRUE(Model.removeRows(0, 2));
  EXPECT_EQ(Model.rowCount(), 1);
  EXPECT_EQ(Ds.Store()->Count(), 1);
  EXPECT_EQ(Cell(0, 1), QStringLiteral("n3"));
  // One row is left and five are asked for, so the call is refused as a whole and the remaining
  // row stays.
  EXPECT_FALSE(Model.removeRows(0, 5));
  // Row 1 is the position after the last row, so this appends an empty record.
  EXPECT_TRUE(Model.insertRows(1, 1));
  EXPECT_EQ(Model.rowCount(), 2);
  EXPECT_EQ(Cell(1, 1), QString());
}

TEST(DataSetModelLargeTest, AMillionRowsOpenWithoutReadingThem) {
  DataFieldsModuleStart();
  TGeneratedDataSet ds;
  ds.Count = 1000000;
  ds.CreateField(ftLargeint, QStringLiteral("ID"));
  ds.CreateField(ftWideString, QStringLiteral("Name"), 20);
  ds.SetReadOnly(true);
  ds.Open();
  TDataSetTableModel model(&ds);
  QTableView view;
  view.setModel(&model);
  view.resize(400, 300);
  view.show();
  QApplication::processEvents();
  EXPECT_EQ(model.rowCount(), 1000000);
  // The limit is far above the rows that fit into 300 pixels but far below a million, so it fails
  // if the model or the view walks through the rows. Scrolling to the end may add about as many
  // again.
  EXPECT_LT(ds.Store()->Asked.size(), 200) << ds.Store()->Asked.size();
  view.scrollToBottom();
  QApplication::processEvents();
  EXPECT_LT(ds.Store()->Asked.size(), 400);
  EXPECT_TRUE(ds.Store()->Asked.contains(999999));
  EXPECT_EQ(model.data(model.index(999999, 1)).toString(), QStringLiteral("row 999999"));
  // The data set is read-only, and the model has to say so through the flags, so that the view
  // offers no editor.
  EXPECT_EQ(model.flags(model.index(0, 0)) & Qt::ItemIsEditable, Qt::NoItemFlags);
}

} // namespace
