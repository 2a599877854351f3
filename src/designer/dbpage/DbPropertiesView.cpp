/*
 * Lays out the Database page: a grid of databases on top, two property grids side by side below a
 * splitter, and a row of buttons at the bottom. The view does no database work itself; clicks,
 * double clicks and Enter leave it as signals, and the data reaches the grids through three data
 * sources. The constructor builds all controls first and then calls LayoutControls, which takes
 * every spacing from the UX guide and runs again when the guide changes. Resizing goes through
 * SharePropertiesWidth and FitButtons, which divide the width between the boxes and among the
 * buttons.
 */
#include "DbPropertiesView.h"

#include "Binding.Properties.h"
#include "Button.h"
#include "DB.DataSource.h"
#include "DBGrid.h"
#include "Grid.StoppableRun.h"
#include "WidgetObjectEditor.h"
#include "PopupServices.Intf.h"
#include "Splitter.h"
#include "System.Services.h"
#include "UI.AlignLayout.h"
#include "UI.Tools.h"

#include <QEvent>
#include <QLayout>
#include "UI.UxGuide.Intf.h"

#include <QFontMetrics>
#include <QFrame>

namespace {

QFrame* NewPanel(QWidget* Parent, TAlign Align) {
  auto* panel = new QFrame(Parent);
  panel->setFrameStyle(QFrame::NoFrame);
  SetAlign(panel, Align);
  return panel;
}

} // namespace

// ---- The databases box ---------------------------------------------------------------------------------

// What the layout was told (the splitter tells it too), not a passing size of a page still being laid out.
int TDbHeightGroupBox::Height() const {
  const int assigned = AssignedAlignSize(this);
  return assigned > 0 ? assigned : height();
}

// Zero and negative values are ignored, so the box cannot be collapsed through this property.
void TDbHeightGroupBox::SetHeight(int Value) {
  if (Value > 0)
    SetAlignSize(this, Value);
}

// ---- The view -----------------------------------------------------------------------------------------------

