/*
 * Tests an in-memory data set: the field definitions it builds, the bookmarks of its rows, and the
 * faster way of adding many rows through PostAppended. MemDataSetTest creates its fields on a
 * closed data set, so each test opens it itself and may add fields first. TManyRowsSet comes
 * already open with its controls disabled, and turns its whole state into text so that two sets
 * filled in different ways can be compared.
 */
#include "Data.Conversions.h"
#include "Data.Fields.h"
#include "Data.MemDataSet.h"
#include "SysUtils.h"

#include <functional>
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
  // The cast is unchecked; it gives the tests the store's own Sort and bookmark lookup, which
  // bypass the cursor.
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
  // Two definitions are left from the first opening, and two more are appended for the same two
  // fields.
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
  // The names run n5 to n1 for IDs 1 to 5, so sorting by name gives the IDs 5, 4, 3, 2, 1 and puts
  // ID 2 fourth.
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
  // The last row is the telling one to delete: a number taken from the row count or from the
  // highest bookmark left would come out the same again for the next row.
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
    // marks[i] was taken from the row with ID i + 1, and a deleted row gives a negative index. The
    // inserted row 100 has no saved mark; it only shifts the rows behind it.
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
  // The length is given because the second byte is zero and would end a plain C string. Lookups
  // answer a mark of the wrong size with false or -1, while setting it or going to it throws.
  const QByteArray shortMark("\x01\x00", 2);
  EXPECT_FALSE(Ds.BookmarkValid(shortMark));
  EXPECT_EQ(Store()->GetBookmarkIndex(shortMark), -1);
  TMemBookmarkData holder(Store()->Items(0));
  EXPECT_THROW(holder.SetBookmark(shortMark), EAssertionFailed);
  EXPECT_THROW(Ds.GotoBookmark(QByteArray(8, '\x01')), EBookmarkError);
}

TEST_F(MemDataSetTest, ComparesBookmarks) {
  Ds.Open();
  // IntToBytes(-1) has all bits set and is expected to sort after 2, so bookmarks compare as
  // unsigned numbers. An empty bookmark sorts before the others.
  const QByteArray one = IntToBytes(1), two = IntToBytes(2), big = IntToBytes(-1);
  struct Case {
    QByteArray A, B;
    int Expected;
  };
  for (const Case& c : {Case{{}, {}, 0}, Case{{}, one, -1}, Case{one, {}, 1}, Case{one, two, -1}, Case{two, one, 1},
                        Case{one, one, 0}, Case{big, two, 1}})
    EXPECT_EQ(Ds.CompareBookmarks(c.A, c.B), c.Expected);
}

// A memory data set of three kinds of field, opened with two rows and the cursor on the first.
struct TManyRowsSet {
  TManyRowsSet() {
    DataFieldsModuleStart();
    Id = Ds.CreateField(ftInteger, QStringLiteral("ID"));
    Name = Ds.CreateField(ftWideString, QStringLiteral("Name"), 20);
    Data = Ds.CreateField(ftBlob, QStringLiteral("Data"));
    Ds.Open();
    for (int i : {1, 2}) {
      Ds.Append();
      Id->SetValue(i);
      Ds.Post();
    }
    Ds.First();
    // PostAppended refuses rows while controls are enabled, so they stay disabled until the test
    // enables them again.
    Ds.DisableControls();
  }
  // Row I: a number, then a text ("x" fails, null leaves it), then bytes when given.
  void Fill(int id, const QVariant& name, const QByteArray& bytes) {
    Id->SetValue(id);
    // A null QString still makes a valid QVariant, so it is written as empty text, whereas
    // QVariant() leaves the field untouched. Bytes differ likewise: QByteArray("") is written,
    // QByteArray() is not.
    if (name.isValid())
      Name->SetAsString(name.toString());
    if (!bytes.isNull())
      Data->SetAsBytes(bytes);
  }
  // Everything a caller can see of the data set and its stored records.
  std::string State() {
    QStringList lines;
    lines << QStringLiteral("state %1 count %2 recno %3 bof %4 eof %5 id %6 modified %7")
                 .arg(Ds.State())
                 .arg(Ds.RecordCount())
                 .arg(Ds.RecNo())
                 .arg(Ds.Bof())
                 .arg(Ds.Eof())
                 .arg(Id->AsString())
                 .arg(Ds.Modified());
    // Reading the store directly leaves the cursor where it is, which matters because the cursor's
    // position is part of the result. The bookmark and the three flags of each field are included,
    // so rows with equal values but different numbering or flags still differ.
    TDLDataSetData* store = Ds.Recs();
    for (int i = 0; i < store->Count(); ++i) {
      TDLRecData* rec = store->Items(i);
      QString line = QString::fromLatin1(rec->BookmarkData()->GetBookmark().toHex());
      for (const TFieldDef& def : store->Fields())
        line += QStringLiteral(" %1%2%3:%4")
                    .arg(rec->GetHasData(def))
                    .arg(rec->GetFullData(def))
                    .arg(rec->GetModified(def))
                    .arg(QString::fromLatin1(rec->GetRawData(def).toHex()));
      lines << line;
    }
    return lines.join(u'\n').toStdString();
  }

  TDLMemDataSet Ds;
  TField* Id = nullptr;
  TField* Name = nullptr;
  TField* Data = nullptr;
};

