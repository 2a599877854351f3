/*
 * Runs a modal editor over the text of one field: EditText requires the whole value, loads it with
 * LoadText, takes the reference for the modified test from the control itself and writes back
 * after OK. LoadText, which also serves the Load button and dropped files, sets the line break and
 * the wrappable flag that Text and ApplyWordWrap depend on. Edits of the document go through
 * TextChanged, which refreshes the status panels at once or, for a very long text, leaves the
 * character count to a timer. The free functions ahead of the form's methods count grapheme
 * clusters and find a text's line break.
 */
#include "MemoView.h"

#include "Button.h"
#include "CheckBox.h"
#include "DataSet.h"
#include "EditorTheme.Intf.h"
#include "Graphics.h"
#include "System.FileTools.h"
#include "System.ScopeGuard.h"
#include "System.Services.h"
#include "UI.OpenDialog.Intf.h"
#include "UI.Progress.h"
#include "UI.Scaling.h"
#include "UI.Settings.Intf.h"
#include "ValueLinks.h"
#include "ValueTextEdit.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace {

// Serves IsWrappable twice: as the length below which a text is not scanned at all, and as the
// longest run still allowed.
constexpr int cWrapRunLength = 200;
// Above this many characters the count waits until typing pauses.
constexpr int cImmediateCountLength = 1 << 20;

bool IsWideText(TField* Field) { return Field->DataType() == ftWideString || Field->DataType() == ftWideMemo; }

bool IsSeparator(QChar C) {
  return C == QLatin1Char(' ') || C == QLatin1Char('\t') || C == QLatin1Char('\r') || C == QLatin1Char('\n');
}

} // namespace

qsizetype CharacterCount(const QString& Text) {
  // Between two ASCII characters there is always a cluster boundary but inside CR LF, so only the
  // stretches that hold other characters go through the boundary finder.
  const qsizetype n = Text.size();
  const QChar* s = Text.constData();
  qsizetype count = 0;
  qsizetype i = 0;
  while (i < n) {
    // An ASCII character followed by ASCII or by the end is a cluster of its own; one followed by
    // anything else may carry a combining mark and goes to the finder. For "a", CR, LF, "e",
    // U+0301 the "a" counts 1, CR LF makes 2, and "e" with its accent makes 3.
    if (s[i].unicode() < 0x80 && (i + 1 == n || s[i + 1].unicode() < 0x80)) {
      i += (s[i] == QLatin1Char('\r') && i + 1 < n && s[i + 1] == QLatin1Char('\n')) ? 2 : 1;
      ++count;
      continue;
    }
    // The stretch grows until it ends between two ASCII characters that are not CR LF, where a
    // boundary is certain. In "éab" it takes "éa" and leaves "b" to the quick path, so no cluster
    // is cut in two.
    qsizetype end = i + 1;
    while (end < n && !(s[end - 1].unicode() < 0x80 && s[end].unicode() < 0x80 &&
                        !(s[end - 1] == QLatin1Char('\r') && s[end] == QLatin1Char('\n'))))
      ++end;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s + i, end - i);
    // The finder starts at position 0 and gives -1 past the end, so each positive result closes
    // one cluster.
    while (finder.toNextBoundary() > 0)
      ++count;
    i = end;
  }
  return count;
}

// The first break found decides for the whole text, so the scan stops there. A CR needs a look at
// the next character, with a bounds check for a CR that ends the text.
QString DetectLineBreak(const QString& Text) {
  for (qsizetype i = 0; i < Text.size(); ++i) {
    if (Text[i] == QLatin1Char('\n'))
      return QStringLiteral("\n");
    if (Text[i] == QLatin1Char('\r'))
      return i + 1 < Text.size() && Text[i + 1] == QLatin1Char('\n') ? QStringLiteral("\r\n") : QStringLiteral("\r");
  }
  return QStringLiteral("\n");
}

TfrmMemoView::TfrmMemoView(QWidget* Owner) : TValueEditorForm(Owner, QStringLiteral("TextEditor")) {
  BuildControls();
  // Without a primary screen a 1024 by 768 one is assumed, which caps the form at 921 by 691.
  const QRect screen = (QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry()
                                                      : QRect(0, 0, 1024, 768));
  resize(std::min(ScaleByScreen(640), screen.width() * 9 / 10),
         std::min(ScaleByScreen(480), screen.height() * 9 / 10));
}

TfrmMemoView::~TfrmMemoView() = default;

