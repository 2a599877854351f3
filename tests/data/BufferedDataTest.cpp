/*
 * Checks how the buffered stores hold a moving window of records over an SQLite table, and how
 * bookmarks lead back to a record. A window source created by the fixture loads rows on demand;
 * the tests ask its store for a zero-based index, then look at the offset, the number of records
 * held and the list of offsets the source was asked to load. Read-only stores use plain record
 * numbers as bookmarks, while editable stores add an update count and the record's key, so that a
 * bookmark still leads to its record after rows have moved. The database is shared by the whole
 * suite, so what one test writes to it stays there for the tests that follow.
 */
#include "Data.BufferedData.h"
#include "Data.Conversions.h"
#include "SQLite3.DataSetData.h"
#include "SQLite3.DataTypes.Storage.h"
#include "SQLiteWindowSource.h"
#include "SysUtils.h"
#include "TestSupport.h"

#include <QtEndian>
#include <climits>
#include <gtest/gtest.h>

namespace {

const TFieldDef IdField{QStringLiteral("id"), ftLargeint};
const TFieldDef NameField{QStringLiteral("name"), ftWideString, 20};

// Reads the id of a record, or gives -1 for a null pointer after noting the failure, so that a
// missing record fails its check without stopping the test. No table row has the id -1, since the
// rows start at 1.
qint64 IdOf(TDLRecData* record) {
  qint64 id = -1;
  EXPECT_NE(record, nullptr);
  if (record)
    record->GetField(IdField, &id);
  return id;
}

// Builds the form a read-only bookmark has: the one-based record number as four bytes, lowest
// first, so 5 becomes 05 00 00 00.
QByteArray Number(quint32 value) {
  QByteArray bytes(4, '\0');
  qToLittleEndian(value, bytes.data());
  return bytes;
}

// A table of a million rows (id 1 .. 1000000) and one of ten, made once for the suite.
class BufferedDataTest : public ::testing::Test {
protected:
  // Runs once per suite, because filling a million rows for each test would be slow. The recursion
  // adds 1 to each x below the bound, so the last row is the bound itself, and a row at index i
  // has the id i + 1. The id checks in the tests rest on that.
  static void SetUpTestSuite() {
    Db = new TTempDatabase();
    Db->Exec(QStringLiteral("CREATE TABLE big(id INTEGER PRIMARY KEY, name TEXT);"
                            "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000000)"
                            " INSERT INTO big SELECT x, 'row ' || x FROM c;"
                            "CREATE TABLE small(id INTEGER PRIMARY KEY, name TEXT);"
                            "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 10)"
                            " INSERT INTO small SELECT x, 'row ' || x FROM c;"));
  }
  static void TearDownTestSuite() {
    delete Db;
    Db = nullptr;
  }

  // Opens a source of its own for each caller, so offsets, limits and load lists start fresh even
  // though the database is shared. The key field is set here because editable bookmarks are built
  // from it.
  std::unique_ptr<TSQLiteWindowSource> Open(const char* table, bool editable = false) {
    auto source = std::make_unique<TSQLiteWindowSource>(Db->FileName(), QString::fromLatin1(table),
                                                        TFieldDefs{IdField, NameField}, editable);
    source->SetKeyFieldNames(QStringLiteral("id"));
    return source;
  }

  static TTempDatabase* Db;
};
TTempDatabase* BufferedDataTest::Db = nullptr;

} // namespace

