/*
 * Common base of the value editor windows: it lays out the editor's content above a status bar,
 * with a column of buttons on the right, and provides the steps for reading and writing a field's
 * bytes. BuildFrame has to run first, because the status panels, the buttons and the drop handling
 * all use objects it creates. Buttons are then added one by one, and FinishButtonColumn closes the
 * column and sets the sizes. The read-only flag is shared: it decides both whether drags are
 * accepted and whether a dropped file is loaded.
 */
#include "ValueEditorForm.h"

#include "Button.h"
#include "DataSet.h"
#include "DLDataSet.h"
#include "DragDrop.h"
#include "System.Services.h"
#include "System.SignalGuard.h"
#include "UI.Settings.Intf.h"
#include "UI.UxGuide.Intf.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

TValueEditorForm::TValueEditorForm(QWidget* Owner, const QString& Name) : TViewForm(Owner) {
  SetName(Name);
  SetPersistPlacement(true);
  // Replaces the whole set of window flags, so a button that is not named here, such as minimize,
  // is not requested.
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  if (auto settings = TryGetService<IUISettings>())
    setFont(settings->ApplicationFont()->Font());
}

TValueEditorForm::~TValueEditorForm() = default;

void TValueEditorForm::BuildFrame(QWidget* Content, QWidget* DropTarget) {
  const std::shared_ptr<IUxGuide> guide = GetUxGuide();
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  auto* mainPanel = new QWidget(this);
  mainPanel->setObjectName(QStringLiteral("MainPanel"));
  auto* mainLayout = new QVBoxLayout(mainPanel);
  mainLayout->setContentsMargins(0, 0, 0, 0);
  mainLayout->setSpacing(0);
  // Content moves into the main panel and takes all the spare height; the status bar keeps its
  // own.
  Content->setParent(mainPanel);
  mainLayout->addWidget(Content, 1);
  FStatusBar = new TDroqStatusBar(mainPanel);
  FStatusBar->setObjectName(QStringLiteral("StatusBar"));
  FStatusBar->setSizeGripEnabled(false);
  mainLayout->addWidget(FStatusBar);
  outer->addWidget(mainPanel, 1);

  FPanelRight = new QWidget(this);
  FPanelRight->setObjectName(QStringLiteral("PanelRight"));
  FButtonLayout = new QVBoxLayout(FPanelRight);
  FButtonLayout->setContentsMargins(guide->GetSpacingDialogBoxMarginHorz(), guide->GetSpacingDialogBoxMarginVert(),
                                    guide->GetSpacingDialogBoxMarginHorz(), guide->GetSpacingDialogBoxMarginVert());
  FButtonLayout->setSpacing(guide->GetSpacingBetweenButtonsVert());
  outer->addWidget(FPanelRight);

  FFileDragDrop = new TDragDrop(this);
  FFileDragDrop->SetDropTarget(DropTarget);
  connect(FFileDragDrop, &TDragDrop::OnDrop, this,
          [this](QObject*, const QPoint&, const QStringList& Files) { RunFromSignal([&] { FilesDropped(Files); }); });
}

// The width comes from the widest text expected, in the form's current font, plus two average
// characters: a text of 60 pixels with characters of 7 gives 74. Change the font before adding
// panels, not after.
TDroqStatusPanel* TValueEditorForm::AddStatusPanel(TStatusPanelStyle Style, const QString& WidestText) {
  const QFontMetrics metrics = fontMetrics();
  return FStatusBar->AddPanel(Style, metrics.horizontalAdvance(WidestText) + 2 * metrics.averageCharWidth());
}

TDroqButton* TValueEditorForm::AddButton(const char* Name, const QString& Caption, const QString& Hint) {
  auto* button = new TDroqButton(FPanelRight);
  button->setObjectName(QLatin1String(Name));
  button->SetCaption(Caption);
  button->setToolTip(Hint);
  // In a Qt dialog Enter presses an auto-default button that has the focus; switching this off
  // avoids that.
  button->setAutoDefault(false);
  button->setFixedHeight(GetUxGuide()->GetCommandButtonHeight());
  FButtonLayout->addWidget(button);
  // FinishButtonColumn goes through this list to give the buttons a common width.
  FButtons.append(button);
  return button;
}

void TValueEditorForm::AddOKCancelButtons() {
  FOKButton = AddButton("OKButton", tr("OK"), tr("Save changes and close"));
  FCancelButton = AddButton("CancelButton", tr("Cancel"), tr("Close without saving"));
  FOKButton->SetModalResult(mrOk);
  FCancelButton->SetModalResult(mrCancel);
  FCancelButton->SetCancel(true);
}

