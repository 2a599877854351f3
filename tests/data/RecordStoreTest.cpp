/*
 * Tests the record store: records that keep each field as bytes with has-data, modified and
 * full-data flags, the list that owns and sorts them, and the cache that limits the memory held by
 * their blobs. SetField and GetField move typed caller buffers, while SetRawData puts bytes in
 * directly, which lets a case plant lengths that do not fit the type. Tests hold plain pointers to
 * records that the store owns, so these are good only until the record is deleted or the store
 * cleared. The blob cache is shared beyond a single store, so its count is compared with a
 * starting value.
 */
#include "Data.Conversions.h"
#include "Data.DataSetData.h"
#include "Data.ListData.h"
#include "SysUtils.h"

#include <QBuffer>
#include <QUuid>
#include <cstring>
#include <gtest/gtest.h>

namespace {
// A running-number bookmark, as the simplest stores keep.
class TNumberBookmarkData : public TBookmarkData {
public:
  using TBookmarkData::TBookmarkData;
  const void* GetBookmarkPtr() override { return &FNumber; }
  // Copies the 4 bytes that GetBookmarkSize reports, so the caller's buffer must hold at least
  // that many.
  void GetBookmarkData(void* data) override { std::memcpy(data, &FNumber, 4); }
  void SetBookmarkData(const void* data) override { std::memcpy(&FNumber, data, 4); }
  QByteArray GetBookmark() override { return IntToBytes(FNumber); }
  void SetBookmark(const QByteArray& value) override { FNumber = BytesToInt32(value); }
  int GetBookmarkSize() override { return 4; }

private:
  qint32 FNumber = 0;
};

// The smallest concrete store: no bookmark is ever found or valid, and all records count as
// loaded. That is enough for cases about fields, order and blobs, which look up no bookmarks.
class TTestStore : public TDLListData {
public:
  using TDLListData::TDLListData;
  std::unique_ptr<TDLRecData> CreateRecData(TDLRecDataClass recDataClass) override {
    // Both arguments are required: the record constructor asserts on a null store or a null
    // bookmark factory.
    return recDataClass(this, &CreateBookmarkDataOf<TNumberBookmarkData>);
  }
  int GetBookmarkIndex(const QByteArray&) override { return -1; }
  bool AllRecordsLoaded() override { return true; }
  int GetBookmarkSize() override { return 4; }
  bool BookmarkValid(const QByteArray&) override { return false; }
  int CompareBookmarks(const QByteArray&, const QByteArray&) override { return 0; }

  // Append returns the new count rather than an index, hence the minus one: the first record gives
  // 1 and is item 0.
  TDLRecData* Add() { return GetItems(Append(CreateRecData(&CreateRecDataOf<TDLRecData>)) - 1); }
};

// These definitions both build the store and serve as keys in calls. Sort remembers the address it
// is given, so a definition used for sorting must outlive that use.
const TFieldDef Name{QStringLiteral("Name"), ftWideString, 20};
const TFieldDef Text{QStringLiteral("Text"), ftString, 20};
const TFieldDef Int{QStringLiteral("Int"), ftInteger};
const TFieldDef Big{QStringLiteral("Big"), ftLargeint};
const TFieldDef Flag{QStringLiteral("Flag"), ftBoolean};
const TFieldDef Price{QStringLiteral("Price"), ftFloat};
const TFieldDef Cur{QStringLiteral("Cur"), ftCurrency};
const TFieldDef When{QStringLiteral("When"), ftDateTime};
const TFieldDef Id{QStringLiteral("Id"), ftGuid};
const TFieldDef Data{QStringLiteral("Data"), ftBlob};
const TFieldDef Pic{QStringLiteral("Pic"), ftGraphic};
// The reserved name makes this the record number, not the type: Big is ftLargeint too, yet holds
// an ordinary value.
const TFieldDef RecNo{RecNoFieldName, ftLargeint};

class RecordStoreTest : public ::testing::Test {
protected:
  TTestStore Store{{Name, Text, Int, Big, Flag, Price, Cur, When, Id, Data, Pic, RecNo}};
};
} // namespace

