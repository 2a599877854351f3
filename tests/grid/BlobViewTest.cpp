/*
 * Drives the modal blob editor through its buttons, keys and dropped files and checks what reaches
 * the data set and the database. Edit arms an action, opens the form on field b of the current
 * record and returns once the form has closed; the tests then look at the data set's state or at
 * the stored value. A net change puts the record in edit state, while unchanged bytes leave it in
 * browse state. Large values, read-only data, an in-memory data set and the scroll bar are covered
 * too.
 */
#include "BlobView.h"
#include "Button.h"
#include "Data.MemDataSet.h"
#include "HexEditor.h"
#include "ScrollBar.h"
#include "Settings.h"
#include "StatusBar.h"
#include "ValueEditorFixtures.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

class BlobViewTest : public ValueEditorTest {
protected:
  // WhenModal has to be armed before EditBlob, which returns only after the form closes. Action
  // runs while the form is open, then the button named by Close is clicked; pass nullptr when
  // Action closes the form itself.
  void Edit(const std::function<void(TfrmBlobView*)>& Action, const char* Close = "OKButton") {
    bool ran = false;
    WhenModal([&](QWidget* Modal) {
      auto* form = Form<TfrmBlobView>(Modal);
      ran = form != nullptr;
      if (form && Action)
        Action(form);
      // Also done for a form of another class: otherwise the modal loop would go on and ran could
      // not be checked.
      if (Close)
        Button<TDroqButton>(Modal, Close)->click();
    });
    TfrmBlobView::EditBlob(Field("b"));
    EXPECT_TRUE(ran);
  }
  void OpenBlobs() {
    OpenTable(QStringLiteral("create table t(id integer primary key, b blob); "
                             "insert into t values (1, x'0102030405'), (2, null), (3, x'')"));
  }
  // The stored value of row Id after posting.
  QVariant Stored(int Id) {
    // A second data set reads the database afresh, so an edit not yet posted in Ds does not count.
    TDLSQLDataSet query;
    query.SetDatabase(&Db);
    query.SetSQLStr(QStringLiteral("select b from t where id = %1").arg(Id));
    query.Open();
    return query.FieldByName(QStringLiteral("b"))->Value();
  }
};

TEST_F(BlobViewTest, EmptiedBytesAreNullAndUnchangedBytesWriteNothing) {
  OpenBlobs();
  const QString empty = FilePath(QStringLiteral("empty.bin"));
  WriteFile(empty, QByteArray());
  // Changed and changed back: nothing written, no edit state.
  Edit([](TfrmBlobView* Form) {
    QTest::keyClicks(Form->HexEditor(), QStringLiteral("ff"));
    EXPECT_TRUE(Form->Modified());
    EXPECT_EQ(Form->StatusBar()->Panel(0)->Text(), QStringLiteral(" Modified"));
    // Back to the first byte: typing ff replaced 01, and typing 01 restores it. Modified then
    // turns false, so it goes by the content and not by whether keys were pressed.
    Form->HexEditor()->SetSelection({0, 0}, {0, 0});
    QTest::keyClicks(Form->HexEditor(), QStringLiteral("01"));
    EXPECT_FALSE(Form->Modified());
  });
  EXPECT_EQ(Ds.State(), dsBrowse);

  // Clear, then OK: NULL.
  Edit([](TfrmBlobView* Form) { Button<TDroqButton>(Form, "ClearButton")->click(); });
  // OK writes the field but does not post, so the record stays in edit state until Post or Cancel.
  EXPECT_EQ(Ds.State(), dsEdit);
  EXPECT_TRUE(Field("b")->IsNull());
  Ds.Cancel();

  // Loading an empty file: NULL as well.
  TScriptedOpenDialog::NextFile = empty;
  Edit([](TfrmBlobView* Form) { Button<TDroqButton>(Form, "LoadButton")->click(); });
  EXPECT_FALSE(TScriptedOpenDialog::LastWasSave);
  Ds.Post();
  EXPECT_TRUE(Stored(1).isNull());

  // Clearing an empty value or a NULL writes nothing.
  for (int row : {2, 3}) {
    Ds.SetRecNo(row);
    // Row 3 keeps its empty blob: clearing it is no change, so it is not turned into NULL.
    Edit([](TfrmBlobView* Form) { Button<TDroqButton>(Form, "ClearButton")->click(); });
    EXPECT_EQ(Ds.State(), dsBrowse) << row;
  }
  // Escape acts as Cancel.
  Ds.First();
  Edit([](TfrmBlobView* Form) {
    QTest::keyClicks(Form->HexEditor(), QStringLiteral("ab"));
    QTest::keyClick(Form->HexEditor(), Qt::Key_Escape);
  }, nullptr);
  EXPECT_EQ(Ds.State(), dsBrowse);
}

