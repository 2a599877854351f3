#include "DataView.h"

#include "Button.h"
#include "DB.DataSource.h"
#include "GridDBDataController.h"
#include "DBNavigator.h"
#include "Graphics.h"
#include "Grid.DataTools.h"
#include "PopupServices.Intf.h"
#include "RichEdit.h"
#include "SQLiteDBGrid.h"
#include "System.Services.h"
#include "System.SignalGuard.h"
#include "UI.AlignLayout.h"
#include "UI.Tools.h"
#include "UI.UxGuide.Intf.h"

#include <QFrame>
#include <QHeaderView>
#include <QLayout>
#include <QTableView>
#include <QToolButton>

namespace {

QWidget* NewPanel(QWidget* Parent, TAlign Align) {
  auto* panel = new QFrame(Parent);
  panel->setFrameStyle(QFrame::NoFrame);
  SetAlign(panel, Align);
  return panel;
}

} // namespace

TQuenlorDataView::TQuenlorDataView(QWidget* Owner) : TViewPanel(Owner) {
  if (Owner)
    SetAlign(this, alClient);
  setFrameStyle(QFrame::NoFrame);
  GetUxGuide()->AddObserver(TPropertyChangedEvent(this, &TQuenlorDataView::GuideChanged));
  BuildControls();
  LayoutControls();
  UpdateResultsMode();
}

TQuenlorDataView::~TQuenlorDataView() {
  if (std::shared_ptr<IUxGuide> guide = TryGetService<IUxGuide>())
    guide->RemoveObserver(TPropertyChangedEvent(this, &TQuenlorDataView::GuideChanged));
  disconnect(FDataSource, nullptr, this, nullptr);
  FGrid->SetDataSource(nullptr);
}

void TQuenlorDataView::BuildControls() {
  FDataSource = new TDataSource(this);
  // The slots below read rows or reorder them: a failure there is the user's to read, not Qt's.
  connect(FDataSource, &TDataSource::StateChange, this, [this] { RunFromSignal([this] { UpdateTextResults(); }); });

  FGridResultsPanel = NewPanel(this, alClient);
  FGridResultsPanel->setObjectName(QStringLiteral("GridResultsPanel"));
  FTopPanel = NewPanel(FGridResultsPanel, alTop);
  FTopPanel->setObjectName(QStringLiteral("TopPanel"));

  FGrid = new TSQLiteDBGrid(FGridResultsPanel);
  FGrid->setObjectName(QStringLiteral("Grid"));
  SetAlign(FGrid, alClient);
  FGrid->SetDataSource(FDataSource);
  FGrid->SetShowFilter(true);
  // A column widens to every value drawn in it, also to rows that arrive or scroll in after the
  // columns were measured.
  FGrid->SetAdjustColumnByText(true);
  FGrid->SetSorting(true);
  connect(FGrid->DataController(), &TDroqGridDBDataController::OnSortingChanged, this,
          [this] { RunFromSignal([this] { ApplyGridSortOrder(FGrid); }); });
  connect(FGrid, &TDataGrid::OnDblClick, this, [this] { emit OnGridDblClick(this); });
  // The main window lends the grid its data menu; without one there is no menu.
  FGrid->View()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FGrid->View(), &QWidget::customContextMenuRequested, this, [] {
    RunFromSignal([] {
      if (std::shared_ptr<IQuenlorMainDataPopup> popup = TryGetService<IQuenlorMainDataPopup>())
        popup->Popup();
    });
  });

  FNavigator = new TDroqDBNavigator(FTopPanel);
  FNavigator->setObjectName(QStringLiteral("Navigator"));
  SetAlign(FNavigator, alLeft);
  FNavigator->SetDataSource(FDataSource);
  if (QToolButton* filter = FNavigator->Buttons()->Button(nbFilter))
    filter->hide();
  // Delete asks for every selected row, as the grid's Delete key does. "+" and "++" leave the keyboard
  // in the new row, where the user types next.
  connect(FNavigator, &TDroqDBNavigator::OnButtonClick, this, [this](QObject*, int Index, bool* Continue) {
    if (Index != nbDelete && Index != nbInsert && Index != nbAppend)
      return;
    *Continue = false;
    RunFromSignal([this, Index] {
      TDataSet* dataSet = DataSet();
      if (Index == nbDelete) {
        FGrid->PromptDeleteSelectedRows();
      } else if (dataSet && dataSet->Active()) {
        if (Index == nbInsert)
          dataSet->Insert();
        else
          dataSet->Append();
        FocusFirstEditableCell();
      }
    });
  });

  FRefreshButton = new TDroqButton(FTopPanel);
  FRefreshButton->setObjectName(QStringLiteral("RefreshButton"));
  FRefreshButton->SetCaption(tr("Refresh"));
  FRefreshButton->SetAutoWidth(true);
  SetAlign(FRefreshButton, alLeft);

  FTextResults = new TDroqRichEdit(this);
  FTextResults->setObjectName(QStringLiteral("TextResults"));
  SetAlign(FTextResults, alClient);
  FTextResults->setAcceptRichText(false);
  FTextResults->setReadOnly(true);
  FTextResults->setLineWrapMode(QTextEdit::NoWrap);
  FTextResults->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FTextResults->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FTextResults->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FTextResults, &QWidget::customContextMenuRequested, this, [] {
    RunFromSignal([] {
      if (std::shared_ptr<IQuenlorTextPopup> popup = TryGetService<IQuenlorTextPopup>())
        popup->Popup();
    });
  });
}