TEST(MemDataSetManyRowsTest, PostAppendedYieldsWhatAppendAndPostYield) {
  struct TRow {
    int Id;
    QVariant Name;
    QByteArray Bytes;
  };
  const QList<TRow> rows = {{3, QStringLiteral("three"), QByteArray("\x01\x02", 2)},
                            {4, QVariant(), QByteArray()},
                            {5, QString(), QByteArray("")},
                            {6, QStringLiteral("x"), QByteArray()}, // fails
                            {7, QStringLiteral("seven"), QByteArray()}};
  struct {
    int Count;        // rows offered
    bool FailingName; // row 4's text goes into the integer field and fails
  } cases[] = {{0, false}, {1, false}, {3, false}, {5, true}, {4, true}};
  // With five rows offered, the failure at ID 6 comes after three good rows and ID 7 is never
  // reached. With four, the failing row is the last one. Zero rows checks that nothing is opened
  // or ended.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Count);
    TManyRowsSet posted, appended;
    bool failed = false;
    for (int i = 0; i < c.Count && !failed; ++i) {
      const TRow& row = rows[i];
      posted.Ds.Append();
      try {
        posted.Fill(row.Id, row.Name, row.Bytes);
        if (c.FailingName && row.Id == 6)
          posted.Id->SetAsString(row.Name.toString());
        posted.Ds.Post();
      } catch (const EConvertError&) {
        posted.Ds.Cancel();
        failed = true;
      }
    }
    failed = false;
    bool readied = false;
    for (int i = 0; i < c.Count && !failed; ++i) {
      const TRow& row = rows[i];
      // A successful PostAppended stores the row and leaves the next one open for filling, so
      // Append is needed only for the first.
      if (!readied)
        appended.Ds.Append();
      try {
        appended.Fill(row.Id, row.Name, row.Bytes);
        if (c.FailingName && row.Id == 6)
          appended.Id->SetAsString(row.Name.toString());
        readied = appended.Ds.PostAppended();
        ASSERT_TRUE(readied);
      } catch (const EConvertError&) {
        // Drops the half-filled row, as Cancel does in the other set. Clearing readied keeps the
        // call after the loop from ending the appending twice.
        appended.Ds.EndAppending();
        readied = false;
        failed = true;
      }
    }
    // The last successful PostAppended opened a row that gets no data; it must go before the
    // states are compared.
    if (readied)
      appended.Ds.EndAppending();
    EXPECT_EQ(appended.State(), posted.State());
    // The next ordinary row goes on from the same bookmark number.
    for (TManyRowsSet* set : {&posted, &appended}) {
      set->Ds.Append();
      set->Fill(9, QStringLiteral("nine"), QByteArray());
      set->Ds.Post();
      set->Ds.EnableControls();
    }
    EXPECT_EQ(appended.State(), posted.State());
  }
}

TEST(MemDataSetManyRowsTest, PostAppendedLeavesObservedRowsToPost) {
  // Each of these alone must make PostAppended refuse: an event handler, enabled controls, key
  // fields or an active filter. The filter lets every row through, so it is its presence that
  // counts, not its result.
  const std::function<void(TManyRowsSet&)> observers[] = {
      [](TManyRowsSet& set) { set.Ds.BeforePost = [](TDataSet*) {}; },
      [](TManyRowsSet& set) { set.Ds.AfterScroll = [](TDataSet*) {}; },
      [](TManyRowsSet& set) { set.Ds.EnableControls(); },
      [](TManyRowsSet& set) { set.Ds.SetKeyFieldNames(QStringLiteral("ID")); },
      [](TManyRowsSet& set) {
        set.Ds.SetFilterText(QStringLiteral("ID > 0"));
        set.Ds.SetFiltered(true);
      },
  };
  for (size_t i = 0; i < std::size(observers); ++i) {
    SCOPED_TRACE(i);
    TManyRowsSet set;
    observers[i](set);
    set.Ds.Append();
    set.Fill(3, QVariant(), QByteArray());
    EXPECT_FALSE(set.Ds.PostAppended());
    // A refusal stores nothing and keeps the row in insert state, so the caller can still finish
    // it with Post.
    EXPECT_EQ(set.Ds.State(), dsInsert);
    EXPECT_EQ(set.Ds.Recs()->Count(), 2);
  }
  // Only an appended row in the making: not an inserted one, not while browsing.
  TManyRowsSet set;
  EXPECT_FALSE(set.Ds.PostAppended());
  set.Ds.Insert();
  set.Fill(3, QVariant(), QByteArray());
  EXPECT_FALSE(set.Ds.PostAppended());
  EXPECT_EQ(set.Ds.Recs()->Count(), 2);
}

} // namespace

TEST_F(MemDataSetTest, MemosTakeTextAsVariantsAndBlobsClearOnAFreshRow) {
  TField* memo = Ds.CreateField(ftWideMemo, QStringLiteral("Memo"));
  TField* narrow = Ds.CreateField(ftMemo, QStringLiteral("Narrow"));
  TField* blob = Ds.CreateField(ftBlob, QStringLiteral("Bin"));
  Ds.Open();
  Ds.Append();
  // The text goes beyond Latin-1 with the euro sign, so the narrow memo must also return it
  // without loss.
  const QString text = QStringLiteral("h\u00e9llo \u20ac");
  memo->SetAsVariant(text);
  narrow->SetAsVariant(text);
  blob->SetAsVariant(QByteArray("\x01\x02"));
  // Set and cleared before the row was ever posted, the blob must end up null rather than keep its
  // two bytes.
  blob->Clear();
  Ds.Post();
  EXPECT_EQ(memo->AsString(), text);
  EXPECT_EQ(memo->GetAsVariant().toString(), text);
  EXPECT_EQ(narrow->AsString(), text);
  EXPECT_TRUE(blob->IsNull());
}
