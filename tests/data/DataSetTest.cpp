/*
 * Checks the data set itself: moving the cursor, editing and posting, staying on a record when the
 * store re-sorts, bookmarks, filters, searching, copying, and the behaviour of the field classes.
 * The fixtures create the fields first and open the data set afterwards, since the store is built
 * from the field definitions. A test then drives the data set through its states and compares what
 * the cursor shows with what the store holds. Record numbers count from one and store positions
 * from zero, and both appear side by side throughout. Rows survive a close in the fixture's data
 * set, which the tests on re-opening depend on.
 */
#include "DataSetFixtures.h"

#include "Data.Conversions.h"

#include <QUuid>
#include <gtest/gtest.h>

namespace {

// Supplies a closed data set with three fields. A test may still add fields, set a sort field or
// attach events before Fill opens it.
class DataSetTest : public ::testing::Test {
protected:
  void SetUp() override {
    DataFieldsModuleStart();
    Ds.SetName(QStringLiteral("People"));
    Id = Ds.CreateField(ftLargeint, QStringLiteral("ID"));
    Name = Ds.CreateField(ftWideString, QStringLiteral("Name"), 20);
    Price = Ds.CreateField(ftFloat, QStringLiteral("Price"));
  }
  // Record i has the ID i, the name n followed by i, and the price 1.5 * i, so record 3 costs 4.5.
  // The cursor ends on the first record.
  void Fill(int count) {
    Ds.Open();
    for (int i = 1; i <= count; ++i)
      AddRecord(Ds, {i, QStringLiteral("n%1").arg(i), i * 1.5});
    Ds.First();
  }
  // The IDs in store order.
  QList<qint64> StoredIds() {
    // Reads the store directly, so neither the cursor nor a filter affects the list.
    QList<qint64> ids;
    for (int i = 0; i < Ds.Store()->Count(); ++i)
      ids.append(BytesToInt64(Ds.Store()->Items(i)->GetRawData(Id->Def())));
    return ids;
  }

