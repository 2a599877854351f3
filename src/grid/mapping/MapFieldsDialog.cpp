/*
 * Lets the user pair source fields with destination fields in a modal grid and returns the pairs
 * as two lists. The pairs live in a small memory data set, one row per destination field, which
 * the grid edits through a data source. DataMapFields builds the controls, sets both data sets and
 * the prompt, and shows the form; the first show fills the rows and matches them by name.
 * FillMappings rewrites the source column, and CollectResult turns the rows into the lists that
 * DataMapFields copies out after OK.
 */
#include "MapFieldsDialog.h"

#include "Button.h"
#include "DB.DataSource.h"
#include "Data.MemDataSet.h"
#include "Labels.h"
#include "Data.QuoteTools.h"
#include "System.ScopeGuard.h"
#include "System.ServicesMark.h"
#include "UI.AlignLayout.h"
#include "UI.Application.h"
#include "UI.Tools.h"
#include "UI.UxGuide.Intf.h"
#include "UI.UxGuideNotify.h"

#include <algorithm>
#include <utility>

namespace {

const QString SourceFieldName = QStringLiteral("SourceField");
const QString DestFieldName = QStringLiteral("DestinationField");

} // namespace

// ---- TDroqMappingsGrid ----------------------------------------------------------------------------

TDroqMappingsGrid::TDroqMappingsGrid(QWidget* Owner)
    : TDroqDBGrid(Owner), FPickList(std::make_unique<TGridComboBoxProperties>()),
      FReadOnlyText(std::make_unique<TGridEditProperties>(ekText)) {
  FPickList->Editable = false;
  FPickList->DropDownRows = 20;
  FReadOnlyText->SetReadOnly(true);
}

TDroqMappingsGrid::~TDroqMappingsGrid() = default;

// Column 0 is the source field, the one the user changes; the others share one read-only editor.
// The items are taken from FPickListText at this moment, so a text set later reaches the column
// only when this runs again. The text "\nID\nName" gives three items, the first of them empty.
void TDroqMappingsGrid::SetupColumn(TDroqGridColumn* Column) {
  TDroqDBGrid::SetupColumn(Column);
  if (Column->Index() == 0) {
    FPickList->Items = FPickListText.split(QLatin1Char('\n'));
    Column->SetProperties(FPickList.get());
  } else
    Column->SetProperties(FReadOnlyText.get());
}

// ---- TfrmFieldMapping -----------------------------------------------------------------------------

TfrmFieldMapping::TfrmFieldMapping(QWidget* Owner) : TViewForm(Owner) {}

TfrmFieldMapping::~TfrmFieldMapping() {
  // Ends the layout registration first, while the controls that Layout sizes still exist.
  FLayout.reset();
  // The grid is a child widget and is deleted by the base destructor, after the member
  // FFieldMappings is gone, so it must let go of the data here. The test covers a form whose
  // controls were not made.
  if (dbgFieldMappings)
    dbgFieldMappings->SetDataSource(nullptr);
}

void TfrmFieldMapping::InitializeComponents() {
  setObjectName(QStringLiteral("frmFieldMapping"));
  setFont(GetUxGuide()->GetMainFont());
  SetPosition(poOwnerFormCenter);

  FFieldMappings = std::make_unique<TDLMemDataSet>();
  // Created before the destination field because SetupColumn gives the pick list to column 0.
  FFieldMappings->CreateField(ftWideString, SourceFieldName, 200)->SetDisplayLabel(QStringLiteral("Source Field"));
  FFieldMappings->CreateField(ftWideString, DestFieldName, 200)->SetDisplayLabel(QStringLiteral("Destination Field"));
  dsFieldMappings = new TDataSource(this);
  dsFieldMappings->SetDataSet(FFieldMappings.get());

  FMainPanel = new QWidget(this);
  FMainPanel->setObjectName(QStringLiteral("MainPanel"));
  SetAlign(FMainPanel, alClient);

  FDescriptionLabel = new TDroqLabel(FMainPanel);
  FDescriptionLabel->setObjectName(QStringLiteral("DescriptionLabel"));
  FDescriptionLabel->SetCaption(QStringLiteral("Please select the field mapping for the Paste operation:"));
  SetAlign(FDescriptionLabel, alTop);

  FBottomPanel = new QWidget(FMainPanel);
  FBottomPanel->setObjectName(QStringLiteral("BottomPanel"));
  SetAlign(FBottomPanel, alBottom);

  dbgFieldMappings = new TDroqMappingsGrid(FMainPanel);
  dbgFieldMappings->setObjectName(QStringLiteral("dbgFieldMappings"));
  SetAlign(dbgFieldMappings, alClient);
  dbgFieldMappings->SetColumnAutoWidth(true);
  dbgFieldMappings->SetDataSource(dsFieldMappings);

  auto makeButton = [this](const QString& Name, const QString& Caption, TAlign Align) {
    auto* button = new TDroqButton(FBottomPanel);
    button->setObjectName(Name);
    button->SetCaption(Caption);
    button->SetAutoWidth(true);
    SetAlign(button, Align);
    return button;
  };
  FAutoButton = makeButton(QStringLiteral("btnAuto"), QStringLiteral("Auto"), alLeft);
  FClearButton = makeButton(QStringLiteral("btnClear"), QStringLiteral("Clear All"), alLeft);
  // Right-aligned buttons are placed from the right edge in creation order: Cancel is the last one.
  FCancelButton = makeButton(QStringLiteral("btnCancel"), QStringLiteral("Cancel"), alRight);
  FOKButton = makeButton(QStringLiteral("btnOK"), QStringLiteral("OK"), alRight);
  FOKButton->SetDefault(true);
  FOKButton->SetModalResult(mrOk);
  FCancelButton->SetCancel(true);
  FCancelButton->SetModalResult(mrCancel);
  setTabOrder(FAutoButton, FClearButton);
  setTabOrder(FClearButton, FOKButton);
  setTabOrder(FOKButton, FCancelButton);
  connect(FAutoButton, &TDroqButton::OnClick, this, &TfrmFieldMapping::btnAutoClick);
  connect(FClearButton, &TDroqButton::OnClick, this, &TfrmFieldMapping::btnClearClick);
  connect(FOKButton, &TDroqButton::OnClick, this, &TfrmFieldMapping::btnOKClick);

  FLayout = std::make_unique<TUxGuideNotify>();
  FLayout->Add(this, &TfrmFieldMapping::Layout);
}

