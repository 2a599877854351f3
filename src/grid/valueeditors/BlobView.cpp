/*
 * Shows a binary value in a hex editor inside a modal dialog and writes it back if the user
 * changed it. EditBlob drives the whole path: it prepares a form for the field, hands the bytes to
 * SetSourceData, waits for the dialog and compares the result with the loaded bytes. While the
 * dialog is open, the editor's signals refresh the status bar, the buttons and the outer scroll
 * bar. Scrolling runs both ways between the editor and that bar, and FUpdatingScrollBar keeps the
 * two directions from feeding each other.
 */
#include "BlobView.h"

#include "Button.h"
#include "DataSet.h"
#include "Graphics.h"
#include "HexEditor.h"
#include "ScrollBar.h"
#include "System.ScopeGuard.h"
#include "System.Services.h"
#include "UI.OpenDialog.Intf.h"
#include "UI.Progress.h"
#include "UI.Settings.Intf.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <memory>

namespace {

// The text before the bar is what the dialog shows, the text after it the pattern it matches.
QString AllFilesFilter() { return QCoreApplication::translate("TfrmBlobView", "All files") + QStringLiteral(" (*.*)|*.*"); }

} // namespace

TfrmBlobView::TfrmBlobView(QWidget* Owner) : TValueEditorForm(Owner, QStringLiteral("HexEditor")) {
  BuildControls();
  resize(640, 480);
}

TfrmBlobView::~TfrmBlobView() = default;

void TfrmBlobView::BuildControls() {
  auto* leftPanel = new QFrame(this);
  leftPanel->setObjectName(QStringLiteral("PanelLeft"));
  leftPanel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  auto* leftLayout = new QHBoxLayout(leftPanel);
  leftLayout->setContentsMargins(1, 1, 1, 1);
  leftLayout->setSpacing(0);
  FHexEditor = new TDroqHexEditor(leftPanel);
  FHexEditor->setObjectName(QStringLiteral("HexEditor"));
  FHexEditor->setFrameShape(QFrame::NoFrame);
  // Hidden but still working: this bar goes on holding the editor's range and position, and its
  // signals drive UpdateScrollBar.
  FHexEditor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FHexEditor->viewport()->setCursor(Qt::IBeamCursor);
  // Needed for Escape, which eventFilter has to see before the editor does.
  FHexEditor->installEventFilter(this);
  if (auto settings = TryGetService<IUISettings>())
    FHexEditor->setFont(settings->EditorFont()->Font());
  leftLayout->addWidget(FHexEditor, 1);
  FScrollBar = new TDroqScrollBar(leftPanel);
  FScrollBar->setObjectName(QStringLiteral("ScrollBar"));
  FScrollBar->SetKind(sbVertical);
  FScrollBar->setFixedWidth(style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
  // Starting values for the bar; UpdateScrollBar puts real ones in their place as soon as the rows
  // do not fit.
  FScrollBar->SetLargeChange(1000);
  FScrollBar->setRange(0, 10000);
  FScrollBar->SetPageSize(0);
  FScrollBar->SetSmallChange(300);
  leftLayout->addWidget(FScrollBar);
  BuildFrame(leftPanel, FHexEditor);
  // The texts of the first four panels are samples; UpdateStatus replaces them when the form
  // shows.
  FStatusPanelModified = AddStatusPanel(spsText, QStringLiteral("Modified") + QString(11, ' '));
  FStatusPanelCursor = AddStatusPanel(spsText, QStringLiteral("10000000: 100"));
  FStatusPanelFieldName = AddStatusPanel(spsText, QStringLiteral("123456789012345678901234567890"));
  FStatusPanelSize = AddStatusPanel(spsText, QStringLiteral("1000000000000 bytes"));
  FStatusPanelKeys = AddStatusPanel(spsKeyboardState, QStringLiteral("CAPS NUM SCRL"));

  FLoadButton = AddButton("LoadButton", tr("Load"), tr("Load from file"));
  FSaveButton = AddButton("SaveButton", tr("Save"), tr("Save to file"));
  FCopyButton = AddButton("CopyButton", tr("Copy"), tr("Copy to clipboard"));
  FPasteButton = AddButton("PasteButton", tr("Paste"), tr("Paste from clipboard"));
  FClearButton = AddButton("ClearButton", tr("Clear"), tr("Clear text"));
  AddOKCancelButtons();
  FinishButtonColumn(ColumnHeight(8, 7));

  connect(FLoadButton, &TDroqButton::OnClick, this, [this] { LoadFromFile(); });
  connect(FSaveButton, &TDroqButton::OnClick, this, [this] { SaveToFile(); });
  connect(FCopyButton, &TDroqButton::OnClick, this, [this] {
    if (FHexEditor->CanCopy())
      FHexEditor->Copy();
  });
  connect(FPasteButton, &TDroqButton::OnClick, this, [this] {
    if (!FReadOnly && FHexEditor->CanPaste())
      FHexEditor->Paste();
  });
  connect(FClearButton, &TDroqButton::OnClick, this, [this] {
    if (!FReadOnly)
      FHexEditor->Clear();
  });
  // The buttons and the scroll bar follow the editor's signals rather than a polling timer.
  connect(FHexEditor, &THexView::OnChange, this, [this] {
    UpdateStatus();
    UpdateButtons();
    UpdateScrollBar();
  });
  connect(FHexEditor, &THexView::CaretMoved, this, [this] {
    UpdateCaret();
    UpdateButtons();
  });
  connect(FHexEditor->verticalScrollBar(), &QScrollBar::valueChanged, this, &TfrmBlobView::UpdateScrollBar);
  connect(FHexEditor->verticalScrollBar(), &QScrollBar::rangeChanged, this, &TfrmBlobView::UpdateScrollBar);
  // Another program can fill or empty the clipboard while the dialog is open, which changes
  // whether Paste is possible. The clipboard outlives the form; with the form as receiver, Qt
  // drops the connection when the form is destroyed.
  connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &TfrmBlobView::UpdateButtons);
  connect(FScrollBar, &TDroqScrollBar::OnScroll, this, [this] { ScrollTo(FScrollBar->Position()); });
}

