/*
 * Shows a list of items at an editor's caret, filters it by a typed prefix and hands the chosen
 * item to a callback. Popup fills the rows and installs an event filter on the editor; from then
 * on navigation and accept keys go to the list, while other keys pass through to the editor. Rows
 * and FItems share the same index, which is how a selected row leads back to its item. Close hides
 * the list and takes the filter off again.
 */
#include "CompletionPopup.h"

#include "SQLEditor.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

TCompletionPopup::TCompletionPopup(QWidget* Parent) : QFrame(Parent, Qt::ToolTip | Qt::FramelessWindowHint) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  setFrameShape(QFrame::Box);
  FList = new QTreeWidget(this);
  FList->setObjectName(QStringLiteral("CompletionList"));
  FList->setColumnCount(2);
  FList->setHeaderHidden(true);
  FList->setRootIsDecorated(false);
  FList->setFocusPolicy(Qt::NoFocus);
  FList->setUniformRowHeights(true);
  FList->setSelectionMode(QAbstractItemView::SingleSelection);
  FList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FList);
  connect(FList, &QTreeWidget::itemDoubleClicked, this, [this] { Accept(); });
  SetListFont(font());
}

void TCompletionPopup::SetColumnTexts(const QString& Kind, const QString&) {
  FWidestKind = Kind;
  SetListFont(FList->font());
}

void TCompletionPopup::SetListFont(const QFont& Value) {
  FList->setFont(Value);
  // The 8 pixels keep the widest kind word clear of the name column.
  FList->header()->resizeSection(0, QFontMetrics(Value).horizontalAdvance(FWidestKind) + 8);
  // Example: a font height of 16 gives rows of 20, so 8 rows take 160 pixels, plus the frame on
  // both sides and 2 spare.
  const int rowHeight = QFontMetrics(Value).height() + 4;
  resize(cWidth, rowHeight * cVisibleLines + 2 * frameWidth() + 2);
}

void TCompletionPopup::Popup(TDroqSQLEditor* Editor, const std::vector<TPopupItem>& Items, const QString& Prefix) {
  // The list serves one editor at a time, so the filter must leave the former editor first or its
  // keys would still arrive here.
  if (FEditor && FEditor != Editor)
    FEditor->removeEventFilter(this);
  FEditor = Editor;
  FItems = Items;
  FList->clear();
  QList<QTreeWidgetItem*> rows;
  rows.reserve(static_cast<qsizetype>(Items.size()));
  QFont bold = FList->font();
  bold.setBold(true);
  for (const TPopupItem& item : Items) {
    auto* row = new QTreeWidgetItem(QStringList{item.Kind, item.Display});
    row->setFont(1, bold);
    rows.append(row);
  }
  FList->addTopLevelItems(rows);
  // Qt runs the filter installed last first, and installing it again moves it to the front. The
  // list therefore sees Up, Tab or Enter before filters that were on the editor earlier.
  if (Editor)
    Editor->installEventFilter(this);
  Narrow(Prefix);
  // Narrow selects a row exactly when one matches; with no current row the list stays hidden.
  if (FList->currentItem())
    PlaceAtCaret();
}

void TCompletionPopup::Narrow(const QString& Prefix) {
  QTreeWidgetItem* first = nullptr;
  for (int i = 0; i < FList->topLevelItemCount(); ++i) {
    const TPopupItem& item = FItems[static_cast<std::size_t>(i)];
    // An empty prefix matches every item, so invoking on no word shows the whole list.
    const bool match = item.Insert.startsWith(Prefix, Qt::CaseInsensitive) ||
                       (!item.Name.isEmpty() && item.Name.startsWith(Prefix, Qt::CaseInsensitive));
    QTreeWidgetItem* row = FList->topLevelItem(i);
    row->setHidden(!match);
    if (match && !first)
      first = row;
  }
  if (!first) {
    Close();
    return;
  }
  FList->setCurrentItem(first);
  FList->scrollToItem(first);
}

