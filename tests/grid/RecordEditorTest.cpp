/*
 * Drives the modal record editor over the fixture's data set and checks the editor chosen for each
 * field, the effect of the ways to close it, the editor a blob's buttons open, and scrolling to
 * the focused editor. The form holds the test inside Execute until it closes, so Run registers the
 * work on the form first and then starts it. That work ends by closing the form, which lets
 * Execute return. The outcome is then read from the state of the shared data set Ds, which carries
 * over from one run to the next within a test.
 */
#include "BlobView.h"
#include "Button.h"
#include "DBButtonEdit.h"
#include "DBCheckBox.h"
#include "DBDateEdit.h"
#include "DBNavigator.h"
#include "DBRichEdit.h"
#include "DBTextEdit.h"
#include "Data.MemDataSet.h"
#include "GroupBox.h"
#include "ImageView.h"
#include "MemoView.h"
#include "RecordEditor.h"
#include "UI.UxGuide.Intf.h"
#include "ValueEditorFixtures.h"

#include <QBuffer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

class RecordEditorTest : public ValueEditorTest {
protected:
  // Runs the record editor on Ds; Action sees the form, then Close is pressed (none: the close box).
  void Run(const std::function<void(TfrmRecordEditor*)>& Action, const char* Close = "CancelButton") {
    // Set only once the form has been found, and checked at the end: otherwise a form that never
    // opened would pass with none of the checks in Action made.
    bool ran = false;
    // Registered before Execute, which does not return while the form is open. The captures by
    // reference hold because the locals live until Execute is over.
    WhenModal([&](QWidget* Modal) {
      auto* form = Form<TfrmRecordEditor>(Modal);
      ran = form != nullptr;
      // A failed ASSERT inside Action returns from Action alone, so the form is still closed below
      // and the run ends.
      if (form && Action)
        Action(form);
      if (Close)
        Button<TDroqButton>(Modal, Close)->click();
      else
        Modal->close();
    });
    std::unique_ptr<TfrmRecordEditor> form(new TfrmRecordEditor());
    form->SetDataSet(&Ds);
    form->Execute();
    EXPECT_TRUE(ran);
  }
  // The class of the value editor that opens while Click runs, cancelled at once.
  static QString OpenedEditor(const std::function<void()>& Click) {
    QString opened;
    // The record editor is itself modal, so it is remembered here; only a modal window other than
    // it counts as the value editor.
    QWidget* outer = QApplication::activeModalWidget();
    auto* timer = new QTimer;
    // Click blocks inside the value editor's own event loop, so a repeating timer has to look for
    // the new window from within that loop. A tick that finds no window, or still the outer one,
    // leaves the timer running.
    QObject::connect(timer, &QTimer::timeout, timer, [&opened, outer, timer] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || modal == outer)
        return;
      // Stopped before Cancel is pressed, so that no later tick acts on a second window.
      timer->stop();
      timer->deleteLater();
      opened = QString::fromLatin1(modal->metaObject()->className());
      if (auto* cancel = modal->findChild<TDroqButton*>(QStringLiteral("CancelButton")))
        cancel->click();
    });
    timer->start(5);
    Click();
    return opened;
  }
};

