#include "LogView.h"

#include "Button.h"
#include "DB.DataSource.h"
#include "DataGrid.h"
#include "System.SignalGuard.h"
#include "GridDBDataController.h"
#include "SQLiteDBGrid.h"
#include "PopupServices.Intf.h"
#include "System.Services.h"
#include "UI.AlignLayout.h"
#include "UI.Tools.h"
#include "UI.UxGuide.Intf.h"

#include <QFrame>

namespace {

QFrame* NewPanel(QWidget* Parent, TAlign Align) {
  auto* panel = new QFrame(Parent);
  panel->setFrameStyle(QFrame::NoFrame);
  panel->setAutoFillBackground(false);
  SetAlign(panel, Align);
  return panel;
}

} // namespace

TQuenlorLogView::TQuenlorLogView(QWidget* Owner) : TViewPanel(Owner) {
  if (Owner)
    SetAlign(this, alClient);
  setFrameStyle(QFrame::NoFrame);

  FDataSource = new TDataSource(this);
  FGridResultsPanel = NewPanel(this, alClient);
  FBottomPanel = NewPanel(this, alBottom);

  FGrid = new TSQLiteDBGrid(FGridResultsPanel);
  FGrid->setObjectName(QStringLiteral("Grid"));
  FGrid->SetDataSource(FDataSource);
  // A column widens to every value drawn in it, also to rows that arrive or scroll in after the
  // columns were measured.
  FGrid->SetAdjustColumnByText(true);
  // A header click orders the rows in memory: a statement shown in the log is never run again to
  // sort it, and the log keeps its rows in that order as more arrive.
  FGrid->SetSorting(true);
  connect(FGrid->View()->DataController(), &TDroqGridDBDataController::OnSortingChanged, this,
          [this] { RunFromSignal([this] { ApplyGridSortOrder(FGrid); }); });
  FGrid->SetShowFilter(false);
  FGrid->SetCellSelect(false);
  FGrid->SetCellAutoHeight(false);
  FGrid->SetShowHyperlinks(false);
  FGrid->SetShowNullValues(false);
  FGrid->SetShowImages(false);
  FGrid->SetHighlightSuspiciousValues(false);
  FGrid->SetReadOnly(true);
  SetAlign(FGrid, alClient);
  FGrid->View()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FGrid->View(), &QWidget::customContextMenuRequested, this, [] {
    if (std::shared_ptr<IQuenlorDataPopup> popup = TryGetService<IQuenlorDataPopup>())
      popup->Popup();
  });

  FClearButton = new TDroqButton(FBottomPanel);
  FClearButton->setObjectName(QStringLiteral("ClearButton"));
  FClearButton->SetCaption(tr("Clear"));
  FClearButton->SetAutoWidth(true);
  SetAlign(FClearButton, alLeft);
  connect(FClearButton, &QPushButton::clicked, this, [this] { emit OnClear(this); });

  GetUxGuide()->AddObserver(TPropertyChangedEvent(this, &TQuenlorLogView::GuideChanged));
  LayoutControls();
}

TQuenlorLogView::~TQuenlorLogView() {
  if (std::shared_ptr<IUxGuide> guide = TryGetService<IUxGuide>())
    guide->RemoveObserver(TPropertyChangedEvent(this, &TQuenlorLogView::GuideChanged));
  // The data set belongs to the view model, which may outlive the view.
  FGrid->SetDataSource(nullptr);
}

TDataSet* TQuenlorLogView::DataSet() const { return FDataSource->DataSet(); }
void TQuenlorLogView::SetDataSet(TDataSet* Value) { FDataSource->SetDataSet(Value); }

QWidget* TQuenlorLogView::GetDefaultControl() { return FGrid; }

void TQuenlorLogView::GuideChanged(QObject*, const QString&) { LayoutControls(); }

void TQuenlorLogView::LayoutControls() {
  std::shared_ptr<IUxGuide> guide = GetUxGuide();
  const int h = guide->GetSpacingSmallestSpaceBetweenControlsHorz();
  const int v = guide->GetSpacingSmallestSpaceBetweenControlsVert();
  SetAlignSize(FBottomPanel, guide->GetCommandButtonHeight() + 2 * v);
  SetControlMargins(FClearButton, h, v, h, v);
  SetControlMargins(FGrid, h, 0, h, v);
}

void LogViewModuleStart() { qRegisterMetaType<TQuenlorLogView*>(); }
