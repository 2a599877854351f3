#include "BlobView.h"

#include "Button.h"
#include "DB.DataSet.h"
#include "Data.DataSet.h"
#include "DragDrop.h"
#include "Graphics.h"
#include "HexEditor.h"
#include "ScrollBar.h"
#include "StatusBar.h"
#include "System.ScopeGuard.h"
#include "System.Services.h"
#include "UI.OpenDialog.Intf.h"
#include "UI.Progress.h"
#include "UI.Settings.Intf.h"
#include "UI.UxGuide.Intf.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <memory>

namespace {

int TextWidth(const QWidget* Widget, const QString& Text) {
  return Widget->fontMetrics().horizontalAdvance(Text) + 2 * Widget->fontMetrics().averageCharWidth();
}

QString AllFilesFilter() { return QCoreApplication::translate("TfrmBlobView", "All files") + QStringLiteral(" (*.*)|*.*"); }

} // namespace

TfrmBlobView::TfrmBlobView(QWidget* Owner) : TViewForm(Owner) {
  SetName(QStringLiteral("HexEditor"));
  SetPersistPlacement(true);
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  if (auto settings = TryGetService<IUISettings>())
    setFont(settings->ApplicationFont()->Font());
  BuildControls();
  resize(640, 480);
}

TfrmBlobView::~TfrmBlobView() = default;

void TfrmBlobView::BuildControls() {
  const std::shared_ptr<IUxGuide> guide = GetUxGuide();
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  auto* mainPanel = new QWidget(this);
  mainPanel->setObjectName(QStringLiteral("PanelMain"));
  auto* mainLayout = new QVBoxLayout(mainPanel);
  mainLayout->setContentsMargins(0, 0, 0, 0);
  mainLayout->setSpacing(0);
  auto* leftPanel = new QFrame(mainPanel);
  leftPanel->setObjectName(QStringLiteral("PanelLeft"));
  leftPanel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  auto* leftLayout = new QHBoxLayout(leftPanel);
  leftLayout->setContentsMargins(1, 1, 1, 1);
  leftLayout->setSpacing(0);
  FHexEditor = new TDroqHexEditor(leftPanel);
  FHexEditor->setObjectName(QStringLiteral("HexEditor"));
  FHexEditor->setFrameShape(QFrame::NoFrame);
  FHexEditor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FHexEditor->viewport()->setCursor(Qt::IBeamCursor);
  FHexEditor->installEventFilter(this);
  if (auto settings = TryGetService<IUISettings>())
    FHexEditor->setFont(settings->EditorFont()->Font());
  leftLayout->addWidget(FHexEditor, 1);
  FScrollBar = new TDroqScrollBar(leftPanel);
  FScrollBar->setObjectName(QStringLiteral("ScrollBar"));
  FScrollBar->SetKind(sbVertical);
  FScrollBar->setFixedWidth(style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
  FScrollBar->SetLargeChange(1000);
  FScrollBar->setRange(0, 10000);
  FScrollBar->SetPageSize(0);
  FScrollBar->SetSmallChange(300);
  leftLayout->addWidget(FScrollBar);
  mainLayout->addWidget(leftPanel, 1);

  FStatusBar = new TDroqStatusBar(mainPanel);
  FStatusBar->setObjectName(QStringLiteral("StatusBar"));
  FStatusBar->setSizeGripEnabled(false);
  FStatusPanelModified = FStatusBar->AddPanel(spsText, TextWidth(this, QStringLiteral("Modified") + QString(11, ' ')));
  FStatusPanelCursor = FStatusBar->AddPanel(spsText, TextWidth(this, QStringLiteral("10000000: 100")));
  FStatusPanelFieldName = FStatusBar->AddPanel(spsText, TextWidth(this, QStringLiteral("123456789012345678901234567890")));
  FStatusPanelSize = FStatusBar->AddPanel(spsText, TextWidth(this, QStringLiteral("1000000000000 bytes")));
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
  FLoadButton = addButton("LoadButton", tr("Load"), tr("Load from file"));
  FSaveButton = addButton("SaveButton", tr("Save"), tr("Save to file"));
  FCopyButton = addButton("CopyButton", tr("Copy"), tr("Copy to clipboard"));
  FPasteButton = addButton("PasteButton", tr("Paste"), tr("Paste from clipboard"));
  FClearButton = addButton("ClearButton", tr("Clear"), tr("Clear text"));
  FOKButton = addButton("OKButton", tr("OK"), tr("Save changes and close"));
  FCancelButton = addButton("CancelButton", tr("Cancel"), tr("Close without saving"));
  FOKButton->SetModalResult(mrOk);
  FCancelButton->SetModalResult(mrCancel);
  FCancelButton->SetCancel(true);
  rightLayout->addStretch(1);
  const QList<TDroqButton*> buttons = {FLoadButton, FSaveButton, FCopyButton, FPasteButton,
                                       FClearButton, FOKButton, FCancelButton};
  int width = 0;
  for (TDroqButton* button : buttons)
    width = std::max(width, button->GetOptimalWidth());
  for (TDroqButton* button : buttons)
    button->setFixedWidth(width);
  rightPanel->setFixedWidth(width + 2 * marginH);
  outer->addWidget(rightPanel);
  const int minClient =
      8 * guide->GetCommandButtonHeight() + 7 * guide->GetSpacingBetweenButtonsVert() + 2 * marginV;
  setMinimumSize(minClient * 4 / 3, minClient);

  FFileDragDrop = new TDragDrop(this);
  FFileDragDrop->SetDropTarget(FHexEditor);
  connect(FFileDragDrop, &TDragDrop::OnDrop, this,
          [this](QObject*, const QPoint&, const QStringList& Files) { FilesDropped(Files); });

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
  connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &TfrmBlobView::UpdateButtons);
  connect(FScrollBar, &TDroqScrollBar::OnScroll, this, [this] { ScrollTo(FScrollBar->Position()); });
}

