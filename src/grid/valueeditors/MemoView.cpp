#include "MemoView.h"

#include "Button.h"
#include "CheckBox.h"
#include "DB.DataSet.h"
#include "Data.DataSet.h"
#include "DragDrop.h"
#include "EditorTheme.Intf.h"
#include "Graphics.h"
#include "ValueLinks.h"
#include "ValueTextEdit.h"
#include "StatusBar.h"
#include "System.FileTools.h"
#include "System.ScopeGuard.h"
#include "System.Services.h"
#include "UI.OpenDialog.Intf.h"
#include "UI.Progress.h"
#include "UI.Scaling.h"
#include "UI.Settings.Intf.h"
#include "UI.UxGuide.Intf.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <memory>

namespace {

constexpr int cWrapRunLength = 200;
// Above this many characters the count waits until typing pauses.
constexpr int cImmediateCountLength = 1 << 20;

bool IsWideText(TField* Field) { return Field->DataType() == ftWideString || Field->DataType() == ftWideMemo; }

bool IsSeparator(QChar C) {
  return C == QLatin1Char(' ') || C == QLatin1Char('\t') || C == QLatin1Char('\r') || C == QLatin1Char('\n');
}

int TextWidth(const QWidget* Widget, const QString& Text) {
  return Widget->fontMetrics().horizontalAdvance(Text) + 2 * Widget->fontMetrics().averageCharWidth();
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
    if (s[i].unicode() < 0x80 && (i + 1 == n || s[i + 1].unicode() < 0x80)) {
      i += (s[i] == QLatin1Char('\r') && i + 1 < n && s[i + 1] == QLatin1Char('\n')) ? 2 : 1;
      ++count;
      continue;
    }
    qsizetype end = i + 1;
    while (end < n && !(s[end - 1].unicode() < 0x80 && s[end].unicode() < 0x80 &&
                        !(s[end - 1] == QLatin1Char('\r') && s[end] == QLatin1Char('\n'))))
      ++end;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s + i, end - i);
    while (finder.toNextBoundary() > 0)
      ++count;
    i = end;
  }
  return count;
}

QString DetectLineBreak(const QString& Text) {
  for (qsizetype i = 0; i < Text.size(); ++i) {
    if (Text[i] == QLatin1Char('\n'))
      return QStringLiteral("\n");
    if (Text[i] == QLatin1Char('\r'))
      return i + 1 < Text.size() && Text[i + 1] == QLatin1Char('\n') ? QStringLiteral("\r\n") : QStringLiteral("\r");
  }
  return QStringLiteral("\n");
}

TfrmMemoView::TfrmMemoView(QWidget* Owner) : TViewForm(Owner) {
  SetName(QStringLiteral("TextEditor"));
  SetPersistPlacement(true);
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  if (auto settings = TryGetService<IUISettings>())
    setFont(settings->ApplicationFont()->Font());
  BuildControls();
  const QRect screen = (QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry()
                                                      : QRect(0, 0, 1024, 768));
  resize(std::min(ScaleByScreen(640), screen.width() * 9 / 10),
         std::min(ScaleByScreen(480), screen.height() * 9 / 10));
}

TfrmMemoView::~TfrmMemoView() = default;