TEST_F(RecordStoreTest, FieldValuesRoundTripThroughFieldBuffers) {
  TDLRecData* r = Store.Add();
  const qint32 i = -42;
  // Above 2147483647, the largest signed 32-bit value, so a narrowed copy would not compare equal.
  const qint64 big = 3000000000LL;
  const quint8 flag = 1;
  // Both values are exact in binary, so they can be compared without a tolerance.
  const double price = 2.5, when = 45000.25;
  const qint64 cur = 12345; // 1.2345
  const QUuid id = QUuid::createUuid();
  // String fields take zero-terminated UTF-16, ftString as well as ftWideString. The other fields
  // take a pointer to a value of their own binary type.
  r->SetField(Name, u"H\u00E9llo");
  r->SetField(Text, u"plain");
  r->SetField(Int, &i);
  r->SetField(Big, &big);
  r->SetField(Flag, &flag);
  r->SetField(Price, &price);
  r->SetField(Cur, &cur);
  r->SetField(When, &when);
  r->SetField(Id, &id);

  char16_t text[32];
  ASSERT_TRUE(r->GetField(Name, text));
  EXPECT_EQ(QString::fromUtf16(text), QStringLiteral("H\u00E9llo"));
  // One text form for every string type: what SetField wrote, GetAsString reads.
  EXPECT_EQ(r->GetAsString(Text), QStringLiteral("plain"));
  qint32 i2 = 0;
  qint64 big2 = 0, cur2 = 0;
  quint8 flag2 = 0;
  double price2 = 0, when2 = 0;
  QUuid id2;
  EXPECT_TRUE(r->GetField(Int, &i2));
  EXPECT_TRUE(r->GetField(Big, &big2));
  EXPECT_TRUE(r->GetField(Flag, &flag2));
  EXPECT_TRUE(r->GetField(Price, &price2));
  EXPECT_TRUE(r->GetField(Cur, &cur2));
  EXPECT_TRUE(r->GetField(When, &when2));
  EXPECT_TRUE(r->GetField(Id, &id2));
  EXPECT_EQ(i2, i);
  EXPECT_EQ(big2, big);
  EXPECT_EQ(flag2, 1);
  EXPECT_EQ(price2, price);
  EXPECT_EQ(cur2, cur);
  EXPECT_EQ(when2, when);
  EXPECT_EQ(id2, id);
  // SetField alone raises both flags, without a separate call for either.
  EXPECT_TRUE(r->GetModified(Price));
  EXPECT_TRUE(r->GetFullData(Price));
}

TEST_F(RecordStoreTest, StoredLengthsTheTypeDoesNotTakeReadAsZero) {
  TDLRecData* r = Store.Add();
  // Has-data is set by hand because GetField leaves the buffer alone for a null field, and the
  // checks would then see the old -1.
  r->SetHasData(Int, true);
  r->SetHasData(Price, true);
  qint32 i = -1;
  // Two bytes are accepted as a shorter integer, low byte first: 1 + 2 * 256 = 513.
  r->SetRawData(Int, QByteArray("\x01\x02", 2));
  r->GetField(Int, &i);
  EXPECT_EQ(i, 513);
  // Five bytes fit no integer length. The variable still holds 513 here, so the 0 shows that
  // GetField wrote a value and did not merely skip the field.
  r->SetRawData(Int, QByteArray(5, '\1'));
  r->GetField(Int, &i);
  EXPECT_EQ(i, 0);
  double d = -1;
  // Four bytes are not taken as a single-precision number and widened.
  r->SetRawData(Price, QByteArray(4, '\1'));
  r->GetField(Price, &d);
  EXPECT_EQ(d, 0.0);
  // A wide text stops at a zero unit.
  r->SetHasData(Name, true);
  r->SetRawData(Name, StringToBytes(QStringView(u"ab\0c", 4)));
  char16_t text[8];
  r->GetField(Name, text);
  EXPECT_EQ(QString::fromUtf16(text), QStringLiteral("ab"));
}