// Call it after the last AddButton: a button added later would land below the stretch and miss the
// common width. With optimal widths of 75 and 90 and a Bottom of 110, every button becomes 110
// wide and the panel 110 plus both margins.
void TValueEditorForm::FinishButtonColumn(int MinClientHeight, QWidget* Bottom) {
  FButtonLayout->addStretch(1);
  int width = 0;
  for (TDroqButton* button : std::as_const(FButtons))
    width = std::max(width, button->GetOptimalWidth());
  if (Bottom) {
    Bottom->setParent(FPanelRight);
    FButtonLayout->addWidget(Bottom);
    // It shares the column: it must not be cut.
    width = std::max(width, Bottom->sizeHint().width());
  }
  for (TDroqButton* button : std::as_const(FButtons))
    button->setFixedWidth(width);
  FPanelRight->setFixedWidth(width + 2 * GetUxGuide()->GetSpacingDialogBoxMarginHorz());
  FMinClientHeight = MinClientHeight;
  // Keeps a 4:3 minimum; a height of 300 gives a width of 400. Multiplying first avoids the loss
  // of integer division.
  setMinimumSize(MinClientHeight * 4 / 3, MinClientHeight);
}

// Counts are passed separately because gaps are usually one fewer than buttons. With a button
// height of 25, a spacing of 6 and a margin of 10, five buttons and four gaps need 125 + 24 + 20 =
// 169.
int TValueEditorForm::ColumnHeight(int ButtonHeights, int Spacings) const {
  const std::shared_ptr<IUxGuide> guide = GetUxGuide();
  return ButtonHeights * guide->GetCommandButtonHeight() + Spacings * guide->GetSpacingBetweenButtonsVert() +
         2 * guide->GetSpacingDialogBoxMarginVert();
}

void TValueEditorForm::SetReadOnly(bool Value) {
  FReadOnly = Value;
  FFileDragDrop->SetAcceptDrag(!Value);
}

void TValueEditorForm::FilesDropped(const QStringList& Files) {
  // The flag is tested here too, since Prepare changes it without telling the drop target. A drop
  // of several files is ignored as a whole.
  if (FReadOnly || Files.size() != 1)
    return;
  LoadDroppedFile(Files.first());
}

void TValueEditorForm::changeEvent(QEvent* Event) {
  // The drop target is registered again on every activation, so that it outlives a re-created window.
  if (Event->type() == QEvent::ActivationChange && isActiveWindow()) {
    FFileDragDrop->SetAcceptDrag(false);
    FFileDragDrop->SetAcceptDrag(!FReadOnly);
  }
  TViewForm::changeEvent(Event);
}

// Sets only the flag and leaves the drop target alone; the next activation of the window passes
// the new state on through changeEvent.
void TValueEditorForm::Prepare(TField* Value) {
  FField = Value;
  FReadOnly = Value->ReadOnly() || !Value->DataSet()->CanModify();
}

void TValueEditorForm::RequireFullValue(TField* Field) {
  TDataSet* dataSet = Field->DataSet();
  auto* dlDataSet = dynamic_cast<TDLDataSet*>(dataSet);
  // A NULL has nothing to load (a memory data set never marks it as whole); editing a shortened value
  // would write the shortened value back.
  if (!dlDataSet || dataSet->State() == dsInsert || dlDataSet->FieldIsNull(Field))
    return;
  // Success is judged by asking the data set again afterwards, so a request that brought nothing
  // raises instead of leaving a partial value to be edited.
  dlDataSet->RequestFullData(Field);
  if (!dlDataSet->HasFullData(Field))
    throw EDatabaseError(tr("Could not load data for field %1").arg(Field->DisplayName()));
}

// Takes the native route for the same data sets as WriteBytes does; keep the two in step, so that
// bytes are written the way they were read.
QByteArray TValueEditorForm::ReadBytes(TField* Field) {
  QByteArray bytes;
  if (auto* dlDataSet = dynamic_cast<TDLDataSet*>(Field->DataSet()))
    dlDataSet->GetNativeFieldData(Field, bytes);
  else
    bytes = Field->GetAsBytes();
  return bytes;
}

void TValueEditorForm::BeginWrite(TField* Field) {
  TDataSet* dataSet = Field->DataSet();
  // A record already being edited or inserted is left in its state, so earlier changes to it stay
  // part of the same edit.
  if (dataSet->State() != dsEdit && dataSet->State() != dsInsert)
    dataSet->Edit();
}

// Leaves the record in edit or insert state; posting is not done here. Empty bytes clear the field
// and are not stored as a value of length zero.
void TValueEditorForm::WriteBytes(TField* Field, const QByteArray& Bytes) {
  BeginWrite(Field);
  if (Bytes.isEmpty())
    Field->Clear();
  else if (auto* dlDataSet = dynamic_cast<TDLDataSet*>(Field->DataSet()))
    dlDataSet->SetNativeFieldData(Field, Bytes, true);
  else
    Field->SetAsBytes(Bytes);
}