TEST_F(RecordEditorTest, EachVisibleDataFieldGetsTheEditorOfItsType) {
  // The columns short and long differ only in their length: 50 characters get a single line, 200
  // get several lines as the memo does.
  OpenTable(QStringLiteral("create table t(id integer primary key, short varchar(50), memo text, "
                           "long varchar(200), amount float, flag boolean, born date, photo blob, secret text, "
                           "derived integer); insert into t values (1, 'a', 'b', 'c', 1.5, 1, '2020-01-02', x'00', "
                           "'s', 7)"));
  // A hidden field and a calculated one must get neither an editor nor a caption; both are changed
  // before the form is built.
  Field("secret")->SetVisible(false);
  Field("derived")->SetFieldKind(fkCalculated);
  const int textBox = GetUxGuide()->GetTextBoxHeight();
  Run([&](TfrmRecordEditor* Form) {
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Record Editor"));
    EXPECT_EQ(Form->objectName(), QStringLiteral("RecordEditor"));
    EXPECT_EQ(Form->RecordGroupBox()->title(), QStringLiteral("Record 1"));
    EXPECT_FALSE(Form->Navigator()->Buttons()->Button(nbFilter)->isVisible());
    EXPECT_TRUE(Form->Navigator()->Buttons()->Button(nbFirst)->isVisible());

    auto* shortEdit = qobject_cast<TDroqDBRichEdit*>(Form->Editor(QStringLiteral("short")));
    ASSERT_TRUE(shortEdit);
    // One line high; the others show several.
    const int line = shortEdit->fontMetrics().height();
    EXPECT_GE(shortEdit->height(), textBox);
    // Less than two text lines high, so a second line cannot show in full.
    EXPECT_LT(shortEdit->height(), 2 * line);
    EXPECT_EQ(shortEdit->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(shortEdit->toPlainText(), QStringLiteral("a"));
    for (const char* multi : {"memo", "long"}) {
      auto* edit = qobject_cast<TDroqDBRichEdit*>(Form->Editor(QString::fromLatin1(multi)));
      ASSERT_TRUE(edit) << multi;
      EXPECT_GT(edit->height(), 3 * line) << multi;
      EXPECT_EQ(edit->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn) << multi;
    }
    EXPECT_TRUE(qobject_cast<TDroqDBTextEdit*>(Form->Editor(QStringLiteral("id"))));
    EXPECT_TRUE(qobject_cast<TDroqDBTextEdit*>(Form->Editor(QStringLiteral("amount"))));
    EXPECT_TRUE(qobject_cast<TDroqDBCheckBox*>(Form->Editor(QStringLiteral("flag"))));
    EXPECT_TRUE(qobject_cast<TDroqDBDateEdit*>(Form->Editor(QStringLiteral("born"))));
    auto* blob = qobject_cast<TDroqDBButtonEdit*>(Form->Editor(QStringLiteral("photo")));
    ASSERT_TRUE(blob);
    // The button edit serves here as a strip of buttons only, without its text part.
    EXPECT_FALSE(blob->Edit()->isVisible());
    QStringList captions;
    // The loop relies on Button giving null past the last button.
    for (int i = 0; blob->Button(i); ++i)
      captions << blob->Button(i)->text();
    EXPECT_EQ(captions, (QStringList{"Auto", "Hex Editor", "Image Editor", "Text Editor"}));
    for (const char* none : {"secret", "derived"}) {
      EXPECT_FALSE(Form->Editor(QString::fromLatin1(none))) << none;
      EXPECT_FALSE(Form->findChild<QWidget*>(QStringLiteral("Caption_") + QString::fromLatin1(none))) << none;
    }
  });

  // A data set that cannot be modified is viewed.
  Ds.SetReadOnly(true);
  Run([](TfrmRecordEditor* Form) { EXPECT_EQ(Form->windowTitle(), QStringLiteral("Record Viewer")); });
}

TEST_F(RecordEditorTest, AFieldTypeWithoutAnEditorShowsNoForm) {
  // The record stores take none of the types without an editor: a data set that declares one.
  class TOddDataSet : public TDLMemDataSet {
  protected:
    // Gives the type a field class so that the field can be created at all; every other type goes
    // to the base class. The refusal then has to come from the record editor and not from the data
    // set.
    TFieldClass GetFieldClass(TFieldType Type) override {
      return Type == ftTypedBinary ? DefaultFieldClass(Type) : TDLMemDataSet::GetFieldClass(Type);
    }
  } memory;
  memory.CreateField(ftInteger, QStringLiteral("id"));
  memory.CreateField(ftTypedBinary, QStringLiteral("odd"));
  // Should a form show after all, it is closed, so that the test ends.
  bool shown = false;
  // The guard can fire only while an event loop runs. When Execute raises before showing the form,
  // no loop starts and shown stays false.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&shown] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      shown = true;
      modal->close();
    }
  });
  guard.start(200);
  std::unique_ptr<TfrmRecordEditor> form(new TfrmRecordEditor());
  form->SetDataSet(&memory);
  try {
    form->Execute();
    // Reached only when Execute returns without raising.
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Unsupported field type"));
  }
  EXPECT_FALSE(shown);
  EXPECT_FALSE(form->isVisible());
}

TEST_F(RecordEditorTest, OkPostsCancelCancelsAndTheCloseBoxDoesNeither) {
  OpenTable(QStringLiteral("create table t(id integer primary key, name varchar(20)); "
                           "insert into t values (1, 'one'), (2, 'two')"));
  int posts = 0;
  Ds.AfterPost = [&](TDataSet*) { ++posts; };
  // OK on an untouched record posts nothing.
  Run(nullptr, "OKButton");
  EXPECT_EQ(posts, 0);

  // Typed and OK: posted.
  Run([](TfrmRecordEditor* Form) {
    auto* edit = qobject_cast<TDroqDBRichEdit*>(Form->Editor(QStringLiteral("name")));
    edit->setFocus();
    // The cursor goes behind the existing text, so that typing ! turns one into one! and not into
    // !one.
    edit->moveCursor(QTextCursor::End);
    QTest::keyClicks(edit, QStringLiteral("!"));
  }, "OKButton");
  EXPECT_EQ(posts, 1);
  EXPECT_EQ(Field("name")->AsString(), QStringLiteral("one!"));

  // The close box leaves the edit open; Cancel ends it, even when nothing was changed.
  Run([](TfrmRecordEditor*) {}, nullptr);
  EXPECT_EQ(Ds.State(), dsBrowse);
  // Opens an edit without changing a value, so what follows shows the buttons' effect on the state
  // alone: the close box keeps dsEdit, Cancel returns to dsBrowse.
  Ds.Edit();
  Run(nullptr, nullptr);
  EXPECT_EQ(Ds.State(), dsEdit);
  Run(nullptr, "CancelButton");
  EXPECT_EQ(Ds.State(), dsBrowse);
  // Still the one post made by OK: neither the close box nor Cancel has posted.
  EXPECT_EQ(posts, 1);

  // A new record is named so.
  Ds.Append();
  // Run presses Cancel by default, which discards the appended record and so brings the data set
  // back to browsing.
  Run([](TfrmRecordEditor* Form) { EXPECT_EQ(Form->RecordGroupBox()->title(), QStringLiteral("New record")); });
  EXPECT_EQ(Ds.State(), dsBrowse);
}