TEST_F(RecordStoreTest, NullsAndFlags) {
  TDLRecData* r = Store.Add();
  double d = 7.0;
  EXPECT_FALSE(r->GetField(Price, &d));
  EXPECT_EQ(d, 7.0); // untouched
  // A null buffer is accepted here, where only the returned null state matters.
  EXPECT_FALSE(r->GetField(Price, nullptr));

  r->SetField(Price, &d);
  // Lowers the flag raised by the first SetField, so that the check below shows that storing null
  // raises it again.
  r->ClearModifiedFlag();
  r->SetField(Price, nullptr);
  EXPECT_FALSE(r->GetHasData(Price));
  EXPECT_TRUE(r->GetModified(Price));
  EXPECT_TRUE(r->GetRawData(Price).isEmpty());

  r->SetData(Data, "xyz", 3);
  r->SetHasData(Data, true);
  // Discarding drops the bytes and the full-data flag but keeps has-data, so a blob that is not
  // loaded can be told from a null one.
  r->DiscardData(Data);
  EXPECT_TRUE(r->GetHasData(Data));
  EXPECT_FALSE(r->GetFullData(Data));
  EXPECT_TRUE(r->GetBlobData(Data).isEmpty());
}

TEST_F(RecordStoreTest, AssignSharesBytesAndMarksEveryFieldModified) {
  TDLRecData* a = Store.Add();
  TDLRecData* b = Store.Add();
  const double d = 1.0;
  a->SetField(Price, &d);
  a->SetAsString(Name, QStringLiteral("same"));
  b->SetAsString(Name, QStringLiteral("same"));
  a->ClearModifiedFlag();
  b->Assign(*a);
  // Name held the same text in both records and Int is null, yet both are marked: Assign does not
  // compare old and new values.
  for (const TFieldDef& f : {Name, Price, Int})
    EXPECT_TRUE(b->GetModified(f)) << f.Name.toStdString();
  // This compares addresses, not contents. QByteArray shares its buffer between copies, so equal
  // pointers show that no bytes were duplicated.
  EXPECT_EQ(b->GetRawData(Price).constData(), a->GetRawData(Price).constData());
  EXPECT_FALSE(b->GetHasData(Int));
}

TEST_F(RecordStoreTest, RecordNumberFieldIsWrittenOnlyBySetIndex) {
  TDLRecData* r = Store.Add();
  EXPECT_TRUE(r->GetHasData(RecNo));
  const qint64 v = 99;
  // None of these writes throws, and none leaves the field marked as modified.
  r->SetField(RecNo, &v);
  r->SetAsString(RecNo, QStringLiteral("x"));
  r->SetNativeData(RecNo, Int64ToBytes(5));
  r->SetModified(RecNo, true);
  EXPECT_FALSE(r->GetModified(RecNo));
  // The index and the record number field are one value: 17 comes back from GetIndex and, as a
  // 64-bit integer, from GetField.
  r->SetIndex(17);
  qint64 got = 0;
  EXPECT_TRUE(r->GetField(RecNo, &got));
  EXPECT_EQ(got, 17);
  EXPECT_EQ(r->GetIndex(), 17);
}