void TfrmMemoView::BuildControls() {
  const std::shared_ptr<IUxGuide> guide = GetUxGuide();
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  auto* mainPanel = new QWidget(this);
  mainPanel->setObjectName(QStringLiteral("MainPanel"));
  auto* mainLayout = new QVBoxLayout(mainPanel);
  mainLayout->setContentsMargins(0, 0, 0, 0);
  mainLayout->setSpacing(0);
  FDataMemo = new TValueTextEdit(mainPanel);
  FDataMemo->setObjectName(QStringLiteral("DataMemo"));
  FDataMemo->setFont(font());
  FDataMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  FDataMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  OpenLinksOnClick(FDataMemo);
  mainLayout->addWidget(FDataMemo, 1);
  FStatusBar = new TDroqStatusBar(mainPanel);
  FStatusBar->setObjectName(QStringLiteral("StatusBar"));
  FStatusBar->setSizeGripEnabled(false);
  FStatusPanelModified = FStatusBar->AddPanel(spsText, TextWidth(this, QStringLiteral("Modified") + QString(11, ' ')));
  FStatusPanelCursor = FStatusBar->AddPanel(spsText, TextWidth(this, QStringLiteral("10000000: 100")));
  FStatusPanelFieldName = FStatusBar->AddPanel(spsText, TextWidth(this, QStringLiteral("123456789012345678901234567890")));
  FStatusPanelSize = FStatusBar->AddPanel(spsText, TextWidth(this, QStringLiteral("100000000 chars")));
  FStatusPanelKeys = FStatusBar->AddPanel(spsKeyboardState, TextWidth(this, QStringLiteral("CAPS NUM SCRL")));
  mainLayout->addWidget(FStatusBar);
  outer->addWidget(mainPanel, 1);

  auto* rightPanel = new QWidget(this);
  rightPanel->setObjectName(QStringLiteral("PanelRight"));
  auto* rightLayout = new QVBoxLayout(rightPanel);
  const int marginH = guide->GetSpacingDialogBoxMarginHorz();
  const int marginV = guide->GetSpacingDialogBoxMarginVert();
  rightLayout->setContentsMargins(marginH, marginV, marginH, marginV);
  rightLayout->setSpacing(guide->GetSpacingBetweenButtonsVert());
  const auto addButton = [&](const char* Name, const QString& Caption, const QString& Hint) {
    auto* button = new TDroqButton(rightPanel);
    button->setObjectName(QLatin1String(Name));
    button->SetCaption(Caption);
    button->setToolTip(Hint);
    button->setAutoDefault(false);
    button->setFixedHeight(guide->GetCommandButtonHeight());
    rightLayout->addWidget(button);
    return button;
  };
  FLoadButton = addButton("LoadButton", tr("Load"), tr("Load text from file"));
  FSaveButton = addButton("SaveButton", tr("Save"), tr("Save text to file"));
  FClearButton = addButton("ClearButton", tr("Clear"), tr("Clear text"));
  FOKButton = addButton("OKButton", tr("OK"), tr("Save changes and close"));
  FCancelButton = addButton("CancelButton", tr("Cancel"), tr("Close without saving"));
  FOKButton->SetModalResult(mrOk);
  FCancelButton->SetModalResult(mrCancel);
  FCancelButton->SetCancel(true);
  rightLayout->addStretch(1);
  FWordWrapCheckBox = new TDroqCheckBox(rightPanel);
  FWordWrapCheckBox->setObjectName(QStringLiteral("WordWrapCheckBox"));
  FWordWrapCheckBox->SetCaption(tr("Word wrap"));
  rightLayout->addWidget(FWordWrapCheckBox);
  int width = 0;
  for (TDroqButton* button : {FLoadButton, FSaveButton, FClearButton, FOKButton, FCancelButton})
    width = std::max(width, button->GetOptimalWidth());
  // The check box shares the column: it must not be cut.
  width = std::max(width, FWordWrapCheckBox->sizeHint().width());
  for (TDroqButton* button : {FLoadButton, FSaveButton, FClearButton, FOKButton, FCancelButton})
    button->setFixedWidth(width);
  rightPanel->setFixedWidth(width + 2 * marginH);
  outer->addWidget(rightPanel);

  // Room for the five buttons and the check box with their spacing and margins.
  const int minClient = 6 * guide->GetCommandButtonHeight() + 6 * guide->GetSpacingBetweenButtonsVert() + 2 * marginV;
  setMinimumSize(minClient * 4 / 3, minClient);

  FFileDragDrop = new TDragDrop(this);
  FFileDragDrop->SetDropTarget(FDataMemo);
  connect(FFileDragDrop, &TDragDrop::OnDrop, this,
          [this](QObject*, const QPoint&, const QStringList& Files) { FilesDropped(Files); });

  FSizeTimer = new QTimer(this);
  FSizeTimer->setSingleShot(true);
  FSizeTimer->setInterval(150);
  connect(FSizeTimer, &QTimer::timeout, this, &TfrmMemoView::UpdateSize);

  connect(FLoadButton, &TDroqButton::OnClick, this, [this] { LoadFromFile(); });
  connect(FSaveButton, &TDroqButton::OnClick, this, [this] { SaveToFile(); });
  connect(FClearButton, &TDroqButton::OnClick, this, [this] { ClearText(); });
  connect(FWordWrapCheckBox, &TDroqCheckBox::OnClick, this, [this] { ApplyWordWrap(); });
  connect(FDataMemo, &QPlainTextEdit::textChanged, this, &TfrmMemoView::TextChanged);
  connect(FDataMemo, &QPlainTextEdit::cursorPositionChanged, this, &TfrmMemoView::UpdateCursor);
}