TEST_F(BufferedDataTest, WindowPlacementFollowsTheReadingDirection) {
  auto plain = Open("big");
  EXPECT_EQ(IdOf(plain->Store().GetItems(10000)), 10001);
  // Without smart buffering the window is centred: half of the 512 records lie before the one
  // asked for, so index 10000 gives the offset 9744.
  EXPECT_EQ(plain->Store().Offset(), 10000 - 256);
  // GetIndex counts from one, while GetItems takes an index from zero.
  EXPECT_EQ(plain->Store().GetItems(10000)->GetIndex(), 10001);

  auto smart = Open("big");
  TDLBufferedData& store = smart->Store();
  store.SetSmartBuffering(true);
  EXPECT_EQ(IdOf(store.GetItems(10000)), 10001); // forward: the window starts at the record
  EXPECT_EQ(store.Offset(), 10000);
  EXPECT_EQ(IdOf(store.GetItems(9999)), 10000); // a first step back: the record in the middle
  EXPECT_EQ(store.Offset(), 9999 - 256);
  EXPECT_EQ(IdOf(store.GetItems(9000)), 9001); // a second one: the window ends at the record
  // The window covers 8489 to 9000, so a reader who goes on backwards finds the next 511 records
  // already held.
  EXPECT_EQ(store.Offset(), 9000 - 511);
  EXPECT_EQ(store.HeldCount(), 512);
  EXPECT_EQ(smart->LoadedOffsets(), (std::vector<qint64>{10000, 9743, 8489}));

  // Reading on stays within about two windows, each loaded by one request.
  for (int i = 20000; i < 30000; ++i)
    ASSERT_EQ(IdOf(store.GetItems(i)), i + 1);
  EXPECT_LE(smart->PeakHeld(), 2 * DefaultBufferLimit);
  // The bound is 24: the three loads made above, 19 whole windows in 10000 records, and two to
  // spare for the partly used windows at both ends.
  EXPECT_LE(smart->LoadedOffsets().size(), size_t(3 + 10000 / 512 + 2));
  EXPECT_EQ(store.LastRecNo(), store.Offset() + store.HeldCount());
}

// An owner with no rows yet is asked for one window, not for every row: memory stays bounded.
TEST_F(BufferedDataTest, AFreshOwnerIsAskedForOneWindow) {
  auto source = Open("big");
  // The owner has counted no rows at this point, so the size of the first request cannot come from
  // a row count.
  ASSERT_EQ(source->UnfilteredCount(), 0);
  EXPECT_EQ(IdOf(source->Store().GetItems(0)), 1);
  EXPECT_EQ(source->LoadedOffsets(), (std::vector<qint64>{0}));
  EXPECT_EQ(source->Store().HeldCount(), DefaultBufferLimit);
  EXPECT_LE(source->PeakHeld(), DefaultBufferLimit);
}

TEST_F(BufferedDataTest, ReadingOnFromTheOpenStatementServesTheSameRows) {
  auto source = Open("big");
  source->SetContinueReading(true);
  TDLBufferedData& store = source->Store();
  store.SetSmartBuffering(true);
  for (int i = 0; i < 2000; ++i)
    ASSERT_EQ(IdOf(store.GetItems(i)), i + 1);
  EXPECT_EQ(IdOf(store.GetItems(100)), 101); // back: the statement runs again from there
  EXPECT_EQ(IdOf(store.GetItems(5000)), 5001);
  // Four loads of 512 cover the indexes 0 to 1999, as the last one reaches 2047. Going back to 100
  // would centre the window at -156, which is raised to 0, and the jump forward starts at 5000
  // itself.
  EXPECT_EQ(source->LoadedOffsets(), (std::vector<qint64>{0, 512, 1024, 1536, 0, 5000}));
}