TQuenlorDbPropertiesView::TQuenlorDbPropertiesView(QWidget* Owner) : TViewPanel(Owner) {
  if (Owner)
    SetAlign(this, alClient);
  setFrameStyle(QFrame::NoFrame);
  // The data sources are created before the grids because NewGrid attaches them at once; the view
  // owns them as their parent.
  FDbDataSource = new TDataSource(this);
  FDbPropertiesDataSource = new TDataSource(this);
  FLibPropertiesDataSource = new TDataSource(this);

  FMainPanel = NewPanel(this, alClient);
  FMainPanel->setObjectName(QStringLiteral("MainPanel"));

  FDbGroupBox = new TDbHeightGroupBox(FMainPanel);
  FDbGroupBox->setObjectName(QStringLiteral("DbGroupBox"));
  FDbGroupBox->SetCaption(tr("Databases"));
  SetAlign(FDbGroupBox, alTop);
  FDbGroupBox->SetHeight(8 * QFontMetrics(font()).boundingRect(QStringLiteral("Wg")).height());
  FDbGrid = NewGrid(FDbGroupBox, FDbDataSource, 3, "DbGrid");

  FHorzSplitter = new TDroqSplitter(FMainPanel);
  FHorzSplitter->setObjectName(QStringLiteral("HorzSplitter"));
  FHorzSplitter->SetAlign(alTop);
  FHorzSplitter->SetResizeStyle(rsLine);

  FDbPropertiesGroupBox = new TDroqGroupBox(FMainPanel);
  FDbPropertiesGroupBox->setObjectName(QStringLiteral("DbPropertiesGroupBox"));
  FDbPropertiesGroupBox->SetCaption(tr("Database properties"));
  SetAlign(FDbPropertiesGroupBox, alLeft);
  FDbPropertiesGrid = NewGrid(FDbPropertiesGroupBox, FDbPropertiesDataSource, 2, "DbPropertiesGrid");

  FLibPropertiesGroupBox = new TDroqGroupBox(FMainPanel);
  FLibPropertiesGroupBox->setObjectName(QStringLiteral("LibPropertiesGroupBox"));
  FLibPropertiesGroupBox->SetCaption(tr("Library/Session/Connection properties"));
  SetAlign(FLibPropertiesGroupBox, alClient);
  FLibPropertiesGrid = NewGrid(FLibPropertiesGroupBox, FLibPropertiesDataSource, 2, "LibPropertiesGrid");

  FBottomPanel = NewPanel(FMainPanel, alBottom);
  FBottomPanel->setObjectName(QStringLiteral("BottomPanel"));
  // The buttons share the row's width whenever the row gets a new one.
  FBottomPanel->installEventFilter(this);
  // NewButton parents each button to FBottomPanel, so the panel has to exist by now. Backup is
  // created first of the right-aligned buttons and is the one LayoutControls gives the outer
  // margin of the row.
  FBackupButton = NewButton(tr("Backup"), alRight, "BackupButton");
  FRepairButton = NewButton(tr("Repair"), alRight, "RepairButton");
  FReindexButton = NewButton(tr("Reindex All Tables"), alRight, "ReindexButton");
  FVacuumButton = NewButton(tr("Vacuum"), alRight, "VacuumButton");
  FIntegrityCheckButton = NewButton(tr("Check"), alRight, "IntegrityCheckButton");
  FRefreshButton = NewButton(tr("Refresh"), alRight, "RefreshButton");
  FApplyButton = NewButton(tr("Apply"), alLeft, "ApplyButton");
  FCancelButton = NewButton(tr("Cancel"), alLeft, "CancelButton");
  FStopButton = NewButton(tr("Stop Query"), alLeft, "StopButton");
  // Needs FStopButton, so it is made after the buttons. Its stop request is passed on as
  // OnWorkAborted; LongWorkStarted and LongWorkStopped begin and end the run.
  FStop = std::make_unique<TStoppableRun>(FStopButton, TStoppableRun::TLook::Show);
  connect(FStop.get(), &TStoppableRun::OnStop, this, [this] { emit OnWorkAborted(this); });
  QWidget* order[] = {FApplyButton,  FCancelButton,  FRefreshButton, FIntegrityCheckButton,
                      FVacuumButton, FReindexButton, FRepairButton,  FBackupButton};
  for (size_t i = 1; i < std::size(order); ++i)
    QWidget::setTabOrder(order[i - 1], order[i]);
  connect(FBackupButton, &QAbstractButton::clicked, this, [this] { emit OnBackup(this); });
  connect(FRepairButton, &QAbstractButton::clicked, this, [this] { emit OnRepair(this); });

  // The property grids edit through the page's dialog, never in the cell.
  const auto edits = [this](TDroqDBGrid* Grid, void (TQuenlorDbPropertiesView::*Signal)(QObject*)) {
    // The handlers outlive the constructor, so they capture the signal pointer by value and not
    // the local lambda around them.
    connect(Grid, &TDataGrid::OnDblClick, this, [this, Signal] { emit(this->*Signal)(this); });
    connect(Grid, &TDataGrid::OnKeyDown, this, [this, Signal](QObject*, int* Key, Qt::KeyboardModifiers) {
      // Covers both the main Enter key and the one on the keypad. The key is cleared through the
      // pointer before the signal goes out, so code that reads it afterwards no longer sees Enter.
      if (*Key == Qt::Key_Return || *Key == Qt::Key_Enter) {
        *Key = 0;
        emit(this->*Signal)(this);
      }
    });
  };
  edits(FDbPropertiesGrid, &TQuenlorDbPropertiesView::OnEditDbProperties);
  edits(FLibPropertiesGrid, &TQuenlorDbPropertiesView::OnEditLibProperties);

  // The destructor removes the observer with an event built from the same object and method; the
  // two must stay alike.
  GetUxGuide()->AddObserver(TPropertyChangedEvent(this, &TQuenlorDbPropertiesView::GuideChanged));
  // Touches every grid, box, button and the splitter without a null check, so it must follow the
  // creation of all of them.
  LayoutControls();
  TPropertyBinding::Instance()->Persist(FDbGroupBox, QStringLiteral("Height"), QStringLiteral("DbPropertiesGridHeight"),
                                        QStringLiteral("OnResize"));
}

