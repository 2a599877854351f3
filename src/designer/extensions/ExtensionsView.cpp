/*
 * Builds the extensions tab from three read-only grids, each fed by its own data source, and keeps
 * their sizes in step with the UI guide. Data sets arrive through the QObject properties, are cast
 * to TDataSet and go to the sources; the getters read them back from the grids. Fixed margins are
 * set in LayoutControls, which ends in FitLowerBoxes for the sizes that depend on the width. A
 * guide change or a new notice runs both, a resize only the second.
 */
#include "ExtensionsView.h"

#include "Binding.Properties.h"
#include "DB.DataSource.h"
#include "DBGrid.h"
#include "Splitter.h"
#include "System.Services.h"
#include "UI.AlignLayout.h"
#include "UI.Tools.h"
#include "UI.UxGuide.Intf.h"

#include <QFrame>

namespace {

QFrame* NewPanel(QWidget* Parent) {
  auto* panel = new QFrame(Parent);
  panel->setFrameStyle(QFrame::NoFrame);
  panel->setAutoFillBackground(false);
  SetAlign(panel, alClient);
  return panel;
}

// Column 1 takes the spare width, so the grids share one look whatever their number of columns.
TDroqDBGrid* NewGrid(QWidget* Parent, TDataSource* Source, const char* Name) {
  auto* grid = new TDroqDBGrid(Parent);
  grid->setObjectName(QString::fromLatin1(Name));
  grid->SetDataSource(Source);
  grid->SetReadOnly(true);
  grid->SetStretchColumn(1);
  SetAlign(grid, alClient);
  return grid;
}

// A cross-cast through the runtime type: it works for classes that derive from both QObject and
// TDataSet, and gives null for a null data set or one that is no QObject.
QObject* AsObject(TDataSet* DataSet) { return dynamic_cast<QObject*>(DataSet); }

} // namespace

// Prefers the size asked of the aligned layout to the widget's present height. With the property
// at 200 and the widget still 180 high the result is 200; with the property missing or at -1 it is
// 180.
int TExtensionsGroupBox::Height() const {
  const QVariant size = property("DroqAlignSize");
  return size.isValid() && size.toInt() >= 0 ? size.toInt() : height();
}

// OnResize is the signal name given to Persist in the view's constructor, so a height set here is
// announced like one set by dragging.
void TExtensionsGroupBox::SetHeight(int Value) {
  SetAlignSize(this, Value);
  emit OnResize(this);
}

TQuenlorExtensionsView::TQuenlorExtensionsView(QWidget* Owner) : TViewPanel(Owner) {
  // Without an owner the view is neither tagged nor aligned; the rest is built all the same.
  if (Owner) {
    Owner->setProperty("Tag", 1);
    SetAlign(this, alClient);
  }
  setFrameStyle(QFrame::NoFrame);
  FExtensionsDataSource = new TDataSource(this);
  FFunctionsDataSource = new TDataSource(this);
  FCollationsDataSource = new TDataSource(this);

  FMainPanel = NewPanel(this);
  FMainPanel->setObjectName(QStringLiteral("MainPanel"));

  FNoticeLabel = new QLabel(FMainPanel);
  FNoticeLabel->setObjectName(QStringLiteral("NoticeLabel"));
  FNoticeLabel->setWordWrap(true);
  SetAlign(FNoticeLabel, alBottom);
  FNoticeLabel->hide();

  FExtensionPopupMenu = new TExtensionPopupMenu(this);
  FExtensionPopupMenu->setObjectName(QStringLiteral("ExtensionGridPopupMenu"));

  FExtensionsGroupBox = new TExtensionsGroupBox(FMainPanel);
  FExtensionsGroupBox->setObjectName(QStringLiteral("ExtensionsGroupBox"));
  FExtensionsGroupBox->setTitle(tr("Extensions"));
  SetAlign(FExtensionsGroupBox, alTop);
  FExtensionsGrid = NewGrid(FExtensionsGroupBox, FExtensionsDataSource, "ExtensionsGrid");
  FExtensionsGrid->SetCellAutoHeight(true);
  // Qt emits customContextMenuRequested only under this policy. The position is in the coordinates
  // of View(), so the same widget has to map it to the screen.
  FExtensionsGrid->View()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FExtensionsGrid->View(), &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
    // The menu starts empty and is filled from outside; until then a right click shows nothing.
    if (!FExtensionPopupMenu->isEmpty())
      FExtensionPopupMenu->popup(FExtensionsGrid->View()->mapToGlobal(At));
  });

  FHorzSplitter = new TDroqSplitter(FMainPanel);
  FHorzSplitter->setObjectName(QStringLiteral("HorzSplitter"));
  FHorzSplitter->SetAlign(alTop);
  FHorzSplitter->SetResizeStyle(rsLine);

  FFunctionsGroupBox = new TDroqGroupBox(FMainPanel);
  FFunctionsGroupBox->setObjectName(QStringLiteral("FunctionsGroupBox"));
  FFunctionsGroupBox->setTitle(tr("Functions"));
  SetAlign(FFunctionsGroupBox, alLeft);
  FFunctionsGrid = NewGrid(FFunctionsGroupBox, FFunctionsDataSource, "FunctionsGrid");

  FCollationsGroupBox = new TDroqGroupBox(FMainPanel);
  FCollationsGroupBox->setObjectName(QStringLiteral("CollationsGroupBox"));
  FCollationsGroupBox->setTitle(tr("Collations"));
  SetAlign(FCollationsGroupBox, alClient);
  FCollationsGrid = NewGrid(FCollationsGroupBox, FCollationsDataSource, "CollationsGrid");

  GetUxGuide()->AddObserver(TPropertyChangedEvent(this, &TQuenlorExtensionsView::GuideChanged));
  LayoutControls();
  // The default is ten text boxes high, 240 for a text box of 24. It is set before Persist is
  // called, so that it cannot overwrite a stored height.
  SetAlignSize(FExtensionsGroupBox, 10 * GetUxGuide()->GetTextBoxHeight());
  TPropertyBinding::Instance()->Persist(FExtensionsGroupBox, QStringLiteral("Height"),
                                        QStringLiteral("ExtensionsGridHeight"), QStringLiteral("OnResize"));
}

