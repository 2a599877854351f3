/*
 * Drives the memo dialog over the text field s of a one-table database and checks what reaches the
 * field, the data set's state and the files. A dialog test opens its table, then calls Edit, which
 * lets a callback act on the open form and press a closing button; the assertions on the data set
 * follow once the dialog is gone. Load and Save take their file name from the static
 * TScriptedOpenDialog::NextFile, so it has to be set before either button is clicked. The
 * remaining checks call the text and link helpers directly, without a form.
 */
#include "Button.h"
#include "MemoView.h"
#include "ValueTextEdit.h"
#include "StatusBar.h"
#include "ValueEditorFixtures.h"
#include "Settings.h"
#include "ValueLinks.h"

#include <QScrollBar>
#include <QTest>

namespace {

class MemoViewTest : public ValueEditorTest {
protected:
  // Runs the editor on field s, lets Action act on the form, then presses the button named Close.
  void Edit(const std::function<void(TfrmMemoView*)>& Action, const char* Close = "OKButton") {
    // Becomes true only inside the callback and only for a form of the expected class, so a dialog
    // that never opened fails the test instead of passing unnoticed.
    bool ran = false;
    // Registered before EditText, which returns only after the dialog has closed. That is also why
    // the callback may capture locals by reference.
    WhenModal([&](QWidget* Modal) {
      auto* form = Form<TfrmMemoView>(Modal);
      ran = form != nullptr;
      if (form && Action)
        Action(form);
      // A null Close means that Action has already closed the form itself, as the Escape test
      // does.
      if (Close)
        Button<TDroqButton>(Modal, Close)->click();
    });
    TfrmMemoView::EditText(Field("s"));
    EXPECT_TRUE(ran);
  }
  static void Type(TfrmMemoView* Form, const QString& Text) { QTest::keyClicks(Form->DataMemo(), Text); }
};

TEST_F(MemoViewTest, WritesBackOnlyAChangedTextAndNeverNull) {
  OpenTable(QStringLiteral("create table t(id integer primary key, s text); insert into t values (1, null), (2, 'abc')"));
  // A NULL confirmed untouched stays NULL and the data set stays in browse state.
  Edit(nullptr);
  EXPECT_EQ(Ds.State(), dsBrowse);
  EXPECT_TRUE(Field("s")->IsNull());

  // Unchanged, or changed and changed back: nothing written.
  Ds.Next();
  // Modified follows the text and not the keystrokes: "x" sets it, and the Backspace that restores
  // "abc" clears it again.
  Edit([](TfrmMemoView* Form) {
    Type(Form, QStringLiteral("x"));
    EXPECT_TRUE(Form->Modified());
    QTest::keyClick(Form->DataMemo(), Qt::Key_Backspace);
    EXPECT_FALSE(Form->Modified());
  });
  EXPECT_EQ(Ds.State(), dsBrowse);

  // Cleared and confirmed: '' and not NULL, left in edit state for the caller to post.
  Edit([](TfrmMemoView* Form) { Button<TDroqButton>(Form, "ClearButton")->click(); });
  EXPECT_EQ(Ds.State(), dsEdit);
  EXPECT_FALSE(Field("s")->IsNull());
  EXPECT_EQ(Field("s")->AsString(), QString());
  // Posting and reopening reads the row afresh, which shows that the empty text was stored as ''
  // and did not turn into NULL on the way.
  Ds.Post();
  Ds.Close();
  Ds.Open();
  Ds.Last();
  EXPECT_FALSE(Field("s")->IsNull());
}

TEST_F(MemoViewTest, EscapeCancelsAndAnInsertedRecordStaysInInsert) {
  OpenTable(QStringLiteral("create table t(id integer primary key, s text); insert into t values (1, 'abc')"));
  Edit(
      [](TfrmMemoView* Form) {
        Type(Form, QStringLiteral("zz"));
        QTest::keyClick(Form->DataMemo(), Qt::Key_Escape);
      },
      nullptr);
  EXPECT_EQ(Ds.State(), dsBrowse);
  EXPECT_EQ(Field("s")->AsString(), QStringLiteral("abc"));

  Ds.Append();
  // Counts calls to Edit on the data set. An appended record can already be written to, so the
  // dialog has to leave it in insert state and the count at zero.
  int edits = 0;
  Ds.BeforeEdit = [&edits](TDataSet*) { ++edits; };
  Edit([](TfrmMemoView* Form) { Type(Form, QStringLiteral("new")); });
  EXPECT_EQ(Ds.State(), dsInsert);
  EXPECT_EQ(edits, 0);
  EXPECT_EQ(Field("s")->AsString(), QStringLiteral("new"));
  // Drops the appended record, which was never posted.
  Ds.Cancel();
}

TEST_F(MemoViewTest, AReadOnlyValueCanOnlyBeSaved) {
  OpenTable(QStringLiteral("create table t(id integer primary key, s text); insert into t values (1, 'keep')"));
  Ds.SetReadOnly(true);
  const QString dropped = FilePath(QStringLiteral("dropped.txt"));
  WriteFile(dropped, "other");
  TScriptedOpenDialog::NextFile = FilePath(QStringLiteral("saved.txt"));
  // Loading, clearing, typing and dropping are all closed to a read-only value, while Save still
  // works and writes the field's text. The form is then confirmed with OK, and the data set stays
  // in browse state.
  Edit([&](TfrmMemoView* Form) {
    EXPECT_FALSE(Button<TDroqButton>(Form, "LoadButton")->isEnabled());
    EXPECT_FALSE(Button<TDroqButton>(Form, "ClearButton")->isEnabled());
    EXPECT_TRUE(Form->DataMemo()->isReadOnly());
    Form->FilesDropped({dropped});
    EXPECT_EQ(Form->Text(), QStringLiteral("keep"));
    Button<TDroqButton>(Form, "SaveButton")->click();
  });
  EXPECT_EQ(ReadFile(TScriptedOpenDialog::NextFile), QByteArray("keep"));
  EXPECT_EQ(Ds.State(), dsBrowse);
}

TEST_F(MemoViewTest, DropsSaveAndLoadKeepTheTextExactly) {
  // Chosen to expose losses: a non-ASCII letter, a character outside the 16-bit range and CRLF
  // line ends, the last one at the very end of the text.
  const QString text = QStringLiteral("caf\u00e9 \U0001F600\r\nline two\r\n");
  OpenTable(QStringLiteral("create table t(id integer primary key, s text); insert into t values (1, 'old')"));
  const QString one = FilePath(QStringLiteral("one.txt"));
  const QString two = FilePath(QStringLiteral("two.txt"));
  WriteFile(one, text.toUtf8());
  WriteFile(two, "second");
  const QString saved = FilePath(QStringLiteral("saved.txt"));
  Edit([&](TfrmMemoView* Form) {
    // Two files dropped at once are ignored and the text stays "old"; a single file replaces it.
    Form->FilesDropped({one, two});
    EXPECT_EQ(Form->Text(), QStringLiteral("old"));
    Form->FilesDropped({one});
    EXPECT_EQ(Form->Text(), text);
    // Save asks before replacing a file; Load reads back what Save wrote.
    TScriptedOpenDialog::NextFile = saved;
    Button<TDroqButton>(Form, "SaveButton")->click();
    EXPECT_TRUE(TScriptedOpenDialog::LastWasSave);
    EXPECT_TRUE(TScriptedOpenDialog::LastOptions.testFlag(ofOverwritePrompt));
    // Cleared first, so the text compared below can only have come from the file.
    Button<TDroqButton>(Form, "ClearButton")->click();
    Button<TDroqButton>(Form, "LoadButton")->click();
    EXPECT_EQ(Form->Text(), text);
    // 16 counts each CRLF and the emoji as one: 6 for the first line, 1 for its break, 8 for "line
    // two" and 1 for the last break. The string itself holds 19 UTF-16 units.
    EXPECT_EQ(Form->StatusBar()->Panel(3)->Text(), QStringLiteral("16 chars"));
    EXPECT_EQ(Form->StatusBar()->Panel(0)->Text(), QStringLiteral(" Modified"));
  });
  EXPECT_EQ(ReadFile(saved), text.toUtf8());
  EXPECT_EQ(Field("s")->AsString(), text);
}

TEST_F(MemoViewTest, OverlongWordsKeepBothScrollBars) {
  // The length of a single word decides, not that of the text: two words of 200 split by a line
  // feed still wrap, while one of 201 does not.
  EXPECT_TRUE(TfrmMemoView::IsWrappable(QString(150, 'a')));
  EXPECT_TRUE(TfrmMemoView::IsWrappable(QString(200, 'a') + QLatin1Char('\n') + QString(200, 'b')));
  EXPECT_FALSE(TfrmMemoView::IsWrappable(QStringLiteral("a ") + QString(201, 'w') + QStringLiteral(" b")));

  OpenTable(QStringLiteral("create table t(id integer primary key, s text); insert into t values (1, 'x')"));
  const QString file = FilePath(QStringLiteral("long.txt"));
  WriteFile(file, (QStringLiteral("a ") + QString(201, 'w')).toUtf8());
  Edit([&](TfrmMemoView* Form) {
    Form->SetWordWrap(true);
    // With the short text "x" wrapping is in force and hides the horizontal bar. The file loaded
    // next holds a word of 201 characters, after which neither wrap setting may switch a bar off.
    EXPECT_EQ(Form->DataMemo()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    TScriptedOpenDialog::NextFile = file;
    Button<TDroqButton>(Form, "LoadButton")->click();
    for (bool wrap : {true, false}) {
      Form->SetWordWrap(wrap);
      EXPECT_NE(Form->DataMemo()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff) << wrap;
      EXPECT_NE(Form->DataMemo()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff) << wrap;
    }
  }, "CancelButton");
}

TEST_F(MemoViewTest, TheWholeValueIsAskedForFirst) {
  // Ten characters over the default limit, so a value cut at that limit would show in the size of
  // Source. The SQL printf repeats "q" to that length.
  const int length = DefaultMaxBlobSize + 10;
  OpenTable(QStringLiteral("create table t(id integer primary key, s text); insert into t values (1, printf('%.*c', %1, 'q'))")
                .arg(length));
  Edit([&](TfrmMemoView* Form) { EXPECT_EQ(Form->Source().size(), length); }, "CancelButton");
  EXPECT_GT(Ds.FullDataRequests, 0);
}

TEST_F(MemoViewTest, StatusCountsCharactersAsTheUserSeesThem) {
  struct TCase {
    QString Text;
    qsizetype Count;
  };
  // Expected counts follow user-perceived characters. In the third case a, CRLF, b, CR, c and LF
  // make 6; a letter with its combining accent, a family joined by zero-width joiners and a flag
  // made of two regional indicators count as one each.
  const TCase cases[] = {
      {QString(), 0},
      {QStringLiteral("abc"), 3},
      {QStringLiteral("a\r\nb\rc\n"), 6},
      {QStringLiteral("e\u0301t\u00e9"), 3},
      {QStringLiteral("\U0001F600x"), 2},
      {QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467!"), 2},
      {QStringLiteral("x\U0001F1E9\U0001F1EA"), 2},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(CharacterCount(c.Text), c.Count) << qPrintable(c.Text);
  EXPECT_EQ(DetectLineBreak(QStringLiteral("a\r\nb\nc")), QStringLiteral("\r\n"));
  EXPECT_EQ(DetectLineBreak(QStringLiteral("a\rb")), QStringLiteral("\r"));
  // A text without any break gets a line feed.
  EXPECT_EQ(DetectLineBreak(QStringLiteral("ab")), QStringLiteral("\n"));
}

TEST_F(MemoViewTest, LinksOpenOnlyTrustedSchemesWithoutAsking) {
  const QString line = QStringLiteral("see https://example.org/a?b=1, or mailto:x@y.z and run:thing.");
  struct TCase {
    int Position;
    QString Link;
  };
  // The first link covers positions 4 to 28, so both its ends are tried, and 29 is the comma after
  // it, which belongs to no link. The final full stop is likewise left out of run:thing.
  const TCase cases[] = {
      {0, QString()},
      {4, QStringLiteral("https://example.org/a?b=1")},
      {20, QStringLiteral("https://example.org/a?b=1")},
      {28, QStringLiteral("https://example.org/a?b=1")},
      {29, QString()},
      {38, QStringLiteral("mailto:x@y.z")},
      {56, QStringLiteral("run:thing")},
      {static_cast<int>(line.size()) - 1, QString()},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(LinkAt(line, c.Position), c.Link) << c.Position;
  EXPECT_TRUE(IsTrustedLinkScheme(QStringLiteral("HTTPS://x")));
  EXPECT_TRUE(IsTrustedLinkScheme(QStringLiteral("mailto:a@b")));
  EXPECT_FALSE(IsTrustedLinkScheme(QStringLiteral("file:///bin/sh")));
  // LinkAt does find run:thing above; being recognised as a link does not put a scheme on the
  // accepted list.
  EXPECT_FALSE(IsTrustedLinkScheme(QStringLiteral("run:thing")));
}

} // namespace