void TfrmMemoView::BuildControls() {
  FDataMemo = new TValueTextEdit(this);
  FDataMemo->setObjectName(QStringLiteral("DataMemo"));
  FDataMemo->setFont(font());
  FDataMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  FDataMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  OpenLinksOnClick(FDataMemo);
  BuildFrame(FDataMemo, FDataMemo);
  FStatusPanelModified = AddStatusPanel(spsText, QStringLiteral("Modified") + QString(11, ' '));
  FStatusPanelCursor = AddStatusPanel(spsText, QStringLiteral("10000000: 100"));
  FStatusPanelFieldName = AddStatusPanel(spsText, QStringLiteral("123456789012345678901234567890"));
  FStatusPanelSize = AddStatusPanel(spsText, QStringLiteral("100000000 chars"));
  FStatusPanelKeys = AddStatusPanel(spsKeyboardState, QStringLiteral("CAPS NUM SCRL"));

  FLoadButton = AddButton("LoadButton", tr("Load"), tr("Load text from file"));
  FSaveButton = AddButton("SaveButton", tr("Save"), tr("Save text to file"));
  FClearButton = AddButton("ClearButton", tr("Clear"), tr("Clear text"));
  AddOKCancelButtons();
  FWordWrapCheckBox = new TDroqCheckBox(this);
  FWordWrapCheckBox->setObjectName(QStringLiteral("WordWrapCheckBox"));
  FWordWrapCheckBox->SetCaption(tr("Word wrap"));
  // Room for the five buttons and the check box with their spacing and margins.
  FinishButtonColumn(ColumnHeight(6, 6), FWordWrapCheckBox);

  // Single shot and restarted by each change, so the count runs 150 ms after the last one and not
  // during typing.
  FSizeTimer = new QTimer(this);
  FSizeTimer->setSingleShot(true);
  FSizeTimer->setInterval(150);
  connect(FSizeTimer, &QTimer::timeout, this, &TfrmMemoView::UpdateSize);

  connect(FLoadButton, &TDroqButton::OnClick, this, [this] { LoadFromFile(); });
  connect(FSaveButton, &TDroqButton::OnClick, this, [this] { SaveToFile(); });
  connect(FClearButton, &TDroqButton::OnClick, this, [this] { ClearText(); });
  connect(FWordWrapCheckBox, &TDroqCheckBox::OnClick, this, [this] { ApplyWordWrap(); });
  // The handlers use the status panels and FSizeTimer, so they are connected after these exist.
  connect(FDataMemo, &QPlainTextEdit::textChanged, this, &TfrmMemoView::TextChanged);
  connect(FDataMemo, &QPlainTextEdit::cursorPositionChanged, this, &TfrmMemoView::UpdateCursor);
}

// Save stays enabled, as it only reads the text. The controls must have been built before this is
// called.
void TfrmMemoView::SetReadOnly(bool Value) {
  TValueEditorForm::SetReadOnly(Value);
  FLoadButton->setEnabled(!Value);
  FClearButton->setEnabled(!Value);
  FDataMemo->setReadOnly(Value);
}

bool TfrmMemoView::WordWrap() const { return FWordWrapCheckBox->isChecked(); }

void TfrmMemoView::SetWordWrap(bool Value) {
  FWordWrapCheckBox->setChecked(Value);
  ApplyWordWrap();
}

bool TfrmMemoView::IsWrappable(const QString& Text) {
  if (Text.size() < cWrapRunLength)
    return true;
  // A run of exactly 200 characters still passes; the 201st without a separator between makes the
  // text unwrappable.
  int run = 0;
  for (const QChar c : Text) {
    if (IsSeparator(c))
      run = 0;
    else if (++run > cWrapRunLength)
      return false;
  }
  return true;
}

