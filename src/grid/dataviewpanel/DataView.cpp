/*
 * Builds the panel that shows a data set as a grid or as text, with a top strip holding the
 * Refresh and Stop buttons. A result pane supplies the data source, grid, navigator and text view,
 * and most properties are passed straight to it, so the view keeps no second copy of their values.
 * Construction makes the controls first, then sizes them from the UX guide, then applies the
 * results mode. Insert, append and delete clicks on the navigator are taken over here.
 */
#include "DataView.h"

#include "Button.h"
#include "DB.DataSource.h"
#include "DBNavigator.h"
#include "Graphics.h"
#include "Grid.StoppableRun.h"
#include "ResultPane.h"
#include "RichEdit.h"
#include "SQLiteDBGrid.h"
#include "System.Services.h"
#include "System.SignalGuard.h"
#include "UI.AlignLayout.h"
#include "UI.Tools.h"
#include "UI.UxGuide.Intf.h"

#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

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
  // The two calls after this one dereference the controls and the pane made here, so building
  // comes first.
  BuildControls();
  LayoutControls();
  UpdateResultsMode();
}

TQuenlorDataView::~TQuenlorDataView() {
  // The guide holds a callback into this view, which has to go before the view does. When the
  // guide service is already gone there is nothing left to remove.
  if (std::shared_ptr<IUxGuide> guide = TryGetService<IUxGuide>())
    guide->RemoveObserver(TPropertyChangedEvent(this, &TQuenlorDataView::GuideChanged));
}

