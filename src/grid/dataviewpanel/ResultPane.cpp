#include "ResultPane.h"

#include "DB.DataSource.h"
#include "DBNavigator.h"
#include "Graphics.h"
#include "Grid.DataTools.h"
#include "GridDBDataController.h"
#include "PopupServices.Intf.h"
#include "RichEdit.h"
#include "SQLiteDBGrid.h"
#include "System.Services.h"
#include "System.SignalGuard.h"
#include "UI.AlignLayout.h"

#include <QLayout>
#include <QToolButton>

TResultPane::TResultPane(QWidget* Owner, QWidget* GridParent, QWidget* NavigatorParent, QWidget* TextParent)
    : FGridParent(GridParent) {
  FDataSource = new TDataSource(Owner);
  // The slots below read rows or reorder them: a failure there is the user's to read, not Qt's.
  connect(FDataSource, &TDataSource::StateChange, this, [this] { RunFromSignal([this] { ShowTextResults(); }); });

  FGrid = new TSQLiteDBGrid(GridParent);
  FGrid->setObjectName(QStringLiteral("Grid"));
  SetAlign(FGrid, alClient);
  FGrid->SetDataSource(FDataSource);
  FGrid->SetShowFilter(true);
  // A column widens to every value drawn in it, also to rows that arrive or scroll in after the
  // columns were measured.
  FGrid->SetAdjustColumnByText(true);
  FGrid->SetSorting(true);
  // A header sort becomes the order clause of the data set's query.
  connect(FGrid->DataController(), &TDroqGridDBDataController::OnSortingChanged, this,
          [this] { RunFromSignal([this] { ApplyGridSortOrder(FGrid); }); });
  // The main window lends the grid its data menu and the text pane its text menu; without them there
  // is no menu.
  FGrid->View()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FGrid->View(), &QWidget::customContextMenuRequested, this, [] {
    RunFromSignal([] {
      if (std::shared_ptr<IQuenlorMainDataPopup> popup = TryGetService<IQuenlorMainDataPopup>())
        popup->Popup();
    });
  });

  FNavigator = new TDroqDBNavigator(NavigatorParent);
  SetAlign(FNavigator, alLeft);
  FNavigator->SetDataSource(FDataSource);
  if (QToolButton* filter = FNavigator->Buttons()->Button(nbFilter))
    filter->hide();

  FTextResults = new TDroqRichEdit(TextParent);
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

TResultPane::~TResultPane() {
  // The view's controls outlive the pane by a moment: its data source must not reach the text pane,
  // nor the grid the data source, while they go.
  disconnect(FDataSource, nullptr, this, nullptr);
  FGrid->SetDataSource(nullptr);
}

TDataSet* TResultPane::DataSet() const { return FDataSource->DataSet(); }
void TResultPane::SetDataSet(TDataSet* Value) { FDataSource->SetDataSet(Value); }

void TResultPane::SetShowResults(TShowResults Value) {
  if (Value == FShowResults)
    return;
  FShowResults = Value;
  ApplyShowResults();
  ShowTextResults();
}

void TResultPane::SetMaxTextSize(int Value) {
  if (Value == FMaxTextSize)
    return;
  FMaxTextSize = Value;
  ApplyShowResults();
  ShowTextResults();
}

void TResultPane::SetEditorFont(TFont* Value) {
  if (!Value)
    return;
  if (!FEditorFont)
    FEditorFont = new TFont(this);
  FEditorFont->Assign(Value);
  FTextResults->setFont(FEditorFont->Font());
}

void TResultPane::ApplyShowResults() {
  const bool grid = FShowResults == srGrid;
  const bool ownGridParent = FGridParent != FTextResults->parentWidget();
  FTextResults->setVisible(!grid);
  if (ownGridParent)
    FGridParent->setVisible(grid);
  FNavigator->setVisible(grid);
  if (grid) {
    SetAlign(FGrid, alClient);
    FGrid->setVisible(true);
  } else {
    SetAlign(FGrid, alNone);
    FGrid->setGeometry(0, 0, 0, 0);
    FGrid->setVisible(false);
  }
  if (QLayout* layout = FGridParent->layout())
    layout->invalidate();
  if (ownGridParent)
    if (QLayout* layout = FTextResults->parentWidget()->layout())
      layout->invalidate();
}

void TResultPane::ShowTextResults() {
  if (FShowResults != srText)
    return;
  ShowDataSetAsText(FDataSource->DataSet(), FTextResults, qint64(FMaxTextSize) * 1048576);
}