void TfrmMemoView::ApplyWordWrap() {
  const bool wrap = WordWrap();
  FDataMemo->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  // A text with overlong runs keeps its horizontal bar: wrapping would break the runs anywhere.
  FDataMemo->setHorizontalScrollBarPolicy(FWrappable && wrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  if (auto settings = TryGetService<IUISettings>())
    settings->SetWordWrap(wrap);
}

QString TfrmMemoView::Text() const { return FDataMemo->ValueText(FLineBreak); }

void TfrmMemoView::LoadText(const QString& Value) {
  // The line break is set before the text, because a textChanged raised by SetValueText leads
  // through TextChanged and Modified to Text, which uses it. FSource stays as it is, so a text
  // loaded from a file counts as a change against the field's value.
  FLineBreak = DetectLineBreak(Value);
  FWrappable = IsWrappable(Value);
  FDataMemo->SetValueText(Value);
  ApplyWordWrap();
}

// The cheap count settles most edits; equal counts need the full comparison. It also catches a
// file with the same lines but other breaks: "a", LF, "b" against a source of "a", CR LF, "b" has
// the same document count but differs as text. Typing back to the source makes the text unmodified
// again.
bool TfrmMemoView::Modified() const {
  if (FDataMemo->document()->characterCount() != FSourceCharacterCount)
    return true;
  return Text() != FSource;
}

void TfrmMemoView::UpdateStatus() {
  FStatusPanelModified->SetText(Modified() ? QStringLiteral(" Modified") : QString());
  FStatusPanelFieldName->SetText(FField ? FField->FieldName() : QString());
  UpdateSize();
  UpdateCursor();
}

void TfrmMemoView::UpdateSize() {
  // Drops a pending delayed count, which this one makes needless.
  FSizeTimer->stop();
  FStatusPanelSize->SetText(QString::number(CharacterCount(Text())) + QStringLiteral(" chars"));
}

void TfrmMemoView::UpdateCursor() {
  // The caret position is zero-based, with the line in y and the column in x; the start of the
  // text shows as "1: 1".
  const QPoint pos = FDataMemo->CharCaretPos();
  FStatusPanelCursor->SetText(QString::number(pos.y() + 1) + QStringLiteral(": ") + QString::number(pos.x() + 1));
}

void TfrmMemoView::TextChanged() {
  FStatusPanelModified->SetText(Modified() ? QStringLiteral(" Modified") : QString());
  // QTextDocument counts the final paragraph separator too, so an empty text has 1 and a text of
  // 1048575 characters is the longest counted at once.
  if (FDataMemo->document()->characterCount() <= cImmediateCountLength)
    UpdateSize();
  else
    FSizeTimer->start();
}

void TfrmMemoView::LoadFromFile() {
  if (FReadOnly)
    return;
  try {
    const std::shared_ptr<IOpenDialog> dialog = GetService<IOpenDialog>();
    dialog->SetIsSaveDialog(false);
    if (!dialog->Execute())
      return;
    LoadText(LoadTextFromFile(dialog->GetFileName()));
  } catch (...) {
    HandleException();
  }
}

void TfrmMemoView::SaveToFile() {
  try {
    const std::shared_ptr<IOpenDialog> dialog = GetService<IOpenDialog>();
    dialog->SetIsSaveDialog(true);
    dialog->SetOptions(dialog->GetOptions() | ofOverwritePrompt);
    if (!dialog->Execute())
      return;
    // Plain UTF-8 without a mark, which Load reads back as it was.
    QFile file(dialog->GetFileName());
    // The text goes out with the value's own line breaks. A short write is treated like a failed
    // open, and neither FSource nor the modified state changes by saving.
    const QByteArray bytes = Text().toUtf8();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
      throw EInOutError(tr("Cannot write file \"%1\": %2").arg(dialog->GetFileName(), file.errorString()));
  } catch (...) {
    HandleException();
  }
}

void TfrmMemoView::ClearText() {
  if (!FReadOnly)
    FDataMemo->clear();
}

void TfrmMemoView::LoadDroppedFile(const QString& FileName) { LoadText(LoadTextFromFile(FileName)); }

void TfrmMemoView::showEvent(QShowEvent* Event) {
  // A spontaneous show comes from the window system, for example on restoring a minimized window;
  // it must not reset the wrapping or the focus.
  if (!Event->spontaneous()) {
    if (auto settings = TryGetService<IUISettings>())
      SetWordWrap(settings->WordWrap());
    else
      ApplyWordWrap();
    SetReadOnly(FReadOnly);
    const std::shared_ptr<IEditorTheme> theme = CurrentEditorTheme();
    QPalette palette = FDataMemo->palette();
    const QPalette base = QApplication::palette(FDataMemo);
    palette.setColor(QPalette::Base, theme ? ColorToQColor(theme->GetColor()) : base.color(QPalette::Base));
    palette.setColor(QPalette::Text, theme ? ColorToQColor(theme->GetFontColor()) : base.color(QPalette::Text));
    FDataMemo->setPalette(palette);
    FDataMemo->setFocus();
  }
  TValueEditorForm::showEvent(Event);
}

void TfrmMemoView::EditText(TField* Field) {
  if (!Field)
    return;
  RequireFullValue(Field);
  std::unique_ptr<TfrmMemoView> form(new TfrmMemoView());
  form->Prepare(Field);
  form->SetCaption(tr("Text Editor") + QStringLiteral(": ") + Field->FieldName());
  {
    // The inner block ends the busy cursor before the dialog is shown.
    BeginBusyCursor();
    auto endBusy = ScopeExit([] { EndBusyCursor(); });
    const QString value = IsWideText(Field) ? Field->AsWideString() : Field->AsString();
    form->LoadText(value);
    // The reference is what the control gives back, not the raw value, so that anything the
    // control itself alters on loading is not taken for a user's change.
    form->FSource = form->Text();
    form->FSourceCharacterCount = form->FDataMemo->document()->characterCount();
  }
  form->UpdateStatus();
  if (form->ShowModal() != mrOk || form->FReadOnly)
    return;
  BeginBusyCursor();
  auto endBusy = ScopeExit([] { EndBusyCursor(); });
  // Tested before BeginWrite, so that OK on an unchanged text does not touch the field or the data
  // set's state.
  if (!form->Modified())
    return;
  const QString text = form->Text();
  BeginWrite(Field);
  if (IsWideText(Field))
    Field->SetAsWideString(text);
  else
    Field->SetAsString(text);
}