TQuenlorExtensionsView::~TQuenlorExtensionsView() {
  // The guide service may already be gone at shutdown, hence the lookup that may fail. The
  // observer is identified by the same object and method as in the constructor, so both places
  // must change together.
  if (std::shared_ptr<IUxGuide> guide = TryGetService<IUxGuide>())
    guide->RemoveObserver(TPropertyChangedEvent(this, &TQuenlorExtensionsView::GuideChanged));
  // The grids let their sources go before the data sets (owned by the view model) may.
  for (TDataSource* source : {FExtensionsDataSource, FFunctionsDataSource, FCollationsDataSource})
    source->SetDataSet(nullptr);
}

// Read through the grids, whose links forget a data set that is freed.
QObject* TQuenlorExtensionsView::ExtensionsDataSet() const { return AsObject(FExtensionsGrid->DataSet()); }

// Null, or an object that is no data set, leaves the source without one.
void TQuenlorExtensionsView::SetExtensionsDataSet(QObject* Value) {
  FExtensionsDataSource->SetDataSet(dynamic_cast<TDataSet*>(Value));
}

QObject* TQuenlorExtensionsView::FunctionsDataSet() const { return AsObject(FFunctionsGrid->DataSet()); }

void TQuenlorExtensionsView::SetFunctionsDataSet(QObject* Value) {
  FFunctionsDataSource->SetDataSet(dynamic_cast<TDataSet*>(Value));
}

QObject* TQuenlorExtensionsView::CollationsDataSet() const { return AsObject(FCollationsGrid->DataSet()); }

void TQuenlorExtensionsView::SetCollationsDataSet(QObject* Value) {
  FCollationsDataSource->SetDataSet(dynamic_cast<TDataSet*>(Value));
}

QString TQuenlorExtensionsView::Notice() const { return FNoticeLabel->text(); }

// Visibility is set before the layout runs, because FitLowerBoxes skips a hidden label and would
// otherwise leave the new text without its height.
void TQuenlorExtensionsView::SetNotice(const QString& Value) {
  FNoticeLabel->setText(Value);
  FNoticeLabel->setVisible(!Value.isEmpty());
  LayoutControls();
}

void TQuenlorExtensionsView::resizeEvent(QResizeEvent* Event) {
  TViewPanel::resizeEvent(Event);
  FitLowerBoxes();
}

// Tests isHidden rather than isVisible, so a notice set before the window is shown is measured
// too. The measuring width never falls below 100.
void TQuenlorExtensionsView::FitLowerBoxes() {
  const int h = GetUxGuide()->GetSpacingSmallestSpaceBetweenControlsHorz();
  // Three gaps of h are taken off before halving: a width of 1000 with h = 10 gives (1000 - 30) /
  // 2 = 485. A view narrower than the gaps gives 0, not a negative size.
  SetAlignSize(FFunctionsGroupBox, std::max(0, (contentsRect().width() - 3 * h) / 2));
  // A wrapped notice takes the lines its width needs.
  if (!FNoticeLabel->isHidden())
    SetAlignSize(FNoticeLabel, FNoticeLabel->heightForWidth(std::max(contentsRect().width() - 4 * h, 100)));
}

void TQuenlorExtensionsView::GuideChanged(QObject*, const QString&) { LayoutControls(); }

void TQuenlorExtensionsView::LayoutControls() {
  std::shared_ptr<IUxGuide> guide = GetUxGuide();
  const int h = guide->GetSpacingSmallestSpaceBetweenControlsHorz();
  const int v = guide->GetSpacingSmallestSpaceBetweenControlsVert();
  SetControlMargins(FExtensionsGroupBox, h, v, h, 0);
  // At least 8, so the splitter stays easy to grab: a guide value of 5 becomes 8, one of 12 stays.
  SetAlignSize(FHorzSplitter, std::max(guide->GetDefaultSplitterHeight(), 8));
  // No margin towards the collations, whose own h makes the gap between the boxes; a second one
  // would break the count of three in FitLowerBoxes.
  SetControlMargins(FFunctionsGroupBox, h, 0, 0, v);
  SetControlMargins(FCollationsGroupBox, h, 0, h, v);
  for (TDroqDBGrid* grid : {FExtensionsGrid, FFunctionsGrid, FCollationsGrid})
    SetControlMargins(grid, h, v, h, v);
  // These two side margins are the 4 * h that FitLowerBoxes subtracts when it measures the wrapped
  // text; change both together.
  SetControlMargins(FNoticeLabel, 2 * h, 0, 2 * h, v);
  FitLowerBoxes();
}