// Works on Target, not on a current object, because it is registered as a callback with FLayout;
// FormShow also calls it directly. All sizes are read from the guide again, so a repeated call
// replaces the earlier ones.
void TfrmFieldMapping::Layout(QObject* Target) {
  auto* form = static_cast<TfrmFieldMapping*>(Target);
  const std::shared_ptr<IUxGuide> guide = GetUxGuide();
  const int marginH = guide->GetSpacingDialogBoxMarginHorz();
  const int marginV = guide->GetSpacingDialogBoxMarginVert();
  const int unrelatedV = guide->GetSpacingUnrelatedControlsVert();
  const int betweenButtons = guide->GetSpacingBetweenButtonsHorz();
  const int buttonHeight = guide->GetCommandButtonHeight();
  form->setFont(guide->GetMainFont());

  SetControlMargins(form->FDescriptionLabel, marginH, marginV, marginH, 0);
  SetControlMargins(form->dbgFieldMappings, marginH, guide->GetSpacingTextLabelVert(), marginH, 0);
  // The panel holds the gap above the buttons, the buttons and the margin below them: with 12, 24
  // and 10 it is 46 high.
  const int bottomHeight = marginV + buttonHeight + unrelatedV;
  SetAlignSize(form->FBottomPanel, bottomHeight);

  int buttonsWidth = 0;
  for (TDroqButton* button : {form->FAutoButton, form->FClearButton, form->FOKButton, form->FCancelButton}) {
    // The width must be adjusted before it is added to the sum, which sets the form's minimum
    // width.
    button->AdjustWidth();
    button->setFixedHeight(buttonHeight);
    buttonsWidth += button->width();
  }
  SetControlMargins(form->FAutoButton, marginH, unrelatedV, 0, marginV);
  SetControlMargins(form->FClearButton, betweenButtons, unrelatedV, 0, marginV);
  SetControlMargins(form->FOKButton, 0, unrelatedV, 0, marginV);
  SetControlMargins(form->FCancelButton, betweenButtons, unrelatedV, marginH, marginV);

  const int frameWidth = form->frameGeometry().width() - form->width();
  const int labelHeight = form->FDescriptionLabel->sizeHint().height();
  // Four buttons have three gaps; the middle one keeps Clear All and OK apart in the narrowest
  // form. Buttons of 80, gaps of 8, margins of 12 and a frame of 16 give 320 + 24 + 24 + 16 = 384.
  // In height, eight button heights are left for the grid.
  form->setMinimumSize(buttonsWidth + 3 * betweenButtons + 2 * marginH + frameWidth,
                       bottomHeight + guide->GetSpacingTextLabelVert() + marginV + labelHeight + 8 * buttonHeight);
}

void TfrmFieldMapping::showEvent(QShowEvent* Event) {
  TViewForm::showEvent(Event);
  // The exchange returns the old flag, so only the first show fills the form; showing it again
  // keeps the user's choices.
  if (!std::exchange(FShown, true))
    FormShow();
}