TQuenlorDbPropertiesView::~TQuenlorDbPropertiesView() {
  // Released first, while the stop button it was built on still exists: child widgets are deleted
  // later, in the base class destructor.
  FStop.reset();
  // Unlike the constructor, which requires the guide, this allows for the service being gone when
  // the view is destroyed.
  if (std::shared_ptr<IUxGuide> guide = TryGetService<IUxGuide>())
    guide->RemoveObserver(TPropertyChangedEvent(this, &TQuenlorDbPropertiesView::GuideChanged));
}

TDroqDBGrid* TQuenlorDbPropertiesView::NewGrid(QWidget* Parent, TDataSource* Source, int StretchColumn,
                                               const char* Name) {
  auto* grid = new TDroqDBGrid(Parent);
  grid->setObjectName(QString::fromLatin1(Name));
  SetAlign(grid, alClient);
  grid->SetDataSource(Source);
  grid->SetStretchColumn(StretchColumn);
  grid->SetReadOnly(true);
  grid->SetCellAutoHeight(true);
  // A column widens to every value drawn in it, also to rows that arrive or scroll in after the
  // columns were measured.
  grid->SetAdjustColumnByText(true);
  grid->setContextMenuPolicy(Qt::CustomContextMenu);
  // The popup service is looked up at each request, so it may be registered after the grid is
  // made; without it a right click shows nothing.
  connect(grid, &QWidget::customContextMenuRequested, this, [] {
    if (std::shared_ptr<IQuenlorDataPopup> popup = TryGetService<IQuenlorDataPopup>())
      popup->Popup();
  });
  return grid;
}

TDroqButton* TQuenlorDbPropertiesView::NewButton(const QString& Caption, TAlign Align, const char* Name) {
  auto* button = new TDroqButton(FBottomPanel);
  button->setObjectName(QString::fromLatin1(Name));
  button->SetCaption(Caption);
  button->SetAutoWidth(true);
  SetAlign(button, Align);
  return button;
}

// Backup stands for Repair too, since SetMaintenanceEnabled sets both alike. isEnabled is also
// false while a parent widget is disabled, so this can return false after the value was set to
// true.
bool TQuenlorDbPropertiesView::MaintenanceEnabled() const { return FBackupButton->isEnabled(); }

void TQuenlorDbPropertiesView::SetMaintenanceEnabled(bool Value) {
  FBackupButton->setEnabled(Value);
  FRepairButton->setEnabled(Value);
}

QWidget* TQuenlorDbPropertiesView::GetDefaultControl() { return FDbGrid; }

void TQuenlorDbPropertiesView::LongWorkStarted(QObject*, TDLSQLiteDatabase* Connection) { FStop->Begin(Connection); }

void TQuenlorDbPropertiesView::LongWorkStopped(QObject*) { FStop->End(); }

void TQuenlorDbPropertiesView::GuideChanged(QObject*, const QString&) { LayoutControls(); }

void TQuenlorDbPropertiesView::LayoutControls() {
  std::shared_ptr<IUxGuide> guide = GetUxGuide();
  const int mh = guide->GetSpacingDialogBoxMarginHorz();
  const int h = guide->GetSpacingSmallestSpaceBetweenControlsHorz();
  const int v = guide->GetSpacingRelatedControlsVert();
  const int bh = guide->GetSpacingBetweenButtonsHorz();
  SetControlMargins(FDbGroupBox, h, v, h, 0);
  SetControlMargins(FDbPropertiesGroupBox, h, 0, 0, 0);
  SetControlMargins(FLibPropertiesGroupBox, h, 0, h, 0);
  for (TDroqDBGrid* grid : {FDbGrid, FDbPropertiesGrid, FLibPropertiesGrid})
    SetControlMargins(grid, h, v, h, v);
  SetAlignSize(FHorzSplitter, guide->GetDefaultSplitterHeight());
  const int buttonHeight = guide->GetCommandButtonHeight();
  // Room for one button with the vertical margin above and below it: a height of 23 and a margin
  // of 7 give 37.
  SetAlignSize(FBottomPanel, buttonHeight + 2 * v);
  // Each right-aligned button carries the gap on its left; only Backup, at the edge, has a margin
  // on its right.
  for (TDroqButton* button :
       {FBackupButton, FRepairButton, FReindexButton, FVacuumButton, FIntegrityCheckButton, FRefreshButton})
    SetControlMargins(button, bh, v, button == FBackupButton ? mh : 0, v);
  SetControlMargins(FApplyButton, mh, v, 0, v);
  SetControlMargins(FCancelButton, bh, v, 0, v);
  SetControlMargins(FStopButton, bh, v, 0, v);
  // Comes last because FitButtons reads back the button margins set above.
  SharePropertiesWidth();
}