void TfrmBlobView::SetReadOnly(bool Value) {
  FReadOnly = Value;
  FHexEditor->SetReadOnly(Value);
  FLoadButton->setEnabled(!Value);
  FClearButton->setEnabled(!Value);
  FFileDragDrop->SetAcceptDrag(!Value);
  UpdateButtons();
}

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

void TfrmBlobView::UpdateScrollBar() {
  if (!isVisible() || FUpdatingScrollBar)
    return;
  FUpdatingScrollBar = true;
  auto done = ScopeExit([this] { FUpdatingScrollBar = false; });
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
  const int steps = Event->angleDelta().y() / 120;
  if (steps == 0 || !FScrollBar->isVisible()) {
    TViewForm::wheelEvent(Event);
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
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
      FCancelButton->click();
      return true;
    }
  }
  return TViewForm::eventFilter(Watched, Event);
}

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

void TfrmBlobView::FilesDropped(const QStringList& Files) {
  if (FReadOnly || Files.size() != 1)
    return;
  try {
    LoadFile(Files.first());
  } catch (...) {
    HandleException();
  }
}

void TfrmBlobView::showEvent(QShowEvent* Event) {
  if (!Event->spontaneous()) {
    FHexEditor->SetDefaultThemeColors();
    QFont font = FHexEditor->font();
    if (font.pointSizeF() > 0 && this->font().pointSizeF() > 0)
      font.setPointSizeF(this->font().pointSizeF());
    FHexEditor->setFont(font);
    SetReadOnly(FReadOnly);
    UpdateStatus();
    FHexEditor->setFocus();
  }
  TViewForm::showEvent(Event);
  UpdateScrollBar();
}

void TfrmBlobView::resizeEvent(QResizeEvent* Event) {
  TViewForm::resizeEvent(Event);
  UpdateScrollBar();
}

void TfrmBlobView::changeEvent(QEvent* Event) {
  if (Event->type() == QEvent::ActivationChange && isActiveWindow()) {
    FFileDragDrop->SetAcceptDrag(false);
    FFileDragDrop->SetAcceptDrag(!FReadOnly);
  }
  TViewForm::changeEvent(Event);
}

void TfrmBlobView::EditBlob(TField* Field) {
  if (!Field)
    return;
  TDataSet* dataSet = Field->DataSet();
  std::unique_ptr<TfrmBlobView> form(new TfrmBlobView());
  form->SetField(Field);
  form->FReadOnly = Field->ReadOnly() || !dataSet->CanModify();
  form->SetCaption(tr("Hex Editor") + QStringLiteral(": ") + Field->FieldName());
  QByteArray bytes;
  {
    BeginBusyCursor();
    auto endBusy = ScopeExit([] { EndBusyCursor(); });
    if (auto* dlDataSet = dynamic_cast<TDLDataSet*>(dataSet)) {
      // A new record holds its bytes already; a stored one may keep a long value shortened.
      // A NULL has nothing to load (a memory data set never marks it as whole).
      if (dataSet->State() != dsInsert && !dlDataSet->FieldIsNull(Field)) {
        dlDataSet->RequestFullData(Field);
        if (!dlDataSet->HasFullData(Field))
          throw EDatabaseError(tr("Could not load data for field %1").arg(Field->DisplayName()));
      }
      dlDataSet->GetNativeFieldData(Field, bytes);
    } else {
      bytes = Field->GetAsBytes();
    }
    form->SetSourceData(bytes);
  }
  if (form->ShowModal() != mrOk || form->FReadOnly)
    return;
  const QByteArray changed = form->FHexEditor->AsBytes();
  if (changed == form->FSourceData)
    return;
  if (dataSet->State() != dsEdit && dataSet->State() != dsInsert)
    dataSet->Edit();
  if (changed.isEmpty())
    Field->Clear();
  else if (auto* dlDataSet = dynamic_cast<TDLDataSet*>(dataSet))
    dlDataSet->SetNativeFieldData(Field, changed, true);
  else
    Field->SetAsBytes(changed);
}