void TfrmFieldMapping::FormShow() {
  SetCaption(QStringLiteral("Field Mapping"));
  Assert(FSourceDataSet != nullptr && FDestDataSet != nullptr, QStringLiteral("Field mapping without data sets"));
  Layout(this);

  QStringList names;
  for (int i = 0; i < FSourceDataSet->FieldCount(); ++i)
    names.append(FSourceDataSet->Fields(i)->FieldName());
  // Compares the names without their quotes and without regard to case, while the list keeps them
  // as the source spells them. Names that compare equal stay in field order.
  std::stable_sort(names.begin(), names.end(), [](const QString& A, const QString& B) {
    return UnquoteIdentifier(A).compare(UnquoteIdentifier(B), Qt::CaseInsensitive) < 0;
  });
  // Added after the sort so that the empty choice stays on top; picking it leaves the destination
  // field unmapped.
  names.prepend(QString());
  dbgFieldMappings->FPickListText = names.join(QLatin1Char('\n'));

  FFieldMappings->Close();
  FFieldMappings->Open();
  {
    FFieldMappings->DisableControls();
    auto enable = ScopeExit([this] { FFieldMappings->EnableControls(); });
    for (int i = 0; i < FDestDataSet->FieldCount(); ++i) {
      TField* field = FDestDataSet->Fields(i);
      // Hidden, read-only and non-data fields get no row, so they cannot turn up in the result.
      if (!field->Visible() || field->FieldKind() != fkData || field->ReadOnly())
        continue;
      FFieldMappings->Append();
      FFieldMappings->FieldByName(DestFieldName)->SetAsString(field->FieldName());
      FFieldMappings->Post();
    }
  }
  // Must follow the setting of FPickListText, from which SetupColumn takes the items.
  dbgFieldMappings->UpdateColumns();
  btnAutoClick();
  // The cursor was on the last row appended, and FillMappings went back to it.
  FFieldMappings->First();
}

// Rewrites the source of each row: with Auto the field of the same name, else nothing, so choices
// made by hand are lost either way. Destinations ID and Note against sources ID and City give ID
// for ID and an empty source for Note. The current row is remembered by its destination name and
// found again after the loop.
void TfrmFieldMapping::FillMappings(bool Auto) {
  FFieldMappings->CheckBrowseMode();
  const QString current = FFieldMappings->IsEmpty() ? QString() : FFieldMappings->FieldByName(DestFieldName)->AsString();
  {
    FFieldMappings->DisableControls();
    auto enable = ScopeExit([this] { FFieldMappings->EnableControls(); });
    FFieldMappings->First();
    while (!FFieldMappings->Eof()) {
      FFieldMappings->Edit();
      TField* source = FFieldMappings->FieldByName(SourceFieldName);
      const QString dest = FFieldMappings->FieldByName(DestFieldName)->AsString();
      if (Auto && FSourceDataSet->FindField(dest))
        source->SetAsString(dest);
      else
        source->SetAsString(QString());
      FFieldMappings->Post();
      FFieldMappings->Next();
    }
    if (!current.isEmpty())
      FFieldMappings->Locate(DestFieldName, current, 0);
  }
  // Runs after the block, when its guard has enabled the controls again.
  CollectResult();
}

void TfrmFieldMapping::btnAutoClick() { FillMappings(true); }
void TfrmFieldMapping::btnClearClick() { FillMappings(false); }
void TfrmFieldMapping::btnOKClick() { CollectResult(); }

// Rebuilds both lists from the rows. It runs after Auto and Clear All, and again on OK to take in
// what the user picked since.
void TfrmFieldMapping::CollectResult() {
  FFieldMappings->CheckBrowseMode();
  FSourceFields.clear();
  FDestFields.clear();
  if (FFieldMappings->IsEmpty())
    return;
  const TBookmark current = FFieldMappings->GetBookmark();
  FFieldMappings->DisableControls();
  auto enable = ScopeExit([this] { FFieldMappings->EnableControls(); });
  // Guards run in reverse order: the cursor goes back to the user's row first, and only then are
  // the controls enabled.
  auto back = ScopeExit([this, current] { FFieldMappings->GotoBookmark(current); });
  FFieldMappings->First();
  while (!FFieldMappings->Eof()) {
    const QString source = FFieldMappings->FieldByName(SourceFieldName)->AsString();
    // A row without a source is left out of both lists, which keeps them parallel: ID to Key,
    // nothing to Note and Name to Title give ID, Name and Key, Title.
    if (!source.isEmpty()) {
      FSourceFields.append(source);
      FDestFields.append(FFieldMappings->FieldByName(DestFieldName)->AsString());
    }
    FFieldMappings->Next();
  }
}

// ---- TMapFieldsDialog --------------------------------------------------------------------------------

bool TMapFieldsDialog::DataMapFields(TDataSet* SourceDataSet, TDataSet* DestDataSet, QStringList& SourceFields,
                                  QStringList& DestFields, const QString& Prompt) {
  TfrmFieldMapping form(ApplicationMainForm());
  // Must come before DescriptionLabel is used, since it creates the label; the data sets must be
  // set before ShowModal, because FormShow asserts them.
  form.InitializeComponents();
  form.SetSourceDataSet(SourceDataSet);
  form.SetDestDataSet(DestDataSet);
  form.DescriptionLabel()->SetCaption(Prompt);
  if (form.ShowModal() == mrOk) {
    // Both lists can be empty here too, as when the user pressed Clear All before OK.
    SourceFields = form.SourceFields();
    DestFields = form.DestFields();
    return true;
  }
  SourceFields.clear();
  DestFields.clear();
  return false;
}

// Has to run before GetMapFieldsService is called, which raises an error while no factory is
// registered.
void MapFieldsDialogModuleStart() { RegisterServiceFactoryOnce<TMapFieldsDialogFactory>(); }