void TCompletionPopup::PlaceAtCaret() {
  if (!FEditor)
    return;
  const long pos = FEditor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
  const int x = static_cast<int>(FEditor->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, pos));
  const int y = static_cast<int>(FEditor->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, pos));
  const int lineHeight = static_cast<int>(FEditor->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0UL));
  const QPoint caret = FEditor->viewport()->mapToGlobal(QPoint(x, y));
  // The list opens one text line below the caret, so the word being typed stays readable.
  QPoint place(caret.x(), caret.y() + lineHeight);
  // Kept on the caret's screen: pushed left at its right edge.
  const QScreen* screen = QGuiApplication::screenAt(caret);
  const QRect area = (screen ? screen : FEditor->screen())->availableGeometry();
  // Example: on a screen 1920 wide with the caret at 1700, a 400 wide list would end at 2100 and
  // is moved to 1520. The screen's left edge is the limit.
  if (place.x() + width() > area.x() + area.width())
    place.setX(std::max(area.x(), area.x() + area.width() - width()));
  move(place);
  show();
  raise();
}

void TCompletionPopup::Close() {
  // FEditor and FItems are kept; only the display and the key filter end here.
  hide();
  if (FEditor)
    FEditor->removeEventFilter(this);
}

QStringList TCompletionPopup::VisibleTexts() const {
  QStringList result;
  for (int i = 0; i < FList->topLevelItemCount(); ++i)
    if (!FList->topLevelItem(i)->isHidden())
      result.append(FList->topLevelItem(i)->text(0) + QLatin1Char(' ') + FList->topLevelItem(i)->text(1));
  return result;
}

int TCompletionPopup::CurrentIndex() const {
  return FList->currentItem() ? FList->indexOfTopLevelItem(FList->currentItem()) : -1;
}

void TCompletionPopup::Accept() {
  const int index = CurrentIndex();
  // Row and editor are read before closing, and closing comes before the callback, so that the
  // caret moves of the insertion meet a list that is no longer open.
  TDroqSQLEditor* editor = FEditor.data();
  Close();
  if (index < 0 || !editor || !FOnAccept)
    return;
  // A copy, because the callback may open the list again and replace FItems.
  const TPopupItem item = FItems[static_cast<std::size_t>(index)];
  FOnAccept(editor, item);
}

void TCompletionPopup::Move(int Rows) {
  QTreeWidgetItem* row = FList->currentItem();
  const int step = Rows < 0 ? -1 : 1;
  for (int left = std::abs(Rows); row && left > 0;) {
    // itemAbove and itemBelow go by displayed rows, so rows hidden by Narrow are skipped. At
    // either end the walk stops on the last row reached.
    QTreeWidgetItem* next = step < 0 ? FList->itemAbove(row) : FList->itemBelow(row);
    if (!next)
      break;
    row = next;
    --left;
  }
  if (row) {
    FList->setCurrentItem(row);
    FList->scrollToItem(row);
  }
}

bool TCompletionPopup::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched != FEditor || !isVisible())
    return QFrame::eventFilter(Watched, Event);
  switch (Event->type()) {
  case QEvent::KeyPress: {
    auto* key = static_cast<QKeyEvent*>(Event);
    // Ctrl and Alt combinations stay with the editor, so its shortcuts work while the list is
    // open.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
      break;
    switch (key->key()) {
    case Qt::Key_Up:
      Move(-1);
      return true;
    case Qt::Key_Down:
      Move(1);
      return true;
    case Qt::Key_PageUp:
      // A page is 7 rows, one less than is visible, so one row of the old page remains in view.
      Move(-(cVisibleLines - 1));
      return true;
    case Qt::Key_PageDown:
      Move(cVisibleLines - 1);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
      Accept();
      return true;
    case Qt::Key_Escape:
      Close();
      return true;
    default:
      break;
    }
    break;
  }
  case QEvent::FocusOut:
  case QEvent::MouseButtonPress:
  case QEvent::Hide:
    // The event itself still goes on to the editor.
    Close();
    break;
  default:
    break;
  }
  return QFrame::eventFilter(Watched, Event);
}
