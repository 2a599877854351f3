/*
 * Shows a row of tool buttons that move through and edit the data set behind FLink. A click first
 * goes out through OnButtonClick, where a receiver can clear a flag to stop the built-in action;
 * otherwise DoAction makes the matching data set call. UpdateButtons then decides which buttons
 * are enabled, as it also does when the link reports a data or state change. The pictures are
 * drawn in code in the palette's button text colour, and drawn again when the palette or style
 * changes.
 */
#include "DBNavigator.h"

#include "System.SignalGuard.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>

namespace {

// Captions and hints are indexed by TNavigateBtn, so both tables must keep the order of the
// enumeration.
const char* const cCaptions[] = {"|<", "<<",   "<",    ">",      ">>",      ">|",   "+",          "++",
                                 "-",  "Edit", "Post", "Cancel", "Refresh", "Mark", "Go to mark", "Filter"};
const char* const cHints[] = {"First",   "Prior page",    "Prior",          "Next",  "Next page", "Last",
                              "Insert",  "Append",        "Delete",         "Edit",  "Post",      "Cancel",
                              "Refresh", "Save bookmark", "Go to bookmark", "Filter"};

constexpr int cGlyphSize = 16;

// A triangle pointing left (Direction -1) or right (1), its tip at X.
QPolygonF Arrow(qreal X, int Direction) {
  // The sign of w puts the base behind the tip: Arrow(5, -1) has its tip at 5 and its base at
  // 10.5, Arrow(11, 1) its tip at 11 and its base at 5.5.
  const qreal w = 5.5 * Direction;
  return QPolygonF({QPointF(X, 8), QPointF(X - w, 3), QPointF(X - w, 13)});
}

// The button's picture, drawn in the text colour on a 16-pixel square: the caption of a button of
// one square would be cut.
QIcon NavigatorGlyph(TNavigateBtn Button, const QColor& Color, qreal Ratio) {
  // At a ratio of 2 the pixmap has 32 by 32 device pixels, while setDevicePixelRatio lets the
  // drawing below keep its 16-unit coordinates.
  QPixmap pixmap(QSize(cGlyphSize, cGlyphSize) * Ratio);
  pixmap.setDevicePixelRatio(Ratio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Color);
  const QPen line(Color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  switch (Button) {
  case nbFirst:
    painter.drawRect(QRectF(3, 3, 2, 10));
    painter.drawPolygon(Arrow(6, -1));
    break;
  case nbPriorPage:
    painter.drawPolygon(Arrow(2, -1));
    painter.drawPolygon(Arrow(8, -1));
    break;
  case nbPrior:
    painter.drawPolygon(Arrow(5, -1));
    break;
  case nbNext:
    painter.drawPolygon(Arrow(11, 1));
    break;
  case nbNextPage:
    painter.drawPolygon(Arrow(8, 1));
    painter.drawPolygon(Arrow(14, 1));
    break;
  case nbLast:
    painter.drawPolygon(Arrow(10, 1));
    painter.drawRect(QRectF(11, 3, 2, 10));
    break;
  case nbInsert:
    painter.drawRect(QRectF(7, 3, 2, 10));
    painter.drawRect(QRectF(3, 7, 10, 2));
    break;
  case nbAppend:
    painter.drawRect(QRectF(7, 1, 2, 10));
    painter.drawRect(QRectF(3, 5, 10, 2));
    painter.drawRect(QRectF(2, 13, 12, 2));
    break;
  case nbDelete:
    painter.drawRect(QRectF(3, 7, 10, 2));
    break;
  case nbEdit:
    painter.drawPolygon(QPolygonF({QPointF(8, 3), QPointF(13, 12), QPointF(3, 12)}));
    break;
  case nbPost:
    painter.setPen(line);
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
    break;
  case nbCancel:
    painter.setPen(line);
    painter.drawLine(QPointF(4, 4), QPointF(12, 12));
    painter.drawLine(QPointF(12, 4), QPointF(4, 12));
    break;
  case nbRefresh:
    painter.setPen(line);
    painter.setBrush(Qt::NoBrush);
    // Angles count in sixteenths of a degree, anticlockwise from three o'clock. The arc starts at
    // the top and runs 270 degrees, leaving the upper right quarter open with the arrow head at
    // its start.
    painter.drawArc(QRectF(3, 3, 10, 10), 90 * 16, 270 * 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Color);
    painter.drawPolygon(QPolygonF({QPointF(7, 0.5), QPointF(11, 3), QPointF(7, 5.5)}));
    break;
  case nbSaveBookmark:
  case nbGotoBookmark:
    painter.drawPolygon(QPolygonF({QPointF(4, 2), QPointF(12, 2), QPointF(12, 14), QPointF(8, 10), QPointF(4, 14)}));
    break;
  case nbFilter:
    painter.drawPolygon(
        QPolygonF({QPointF(2, 3), QPointF(14, 3), QPointF(9.5, 8), QPointF(9.5, 13), QPointF(6.5, 14), QPointF(6.5, 8)}));
    break;
  }
  // Painting has to end before the pixmap is handed to the icon.
  painter.end();
  return QIcon(pixmap);
}

} // namespace

TDroqDBNavigatorButtons::TDroqDBNavigatorButtons(TDroqDBNavigator* Navigator) : QObject(Navigator) {}

// The cast relies on the parent staying the navigator given to the constructor.
TDroqDBNavigator* TDroqDBNavigatorButtons::Navigator() const { return static_cast<TDroqDBNavigator*>(parent()); }

TDroqDBNavigator::TDroqDBNavigator(QWidget* Parent) : QWidget(Parent), FButtons(new TDroqDBNavigatorButtons(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (int i = nbFirst; i <= nbFilter; ++i) {
    auto* button = new QToolButton(this);
    button->setText(QString::fromLatin1(cCaptions[i]));
    button->setToolTip(QString::fromLatin1(cHints[i]));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIconSize(QSize(cGlyphSize, cGlyphSize));
    // The two bookmark buttons are hidden but still created, which keeps list positions in step
    // with the enumeration.
    button->setVisible(i != nbSaveBookmark && i != nbGotoBookmark);
    // A refused post or delete is the user's to read, not a failure for Qt's dispatch.
    connect(button, &QToolButton::clicked, this,
            [this, i] { RunFromSignal([this, i] { ClickButton(TNavigateBtn(i)); }); });
    layout->addWidget(button);
    FButtons->FButtons.append(button);
  }
  UpdateGlyphs();
  connect(&FLink, &TFieldDataLink::DataChange, this, &TDroqDBNavigator::UpdateButtons);
  connect(&FLink, &TFieldDataLink::StateChange, this, &TDroqDBNavigator::UpdateButtons);
  // Sets the first state, since no link signal has arrived yet.
  UpdateButtons();
}

void TDroqDBNavigator::UpdateGlyphs() {
  const QColor color = palette().color(QPalette::Active, QPalette::ButtonText);
  const qreal ratio = devicePixelRatioF();
  for (int i = nbFirst; i <= nbFilter; ++i)
    FButtons->Button(TNavigateBtn(i))->setIcon(NavigatorGlyph(TNavigateBtn(i), color, ratio));
}

void TDroqDBNavigator::changeEvent(QEvent* Event) {
  QWidget::changeEvent(Event);
  if (Event->type() == QEvent::PaletteChange || Event->type() == QEvent::StyleChange)
    UpdateGlyphs();
}

void TDroqDBNavigator::ClickButton(TNavigateBtn Index) {
  // The flag is a local read as soon as emit returns, so a receiver must be connected directly to
  // stop the action. With no receiver it stays true.
  bool proceed = true;
  emit OnButtonClick(FButtons, Index, &proceed);
  if (proceed)
    DoAction(Index);
}

void TDroqDBNavigator::DoAction(TNavigateBtn Index) {
  TDataSet* ds = FLink.DataSet();
  if (!ds || !ds->Active())
    return;
  switch (Index) {
  case nbFirst:
    ds->First();
    break;
  case nbPriorPage:
    ds->MoveBy(-TDroqDBNavigatorButtons::PageSize);
    break;
  case nbPrior:
    ds->Prior();
    break;
  case nbNext:
    ds->Next();
    break;
  case nbNextPage:
    ds->MoveBy(TDroqDBNavigatorButtons::PageSize);
    break;
  case nbLast:
    ds->Last();
    break;
  case nbInsert:
    ds->Insert();
    break;
  case nbAppend:
    ds->Append();
    break;
  case nbDelete:
    ds->Delete();
    break;
  case nbEdit:
    ds->Edit();
    break;
  case nbPost:
    ds->Post();
    break;
  case nbCancel:
    ds->Cancel();
    break;
  case nbRefresh:
    ds->Refresh();
    break;
  // The bookmark and filter buttons have no built-in action; receivers of OnButtonClick supply it.
  default:
    break;
  }
  UpdateButtons();
}

void TDroqDBNavigator::UpdateButtons() {
  TDataSet* ds = FLink.DataSet();
  const bool active = ds && ds->Active();
  const bool browsing = active && ds->State() == dsBrowse;
  const bool editing = active && IsWritableState(ds->State());
  const bool canModify = active && ds->CanModify();
  const auto enable = [this](TNavigateBtn b, bool on) { FButtons->Button(b)->setEnabled(on); };
  enable(nbFirst, browsing && !ds->Bof());
  enable(nbPriorPage, browsing && !ds->Bof());
  enable(nbPrior, browsing && !ds->Bof());
  enable(nbNext, browsing && !ds->Eof());
  enable(nbNextPage, browsing && !ds->Eof());
  enable(nbLast, browsing && !ds->Eof());
  // Inserting needs no current record, so an empty data set allows it.
  enable(nbInsert, canModify && !editing);
  enable(nbAppend, canModify && !editing);
  // Bof and Eof both true mean an empty data set, with no record to delete or edit.
  enable(nbDelete, canModify && browsing && !(ds->Bof() && ds->Eof()));
  enable(nbEdit, canModify && browsing && !(ds->Bof() && ds->Eof()));
  enable(nbPost, editing);
  enable(nbCancel, editing);
  enable(nbRefresh, browsing);
  enable(nbSaveBookmark, browsing);
  enable(nbGotoBookmark, browsing);
  enable(nbFilter, active);
}