void TQuenlorDbPropertiesView::FitButtons() {
  // Each button as wide as the guide asks while the row fits; in a narrower view they give up the
  // same share of their width, down to their captions, rather than cover each other.
  TDroqButton* buttons[] = {FApplyButton,  FCancelButton,  FRefreshButton, FIntegrityCheckButton,
                            FVacuumButton, FReindexButton, FRepairButton,  FBackupButton};
  int total = 0;
  // What the row leaves the buttons: the row's own width less the margins of every button, as the
  // layout will place them.
  int taken = 0;
  for (TDroqButton* button : buttons) {
    total += button->GetOptimalWidth();
    const QMargins margins = ControlMargins(button);
    taken += margins.left() + margins.right();
  }
  // Can turn out negative while the panel is still narrower than the margins; the width
  // calculation below clamps it to zero.
  int available = FBottomPanel->contentsRect().width() - taken;
  if (const QLayout* layout = FBottomPanel->layout())
    available -= layout->contentsMargins().left() + layout->contentsMargins().right();
  constexpr size_t count = std::size(buttons);
  int widths[count];
  int floors[count];
  int sum = 0;
  for (size_t i = 0; i < count; ++i) {
    const int optimal = buttons[i]->GetOptimalWidth();
    const QFontMetrics metrics(buttons[i]->font());
    // The narrowest width allowed: the caption plus two average characters, but never more than
    // the optimal width. A caption of 60 pixels with characters of 7 gives 74 when the optimal
    // width is 90.
    floors[i] = std::min(optimal, metrics.horizontalAdvance(ButtonCaptionText(buttons[i]->Caption())) +
                                      2 * metrics.averageCharWidth());
    // With 600 pixels wanted and 450 available, a button of 80 gets 80 * 450 / 600 = 60, unless
    // its floor is higher. The test of total also keeps the division from meeting zero.
    widths[i] = total <= available || total <= 0 ? optimal
                                                  : std::max(floors[i], optimal * std::max(available, 0) / total);
    sum += widths[i];
  }
  // A button held at its caption leaves its share to the others: they give up the rest, a pixel each
  // in turn, as long as one is wider than its caption.
  for (bool shrunk = true; sum > available && shrunk;) {
    // Each pass takes at least one pixel or ends the loop, so it also stops when all buttons are
    // at their floors and the row still does not fit. Widths 60 and 60 with floors 60 and 50 and
    // 115 available: the second button alone shrinks, to 55 after five passes.
    shrunk = false;
    for (size_t i = 0; i < count && sum > available; ++i)
      if (widths[i] > floors[i]) {
        --widths[i];
        --sum;
        shrunk = true;
      }
  }
  for (size_t i = 0; i < count; ++i)
    SetAlignSize(buttons[i], widths[i]);
}

void TQuenlorDbPropertiesView::SharePropertiesWidth() {
  // Two outer margins and the gap between the boxes; the library box takes the rest.
  const int m = GetUxGuide()->GetSpacingSmallestSpaceBetweenControlsHorz();
  // A view 1000 pixels wide with a margin of 6 gives (1000 - 18) / 2 = 491; a view narrower than
  // the three margins gives 0.
  SetAlignSize(FDbPropertiesGroupBox, std::max(0, (width() - 3 * m) / 2));
  // Called directly because a guide change can alter the button margins while the panel keeps its
  // size and so gets no resize event.
  FitButtons();
}

bool TQuenlorDbPropertiesView::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FBottomPanel && Event->type() == QEvent::Resize)
    FitButtons();
  // The event is only observed: the base class decides the result, so the panel still handles its
  // own resize.
  return TViewPanel::eventFilter(Watched, Event);
}

void TQuenlorDbPropertiesView::resizeEvent(QResizeEvent* Event) {
  TViewPanel::resizeEvent(Event);
  SharePropertiesWidth();
}