TEST_F(RecordEditorTest, AutoOpensTheEditorTheValueCallsFor) {
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  OpenTable(QStringLiteral("create table t(id integer primary key, b blob)"));
  struct TCase {
    QByteArray Value;
    const char* Editor;
  };
  // Plain ASCII opens as text even with a line break and a tab, and a PNG opens as an image. The
  // empty value and the UTF-8 text, whose last letter takes the two bytes C3 A9, both go to the
  // hex editor.
  const TCase cases[] = {
      {QByteArray("Hello world\r\n\tagain"), "TfrmMemoView"},
      {png, "TfrmImageView"},
      {QByteArray(), "TfrmBlobView"},
      {QStringLiteral("caf\u00e9").toUtf8(), "TfrmBlobView"},
  };
  for (const TCase& c : cases) {
    Ds.Append();
    Field("b")->SetAsBytes(c.Value);
    Ds.Post();
  }
  Ds.First();
  // Record n holds the value of case n, so the cases and the records must advance together; the
  // Next below keeps them in step.
  for (const TCase& c : cases) {
    Run([&](TfrmRecordEditor* Form) {
      auto* strip = qobject_cast<TDroqDBButtonEdit*>(Form->Editor(QStringLiteral("b")));
      EXPECT_EQ(OpenedEditor([&] { strip->Button(0)->click(); }), QString::fromLatin1(c.Editor)) << c.Editor;
    });
    Ds.Next();
  }
  // The other buttons open their editor whatever the value.
  Ds.First();
  // The current record is the plain text again, which Auto would open in the text editor; buttons
  // 1 and 2 must open the hex and image editors all the same.
  Run([&](TfrmRecordEditor* Form) {
    auto* strip = qobject_cast<TDroqDBButtonEdit*>(Form->Editor(QStringLiteral("b")));
    EXPECT_EQ(OpenedEditor([&] { strip->Button(1)->click(); }), QStringLiteral("TfrmBlobView"));
    EXPECT_EQ(OpenedEditor([&] { strip->Button(2)->click(); }), QStringLiteral("TfrmImageView"));
    EXPECT_EQ(OpenedEditor([&] { strip->Button(3)->click(); }), QStringLiteral("TfrmMemoView"));
  });
}

TEST_F(RecordEditorTest, TheFocusedEditorIsScrolledIntoView) {
  QStringList columns;
  // Forty fields, c0 to c39, make the form's content taller than its scroll area; the assertion on
  // the bar's maximum below confirms it.
  for (int i = 0; i < 40; ++i)
    columns << QStringLiteral("c%1 integer").arg(i);
  OpenTable(QStringLiteral("create table t(%1); insert into t(c0) values (1)").arg(columns.join(QStringLiteral(", "))));
  Run([](TfrmRecordEditor* Form) {
    QScrollBar* bar = Form->ScrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const auto visible = [Form](QWidget* Editor) {
      // The editor's rectangle is taken in viewport coordinates, and contains asks for all of it:
      // an editor cut off at an edge counts as not visible.
      const QRect inViewport(Editor->mapTo(Form->ScrollArea()->viewport(), QPoint(0, 0)), Editor->size());
      return Form->ScrollArea()->viewport()->rect().contains(inViewport);
    };
    QWidget* last = Form->Editor(QStringLiteral("c39"));
    EXPECT_FALSE(visible(last));
    last->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(visible(last));
    QWidget* middle = Form->Editor(QStringLiteral("c20"));
    middle->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(visible(middle));
    Form->Editor(QStringLiteral("c0"))->setFocus();
    QApplication::processEvents();
    // Focus on the first field must scroll back to the very top, not merely far enough to show
    // that editor.
    EXPECT_EQ(bar->value(), 0);
  });
}

} // namespace
