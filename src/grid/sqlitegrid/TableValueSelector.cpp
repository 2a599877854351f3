/*
 * Lets the user pick a value from a table's rows in a modal dialog and hands it back to the
 * caller. The constructor wires query, data source and grid together but opens nothing;
 * SelectTableValue then supplies the database and the SELECT, opens the query, moves it to the
 * current value and shows the form. The query's current record is the state they share: sorting
 * saves and restores it, and the answer is read from it after the dialog closes. The column name
 * must be set before a sort, which uses it to find the row again.
 */
#include "TableValueSelector.h"

#include "Button.h"
#include "DB.DataSource.h"
#include "GridDBDataController.h"
#include "DBGrid.h"
#include "Data.QuoteTools.h"
#include "SQLite3.Database.h"
#include "SQLite3.Query.h"
#include "System.ScopeGuard.h"
#include "System.Services.h"
#include "UI.AlignLayout.h"
#include "UI.Application.h"
#include "UI.Progress.h"
#include "UI.Settings.Intf.h"
#include "UI.Tools.h"
#include "UI.UxGuide.Intf.h"

#include <QFrame>
#include <QStyle>
#include <QTimer>
#include <memory>

TfrmTableValueSelector::TfrmTableValueSelector(QWidget* Owner) : TViewForm(Owner) {
  setObjectName(QStringLiteral("TableValueSelector"));
  SetPersistPlacement(true);
  resize(640, 480);
  setBackgroundRole(QPalette::Button);
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  SetPosition(poOwnerFormCenter);

  FQuery = new TDLQuery(this);
  // The text names a table and nothing else: no parameters to look for in it.
  FQuery->SetParamCheck(false);
  FDataSource = new TDataSource(this);
  FDataSource->SetDataSet(FQuery);

  FPanelMain = new QFrame(this);
  FPanelMain->setObjectName(QStringLiteral("PanelMain"));
  SetAlign(FPanelMain, alClient);
  FPanelRight = new QFrame(FPanelMain);
  FPanelRight->setObjectName(QStringLiteral("PanelRight"));
  SetAlign(FPanelRight, alRight);
  FOKButton = new TDroqButton(FPanelRight);
  FOKButton->setObjectName(QStringLiteral("OKButton"));
  FOKButton->SetCaption(QStringLiteral("OK"));
  FOKButton->SetModalResult(mrOk);
  FOKButton->SetDefault(true);
  SetAlign(FOKButton, alTop);
  FCancelButton = new TDroqButton(FPanelRight);
  FCancelButton->setObjectName(QStringLiteral("CancelButton"));
  FCancelButton->SetCaption(QStringLiteral("Cancel"));
  FCancelButton->SetModalResult(mrCancel);
  FCancelButton->SetCancel(true);
  SetAlign(FCancelButton, alTop);

  FDataGrid = new TDroqDBGrid(FPanelMain);
  FDataGrid->setObjectName(QStringLiteral("DataGrid"));
  SetAlign(FDataGrid, alClient);
  FDataGrid->SetDataSource(FDataSource);
  FDataGrid->SetReadOnly(true);
  FDataGrid->SetSorting(true);
  if (std::shared_ptr<IUISettings> settings = TryGetService<IUISettings>()) {
    FDataGrid->SetShowFilter(settings->ShowFilter());
    FDataGrid->SetShowCellHints(settings->ShowCellHints());
    FDataGrid->SetCellAutoHeight(settings->CellAutoHeight());
    FDataGrid->SetShowImages(settings->ShowImages());
    FDataGrid->SetShowNullValues(settings->ShowNullValues());
    FDataGrid->SetShowHyperlinks(settings->ShowHyperlinks());
    FDataGrid->SetHighlightSuspiciousValues(settings->HighlightSuspiciousValues());
  }
  connect(FDataGrid->DataController(), &TDroqGridDBDataController::OnSortingChanged, this,
          &TfrmTableValueSelector::SortingChanged);
  setTabOrder(FDataGrid, FOKButton);
  setTabOrder(FOKButton, FCancelButton);
}

