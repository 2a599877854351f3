#include "Data.Conversions.h"
#include "Data.Fields.h"
#include "Data.MemDataSet.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

namespace {

class MemDataSetTest : public ::testing::Test {
protected:
  void SetUp() override {
    DataFieldsModuleStart();
    Id = Ds.CreateField(ftInteger, QStringLiteral("ID"));
    Name = Ds.CreateField(ftWideString, QStringLiteral("Name"), 20);
  }
  void Add(int id, const QString& name) {
    Ds.Append();
    Id->SetValue(id);
    Name->SetValue(name);
    Ds.Post();
  }
  TDLMemDataSetData* Store() { return static_cast<TDLMemDataSetData*>(Ds.Recs()); }

  TDLMemDataSet Ds;
  TField* Id = nullptr;
  TField* Name = nullptr;
};

TEST_F(MemDataSetTest, OpeningBuildsFieldDefinitionsFromTheFields) {
  Ds.Open();
  ASSERT_EQ(Ds.FieldDefs().size(), 2);
  EXPECT_EQ(Ds.FieldDefs().at(1).Name, QStringLiteral("Name"));
  EXPECT_EQ(Ds.FieldDefs().at(1).DataType, ftWideString);
  EXPECT_EQ(Ds.FieldDefs().at(1).Size, 20);
  EXPECT_TRUE(Ds.Sortable());
  Ds.Close();
  // Existing definitions stay: CreateDataSet appends, and opening keeps them.
  Ds.CreateDataSet();
  EXPECT_EQ(Ds.FieldDefs().size(), 4);
}

TEST_F(MemDataSetTest, BookmarksSurviveSortingAndFiltering) {
  Ds.Open();
  for (int i = 1; i <= 5; ++i)
    Add(i, QStringLiteral("n%1").arg(6 - i));
  Ds.First();
  Ds.MoveBy(1); // ID 2
  const TBookmark second = Ds.GetBookmark();
  ASSERT_EQ(second.size(), 4);
  Store()->Sort(&Name->Def(), true); // n1..n5 reverses the IDs
  Ds.GotoBookmark(second);
  EXPECT_EQ(Id->AsInteger(), 2);
  EXPECT_EQ(Ds.RecNo(), 4);

  Ds.SetFilterText(QStringLiteral("ID >= 2"));
  Ds.SetFiltered(true);
  Ds.GotoBookmark(second);
  EXPECT_EQ(Id->AsInteger(), 2);
  EXPECT_TRUE(Ds.BookmarkValid(second));
  EXPECT_EQ(Ds.RecordCount(), 4);
  // The rows live only here: a filter change keeps them.
  Ds.SetFiltered(false);
  EXPECT_EQ(Ds.RecordCount(), 5);
  Ds.GotoBookmark(second);
  EXPECT_EQ(Id->AsInteger(), 2);
}

TEST_F(MemDataSetTest, BookmarksAreNeverReused) {
  Ds.Open();
  Add(1, QStringLiteral("a"));
  Add(2, QStringLiteral("b"));
  Ds.Last();
  const TBookmark deleted = Ds.GetBookmark();
  Ds.Delete();
  EXPECT_FALSE(Ds.BookmarkValid(deleted));
  Add(3, QStringLiteral("c"));
  Ds.Last();
  EXPECT_NE(Ds.GetBookmark(), deleted);
  EXPECT_FALSE(Ds.BookmarkValid(deleted));
  EXPECT_THROW(Ds.GotoBookmark(deleted), EBookmarkError);
}

TEST_F(MemDataSetTest, BookmarksFindRecordsAfterChangesAnywhere) {
  Ds.Open();
  for (int i = 1; i <= 20; ++i)
    Add(i, QStringLiteral("n"));
  QList<TBookmark> marks;
  for (int i = 1; i <= 20; ++i)
    marks.append(Ds.GetBookmarkForRecNo(i));
  // Deletes at the front, the back and the middle, then an insert in the middle.
  for (int recNo : {1, 19, 10, 1}) {
    Ds.SetRecNo(recNo);
    Ds.Delete();
  }
  Ds.SetRecNo(5);
  Ds.Insert();
  Id->SetValue(100);
  Ds.Post();
  int found = 0;
  for (int i = 0; i < 20; ++i) {
    const int index = Store()->GetBookmarkIndex(marks[i]);
    if (index < 0)
      continue;
    ++found;
    EXPECT_EQ(BytesToInt32(Store()->Items(index)->GetRawData(Id->Def())), i + 1);
  }
  EXPECT_EQ(found, 16);
}

TEST_F(MemDataSetTest, WrongBookmarksAreRefusedWithAnError) {
  Ds.Open();
  Add(1, QStringLiteral("a"));
  const QByteArray shortMark("\x01\x00", 2);
  EXPECT_FALSE(Ds.BookmarkValid(shortMark));
  EXPECT_EQ(Store()->GetBookmarkIndex(shortMark), -1);
  TMemBookmarkData holder(Store()->Items(0));
  EXPECT_THROW(holder.SetBookmark(shortMark), EAssertionFailed);
  EXPECT_THROW(Ds.GotoBookmark(QByteArray(8, '\x01')), EBookmarkError);
}

TEST_F(MemDataSetTest, ComparesBookmarks) {
  Ds.Open();
  const QByteArray one = IntToBytes(1), two = IntToBytes(2), big = IntToBytes(-1);
  struct Case {
    QByteArray A, B;
    int Expected;
  };
  for (const Case& c : {Case{{}, {}, 0}, Case{{}, one, -1}, Case{one, {}, 1}, Case{one, two, -1}, Case{two, one, 1},
                        Case{one, one, 0}, Case{big, two, 1}})
    EXPECT_EQ(Ds.CompareBookmarks(c.A, c.B), c.Expected);
}

} // namespace

TEST_F(MemDataSetTest, MemosTakeTextAsVariantsAndBlobsClearOnAFreshRow) {
  TField* memo = Ds.CreateField(ftWideMemo, QStringLiteral("Memo"));
  TField* narrow = Ds.CreateField(ftMemo, QStringLiteral("Narrow"));
  TField* blob = Ds.CreateField(ftBlob, QStringLiteral("Bin"));
  Ds.Open();
  Ds.Append();
  const QString text = QStringLiteral("h\u00e9llo \u20ac");
  memo->SetAsVariant(text);
  narrow->SetAsVariant(text);
  blob->SetAsVariant(QByteArray("\x01\x02"));
  blob->Clear();
  Ds.Post();
  EXPECT_EQ(memo->AsString(), text);
  EXPECT_EQ(memo->GetAsVariant().toString(), text);
  EXPECT_EQ(narrow->AsString(), text);
  EXPECT_TRUE(blob->IsNull());
}