TEST_F(RecordStoreTest, CallerErrors) {
  TDLRecData* r = Store.Add();
  EXPECT_THROW(r->GetHasData(TFieldDef{QStringLiteral("name"), ftWideString}), EArgumentException); // exact case
  // Blobs do not pass through field buffers, since a bare pointer carries no length. SetData and
  // GetBlobData handle them instead.
  EXPECT_THROW(r->GetField(Data, nullptr), EAssertionFailed);
  EXPECT_THROW(r->SetField(Data, "x"), EAssertionFailed);
  EXPECT_THROW(r->CompareTo(nullptr, &Name), EAssertionFailed);
  EXPECT_THROW(TDLRecData(nullptr, &CreateBookmarkDataOf<TNumberBookmarkData>), EAssertionFailed);
  EXPECT_THROW(TDLRecData(&Store, nullptr), EAssertionFailed);
}

TEST_F(RecordStoreTest, StreamFormRoundTripsAndRefusesCutData) {
  TDLRecData* a = Store.Add();
  a->SetAsString(Name, QStringLiteral("abc"));
  a->SetHasData(Name, true);
  a->SetData(Data, "\0\1\2", 3);
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  a->SaveToStream(buffer);
  // Per field: flag byte, 4-byte length, bytes; no header.
  EXPECT_EQ(buffer.size(), 12 * 5 + 6 + 3);

  TDLRecData* b = Store.Add();
  // Saving left the position at the end, and loading reads from the current position.
  buffer.seek(0);
  b->LoadFromStream(buffer);
  EXPECT_EQ(b->GetAsString(Name), QStringLiteral("abc"));
  EXPECT_TRUE(b->GetHasData(Name));
  EXPECT_EQ(b->GetBlobData(Data), QByteArray("\0\1\2", 3));

  QBuffer cut;
  // The prefixes of twelve fields alone need 60 bytes, so 20 run out before the record is
  // complete.
  cut.setData(buffer.data().left(20));
  cut.open(QIODevice::ReadOnly);
  EXPECT_THROW(b->LoadFromStream(cut), EInOutError);
}

TEST_F(RecordStoreTest, CopyFromTakesFieldsByName) {
  // The fields stand in another order and Extra has no counterpart in Store, so a copy by position
  // would mix up the values.
  TTestStore other{{TFieldDef{QStringLiteral("Extra"), ftInteger}, Price, Name}};
  TDLRecData* source = other.Add();
  source->SetAsString(Name, QStringLiteral("from"));
  source->SetHasData(Name, true);
  const double d = 3.0;
  source->SetField(Price, &d);
  // With the flags lowered on the source, the modified flag seen on the destination must come from
  // CopyFrom itself.
  source->ClearModifiedFlag();
  TDLRecData* dest = Store.Add();
  dest->CopyFrom(source);
  // A null source changes nothing: the values copied just before are still there below.
  dest->CopyFrom(nullptr);
  EXPECT_EQ(dest->GetAsString(Name), QStringLiteral("from"));
  EXPECT_TRUE(dest->GetModified(Name));
  double got = 0;
  EXPECT_TRUE(dest->GetField(Price, &got));
  EXPECT_EQ(got, 3.0);
  EXPECT_FALSE(dest->GetHasData(Int));
}

TEST_F(RecordStoreTest, AppendInsertDeleteAndSetItems) {
  EXPECT_EQ(Store.Append(Store.CreateRecData(&CreateRecDataOf<TDLRecData>)), 1);
  EXPECT_EQ(Store.Append(Store.CreateRecData(&CreateRecDataOf<TDLRecData>)), 2);
  auto inserted = Store.CreateRecData(&CreateRecDataOf<TDLRecData>);
  // Taken before the move, because Insert takes over ownership and leaves the local pointer empty.
  TDLRecData* first = inserted.get();
  Store.Insert(0, std::move(inserted));
  EXPECT_EQ(Store.Count(), 3);
  EXPECT_EQ(Store.Items(0), first);
  TDLRecData* last = Store.Items(2);
  EXPECT_THROW(Store.SetItems(2, nullptr), EAssertionFailed);
  EXPECT_EQ(Store.Items(2), last);
  Store.Delete(0);
  EXPECT_EQ(Store.Count(), 2);
  // Index 2 equals the count after the deletion, so it is just out of range.
  EXPECT_THROW(Store.Items(2), EArgumentException);
  Store.Clear();
  EXPECT_EQ(Store.Count(), 0);
}

