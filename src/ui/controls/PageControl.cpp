/*
 * Keeps a program-wide list of page controls, which each one joins in its constructor and leaves
 * in its destructor. A sheet stores no pointer to its page control but finds it through its
 * parents, and its caption is written to both the window title and the tab.
 */
#include "PageControl.h"

#include <QStackedWidget>

namespace {

bool GSlantedTabs = false;

// Built on first use, so it exists even for a page control made during static initialization.
QList<TDroqPageControl*>& PageControlList() {
  static QList<TDroqPageControl*> list;
  return list;
}

} // namespace

bool SlantedTabs() { return GSlantedTabs; }
void SetSlantedTabs(bool Value) { GSlantedTabs = Value; }
const QList<TDroqPageControl*>& PageControls() { return PageControlList(); }

TDroqPageControl* TDroqTabSheet::PageControl() const {
  // A page's parent is the tab widget's inner stack.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* pageControl = qobject_cast<TDroqPageControl*>(w))
      return pageControl;
  // Reached when no ancestor is a page control; Caption() then falls back to the window title.
  return nullptr;
}

QString TDroqTabSheet::Caption() const {
  if (TDroqPageControl* pc = PageControl())
    return pc->tabText(pc->indexOf(const_cast<TDroqTabSheet*>(this)));
  return windowTitle();
}

void TDroqTabSheet::SetCaption(const QString& Value) {
  setWindowTitle(Value);
  if (TDroqPageControl* pc = PageControl())
    pc->setTabText(pc->indexOf(this), Value);
}

TDroqPageControl::TDroqPageControl(QWidget* Parent) : QTabWidget(Parent) {
  setTabShape(GSlantedTabs ? QTabWidget::Triangular : QTabWidget::Rounded);
  PageControlList().append(this);
}

TDroqPageControl::~TDroqPageControl() { PageControlList().removeOne(this); }

TDroqTabSheet* TDroqPageControl::AddTab(const QString& Caption) {
  auto* sheet = new TDroqTabSheet(this);
  // addTab sets only the tab's text; the title is what Caption() reads under a parent outside any
  // page control.
  sheet->setWindowTitle(Caption);
  addTab(sheet, Caption);
  return sheet;
}