void TfrmMemoView::SetReadOnly(bool Value) {
  FReadOnly = Value;
  FLoadButton->setEnabled(!Value);
  FClearButton->setEnabled(!Value);
  FDataMemo->setReadOnly(Value);
  FFileDragDrop->SetAcceptDrag(!Value);
}

bool TfrmMemoView::WordWrap() const { return FWordWrapCheckBox->isChecked(); }

void TfrmMemoView::SetWordWrap(bool Value) {
  FWordWrapCheckBox->setChecked(Value);
  ApplyWordWrap();
}

bool TfrmMemoView::IsWrappable(const QString& Text) {
  if (Text.size() < cWrapRunLength)
    return true;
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

QString TfrmMemoView::Text() const {
  QString text = FDataMemo->document()->toRawText();
  // Blocks are separated by U+2029; the last block has none after it.
  if (FLineBreak == QLatin1String("\n"))
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  else
    text.replace(QChar::ParagraphSeparator, FLineBreak);
  return text;
}

void TfrmMemoView::LoadText(const QString& Value) {
  FLineBreak = DetectLineBreak(Value);
  FWrappable = IsWrappable(Value);
  FDataMemo->setPlainText(Value);
  ApplyWordWrap();
}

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
  FSizeTimer->stop();
  FStatusPanelSize->SetText(QString::number(CharacterCount(Text())) + QStringLiteral(" chars"));
}

void TfrmMemoView::UpdateCursor() {
  const QPoint pos = FDataMemo->CharCaretPos();
  FStatusPanelCursor->SetText(QString::number(pos.y() + 1) + QStringLiteral(": ") + QString::number(pos.x() + 1));
}

void TfrmMemoView::TextChanged() {
  FStatusPanelModified->SetText(Modified() ? QStringLiteral(" Modified") : QString());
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

void TfrmMemoView::FilesDropped(const QStringList& Files) {
  if (FReadOnly || Files.size() != 1)
    return;
  try {
    LoadText(LoadTextFromFile(Files.first()));
  } catch (...) {
    HandleException();
  }
}

void TfrmMemoView::showEvent(QShowEvent* Event) {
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
  TViewForm::showEvent(Event);
}

void TfrmMemoView::changeEvent(QEvent* Event) {
  if (Event->type() == QEvent::ActivationChange && isActiveWindow()) {
    FFileDragDrop->SetAcceptDrag(false);
    FFileDragDrop->SetAcceptDrag(!FReadOnly);
  }
  TViewForm::changeEvent(Event);
}

void TfrmMemoView::EditText(TField* Field) {
  if (!Field)
    return;
  TDataSet* dataSet = Field->DataSet();
  auto* dlDataSet = dynamic_cast<TDLDataSet*>(dataSet);
  if (dlDataSet && dataSet->State() != dsInsert && !Field->IsNull() && !dlDataSet->RequestFullData(Field))
    // Editing a shortened value would write the shortened text back.
    throw EDatabaseError(tr("Could not load data for field %1").arg(Field->DisplayName()));
  std::unique_ptr<TfrmMemoView> form(new TfrmMemoView());
  form->SetField(Field);
  form->SetCaption(tr("Text Editor") + QStringLiteral(": ") + Field->FieldName());
  form->FReadOnly = Field->ReadOnly() || !dataSet->CanModify();
  {
    BeginBusyCursor();
    auto endBusy = ScopeExit([] { EndBusyCursor(); });
    const QString value = IsWideText(Field) ? Field->AsWideString() : Field->AsString();
    form->LoadText(value);
    form->FSource = form->Text();
    form->FSourceCharacterCount = form->FDataMemo->document()->characterCount();
  }
  form->UpdateStatus();
  if (form->ShowModal() != mrOk || form->FReadOnly)
    return;
  BeginBusyCursor();
  auto endBusy = ScopeExit([] { EndBusyCursor(); });
  if (!form->Modified())
    return;
  const QString text = form->Text();
  if (dataSet->State() != dsEdit && dataSet->State() != dsInsert)
    dataSet->Edit();
  if (IsWideText(Field))
    Field->SetAsWideString(text);
  else
    Field->SetAsString(text);
}