  TTestDataSet Ds;
  TField* Id = nullptr;
  TField* Name = nullptr;
  TField* Price = nullptr;
};

// With no records both ends are reached at once, the record number is 0, and moving in either
// direction must do nothing and raise nothing.
TEST_F(DataSetTest, EmptyStoreFetchesNothing) {
  Ds.Open();
  EXPECT_TRUE(Ds.Eof());
  EXPECT_TRUE(Ds.Bof());
  EXPECT_EQ(Ds.RecNo(), 0);
  EXPECT_EQ(Ds.RecordCount(), 0);
  Ds.First();
  Ds.Next();
  EXPECT_TRUE(Ds.Eof());
  EXPECT_EQ(Ds.RecNo(), 0);
  Ds.Last();
  Ds.Prior();
  EXPECT_TRUE(Ds.Bof());
  // Without a record FieldIsNull answers false, so it does not tell whether there is a value.
  // GetFieldData and an invalid Value do.
  EXPECT_FALSE(Ds.FieldIsNull(Name));
  EXPECT_FALSE(Ds.GetFieldData(Name, nullptr));
  EXPECT_FALSE(Id->Value().isValid());
  EXPECT_THROW(Ds.Delete(), EDatabaseError);
}

TEST_F(DataSetTest, NavigatesAndNumbersRecords) {
  Fill(3);
  EXPECT_EQ(Ds.RecNo(), 1);
  EXPECT_TRUE(Ds.Bof());
  // The result is the number of steps really taken: from record 1 of 3 just two are possible, and
  // running against the end sets Eof.
  EXPECT_EQ(Ds.MoveBy(5), 2);
  EXPECT_TRUE(Ds.Eof());
  EXPECT_EQ(Ds.RecNo(), 3);
  EXPECT_EQ(Name->AsString(), QStringLiteral("n3"));
  Ds.Prior();
  EXPECT_EQ(Id->AsLargeInt(), 2);
  // Moving back clears Eof, although the step started from the last record.
  EXPECT_FALSE(Ds.Eof());
  Ds.Last();
  EXPECT_EQ(Ds.RecNo(), 3);
  EXPECT_TRUE(Ds.Eof());
  // Record numbers outside the range do nothing.
  for (int recNo : {0, -1, 4}) {
    Ds.SetRecNo(recNo);
    EXPECT_EQ(Ds.RecNo(), 3) << recNo;
  }
  Ds.SetRecNo(2);
  EXPECT_EQ(Id->AsLargeInt(), 2);
}

TEST_F(DataSetTest, InsertAndAppendPlaceTheNewRecord) {
  Fill(2);
  // Insert puts the new record before the current one, here before ID 1, while Append puts it at
  // the end wherever the cursor stands.
  Ds.Insert();
  EXPECT_EQ(Ds.State(), dsInsert);
  Id->SetValue(10);
  Ds.Post();
  EXPECT_EQ(StoredIds(), (QList<qint64>{10, 1, 2}));
  EXPECT_EQ(Ds.RecNo(), 1);
  EXPECT_EQ(Id->AsLargeInt(), 10);

  Ds.Append();
  Id->SetValue(20);
  Ds.Post();
  EXPECT_EQ(StoredIds(), (QList<qint64>{10, 1, 2, 20}));
  EXPECT_EQ(Ds.RecNo(), 4);

  // Insert on an empty data set.
  TTestDataSet empty;
  // On an empty data set there is no current record to insert before, so the new one becomes the
  // first.
  empty.CreateField(ftLargeint, QStringLiteral("ID"));
  empty.Open();
  empty.Insert();
  empty.Fields(0)->SetValue(7);
  empty.Post();
  EXPECT_EQ(empty.RecordCount(), 1);
  EXPECT_EQ(empty.RecNo(), 1);
}

TEST_F(DataSetTest, EditPostCancelDelete) {
  Fill(3);
  Ds.SetRecNo(2);
  Ds.Edit();
  Name->SetAsString(QStringLiteral("changed"));
  // While the record is being edited the value from before the edit can still be read; Cancel
  // brings it back.
  EXPECT_EQ(Name->OldValue(), QVariant(QStringLiteral("n2")));
  Ds.Cancel();
  EXPECT_EQ(Name->AsString(), QStringLiteral("n2"));

  Ds.Edit();
  Name->SetAsString(QStringLiteral("posted"));
  Ds.Post();
  EXPECT_EQ(Ds.State(), dsBrowse);
  EXPECT_EQ(Ds.RecNo(), 2);
  EXPECT_EQ(Ds.Store()->Items(1)->GetAsString(Name->Def()), QStringLiteral("posted"));

  // Deleting moves to the next record, or back from the last one.
  Ds.Delete();
  EXPECT_EQ(StoredIds(), (QList<qint64>{1, 3}));
  EXPECT_EQ(Id->AsLargeInt(), 3);
  // ID 3 is the last record now, so after its deletion the cursor has to step back to ID 1.
  Ds.Delete();
  EXPECT_EQ(Id->AsLargeInt(), 1);
  Ds.Delete();
  EXPECT_EQ(Ds.RecordCount(), 0);
  EXPECT_TRUE(Ds.Eof());

  // Inserting and cancelling leaves the store as it was.
  Ds.Append();
  Ds.Cancel();
  EXPECT_EQ(Ds.RecordCount(), 0);
}

TEST_F(DataSetTest, SettingAFieldOutsideEditingIsRefused) {
  Fill(1);
  // The record is in browse state, so a field takes no value until Edit, Insert or Append has been
  // called. On a read-only data set those calls fail themselves.
  EXPECT_THROW(Name->SetAsString(QStringLiteral("x")), EDatabaseError);
  Ds.SetReadOnly(true);
  EXPECT_THROW(Ds.Edit(), EDatabaseError);
  EXPECT_THROW(Ds.Append(), EDatabaseError);
}

TEST_F(DataSetTest, CheckEditStateMessages) {
  Fill(1);
  try {
    Ds.CheckEditState();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Not editing"));
  }
  Ds.Edit();
  // Becoming read-only during an edit does not end the edit, so the check has two separate reasons
  // to refuse, each with its own text.
  Ds.SetReadOnly(true);
  try {
    Ds.CheckEditState();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Can not edit"));
  }
}

TEST_F(DataSetTest, PostStaysOnTheRecordTheStoreMoved) {
  // Must be set before Fill, because the store copies the sort field when it is created on
  // opening.
  Ds.SortFieldName = QStringLiteral("Name");
  Ds.SetKeyFieldNames(QStringLiteral("ID"));
  Fill(5);
  EXPECT_EQ(StoredIds(), (QList<qint64>{1, 2, 3, 4, 5}));
  Ds.Edit();
  Name->SetAsString(QStringLiteral("zz"));
  Ds.Post();
  // Renamed from n1 to zz, ID 1 moves from the first place to the last. The cursor has to follow
  // it to record 5 and not stay at position 1, where ID 2 now is.
  EXPECT_EQ(StoredIds(), (QList<qint64>{2, 3, 4, 5, 1}));
  EXPECT_EQ(Id->AsLargeInt(), 1);
  EXPECT_EQ(Ds.RecNo(), 5);

  // Without key fields the bookmark finds it.
  Ds.SetKeyFieldNames(QString());
  Ds.First();
  Ds.Edit();
  Name->SetAsString(QStringLiteral("zzz"));
  Ds.Post();
  EXPECT_EQ(Id->AsLargeInt(), 2);
  EXPECT_EQ(Ds.RecNo(), 5);
  Ds.SetKeyFieldNames(QStringLiteral("ID"));

  // A new record too.
  Ds.Insert();
  Id->SetValue(9);
  Name->SetAsString(QStringLiteral("a"));
  Ds.Post();
  EXPECT_EQ(Id->AsLargeInt(), 9);
  // The name a sorts before the others, so the new record is the first one after the post.
  EXPECT_EQ(Ds.RecNo(), 1);
}

// Guards the cost of finding a record again. The filter event runs for each record the data set
// examines, so its counter shows whether a post or a refresh walked through the 2000 records.
TEST_F(DataSetTest, RefindingAfterAPostDoesNotScanTheStore) {
  Ds.SetKeyFieldNames(QStringLiteral("ID"));
  Fill(2000);
  // Set on the store after filling, so that the 2000 posts do not each sort the list. The data
  // set's own field is set further down for the store that a re-open creates.
  Ds.Store()->SortFieldName = QStringLiteral("Name");
  // Counting filter tests counts the records the data set looks at.
  int tested = 0;
  Ds.OnFilterRecord = [&](TDataSet*, bool&) { ++tested; };
  Ds.SortFieldName = QStringLiteral("Name");
  Ds.SetFiltered(true);
  Ds.SetRecNo(10);
  Ds.Edit();
  Name->SetAsString(QStringLiteral("zzz"));
  // Reset here so that the tests caused by switching the filter on and by moving are not charged
  // to the post.
  tested = 0;
  Ds.Post();
  EXPECT_EQ(Name->AsString(), QStringLiteral("zzz"));
  EXPECT_LT(tested, 20);
  tested = 0;
  Ds.Refresh();
  EXPECT_EQ(Name->AsString(), QStringLiteral("zzz"));
  // Re-opening tests every record once for the count; the re-find adds only a few.
  EXPECT_LT(tested, 2000 + 20);
}

TEST_F(DataSetTest, CloseKeepsAnEditThatFailsToPost) {
  Fill(1);
  // An event that raises stops the post, and closing posts a pending edit first. The exception
  // therefore has to leave the data set open, in edit state and with the typed text still there.
  Ds.BeforePost = [](TDataSet*) { throw Exception(QStringLiteral("no")); };
  Ds.Edit();
  Name->SetAsString(QStringLiteral("typed"));
  EXPECT_THROW(Ds.Close(), Exception);
  EXPECT_EQ(Ds.State(), dsEdit);
  EXPECT_EQ(Name->AsString(), QStringLiteral("typed"));
  // With the event removed the same close succeeds.
  Ds.BeforePost = nullptr;
  Ds.Close();
  EXPECT_FALSE(Ds.Active());
}

TEST_F(DataSetTest, BookmarksFindTheirRecord) {
  Fill(3);
  Ds.SetRecNo(2);
  const TBookmark bookmark = Ds.GetBookmark();
  EXPECT_EQ(bookmark.size(), Ds.BookmarkSize());
  Ds.Last();
  Ds.GotoBookmark(bookmark);
  EXPECT_EQ(Id->AsLargeInt(), 2);
  EXPECT_TRUE(Ds.BookmarkValid(bookmark));
  // Removes the record the bookmark stands for. The bookmark is then reported as invalid, and
  // going to it raises an error where BookmarkValid merely answers false.
  Ds.Delete();
  EXPECT_FALSE(Ds.BookmarkValid(bookmark));
  try {
    Ds.GotoBookmark(bookmark);
    FAIL();
  } catch (const EBookmarkError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Bookmark not found"));
  }
  // Record number 2 is the store's position 1.
  EXPECT_EQ(Ds.GetBookmarkForRecNo(2), Ds.Store()->Items(1)->BookmarkData()->GetBookmark());
}

TEST_F(DataSetTest, ControlsDisabledSendOneChange) {
  struct TCounter : TDataLink {
    int Events = 0;
    void DataEvent(TDataEvent, qintptr) override { ++Events; }
  } link;
  Fill(5);
  // Attached after filling, so the events of the five posts are not counted.
  link.SetDataSet(&Ds);
  Ds.DisableControls();
  Ds.Last();
  Ds.First();
  EXPECT_EQ(link.Events, 0);
  // However many moves were made while the controls were disabled, enabling them sends a single
  // event.
  Ds.EnableControls();
  EXPECT_EQ(link.Events, 1);
}

TEST_F(DataSetTest, BeforeAndAfterEventsInOrder) {
  QStringList log;
  // Makes a handler that writes its own name to the log. The log is captured by reference, so it
  // has to outlive the events fired here.
  auto note = [&log](const char* name) { return [&log, name](TDataSet*) { log.append(QLatin1String(name)); }; };
  Ds.BeforeInsert = note("BeforeInsert");
  Ds.AfterInsert = note("AfterInsert");
  Ds.OnNewRecord = note("OnNewRecord");
  Ds.BeforePost = note("BeforePost");
  Ds.AfterPost = note("AfterPost");
  Ds.BeforeDelete = note("BeforeDelete");
  Ds.AfterDelete = note("AfterDelete");
  Ds.Open();
  Ds.Append();
  Ds.Post();
  Ds.Delete();
  // OnNewRecord comes between BeforeInsert and AfterInsert, so defaults it sets are in place when
  // AfterInsert runs.
  EXPECT_EQ(log, QStringList({"BeforeInsert", "OnNewRecord", "AfterInsert", "BeforePost", "AfterPost", "BeforeDelete",
                              "AfterDelete"}));
}

// ---- Filtering -----------------------------------------------------------------------------------------

TEST_F(DataSetTest, FilterCountsAndNumbersPassingRecords) {
  Fill(5);
  Ds.SetFiltered(true);
  // Neither a filter text nor an event: no filter.
  EXPECT_EQ(Ds.RecordCount(), 5);
  // Field names may be written in brackets or in double quotes, while single quotes enclose text.
  // IDs 2, 3 and 5 pass.
  Ds.SetFilter(QStringLiteral("([ID] > 1) AND (\"Name\" <> 'n4')"));
  EXPECT_EQ(Ds.RecordCount(), 3);
  EXPECT_EQ(Id->AsLargeInt(), 2);
  EXPECT_EQ(Ds.RecNo(), 1);
  Ds.Next();
  EXPECT_EQ(Id->AsLargeInt(), 3);
  Ds.Next();
  EXPECT_EQ(Id->AsLargeInt(), 5);
  EXPECT_EQ(Ds.RecNo(), 3);
  // Record numbers count the passing records, so 2 is ID 3. UnfilteredCount still gives the five
  // in the store.
  Ds.SetRecNo(2);
  EXPECT_EQ(Id->AsLargeInt(), 3);
  EXPECT_EQ(Ds.UnfilteredCount(), 5);
  // The store's first record, ID 1, fails the filter, and a bookmark on a record that is filtered
  // out does not count as valid.
  EXPECT_FALSE(Ds.BookmarkValid(Ds.GetBookmarkForRecNo(1)));

  Ds.SetFilter(QStringLiteral("ID > 100"));
  EXPECT_EQ(Ds.RecordCount(), 0);
  Ds.First();
  EXPECT_TRUE(Ds.Eof());

  Ds.SetFiltered(false);
  EXPECT_EQ(Ds.RecordCount(), 5);
}

// A filter that does not compile, or fails on the records, is refused with its reason: the data set
// stays open with the filter it had, and a later open still works.
TEST_F(DataSetTest, ARefusedFilterLeavesTheDataSetAsItWas) {
  Fill(5);
  Ds.SetFilter(QStringLiteral("ID > 2"));
  Ds.SetFiltered(true);
  ASSERT_EQ(Ds.RecordCount(), 3);
  // Run after each refusal. The name passed in shows in the failure text which refusal changed
  // something.
  const auto expectUnchanged = [&](const char* what) {
    EXPECT_TRUE(Ds.Active()) << what;
    EXPECT_TRUE(Ds.Filtered()) << what;
    EXPECT_EQ(Ds.Filter(), QStringLiteral("ID > 2")) << what;
    EXPECT_EQ(Ds.RecordCount(), 3) << what;
  };
  try {
    Ds.SetFilter(QStringLiteral("ID > (2"));
    ADD_FAILURE() << "no error";
  } catch (const EExprError& e) {
    // The text has seven characters, so the missing bracket is reported one past its end, at
    // position 8, counted from one.
    EXPECT_EQ(e.Message(), QStringLiteral("\")\" expected at position 8"));
  }
  expectUnchanged("syntax error");
  EXPECT_THROW(Ds.SetFilter(QStringLiteral("Nope = 1")), EDatabaseError); // no such field
  expectUnchanged("unknown field");
  // The text compiles, but names such as n1 do not convert to a number, so the error appears when
  // the records are tested. It must be undone just like a syntax error.
  EXPECT_THROW(Ds.SetFilter(QStringLiteral("Name = 1")), EConvertError);
  expectUnchanged("value that does not convert");
  Ds.Close();
  Ds.Open();
  expectUnchanged("re-opened");

  // Switching a bad text on is refused the same way.
  Ds.SetFiltered(false);
  Ds.Close();
  // While filtering is off, the text is stored without complaint and the data set opens normally.
  // The error comes when the filter is switched on.
  Ds.SetFilter(QStringLiteral("ID >"));
  Ds.Open();
  EXPECT_THROW(Ds.SetFiltered(true), EExprError);
  EXPECT_FALSE(Ds.Filtered());
  EXPECT_TRUE(Ds.Active());
  EXPECT_EQ(Ds.RecordCount(), 5);
  Ds.SetFilter(QStringLiteral("Nope = 1"));
  EXPECT_THROW(Ds.SetFiltered(true), EDatabaseError);
  EXPECT_FALSE(Ds.Filtered());
  EXPECT_TRUE(Ds.Active());
  EXPECT_EQ(Ds.RecordCount(), 5);
}

TEST_F(DataSetTest, CalculatedFieldsUnderAFilter) {
  // Added before Fill opens the data set. It is the fourth field, so the three values Fill assigns
  // by position do not touch it.
  TField* twice = Ds.CreateField(ftLargeint, QStringLiteral("Twice"));
  twice->SetFieldKind(fkCalculated);
  Ds.OnCalcFields = [&](TDataSet*) { twice->SetValue(Id->AsLargeInt() * 2); };
  Fill(4);
  // The calculated values are 2, 4, 6 and 8. To let 6 and 8 pass, the calculation has to run for
  // each record before the filter tests it.
  Ds.SetFilter(QStringLiteral("Twice > 4"));
  Ds.SetFiltered(true);
  EXPECT_EQ(Ds.RecordCount(), 2);
  EXPECT_EQ(twice->AsLargeInt(), 6);
  Ds.Next();
  EXPECT_EQ(twice->AsLargeInt(), 8);
}

TEST_F(DataSetTest, FilterLikeUsesTheBuiltInMatcher) {
  Fill(3);
  Ds.Edit();
  Name->SetAsString(QStringLiteral("Apple"));
  Ds.Post();
  // LIKE ignores case here without any filter option, so a% finds Apple. The equals sign does not,
  // as the next test shows.
  Ds.SetFilter(QStringLiteral("Name LIKE 'a%'"));
  Ds.SetFiltered(true);
  EXPECT_EQ(Ds.RecordCount(), 1);
  EXPECT_EQ(Name->AsString(), QStringLiteral("Apple"));
}

TEST_F(DataSetTest, FilterOptionsSetCaseSensitivity) {
  Fill(2);
  Ds.SetFilter(QStringLiteral("Name = 'N1'"));
  Ds.SetFiltered(true);
  EXPECT_EQ(Ds.RecordCount(), 0);
  Ds.SetFilterOptions(foCaseInsensitive);
  // The count is taken after a re-open, with the new options in force: N1 then matches n1, while
  // n2 still fails.
  Ds.Close();
  Ds.Open();
  EXPECT_EQ(Ds.RecordCount(), 1);
}

// ---- Locate and Lookup ---------------------------------------------------------------------------------

TEST_F(DataSetTest, LocateMatchesByTheRules) {
  Fill(3);
  Ds.Edit();
  // The stored name ends in two spaces. The cases look for it with none and with three, and both
  // match, so trailing spaces do not count.
  Name->SetAsString(QStringLiteral("abc  "));
  Ds.Post();
  Ds.Last();
  struct TCase {
    QString Fields;
    QVariant Values;
    TLocateOptions Options;
    bool Found;
  };
  // A partial key matches from the start of the text, so ab is found and bc is not. With several
  // fields each value has to match the same record, and an invalid value does not match a record
  // that has an ID.
  const TCase cases[] = {
      {QStringLiteral("Name"), QStringLiteral("abc"), 0, true},
      {QStringLiteral("Name"), QStringLiteral("abc   "), 0, true},
      {QStringLiteral("Name"), QStringLiteral("ab"), loPartialKey, true},
      {QStringLiteral("Name"), QStringLiteral("bc"), loPartialKey, false},
      {QStringLiteral("Name"), QStringLiteral("ab"), 0, false},
      {QStringLiteral("Name"), QStringLiteral("ABC"), 0, false},
      {QStringLiteral("Name"), QStringLiteral("ABC"), loCaseInsensitive, true},
      {QStringLiteral("ID"), QVariant(qint32(1)), 0, true},
      {QStringLiteral("ID;Name"), QVariantList{qint64(1), QStringLiteral("abc")}, 0, true},
      {QStringLiteral("ID;Name"), QVariantList{qint64(2), QStringLiteral("abc")}, 0, false},
      {QStringLiteral("Price"), QVariant(1.5f), 0, true},
      {QStringLiteral("ID"), QVariant(), 0, false},
  };
  // Each case starts from the last record, ID 3. A hit moves to ID 1, and a miss must leave the
  // cursor where it was.
  for (const TCase& c : cases) {
    Ds.Last();
    EXPECT_EQ(Ds.Locate(c.Fields, c.Values, c.Options), c.Found)
        << c.Fields.toStdString() << " " << c.Values.toString().toStdString();
    EXPECT_EQ(Id->AsLargeInt(), c.Found ? 1 : 3);
  }
}

TEST_F(DataSetTest, LocateWithAKeyCountMismatchDoesNotMove) {
  Fill(3);
  Ds.SetRecNo(2);
  // Two fields with one value can match nothing, so the answer is false and the cursor stays. An
  // unknown field name is an error instead.
  EXPECT_FALSE(Ds.Locate(QStringLiteral("ID;Name"), QVariant(qint64(1)), 0));
  EXPECT_EQ(Ds.RecNo(), 2);
  EXPECT_THROW(Ds.Locate(QStringLiteral("Nope"), 1, 0), EDatabaseError);
}

TEST_F(DataSetTest, LookupAnswersAndStaysOnTheRecord) {
  Fill(3);
  // Lookup leaves the cursor on the record it found, here number 2, so a caller that needs the old
  // position has to save it first.
  EXPECT_EQ(Ds.Lookup(QStringLiteral("ID"), 2, QStringLiteral("Name")), QVariant(QStringLiteral("n2")));
  EXPECT_EQ(Ds.RecNo(), 2);
  // Several result fields come back as a list in the order they were named. When no record
  // matches, the result is an invalid variant.
  EXPECT_EQ(Ds.Lookup(QStringLiteral("ID"), 3, QStringLiteral("Name;Price")),
            QVariant(QVariantList{QStringLiteral("n3"), 4.5}));
  EXPECT_FALSE(Ds.Lookup(QStringLiteral("ID"), 9, QStringLiteral("Name")).isValid());
}

// ---- Copying -------------------------------------------------------------------------------------------

TEST_F(DataSetTest, CopyRecordsFromAnotherDataSet) {
  Fill(3);
  TTestDataSet target;
  target.CreateField(ftLargeint, QStringLiteral("ID"));
  target.CreateField(ftWideString, QStringLiteral("Name"), 20);
  target.CreateField(ftBoolean, QStringLiteral("Other"));
  target.Open();
  TTestDataSet closed;
  try {
    // The check on the source comes before a record is added, so the target stays empty.
    target.CopyRecord(&closed);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Source dataset closed"));
  }
  EXPECT_EQ(target.RecordCount(), 0);

  Ds.SetRecNo(2);
  // Walks through the whole source and returns it to the record it was on, number 2.
  target.CopyRecs(&Ds);
  EXPECT_EQ(target.RecordCount(), 3);
  EXPECT_EQ(Ds.RecNo(), 2);
  target.Last();
  EXPECT_EQ(target.FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("n3"));
  // Other is the third field, as Price is in the source, yet it stays null: values go by field
  // name, not by position.
  EXPECT_TRUE(target.FieldByName(QStringLiteral("Other"))->IsNull());
}

TEST_F(DataSetTest, AssignFieldsMapsTypes) {
  TTestDataSet source;
  // A small integer field as another kind of data set has it.
  auto small = std::make_unique<TSmallintField>();
  small->SetFieldName(QStringLiteral("Small"));
  source.AddField(std::move(small));
  source.CreateField(ftWideString, QStringLiteral("Text"), 33);
  source.CreateField(ftFloat, QStringLiteral("Hidden"))->SetVisible(false);
  TTestDataSet target;
  // The definitions follow the visible fields, so the hidden one is left out and two remain. The
  // small integer becomes a large one with size 0, and the text keeps its size of 33.
  target.AssignFields({source.Fields(0), source.Fields(1), source.Fields(2)});
  EXPECT_FALSE(target.Active());
  ASSERT_EQ(target.FieldDefs().size(), 2);
  EXPECT_EQ(target.FieldDefs().at(0).DataType, ftLargeint);
  EXPECT_EQ(target.FieldDefs().at(0).Size, 0);
  EXPECT_EQ(target.FieldDefs().at(1).DataType, ftWideString);
  EXPECT_EQ(target.FieldDefs().at(1).Size, 33);
}

// ---- Field data and field classes ----------------------------------------------------------------------

class FieldClassTest : public ::testing::Test {
protected:
  void SetUp() override { DataFieldsModuleStart(); }
  TField* Make(TFieldType type, const char* name, int size = 0) {
    return Ds.CreateField(type, QLatin1String(name), size);
  }
  // Leaves the data set in insert state on a new record, so that fields can be set at once. Fields
  // have to be made before this call.
  void OpenOneRecord() {
    Ds.Open();
    Ds.Append();
  }
  TTestDataSet Ds;
};

// Creating a field by type must give the data layer's own class, which the casts check. A graphic
// field is recognised by its type, as it must keep ftGraphic and not turn into a plain blob.
TEST_F(FieldClassTest, DefaultClassesAreTheDataLayers) {
  EXPECT_NE(dynamic_cast<TDLStringField*>(Make(ftString, "S", 10)), nullptr);
  EXPECT_NE(dynamic_cast<TDLWideStringField*>(Make(ftWideString, "W", 10)), nullptr);
  EXPECT_NE(dynamic_cast<TDLFloatField*>(Make(ftFloat, "F")), nullptr);
  EXPECT_NE(dynamic_cast<TDLCurrencyField*>(Make(ftCurrency, "C")), nullptr);
  EXPECT_NE(dynamic_cast<TDLBlobField*>(Make(ftBlob, "B")), nullptr);
  EXPECT_EQ(Make(ftGraphic, "G")->DataType(), ftGraphic);
  EXPECT_NE(dynamic_cast<TDLMemoField*>(Make(ftMemo, "M")), nullptr);
  EXPECT_NE(dynamic_cast<TDLWideMemoField*>(Make(ftWideMemo, "WM")), nullptr);
  // A type the store does not hold has no field class.
  EXPECT_THROW(Make(ftDataSet, "D"), EDatabaseError);
}

TEST_F(FieldClassTest, EmptyTextIsNotNull) {
  TField* s = Make(ftString, "S", 10);
  TField* w = Make(ftWideString, "W", 10);
  OpenOneRecord();
  EXPECT_TRUE(s->IsNull());
  // A default QString is null in Qt's sense, yet setting it stores an empty text. Clear is the way
  // to make the field null again.
  s->SetAsString(QString());
  w->SetAsString(QString());
  EXPECT_FALSE(s->IsNull());
  EXPECT_FALSE(w->IsNull());
  EXPECT_EQ(s->Value(), QVariant(QString()));
  s->Clear();
  EXPECT_TRUE(s->IsNull());
  EXPECT_FALSE(s->Value().isValid());
}

TEST_F(FieldClassTest, WideTextLongerThanItsSizeIsKept) {
  TField* w = Make(ftWideString, "W", 10);
  OpenOneRecord();
  const QString typed = QStringLiteral("fifteen chars!!");
  w->SetAsString(typed);
  Ds.Post();
  EXPECT_EQ(w->AsString(), typed);
  // Fifteen characters and the terminating NUL take 16 * 2 = 32 bytes, more than the declared size
  // of 10 would need.
  EXPECT_GE(w->GetDataSize(), 32);
}

TEST_F(FieldClassTest, NumberTextFollowsScale) {
  auto* f = static_cast<TDLFloatField*>(Make(ftFloat, "F"));
  auto* c = static_cast<TDLCurrencyField*>(Make(ftCurrency, "C"));
  OpenOneRecord();
  f->SetValue(1.5);
  c->SetValue(1.5);
  f->SetScale(2);
  c->SetScale(2);
  // The scale does not pad the text of a float field, while the currency field shows two decimals.
  // Its display text depends on the system locale, so the expected text comes from the same
  // locale.
  EXPECT_EQ(f->DisplayText(), QStringLiteral("1.5"));
  EXPECT_EQ(c->DisplayText(), QLocale::system().toCurrencyString(1.5, QString(), 2));
  EXPECT_EQ(c->Text(), QStringLiteral("1.50"));
  f->SetDisplayFormat(QStringLiteral("#,##0.00"));
  f->SetValue(-1234.5);
  EXPECT_EQ(f->DisplayText(), QStringLiteral("-1,234.50"));
  // A float field keeps its scale between 0 and its precision, so -3 becomes 0 and 99 is cut down.
  // The currency field accepts the negative scale as it is.
  f->SetScale(-3);
  c->SetScale(-3);
  EXPECT_EQ(f->Scale(), 0);
  EXPECT_EQ(c->Scale(), -3);
  f->SetScale(99);
  EXPECT_EQ(f->Scale(), f->Precision());
}

TEST_F(FieldClassTest, BooleanAndGuidValues) {
  TField* b = Make(ftBoolean, "B");
  TField* g = Make(ftGuid, "G");
  OpenOneRecord();
  // Sixteen bits with the low byte zero. Copying the first byte would store false, so the value
  // has to be tested as a whole and stored as the single byte 1.
  const quint16 wide = 0x100;
  Ds.SetFieldData(b, &wide);
  EXPECT_EQ(Ds.GetActiveRecData()->GetRawData(b->Def()), QByteArray(1, '\1'));
  EXPECT_TRUE(b->AsBoolean());
  const QUuid guid = QUuid::createUuid();
  g->SetAsString(GUIDToString(guid));
  EXPECT_EQ(Ds.GetActiveRecData()->GetRawData(g->Def()), GUIDToBytes(guid));
  EXPECT_EQ(g->AsString(), GUIDToString(guid));
  EXPECT_EQ(GUIDFieldAsString(g, true), u'\'' + GUIDToString(guid) + u'\'');
  EXPECT_THROW(g->SetAsString(QStringLiteral("not a guid")), EConvertError);
}

// A text that holds a NUL character is no number, though the text up to it would read as one.
TEST_F(FieldClassTest, WholeNumbersRefuseATextWithANul) {
  TField* large = Make(ftLargeint, "L");
  TField* small = Make(ftInteger, "I");
  OpenOneRecord();
  // Joined from pieces so that the NUL really is inside the QString, with text after it.
  const QString typed = QStringLiteral("1") + QChar(0) + QStringLiteral("abc");
  for (TField* field : {large, small}) {
    field->SetAsString(QStringLiteral("7"));
    EXPECT_THROW(field->SetAsString(typed), EConvertError) << field->FieldName().toStdString();
    // The refused text must not disturb the value set before it.
    EXPECT_EQ(field->AsString(), QStringLiteral("7"));
  }
}

TEST_F(FieldClassTest, BlobValuesAndStreams) {
  TField* blob = Make(ftBlob, "B");
  TField* wide = Make(ftWideMemo, "WM");
  TField* memo = Make(ftMemo, "M");
  TField* text = Make(ftWideString, "T", 5);
  OpenOneRecord();
  EXPECT_FALSE(blob->Value().isValid());
  EXPECT_EQ(blob->AsWideString(), QString());
  blob->SetAsBytes(QByteArray("abc"));
  EXPECT_EQ(blob->Value(), QVariant(QByteArray("abc")));
  // Read as 16-bit units, three bytes hold one whole character; the odd byte is not counted,
  // unlike in BytesToString.
  EXPECT_EQ(blob->AsWideString().size(), 1);
  EXPECT_TRUE(blob->Modified());
  wide->SetAsString(QStringLiteral("wide text"));
  EXPECT_EQ(wide->Value(), QVariant(QStringLiteral("wide text")));
  EXPECT_EQ(wide->Text(), QStringLiteral("wide text"));

  {
    // A write stream freed unwritten leaves an empty value that is not NULL.
    TDLBlobStream stream(memo, bmWrite);
  }
  EXPECT_FALSE(memo->IsNull());
  EXPECT_TRUE(Ds.GetActiveRecData()->GetModified(memo->Def()));
  EXPECT_EQ(memo->AsString(), QString());
  {
    TDLBlobStream stream(memo, bmWrite);
    const QByteArray hundred(100, 'x');
    stream.Write(hundred.constData(), hundred.size());
    // Room is taken in larger steps than the data needs: 100 bytes lead to a capacity of 128. The
    // stored value still has exactly 100.
    EXPECT_EQ(stream.Capacity(), 128);
  }
  EXPECT_EQ(Ds.GetActiveRecData()->GetBlobData(memo->Def()).size(), 100);
  try {
    Ds.CreateBlobStream(text, bmRead);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Not a blob field"));
  }
  // Back in browse state, so opening a stream for writing is refused. The message is compared
  // whole, including the space at its end.
  Ds.Post();
  try {
    TDLBlobStream stream(blob, bmWrite);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Not editing "));
  }
  Ds.Close();
  // Changed while the data set is closed. The rows come back on opening, so the blob still holds
  // abc below.
  blob->SetReadOnly(true);
  blob->SetDisplayLabel(QStringLiteral("Picture"));
  Ds.Open();
  Ds.Edit();
  try {
    TDLBlobStream stream(blob, bmReadWrite);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Field is ReadOnly Picture"));
  }
  // A read-only field refuses a stream that may write but still allows one for reading.
  TDLBlobStream reader(blob, bmRead);
  EXPECT_EQ(reader.ReadAll(), QByteArray("abc"));
}

TEST_F(FieldClassTest, RawFieldDataAndFullData) {
  TField* w = Make(ftWideString, "W", 10);
  OpenOneRecord();
  QByteArray data("untouched");
  Ds.SetRawFieldData(w, StringToBytes(u"raw"), true);
  EXPECT_TRUE(Ds.GetRawFieldData(w, data));
  EXPECT_EQ(BytesToString(data), QStringLiteral("raw"));
  EXPECT_TRUE(Ds.HasFullData(w));
  // Discarding applies to the given field types. Afterwards the value cannot be had in full, as
  // this data set has no other place to fetch it from.
  Ds.DiscardData(TFieldTypes{ftWideString});
  EXPECT_FALSE(Ds.RequestFullData(w));
  // Cancelling drops the one record there was, so the raw read that follows has nothing to read
  // and answers false.
  Ds.Cancel();
  EXPECT_FALSE(Ds.GetRawFieldData(w, data));
}

} // namespace