// Walks one store through its edge cases in sequence, and each step relies on the window the step
// before it left behind.
TEST_F(BufferedDataTest, WindowBoundsAndOffsets) {
  auto source = Open("small");
  TDLBufferedData& store = source->Store();
  EXPECT_EQ(IdOf(store.GetItems(0)), 1);
  EXPECT_EQ(store.Offset(), 0);
  EXPECT_EQ(store.GetItems(2147483646), nullptr); // beyond the end: missing, not an error
  // Centring would give 2147483390, and a window of 512 from there would run past the largest int.
  // The offset is therefore held at 2147483135, whose window ends exactly at the index 2147483646.
  EXPECT_EQ(store.Offset(), INT_MAX - 512);
  EXPECT_EQ(source->LoadedOffsets().back(), INT_MAX - 512);
  // The far window held no rows, so this loads a new one. 9 - 256 is below zero and becomes 0, and
  // the window takes in the whole table of ten.
  EXPECT_EQ(IdOf(store.GetItems(9)), 10);
  EXPECT_EQ(store.HeldCount(), 10);
  // Asking again beyond the end loads the window again; the records are not doubled.
  EXPECT_EQ(store.GetItems(10), nullptr);
  EXPECT_EQ(store.HeldCount(), 10);
  EXPECT_EQ(store.GetCount(), 10);
  EXPECT_TRUE(store.AllRecordsLoaded());
  EXPECT_TRUE(store.Sortable());
  // Sorting works on the held records, so it is allowed just when the window holds the complete
  // table. False asks for descending order, which brings id 10 to the front.
  store.Sort(&IdField, false);
  EXPECT_EQ(IdOf(store.GetItems(0)), 10);

  try {
    // The refused offset must leave the window as it was, which the count of ten after it
    // confirms.
    store.SetOffset(-1);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Invalid offset");
  }
  EXPECT_EQ(store.HeldCount(), 10);
  // Setting the offset or the limit to the value it already has keeps the held records. A limit
  // that differs drops them, since the window no longer has the right size.
  store.SetOffset(0);
  EXPECT_EQ(store.HeldCount(), 10);
  store.SetLimit(512);
  EXPECT_EQ(store.HeldCount(), 10);
  store.SetLimit(4);
  EXPECT_EQ(store.HeldCount(), 0);
  EXPECT_EQ(IdOf(store.GetItems(7)), 8);
  // With a limit of 4, half a window is 2, so index 7 gives the offset 5 and the window 5 to 8.
  // Four of ten rows are held, which is why sorting is refused from here on.
  EXPECT_EQ(store.Offset(), 5);
  EXPECT_FALSE(store.Sortable());
  EXPECT_THROW(store.Sort(&IdField, true), EAssertionFailed);
}

// Append returns the absolute one-based number of the new record. With a limit of 3 the store may
// hold six; the seventh append first drops those six and moves the offset to 6, so numbering goes
// on at 7 although one record is held.
TEST_F(BufferedDataTest, AppendKeepsAtMostTwoWindowsAndAbsoluteNumbers) {
  auto source = Open("small");
  TDLBufferedData& store = source->Store();
  store.SetLimit(3);
  for (int i = 1; i <= 7; ++i) {
    auto record = store.CreateRecData(&CreateRecDataOf<TDLSQLiteRecData>);
    EXPECT_EQ(store.Append(std::move(record)), i);
  }
  EXPECT_EQ(store.Offset(), 6); // six held were dropped before the seventh
  EXPECT_EQ(store.HeldCount(), 1);
  // Items takes the absolute index as well, so 6 finds the single held record at offset 6.
  EXPECT_EQ(store.Items(6)->GetIndex(), 7);
}

TEST_F(BufferedDataTest, ReadOnlyBookmarks) {
  auto source = Open("small");
  TDLBufferedData& store = source->Store();
  TDLRecData* record = store.GetItems(4);
  const QByteArray bookmark = record->BookmarkData()->GetBookmark();
  EXPECT_EQ(bookmark, Number(5));
  // The bookmark holds 5 and the index is one less, 4.
  EXPECT_EQ(store.GetBookmarkIndex(bookmark), 4);
  EXPECT_EQ(store.GetBookmarkSize(), 4);
  EXPECT_TRUE(store.BookmarkValid(Number(10)));
  // Valid numbers run from 1 to the row count, here 10, and the length must be exactly four bytes.
  EXPECT_FALSE(store.BookmarkValid(Number(11)));
  EXPECT_FALSE(store.BookmarkValid(Number(0)));
  EXPECT_FALSE(store.BookmarkValid(Number(5).left(3)));
  // Number 0 would stand for index -1, so it raises an error and does not wrap round to a huge
  // index.
  EXPECT_THROW(store.GetBookmarkIndex(Number(0)), EIntOverflow);
  // Numbers compare as unsigned: 0x80000000 read as a signed int would be negative and sort before
  // 2. An empty bookmark sorts before one that has a number.
  EXPECT_EQ(store.CompareBookmarks(Number(2), Number(0x80000000)), -1);
  EXPECT_EQ(store.CompareBookmarks(Number(5), Number(5)), 0);
  EXPECT_EQ(store.CompareBookmarks(QByteArray(), Number(5)), -1);
  EXPECT_EQ(store.CompareBookmarks(Number(5), QByteArray()), 1);
  try {
    store.Delete(4);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Dataset is read-only");
  }
  TBookmarkData* holder = record->BookmarkData();
  EXPECT_THROW(holder->SetBookmark(Number(1).left(3)), EAssertionFailed);
  char raw[4];
  EXPECT_THROW(holder->GetBookmarkData(raw), EAssertionFailed);
  // UpdateBookmark takes the zero-based index, so 7 gives the number 8. The holder belongs to the
  // record at index 4, and its bookmark now differs from that position.
  holder->UpdateBookmark(7);
  EXPECT_EQ(holder->GetBookmark(), Number(8));
}