// Save and Copy stay usable in a read-only form. Paste depends on the clipboard as well, so
// UpdateButtons decides it from FReadOnly, which is why the base class is called first.
void TfrmBlobView::SetReadOnly(bool Value) {
  TValueEditorForm::SetReadOnly(Value);
  FHexEditor->SetReadOnly(Value);
  FLoadButton->setEnabled(!Value);
  FClearButton->setEnabled(!Value);
  UpdateButtons();
}

// The reference is stored before the editor gets the bytes, so that a Modified() asked from the
// editor's OnChange already compares with the new value.
void TfrmBlobView::SetSourceData(const QByteArray& Value) {
  FSourceData = Value;
  FHexEditor->SetAsBytes(Value);
  UpdateStatus();
}

bool TfrmBlobView::Modified() const {
  const QByteArray& data = FHexEditor->Data();
  // Until the first edit the editor shares the loaded bytes: no need to compare them.
  if (data.constData() == FSourceData.constData() && data.size() == FSourceData.size())
    return false;
  // After an edit the contents decide, so a byte changed and then put back counts as unmodified.
  // Different sizes settle the question at once; equal sizes cost a comparison of the bytes, and
  // UpdateStatus asks at each change.
  return data != FSourceData;
}

void TfrmBlobView::UpdateStatus() {
  FStatusPanelModified->SetText(Modified() ? QStringLiteral(" Modified") : QString());
  FStatusPanelFieldName->SetText(FField ? FField->FieldName() : QString());
  FStatusPanelSize->SetText(QString::number(FHexEditor->Size()) + QStringLiteral(" bytes"));
  UpdateCaret();
}

void TfrmBlobView::UpdateCaret() {
  const THexPosition caret = FHexEditor->SelEnd();
  FStatusPanelCursor->SetText(QString::number(caret.Index) + QStringLiteral(": ") + QString::number(caret.Digit));
}

void TfrmBlobView::UpdateButtons() {
  FCopyButton->setEnabled(FHexEditor->CanCopy());
  FPasteButton->setEnabled(!FReadOnly && FHexEditor->CanPaste());
}

// Copies the editor's rows and position to the outer bar. Setting the bar may raise OnScroll,
// which would send a half-updated position back to the editor; the flag makes ScrollTo ignore it,
// and the scope guard clears the flag on the early return too.
void TfrmBlobView::UpdateScrollBar() {
  if (!isVisible() || FUpdatingScrollBar)
    return;
  FUpdatingScrollBar = true;
  auto done = ScopeExit([this] { FUpdatingScrollBar = false; });
  // With 1000 rows and 30 on screen the range is 0 to 970, the page 30 and the large change 100.
  // With 40 rows a tenth would be 4, so the large change is 6. The row count is 64-bit and the bar
  // takes int, hence the caps.
  const qint64 rows = FHexEditor->GetRowCount();
  const int visible = FHexEditor->GetVisibleRowCount();
  FScrollBar->setVisible(visible < rows);
  if (visible >= rows)
    return;
  // Qt's maximum is the last first row; the page is the rows on screen.
  FScrollBar->setRange(0, static_cast<int>(std::min<qint64>(rows - visible, std::numeric_limits<int>::max())));
  FScrollBar->SetPageSize(visible);
  FScrollBar->SetPosition(FHexEditor->GetTopRow());
  FScrollBar->SetLargeChange(static_cast<int>(std::max<qint64>(6, std::min<qint64>(rows / 10, std::numeric_limits<int>::max()))));
  FScrollBar->SetSmallChange(3);
}

void TfrmBlobView::ScrollTo(int Position) {
  if (FUpdatingScrollBar)
    return;
  FHexEditor->SetTopRow(std::clamp(Position, FScrollBar->Min(), FScrollBar->Max()));
}