TEST_F(RecordStoreTest, SortOrdersByFieldWithNullsFirst) {
  const QStringList names = {QStringLiteral("B"), QStringLiteral("\u0100"), QString(), QStringLiteral("A"),
                             QStringLiteral("a")};
  for (const QString& n : names) {
    TDLRecData* r = Store.Add();
    // The null string leaves Name unset, which gives one record that is null rather than empty.
    if (!n.isNull())
      r->SetField(Name, n.utf16());
  }
  auto order = [&] {
    QStringList list;
    for (int i = 0; i < Store.Count(); ++i)
      list << (Store.Items(i)->GetHasData(Name) ? Store.Items(i)->GetAsString(Name) : QStringLiteral("<null>"));
    return list;
  };
  // Without a field there is nothing to sort by, and the records stay in the order they were
  // added.
  Store.Sort(nullptr, false);
  EXPECT_EQ(Store.SortField(), nullptr);
  EXPECT_EQ(order(), (QStringList{"B", "\u0100", "<null>", "A", "a"}));
  Store.Sort(&Name, true);
  EXPECT_EQ(order(), (QStringList{"<null>", "A", "B", "a", "\u0100"}));
  Store.Sort(&Name, false);
  EXPECT_EQ(order(), (QStringList{"\u0100", "a", "B", "A", "<null>"}));
  EXPECT_EQ(Store.SortField(), &Name);
  EXPECT_FALSE(Store.Ascending());
  // A null field does not reset the sort field chosen earlier.
  Store.Sort(nullptr, true);
  EXPECT_EQ(Store.SortField(), &Name);
}

TEST_F(RecordStoreTest, SortByNumbersAndCurrency) {
  // Cut to 32 bits, 3000000000 would turn into -1294967296 and sort before -3.
  for (qint64 v : {5LL, -3LL, 3000000000LL}) {
    TDLRecData* r = Store.Add();
    r->SetField(Big, &v);
    r->SetField(Cur, &v);
    const double d = double(v);
    r->SetField(Price, &d);
  }
  for (const TFieldDef* f : {&Big, &Cur, &Price}) {
    Store.Sort(f, true);
    // Big holds the same number as the other two fields, so it identifies the record whichever
    // field was sorted by.
    qint64 first = 0, last = 0;
    Store.Items(0)->GetField(Big, &first);
    Store.Items(2)->GetField(Big, &last);
    EXPECT_EQ(first, -3) << f->Name.toStdString();
    EXPECT_EQ(last, 3000000000LL) << f->Name.toStdString();
  }
}

TEST(DataSetDataTest, SupportedTypeMapping) {
  // Supported types map to themselves and others to a related one, such as ftSmallint to
  // ftLargeint. Two results are easy to miss: ftSingle becomes text rather than a number, and
  // ftDataSet yields ftUnknown.
  struct TCase {
    TFieldType Given, Expected;
  } cases[] = {{ftInteger, ftInteger},      {ftSmallint, ftLargeint},  {ftAutoInc, ftLargeint},  {ftFMTBcd, ftFloat},
               {ftVarBytes, ftBlob},        {ftVariant, ftBlob},       {ftOraClob, ftMemo},      {ftDataSet, ftUnknown},
               {ftFixedChar, ftWideString}, {ftUnknown, ftWideString}, {ftSingle, ftWideString}, {ftGuid, ftGuid}};
  for (const TCase& c : cases)
    EXPECT_EQ(TDLDataSetData::DataTypeToSupportedDataType(c.Given, TDLDataSetData::DefaultSupportedTypes()), c.Expected)
        << FieldTypeName(c.Given).toStdString();

  // The store's own set decides: without ftInteger, integers become 64-bit.
  class TNoIntegerStore : public TTestStore {
  public:
    using TTestStore::TTestStore;
    TFieldTypes SupportedTypes() const override {
      TFieldTypes types = DefaultSupportedTypes();
      types.remove(ftInteger);
      return types;
    }
  } store{{}};
  // The form with one argument asks the virtual SupportedTypes, whereas the calls above passed the
  // set in.
  EXPECT_EQ(store.DataTypeToSupportedDataType(ftInteger), ftLargeint);
}