// The query and the data source are children of the form created before the panels, and Qt deletes
// children in order of creation. Without this the grid would still point at a data source that is
// already gone.
TfrmTableValueSelector::~TfrmTableValueSelector() { FDataGrid->SetDataSource(nullptr); }

void TfrmTableValueSelector::LayoutControls() {
  const std::shared_ptr<IUxGuide> guide = GetUxGuide();
  const int marginH = guide->GetSpacingDialogBoxMarginHorz();
  const int marginV = guide->GetSpacingDialogBoxMarginVert();
  const int buttonHeight = guide->GetCommandButtonHeight();
  const int betweenButtons = guide->GetSpacingBetweenButtonsVert();
  // The wider button sets the panel's width, plus a margin on each side: widths of 75 and 80 with
  // a margin of 11 give 80 + 22 = 102.
  SetAlignSize(FPanelRight, std::max(FOKButton->GetOptimalWidth(), FCancelButton->GetOptimalWidth()) + 2 * marginH);
  for (TDroqButton* button : {FOKButton, FCancelButton})
    SetAlignSize(button, buttonHeight);
  SetControlMargins(FOKButton, marginH, marginV, marginH, 0);
  SetControlMargins(FCancelButton, marginH, betweenButtons, marginH, 0);
  SetControlMargins(FDataGrid, marginH, marginV, 0, marginV);
  QStyle* style = this->style();
  const int minHeight = 5 * buttonHeight + 4 * betweenButtons + 2 * marginV + guide->GetComboBoxHeight() +
                        style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this) +
                        2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  // Multiplying first matters in integers, where 4 / 3 alone would be 1: a height of 206 gives a
  // width of 824 / 3 = 274.
  setMinimumSize(minHeight * 4 / 3, minHeight);
}

void TfrmTableValueSelector::showEvent(QShowEvent* Event) {
  TViewForm::showEvent(Event);
  FDataGrid->setFocus(Qt::OtherFocusReason);
}

void TfrmTableValueSelector::resizeEvent(QResizeEvent* Event) {
  TViewForm::resizeEvent(Event);
  LayoutControls();
}

void TfrmTableValueSelector::SortingChanged() {
  // Read before the new order is applied, which may move the query off this row. An invalid
  // QVariant means there was no row to go back to.
  const QVariant current =
      FQuery->Active() && !FQuery->IsEmpty() ? FQuery->FieldByName(FFieldName)->Value() : QVariant();
  ApplyGridSortOrder(FDataGrid);
  if (FQuery->Active() && current.isValid())
    FQuery->Locate(FFieldName, current, 0);
}

bool TfrmTableValueSelector::SelectTableValue(TDLSQLiteDatabase* Connection, const TQualifiedName& Table,
                                              const QString& Column, QVariant& Value) {
  std::unique_ptr<TfrmTableValueSelector> form(new TfrmTableValueSelector(ApplicationMainForm()));
  form->SetCaption(QStringLiteral("Select foreign key ") + Table.QuotedIfNeeded() + QLatin1Char('.') +
                   QuoteRawIdentifierIfNeeded(Column));
  form->setFont(GetUxGuide()->GetMainFont());
  form->FFieldName = Column;
  {
    // The block ends before the dialog is shown, so the busy cursor covers only the loading; it is
    // also taken back when Open throws.
    BeginBusyCursor();
    auto busy = ScopeExit([] { EndBusyCursor(); });
    form->FQuery->SetDatabase(Connection);
    form->FQuery->SetSQL(QStringLiteral("select * from ") + Table.Quoted());
    form->FQuery->SetReadOnly(true);
    form->FQuery->Open();
    // The result is not checked: a Value found in no row still opens the dialog.
    form->FQuery->Locate(Column, Value, 0);
  }
  form->LayoutControls();
  // An empty table has no row to answer with, so even OK counts as no choice.
  if (form->ShowModal() != mrOk || !form->FQuery->Active() || form->FQuery->IsEmpty())
    return false;
  const QVariant chosen = form->FQuery->FieldByName(Column)->Value();
  // Choosing the value already held gives the same false as Cancel, and Value stays untouched.
  if (chosen == Value)
    return false;
  Value = chosen;
  return true;
}