TEST_F(BlobViewTest, AReadOnlyValueCanBeSavedAndCopiedOnly) {
  OpenBlobs();
  Ds.SetReadOnly(true);
  const QString saved = FilePath(QStringLiteral("saved.bin"));
  const QString dropped = FilePath(QStringLiteral("dropped.bin"));
  WriteFile(dropped, "zz");
  TScriptedOpenDialog::NextFile = saved;
  Edit([&](TfrmBlobView* Form) {
    for (const char* name : {"LoadButton", "ClearButton", "PasteButton"})
      EXPECT_FALSE(Button<TDroqButton>(Form, name)->isEnabled()) << name;
    EXPECT_TRUE(Form->HexEditor()->ReadOnly());
    // Called directly, past the disabled buttons, so the form itself has to refuse the file.
    Form->FilesDropped({dropped});
    EXPECT_EQ(Form->HexEditor()->AsBytes(), QByteArray("\x01\x02\x03\x04\x05"));
    Form->HexEditor()->SetSelection({0, 0}, {2, 0});
    EXPECT_TRUE(Button<TDroqButton>(Form, "CopyButton")->isEnabled());
    Button<TDroqButton>(Form, "SaveButton")->click();
    EXPECT_TRUE(TScriptedOpenDialog::LastOptions.testFlag(ofOverwritePrompt));
  });
  EXPECT_EQ(ReadFile(saved), QByteArray("\x01\x02\x03\x04\x05"));
  EXPECT_EQ(Ds.State(), dsBrowse);
}

TEST_F(BlobViewTest, LargeFilesAndShortenedValuesArriveWhole) {
  OpenBlobs();
  // 5 MiB is 5,242,880 bytes or 1,310,720 quint32 values, so the fill leaves no byte unset. The
  // fixed seed gives the same bytes on each run.
  QByteArray big(5 * 1024 * 1024, Qt::Uninitialized);
  QRandomGenerator generator(7);
  generator.fillRange(reinterpret_cast<quint32*>(big.data()), big.size() / 4);
  const QString in = FilePath(QStringLiteral("in.bin"));
  const QString out = FilePath(QStringLiteral("out.bin"));
  WriteFile(in, big);
  Edit([&](TfrmBlobView* Form) {
    // Two files at once are ignored: the editor still holds the five bytes of row 1.
    Form->FilesDropped({in, out});
    EXPECT_EQ(Form->HexEditor()->Size(), 5);
    Form->FilesDropped({in});
    TScriptedOpenDialog::NextFile = out;
    Button<TDroqButton>(Form, "SaveButton")->click();
    EXPECT_EQ(Form->StatusBar()->Panel(3)->Text(), QStringLiteral("5242880 bytes"));
  });
  EXPECT_EQ(ReadFile(out), big);
  Ds.Post();
  EXPECT_EQ(Stored(1).toByteArray(), big);

  // Above the blob limit the value is kept shortened; the editor reads it whole before it shows.
  Ds.Close();
  Ds.Open();
  ASSERT_FALSE(Ds.HasFullData(Field("b")));
  Edit([&](TfrmBlobView* Form) { EXPECT_EQ(Form->SourceData(), big); }, "CancelButton");

  // When it cannot be read whole, the user is told and nothing changes.
  Ds.Close();
  Ds.Open();
  Ds.FailFullData = true;
  try {
    // No WhenModal is armed here, so the error has to come before the form is shown.
    TfrmBlobView::EditBlob(Field("b"));
    ADD_FAILURE() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Could not load data for field b"));
  }
  EXPECT_EQ(Ds.State(), dsBrowse);

  // A new record shows its own bytes without asking for full data.
  Ds.Append();
  Field("b")->SetAsBytes(QByteArray("new"));
  const int requests = Ds.FullDataRequests;
  Edit([](TfrmBlobView* Form) { EXPECT_EQ(Form->SourceData(), QByteArray("new")); }, "CancelButton");
  EXPECT_EQ(Ds.FullDataRequests, requests);
  Ds.Cancel();
}

TEST_F(BlobViewTest, ANullOfAMemoryDataSetOpens) {
  TDLMemDataSet memory;
  memory.CreateField(ftBlob, QStringLiteral("b"));
  memory.Open();
  memory.Append();
  memory.Post();
  bool shown = false;
  WhenModal([&](QWidget* Modal) {
    shown = true;
    Button<TDroqButton>(Modal, "CancelButton")->click();
  });
  TfrmBlobView::EditBlob(memory.FieldByName(QStringLiteral("b")));
  EXPECT_TRUE(shown);
}

TEST_F(BlobViewTest, TheScrollBarShowsOnlyWhenRowsDoNotFit) {
  OpenBlobs();
  Edit([](TfrmBlobView* Form) {
    EXPECT_FALSE(Form->ScrollBar()->isVisible());
    Form->HexEditor()->SetAsBytes(QByteArray(16 * 1000, 'a'));
    // A failed ASSERT leaves just this lambda; Edit still clicks the close button.
    ASSERT_TRUE(Form->ScrollBar()->isVisible());
    EXPECT_EQ(Form->ScrollBar()->PageSize(), Form->HexEditor()->GetVisibleRowCount());
    EXPECT_EQ(Form->ScrollBar()->LargeChange(), 100);
    // Bar and editor follow each other: position 500 moves the top row, and top row 20 moves the
    // bar.
    Form->ScrollBar()->SetPosition(500);
    EXPECT_EQ(Form->HexEditor()->GetTopRow(), 500);
    Form->HexEditor()->SetTopRow(20);
    EXPECT_EQ(Form->ScrollBar()->Position(), 20);
    Form->HexEditor()->SetAsBytes(QByteArray(16, 'a'));
    EXPECT_FALSE(Form->ScrollBar()->isVisible());
  }, "CancelButton");
}

} // namespace