TEST_F(RecordStoreTest, BlobCacheDropsTheOlderBlobsBeyondItsBudget) {
  const qint64 MiB = 1024 * 1024;
  // Untouched pages: the sizes count, the memory is not used.
  const QByteArray big(200 * MiB, Qt::Uninitialized), smaller(100 * MiB, Qt::Uninitialized);
  // Records from elsewhere may already be in the shared cache, so the last check compares with
  // this count instead of zero.
  const int before = BlobCache().Count();

  TDLRecData* older = Store.Add();
  older->SetHasData(Data, true);
  older->SetRawData(Data, big);
  TDLRecData* newer = Store.Add();
  newer->SetHasData(Pic, true);
  // Together the two blobs take 300 MiB, which is over the budget. The older one gives way and the
  // one just added stays.
  newer->SetRawData(Pic, smaller);
  EXPECT_TRUE(older->GetRawData(Data).isEmpty());
  EXPECT_FALSE(older->GetFullData(Data));
  EXPECT_TRUE(older->GetHasData(Data));
  EXPECT_EQ(newer->TotalBlobSize(), 100 * MiB);
  EXPECT_FALSE(BlobCache().Contains(older));
  EXPECT_TRUE(BlobCache().Contains(newer));

  // A modified value and a record being edited keep their blobs; they do not count against the budget.
  TDLRecData* modified = Store.Add();
  // SetNativeData counts as an edit, unlike SetRawData, and dropping these bytes would lose that
  // edit.
  modified->SetNativeData(Data, big);
  TDLRecData* editing = Store.Add();
  // Editing has to be switched on before the blob is stored, or its 200 MiB would count at once
  // and push out older blobs.
  editing->SetEditing(true);
  editing->SetRawData(Data, big);
  TDLRecData* newest = Store.Add();
  newest->SetRawData(Data, smaller);
  EXPECT_EQ(modified->TotalBlobSize(), 200 * MiB);
  EXPECT_EQ(editing->TotalBlobSize(), 200 * MiB);
  EXPECT_EQ(newest->TotalBlobSize(), 100 * MiB);
  EXPECT_EQ(newer->TotalBlobSize(), 100 * MiB);

  // Once the edit ends the record counts again, and the next addition trims the oldest first.
  editing->SetEditing(false);
  TDLRecData* last = Store.Add();
  // Ten bytes are enough to start trimming. Counted are newer with 100, editing with 200 and
  // newest with 100 MiB; dropping newer leaves 300, still too much, so editing goes as well and
  // newest can stay.
  last->SetRawData(Data, QByteArray(10, 'x'));
  EXPECT_EQ(newer->TotalBlobSize(), 0);
  EXPECT_EQ(editing->TotalBlobSize(), 0);
  EXPECT_EQ(modified->TotalBlobSize(), 200 * MiB);
  EXPECT_EQ(newest->TotalBlobSize(), 100 * MiB);

  // A record leaves the cache when it dies.
  Store.Clear();
  EXPECT_EQ(BlobCache().Count(), before);
}

TEST_F(RecordStoreTest, OneRecordBeyondTheBudgetLosesItsBlobsAtOnce) {
  TDLRecData* r = Store.Add();
  // One byte over the limit is enough, and being the latest addition does not spare the record.
  r->SetRawData(Data, QByteArray(BlobCacheLimit + 1, Qt::Uninitialized));
  EXPECT_EQ(r->TotalBlobSize(), 0);
}