// A bookmark's record number counts for as long as its update count equals the store's. Once the
// counts differ, the record is looked for by its key.
TEST_F(BufferedDataTest, EditableBookmarksFindTheRecordByItsKeyAfterEdits) {
  auto source = Open("big", true);
  // The cast relies on the source having been opened as editable.
  auto& store = static_cast<TDLBufferedEditableData&>(source->Store());
  const QByteArray at100 = store.GetItems(100)->BookmarkData()->GetBookmark();
  const TBookmarkRec rec = TBookmarkRec::GetFromPointer(at100);
  ASSERT_TRUE(rec.IsValid());
  // Index 100 has the record number 101, and its id is 101 too, because no row has been inserted
  // yet.
  EXPECT_EQ(rec.RecNo(), 101u);
  const quint32 before = store.UpdateCount();
  EXPECT_EQ(rec.UpdateCount(), before);
  EXPECT_EQ(store.GetBookmarkIndex(at100), 100);

  // A record inserted before it moves it on; after the post the old bookmark is found by its key.
  auto added = store.CreateRecData(&CreateRecDataOf<TDLSQLiteRecData>);
  const qint64 newId = -5;
  added->SetField(IdField, &newId);
  store.Insert(50, std::move(added));
  // RecordUpdated changes the update count, which is what makes the older bookmarks fall back to
  // their keys. Without it, at100 would still be taken by number and lead to the record now at
  // index 100.
  store.RecordUpdated();
  EXPECT_EQ(IdOf(store.GetItems(101)), 101);
  EXPECT_EQ(store.GetBookmarkIndex(at100), 101);
  const QByteArray after = store.GetItems(101)->BookmarkData()->GetBookmark();
  EXPECT_EQ(TBookmarkRec::GetFromPointer(after).UpdateCount(), store.UpdateCount());
  EXPECT_NE(store.UpdateCount(), before);
  EXPECT_EQ(store.CompareBookmarks(at100, after), 0); // different update counts: compared by key
  const QByteArray at102 = store.GetItems(102)->BookmarkData()->GetBookmark();
  // The counts differ here as well, so id 101 is compared with id 102 through the keys.
  EXPECT_LT(store.CompareBookmarks(at100, at102), 0);
  EXPECT_EQ(store.CompareBookmarks(after, at102), -1); // same update count: by number
  EXPECT_EQ(TBookmarkRec::GetFromPointer(store.GetItems(50)->BookmarkData()->GetBookmark()).RecNo(), 51u);

  // A record outside the held window is found window by window.
  const QByteArray far = store.GetItems(3000)->BookmarkData()->GetBookmark();
  // Moves the window back to the start of the table, so that the record for far is no longer held.
  // The update after it takes away the shortcut by record number, and the search has to load
  // windows until the key turns up.
  store.GetItems(0);
  store.RecordUpdated();
  EXPECT_EQ(store.GetBookmarkIndex(far), 3000);
  EXPECT_EQ(IdOf(store.GetItems(3000)), 3001); // the inserted record was never posted to the table
  // With no key and an old update count there is nothing to search by, so the answer is -1. Twenty
  // zero bytes fail earlier, as they lack the signature.
  EXPECT_EQ(store.GetBookmarkIndex(TBookmarkRec::Encode(0, 1, QByteArray()).Data()), -1);
  EXPECT_FALSE(store.BookmarkValid(QByteArray(20, '\0')));
  EXPECT_TRUE(store.BookmarkValid(far));
}