void TQuenlorDataView::LayoutControls() {
  std::shared_ptr<IUxGuide> guide = GetUxGuide();
  const int buttonHeight = guide->GetCommandButtonHeight();
  const int h = guide->GetSpacingSmallestSpaceBetweenControlsHorz();
  const int v = guide->GetSpacingSmallestSpaceBetweenControlsVert();
  SetAlignSize(FTopPanel, buttonHeight + 2 * v);
  SetControlMargins(FNavigator, h, v, h, v);
  SetAlignSize(FNavigator, FNavigator->ButtonCount() * buttonHeight);
  SetControlMargins(FRefreshButton, h, v, h, v);
  SetControlMargins(FGrid, h, 0, h, v);
}

void TQuenlorDataView::GuideChanged(QObject*, const QString&) { LayoutControls(); }

void TQuenlorDataView::UpdateResultsMode() {
  const bool grid = FShowResults == srGrid;
  FTextResults->setVisible(!grid);
  FGridResultsPanel->setVisible(grid);
  FNavigator->setVisible(grid);
  if (grid) {
    SetAlign(FGrid, alClient);
    FGrid->setVisible(true);
  } else {
    SetAlign(FGrid, alNone);
    FGrid->setGeometry(0, 0, 0, 0);
  }
  if (QLayout* layout = FGridResultsPanel->layout())
    layout->invalidate();
  if (QLayout* layout = this->layout())
    layout->invalidate();
}

void TQuenlorDataView::UpdateTextResults() {
  if (FShowResults != srText)
    return;
  ShowDataSetAsText(FDataSource->DataSet(), FTextResults, qint64(FMaxTextSize) * 1048576);
}

QWidget* TQuenlorDataView::GetDefaultControl() { return FGrid; }

void TQuenlorDataView::FocusFirstEditableCell() {
  QTableView* view = FGrid->View();
  const QAbstractItemModel* model = view->model();
  const int row = view->currentIndex().row();
  if (!model || row < 0)
    return;
  // In the order the user sees the columns, which may have been moved.
  const QHeaderView* header = view->horizontalHeader();
  for (int visual = 0; visual < header->count(); ++visual) {
    const int column = header->logicalIndex(visual);
    const QModelIndex cell = model->index(row, column);
    if (!view->isColumnHidden(column) && model->flags(cell).testFlag(Qt::ItemIsEditable)) {
      view->setCurrentIndex(cell);
      break;
    }
  }
  view->setFocus(Qt::OtherFocusReason);
}

// ---- Properties -------------------------------------------------------------------------------------

TDataSet* TQuenlorDataView::DataSet() const { return FDataSource->DataSet(); }
void TQuenlorDataView::SetDataSet(TDataSet* Value) { FDataSource->SetDataSet(Value); }
QObject* TQuenlorDataView::DataSetObject() const { return dynamic_cast<QObject*>(DataSet()); }
void TQuenlorDataView::SetDataSetObject(QObject* Value) { SetDataSet(dynamic_cast<TDataSet*>(Value)); }

void TQuenlorDataView::SetShowResults(TShowResults Value) {
  if (Value == FShowResults)
    return;
  FShowResults = Value;
  UpdateResultsMode();
  UpdateTextResults();
}

void TQuenlorDataView::SetMaxTextSize(int Value) {
  if (Value == FMaxTextSize)
    return;
  FMaxTextSize = Value;
  UpdateResultsMode();
  UpdateTextResults();
}

void TQuenlorDataView::SetEditorFont(TFont* Value) {
  if (!Value)
    return;
  if (!FEditorFont)
    FEditorFont = new TFont(this);
  FEditorFont->Assign(Value);
  FTextResults->setFont(FEditorFont->Font());
}

TMetadataList* TQuenlorDataView::MetadataList() const { return FGrid->MetadataList(); }
void TQuenlorDataView::SetMetadataList(TMetadataList* Value) { FGrid->SetMetadataList(Value); }