void TQuenlorDataView::BuildControls() {
  FGridResultsPanel = NewPanel(this, alClient);
  FGridResultsPanel->setObjectName(QStringLiteral("GridResultsPanel"));
  FTopPanel = NewPanel(FGridResultsPanel, alTop);
  FTopPanel->setObjectName(QStringLiteral("TopPanel"));

  // The pane has to exist before the pointers below are read from it.
  FResults = std::make_unique<TResultPane>(this, FGridResultsPanel, FTopPanel, this);
  FDataSource = FResults->DataSource();
  FGrid = FResults->Grid();
  FNavigator = FResults->Navigator();
  FNavigator->setObjectName(QStringLiteral("Navigator"));
  FTextResults = FResults->TextResults();
  FTextResults->setObjectName(QStringLiteral("TextResults"));
  connect(FGrid, &TDataGrid::OnDblClick, this, [this] { emit OnGridDblClick(this); });

  // Delete asks for every selected row, as the grid's Delete key does. "+" and "++" leave the keyboard
  // in the new row, where the user types next.
  connect(FNavigator, &TDroqDBNavigator::OnButtonClick, this, [this](QObject*, int Index, bool* Continue) {
    // Other buttons leave Continue untouched.
    if (Index != nbDelete && Index != nbInsert && Index != nbAppend)
      return;
    *Continue = false;
    RunFromSignal([this, Index] {
      // Looked up at each click, since SetDataSet may have exchanged the data set since the
      // controls were built.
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

  FStopButton = new TDroqButton(FTopPanel);
  FStopButton->setObjectName(QStringLiteral("StopButton"));
  FStopButton->SetCaption(tr("Stop Query"));
  FStopButton->SetAutoWidth(true);
  SetAlign(FStopButton, alLeft);
  FStop = std::make_unique<TStoppableRun>(FStopButton, TStoppableRun::TLook::Show);

  // Over the grid's rows, which are empty while it shows.
  QWidget* viewport = FGrid->View()->viewport();
  FUnreadableLabel = new QLabel(viewport);
  FUnreadableLabel->setObjectName(QStringLiteral("UnreadableLabel"));
  FUnreadableLabel->setAlignment(Qt::AlignCenter);
  FUnreadableLabel->setWordWrap(true);
  FUnreadableLabel->hide();
  // The layout keeps the label as large as the viewport through every resize, so the text stays
  // centred over the grid.
  auto* overlay = new QVBoxLayout(viewport);
  overlay->addWidget(FUnreadableLabel);
}

// The label's text is the property's only storage.
QString TQuenlorDataView::Unreadable() const { return FUnreadableLabel->text(); }

void TQuenlorDataView::SetUnreadable(const QString& Value) {
  FUnreadableLabel->setText(Value);
  FUnreadableLabel->setVisible(!Value.isEmpty());
}

void TQuenlorDataView::LayoutControls() {
  std::shared_ptr<IUxGuide> guide = GetUxGuide();
  const int buttonHeight = guide->GetCommandButtonHeight();
  const int h = guide->GetSpacingSmallestSpaceBetweenControlsHorz();
  const int v = guide->GetSpacingSmallestSpaceBetweenControlsVert();
  // The controls in the strip have a margin of v above and below: with a button height of 25 and v
  // = 4 the strip is 33 high, which leaves them exactly 25.
  SetAlignSize(FTopPanel, buttonHeight + 2 * v);
  SetControlMargins(FNavigator, h, v, h, v);
  // One button height for each navigator button, so 10 buttons at 25 take 250.
  SetAlignSize(FNavigator, FNavigator->ButtonCount() * buttonHeight);
  SetControlMargins(FRefreshButton, h, v, h, v);
  SetControlMargins(FStopButton, h, v, h, v);
  // No top margin, because the strip above already ends with its own v.
  SetControlMargins(FGrid, h, 0, h, v);
}

// Whatever property changed, all sizes are set again; LayoutControls only assigns values, so it
// can run any number of times.
void TQuenlorDataView::GuideChanged(QObject*, const QString&) { LayoutControls(); }

void TQuenlorDataView::UpdateResultsMode() { FResults->ApplyShowResults(); }

void TQuenlorDataView::UpdateTextResults() { FResults->ShowTextResults(); }

QWidget* TQuenlorDataView::GetDefaultControl() { return FGrid; }

void TQuenlorDataView::FocusFirstEditableCell() {
  QTableView* view = FGrid->View();
  const QAbstractItemModel* model = view->model();
  // The row is -1 when the grid has no current cell; the method then leaves the focus where it is.
  const int row = view->currentIndex().row();
  if (!model || row < 0)
    return;
  // In the order the user sees the columns, which may have been moved.
  const QHeaderView* header = view->horizontalHeader();
  for (int visual = 0; visual < header->count(); ++visual) {
    // If logical column 3 was dragged to the front, visual position 0 gives 3 here.
    const int column = header->logicalIndex(visual);
    const QModelIndex cell = model->index(row, column);
    if (!view->isColumnHidden(column) && model->flags(cell).testFlag(Qt::ItemIsEditable)) {
      view->setCurrentIndex(cell);
      break;
    }
  }
  // Also reached when no visible cell is editable: the current cell then stays and the grid still
  // gets the keyboard.
  view->setFocus(Qt::OtherFocusReason);
}

// ---- Properties -------------------------------------------------------------------------------------

TDataSet* TQuenlorDataView::DataSet() const { return FResults->DataSet(); }
void TQuenlorDataView::SetDataSet(TDataSet* Value) {
  // The Stop watch gets the data set before the pane does, so work set off by the pane's binding
  // is already watched.
  FStop->WatchDataSet(Value, FGrid->View()->viewport());
  FResults->SetDataSet(Value);
}
QObject* TQuenlorDataView::DataSetObject() const { return dynamic_cast<QObject*>(DataSet()); }
// An object that is no TDataSet becomes null in the cast, which clears the data set just as
// passing null does.
void TQuenlorDataView::SetDataSetObject(QObject* Value) { SetDataSet(dynamic_cast<TDataSet*>(Value)); }

TShowResults TQuenlorDataView::ShowResults() const { return FResults->ShowResults(); }
void TQuenlorDataView::SetShowResults(TShowResults Value) { FResults->SetShowResults(Value); }
int TQuenlorDataView::MaxTextSize() const { return FResults->MaxTextSize(); }
void TQuenlorDataView::SetMaxTextSize(int Value) { FResults->SetMaxTextSize(Value); }
TFont* TQuenlorDataView::EditorFont() const { return FResults->EditorFont(); }
void TQuenlorDataView::SetEditorFont(TFont* Value) { FResults->SetEditorFont(Value); }

TMetadataList* TQuenlorDataView::MetadataList() const { return FGrid->MetadataList(); }
void TQuenlorDataView::SetMetadataList(TMetadataList* Value) { FGrid->SetMetadataList(Value); }