// Two fields joined without their lengths would give the same key for ('ab', 'c') and ('a', 'bc'),
// namely 'abc', and a bookmark could then lead to the wrong row. The table is created in the
// shared database, so its name must not be used by another test of the suite.
TEST_F(BufferedDataTest, KeysCarryEachFieldsLength) {
  Db->Exec(QStringLiteral("CREATE TABLE pairs(a TEXT, b TEXT); INSERT INTO pairs VALUES ('ab', 'c'), ('a', 'bc'), "
                          "(NULL, 'x'), ('', 'x');"));
  const TFieldDef a{QStringLiteral("a"), ftWideString, 5};
  const TFieldDef b{QStringLiteral("b"), ftWideString, 5};
  TSQLiteWindowSource source(Db->FileName(), QStringLiteral("pairs"), {a, b}, true);
  source.SetKeyFieldNames(QStringLiteral("a;b"));
  auto& store = static_cast<TDLBufferedEditableData&>(source.Store());
  const QByteArray k0 = store.KeyOf(*store.GetItems(0));
  const QByteArray k1 = store.KeyOf(*store.GetItems(1));
  const QByteArray k2 = store.KeyOf(*store.GetItems(2));
  const QByteArray k3 = store.KeyOf(*store.GetItems(3));
  EXPECT_NE(k0, k1);
  EXPECT_NE(k2, k3); // NULL and the empty text
  const QByteArray bookmark = store.GetItems(1)->BookmarkData()->GetBookmark();
  // Makes the bookmark outdated, so that index 1 must be found through the two-field key.
  store.RecordUpdated();
  EXPECT_EQ(store.GetBookmarkIndex(bookmark), 1);
  // Setting an unknown key field raises nothing; the error comes when a key is built from it.
  source.SetKeyFieldNames(QStringLiteral("a;nope"));
  EXPECT_THROW(store.KeyOf(*store.GetItems(0)), Exception);
}

// Checks the byte form of an editable bookmark: 16 bytes of head, which start with the signature,
// followed by the key. Reading is strict and gives an empty record for bytes that do not fit.
TEST(BookmarkRec, EncodingAndReading) {
  const QByteArray key("\xE6\xA4\x3D\x08\x01", 5);
  const TBookmarkRec rec = TBookmarkRec::Encode(3, 9, key);
  // The head of 16 bytes and the key of 5 make 21.
  EXPECT_EQ(rec.Data().size(), 21);
  EXPECT_EQ(rec.Data().left(4), QByteArray("\xE6\xA4\x3D\x08", 4));
  const TBookmarkRec back = TBookmarkRec::GetFromPointer(rec.Data());
  EXPECT_EQ(back.UpdateCount(), 3u);
  EXPECT_EQ(back.RecNo(), 9u);
  EXPECT_EQ(back.Key(), key);
  // The overload for a bare pointer gets no length, so the size of the key has to come from the
  // bytes themselves.
  EXPECT_EQ(TBookmarkRec::GetFromPointer(static_cast<const void*>(rec.Data().constData())).Data(), rec.Data());
  // Not the signature, no key, or fewer bytes than the key declares: empty.
  QByteArray wrong = rec.Data();
  wrong[0] = 0;
  EXPECT_FALSE(TBookmarkRec::GetFromPointer(wrong).IsValid());
  EXPECT_FALSE(TBookmarkRec::GetFromPointer(TBookmarkRec::Encode(3, 9, QByteArray()).Data()).IsValid());
  // One byte short of 21, so the key is cut off.
  EXPECT_FALSE(TBookmarkRec::GetFromPointer(rec.Data().left(20)).IsValid());
  EXPECT_FALSE(TBookmarkRec::GetFromPointer(static_cast<const void*>(nullptr)).IsValid());
  EXPECT_EQ(TBookmarkRec().RecNo(), 0u);
  EXPECT_TRUE(TBookmarkRec().Key().isEmpty());
  // Keys compare byte by byte; a prefix compares equal.
  const TBookmarkRec other = TBookmarkRec::Encode(4, 1, QByteArray("\xE6\xA4\x3D\x08\x03", 5));
  // The keys differ first in their last byte, 1 against 3, and the result is that difference, -2,
  // not just a sign.
  EXPECT_EQ(rec.CompareTo(other), 1 - 3);
  EXPECT_EQ(rec.CompareTo(TBookmarkRec::Encode(4, 1, key.left(4))), 0);
  // Both have the update count 3, so the record numbers decide: 9 against 10 gives -1, and the
  // keys are not looked at.
  EXPECT_EQ(rec.CompareTo(TBookmarkRec::Encode(3, 10, QByteArray("z"))), -1);
}