void TfrmBlobView::wheelEvent(QWheelEvent* Event) {
  // Qt reports 120 for one notch of a common wheel, positive when turned away from the user. One
  // notch up gives 1 and moves the bar 3 rows towards the start; a delta of 60 gives 0 and goes to
  // the base class.
  const int steps = Event->angleDelta().y() / 120;
  if (steps == 0 || !FScrollBar->isVisible()) {
    TValueEditorForm::wheelEvent(Event);
    return;
  }
  FScrollBar->SetPosition(std::clamp(FScrollBar->Position() - steps * FScrollBar->SmallChange(), FScrollBar->Min(),
                                     FScrollBar->Max()));
  Event->accept();
}

bool TfrmBlobView::eventFilter(QObject* Watched, QEvent* Event) {
  // The editor takes every key with a text, Escape too; here Escape closes the dialog.
  if (Watched == FHexEditor && Event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(Event);
    // Escape with a modifier held still reaches the editor.
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
      CancelButton()->click();
      return true;
    }
  }
  return TValueEditorForm::eventFilter(Watched, Event);
}

// Shared by the Load button and by dropped files. The scope guard restores the cursor when the
// load throws.
void TfrmBlobView::LoadFile(const QString& FileName) {
  BeginBusyCursor();
  auto endBusy = ScopeExit([] { EndBusyCursor(); });
  FHexEditor->LoadFromFile(FileName);
}

void TfrmBlobView::LoadFromFile() {
  if (FReadOnly)
    return;
  try {
    const std::shared_ptr<IOpenDialog> dialog = GetService<IOpenDialog>();
    dialog->SetIsSaveDialog(false);
    dialog->SetTitle(tr("Load from file"));
    dialog->SetFilter(AllFilesFilter());
    if (dialog->Execute())
      LoadFile(dialog->GetFileName());
  } catch (...) {
    HandleException();
  }
}

// Writes the editor's current bytes, edits included, and leaves the field and the modified state
// alone. Exceptions end here, because they must not pass from a slot into Qt's event loop.
void TfrmBlobView::SaveToFile() {
  try {
    const std::shared_ptr<IOpenDialog> dialog = GetService<IOpenDialog>();
    dialog->SetIsSaveDialog(true);
    dialog->SetTitle(tr("Save to file"));
    dialog->SetFilter(AllFilesFilter());
    dialog->SetOptions(dialog->GetOptions() | ofOverwritePrompt);
    if (!dialog->Execute())
      return;
    BeginBusyCursor();
    auto endBusy = ScopeExit([] { EndBusyCursor(); });
    FHexEditor->SaveToFile(dialog->GetFileName());
  } catch (...) {
    HandleException();
  }
}

void TfrmBlobView::LoadDroppedFile(const QString& FileName) { LoadFile(FileName); }

void TfrmBlobView::showEvent(QShowEvent* Event) {
  // A spontaneous show comes from the window system, for instance after minimizing; the set-up
  // below would then reset the focus and the font for nothing.
  if (!Event->spontaneous()) {
    FHexEditor->SetDefaultThemeColors();
    QFont font = FHexEditor->font();
    // The editor keeps its font family but takes the form's size. pointSizeF is -1 for a font
    // sized in pixels, and such a size is not carried over.
    if (font.pointSizeF() > 0 && this->font().pointSizeF() > 0)
      font.setPointSizeF(this->font().pointSizeF());
    FHexEditor->setFont(font);
    SetReadOnly(FReadOnly);
    UpdateStatus();
    FHexEditor->setFocus();
  }
  TValueEditorForm::showEvent(Event);
  // UpdateScrollBar does nothing while the form is hidden, so the bar is first brought up to date
  // here, after the base class has handled the show.
  UpdateScrollBar();
}

void TfrmBlobView::resizeEvent(QResizeEvent* Event) {
  TValueEditorForm::resizeEvent(Event);
  UpdateScrollBar();
}

void TfrmBlobView::EditBlob(TField* Field) {
  if (!Field)
    return;
  std::unique_ptr<TfrmBlobView> form(new TfrmBlobView());
  form->Prepare(Field);
  form->SetCaption(tr("Hex Editor") + QStringLiteral(": ") + Field->FieldName());
  {
    // The inner block ends the busy cursor before the dialog opens, also when reading throws.
    BeginBusyCursor();
    auto endBusy = ScopeExit([] { EndBusyCursor(); });
    // A new record holds its bytes already: they are shown as they are.
    RequireFullValue(Field);
    // Read after RequireFullValue, since a shortened value shown here could be written back as if
    // it were the whole one.
    form->SetSourceData(ReadBytes(Field));
  }
  if (form->ShowModal() != mrOk || form->FReadOnly)
    return;
  // The contents are compared, so OK after loading a file with the same bytes leaves the field
  // untouched.
  const QByteArray changed = form->FHexEditor->AsBytes();
  if (changed != form->FSourceData)
    WriteBytes(Field, changed);
}
