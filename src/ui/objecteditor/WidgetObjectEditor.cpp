/*
 * Builds the widgets of an object editor inside a form or an embedded container and keeps them
 * bound to the edited object. TWidgetObjectEditor creates the page list, pages, groups, rows and
 * buttons and registers layout functions for them, which take their sizes from the UX guide.
 * TWidgetHelper holds the created controls and handles focus, page changes and the state of the
 * buttons, while TControlPropertyHelper and TValidator attach to a source. GetRequiredWidth and
 * GetRequiredHeight walk the finished control tree, and ResizeFormContainer fits the container to
 * the result.
 */
#include "WidgetObjectEditor.h"

#include "Binding.Properties.h"
#include "Button.h"
#include "CheckBox.h"
#include "ComboBox.h"
#include "ViewPanel.h"
#include "Edit.h"
#include "GroupBox.h"
#include "Labels.h"
#include "System.SignalGuard.h"
#include "Memo.h"
#include "PageControl.h"
#include "RadioButton.h"
#include "SpinEdit.h"
#include "Splitter.h"
#include "SQLEditor.h"
#include "SysUtils.h"
#include "System.Logging.h"
#include "System.NotifyProperty.h"
#include "System.Rtti.h"
#include "System.Services.h"
#include "TreeList.h"
#include "UI.Tools.h"
#include "UI.UxGuide.Intf.h"
#include "ViewForm.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTabBar>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidgetItem>
#include <algorithm>

namespace {

// Kept as dynamic properties on the widgets, so that the layout functions, which get only the
// widget, can read them back. A tag holds a height in text box lines and reads as 0 where none was
// set.
const char* const KTag = "ObjectEditorTag";
const char* const KLastInRow = "ObjectEditorLastInRow";

int Tag(const QObject* Control) { return Control->property(KTag).toInt(); }
void SetTag(QObject* Control, int Value) { Control->setProperty(KTag, Value); }

QWidget* NewPanel(QWidget* Parent) {
  auto* panel = new QWidget(Parent);
  panel->setAutoFillBackground(true);
  return panel;
}

// The page list's panel: its width is what the settings keep.
class TPageListPanel : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int Width READ Width WRITE SetWidth)

public:
  using QWidget::QWidget;
  // The assigned size comes first, since the real width follows only when the parent is laid out.
  int Width() const { return AssignedAlignSize(this) >= 0 ? AssignedAlignSize(this) : width(); }
  void SetWidth(int Value) {
    SetAlignSize(this, Value);
    emit OnResize(this);
  }

signals:
  void OnResize(QObject* Sender);

protected:
  void resizeEvent(QResizeEvent* Event) override {
    QWidget::resizeEvent(Event);
    emit OnResize(this);
  }
};

// The page list tells when its selection moves.
class TPageList : public TDroqTreeList {
  Q_OBJECT

public:
  explicit TPageList(QWidget* Parent) : TDroqTreeList(Parent) {
    connect(this, &QTreeWidget::currentItemChanged, this, [this] { emit OnSelectionChanged(this); });
  }

signals:
  void OnSelectionChanged(QObject* Sender);
};

std::shared_ptr<IUxGuide> Guide() { return GetUxGuide(); }

bool IsForm(const QWidget* Control) { return qobject_cast<const TDroqForm*>(Control) != nullptr; }

bool ParentIsForm(const QWidget* Control) {
  const QWidget* bar = Control->parentWidget();
  return bar && IsForm(bar->parentWidget());
}

// A row is as high as its units plus one gap: 3 units of 21 and a gap of 7 give 70. Rows aligned
// left, right or to the client area are left alone, because their height comes from the parent.
void LayoutRowHeight(QObject* Target) {
  auto* row = static_cast<QWidget*>(Target);
  const TAlign align = ControlAlign(row);
  if (align == alLeft || align == alRight || align == alClient)
    return;
  auto guide = Guide();
  SetAlignSize(row, guide->GetTextBoxHeight() * Tag(row) + guide->GetSpacingRelatedControlsVert());
}

void LayoutSplitter(QObject* Target) {
  auto* splitter = static_cast<QWidget*>(Target);
  SetAlignSize(splitter, Guide()->GetDefaultSplitterWidth());
}

void LayoutValidatorHeight(QObject* Target) {
  auto* memo = static_cast<QWidget*>(Target);
  SetAlignSize(memo, Guide()->GetTextBoxHeight() * Tag(memo));
}

void LayoutPageControl(QObject* Target) {
  auto guide = Guide();
  const int h = guide->GetSpacingSmallestSpaceBetweenControlsHorz();
  const int v = guide->GetSpacingSmallestSpaceBetweenControlsVert();
  SetControlMargins(static_cast<QWidget*>(Target), h, v, h, v);
}

// Matches the vertical margins that LayoutButton sets: one gap above and, in a form, two below.
// With a button height of 23 and a gap of 4 the bar in a form is 35 high, and 35 less 4 and 8
// leaves 23 for the button.
void LayoutButtonBar(QObject* Target) {
  auto* bar = static_cast<QWidget*>(Target);
  auto guide = Guide();
  const bool inForm = IsForm(bar->parentWidget());
  SetAlignSize(bar, guide->GetCommandButtonHeight() +
                        (inForm ? 3 : 2) * guide->GetSpacingSmallestSpaceBetweenControlsVert());
}

void LayoutButton(QObject* Target) {
  auto* button = static_cast<QWidget*>(Target);
  auto guide = Guide();
  SetAlignSize(button, guide->GetCommandButtonWidth());
  const int v = guide->GetSpacingSmallestSpaceBetweenControlsVert();
  const int bottom = ParentIsForm(button) ? 2 * v : v;
  // A left-aligned button keeps the dialog margin on its left. Of the others only the marked one,
  // at the right edge, has it on its right; the rest get the gap between buttons.
  if (ControlAlign(button) == alLeft)
    SetControlMargins(button, guide->GetSpacingDialogBoxMarginHorz(), v, 0, bottom);
  else
    SetControlMargins(button, 0, v,
                      button->property(KLastInRow).toBool() ? guide->GetSpacingDialogBoxMarginHorz()
                                                            : guide->GetSpacingBetweenButtonsHorz(),
                      bottom);
}

void LayoutGroupBox(QObject* Target) {
  auto* box = static_cast<QWidget*>(Target);
  auto guide = Guide();
  bool higher = false;
  // Boxes are aligned to the top in creation order: a box made before this one lies higher.
  if (QWidget* parent = box->parentWidget()) {
    for (QObject* child : parent->children()) {
      if (child == box)
        break;
      higher = higher || qobject_cast<TDroqGroupBox*>(child) != nullptr;
    }
  }
  // A later box gets no top margin, because the bottom margin of the box above already makes the
  // gap.
  SetControlMargins(box, guide->GetSpacingDialogBoxMarginHorz(), higher ? 0 : guide->GetSpacingDialogBoxMarginVert(),
                    guide->GetSpacingDialogBoxMarginHorz(), guide->GetSpacingDialogBoxMarginVert());
}

void LayoutGroupPanel(QObject* Target) {
  auto guide = Guide();
  const int h = guide->GetSpacingSmallestSpaceBetweenControlsHorz();
  SetControlMargins(static_cast<QWidget*>(Target), h, guide->GetSpacingSmallestSpaceBetweenControlsVert(), h,
                    guide->GetSpacingLastControlInGroupBoxVert());
}

void LayoutLabel(QObject* Target) {
  SetControlMargins(static_cast<QWidget*>(Target), 0, 0, Guide()->GetSpacingBetweenButtonsHorz(), 0);
}

void LayoutSeparator(QObject* Target) {
  const int h = Guide()->GetSpacingDialogBoxMarginHorz();
  SetControlMargins(static_cast<QWidget*>(Target), h, 0, h, 0);
}

// Controls measured as one piece: their inner widgets, such as the line edit in a combo box, are
// not content of the editor.
bool IsEditControl(const QWidget* W) {
  return qobject_cast<const QLineEdit*>(W) || qobject_cast<const QAbstractSpinBox*>(W) ||
         qobject_cast<const QComboBox*>(W) || qobject_cast<const QPlainTextEdit*>(W) ||
         qobject_cast<const QTextEdit*>(W);
}

struct TChild {
  QWidget* Widget;
  TAlign Align;
};

// The aligned children that make up a control's content. A scroll box shows its page, a page control
// its pages (each filling it) under the tab bar.
QList<TChild> AlignedChildren(QWidget* C) {
  QList<TChild> result;
  if (auto* scroll = qobject_cast<QScrollArea*>(C)) {
    if (scroll->widget())
      result.append({scroll->widget(), alClient});
    return result;
  }
  if (auto* pages = qobject_cast<QTabWidget*>(C)) {
    // A hidden tab bar takes no room. isVisibleTo is used because isVisible is false until the
    // window itself is shown.
    if (pages->tabBar()->isVisibleTo(pages))
      result.append({pages->tabBar(), alTop});
    for (int i = 0; i < pages->count(); ++i)
      result.append({pages->widget(i), alClient});
    return result;
  }
  if (IsEditControl(C) || qobject_cast<QAbstractItemView*>(C))
    return result;
  for (QObject* child : C->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (w && !w->isWindow())
      result.append({w, ControlAlign(w)});
  }
  return result;
}

// Tab sheets, a scroll area's content and tab bars are placed by Qt rather than by the aligned
// layout, so the alignment that this placement amounts to is given here. The content's parent is
// the viewport, hence the step to its grandparent.
TAlign AlignOf(QWidget* C) {
  if (C->isWindow())
    return alNone;
  if (qobject_cast<TDroqTabSheet*>(C))
    return alClient;
  if (C->parentWidget() && qobject_cast<QScrollArea*>(C->parentWidget()->parentWidget()))
    return alClient;
  if (qobject_cast<QTabBar*>(C))
    return alTop;
  return ControlAlign(C);
}

// Hidden controls take no room, except tab sheets: the pages that are not current are hidden too,
// yet the editor must be large enough for them.
bool Counts(QWidget* C) { return C->isWindow() || !C->isHidden() || qobject_cast<TDroqTabSheet*>(C); }

// An assigned size is a height for top and bottom alignment and a width for left and right. Asked
// for the other direction, or without an assigned size, the size hint is used.
int AlignedExtent(QWidget* C, bool Vertical) {
  const int size = AssignedAlignSize(C);
  const TAlign align = AlignOf(C);
  const bool acrossAxis = Vertical ? (align == alTop || align == alBottom) : (align == alLeft || align == alRight);
  if (size >= 0 && acrossAxis)
    return size;
  return Vertical ? C->sizeHint().height() : C->sizeHint().width();
}

QMargins ContentMargins(QWidget* C) {
  if (C->layout())
    return C->layout()->contentsMargins();
  return QMargins();
}

// Lists children before their parents, which lets ResizeFormContainer invalidate the inner layouts
// first. Root itself and separate windows are left out, and the walk does not go deeper than 64
// levels.
QList<QWidget*> AllWidgets(QWidget* Root) {
  QList<QWidget*> result;
  std::function<void(QWidget*, int)> walk = [&](QWidget* w, int depth) {
    if (depth > 64)
      return;
    for (QObject* child : w->children())
      if (auto* cw = qobject_cast<QWidget*>(child); cw && !cw->isWindow()) {
        walk(cw, depth + 1);
        result.append(cw);
      }
  };
  walk(Root, 0);
  return result;
}

} // namespace

// Gives -1 when no size was assigned, which sets that case apart from an assigned 0; callers test
// for 0 or more.
int AssignedAlignSize(const QWidget* Control) {
  const QVariant size = Control->property("DroqAlignSize");
  return size.isValid() ? size.toInt() : -1;
}

QWidget* AsWinControl(QObject* Container) {
  auto* widget = qobject_cast<QWidget*>(Container);
  Assert(widget != nullptr, QStringLiteral("The container is not a TWinControl"));
  return widget;
}

bool AttributeIsTrue(TProperty* Prop, const QString& Key) {
  return Prop && Prop->GetValue(Key).compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0;
}

// Centres one text box height in the parent by means of margins. In a row of 28 with a box of 21
// the top margin is 3 and the bottom one takes the rest, 4. In a parent lower than the box both
// are 0.
void LayoutCentered(QObject* Target) {
  auto* control = static_cast<QWidget*>(Target);
  QWidget* parent = control->parentWidget();
  const int textBox = Guide()->GetTextBoxHeight();
  // The assigned height is preferred, since the real one may be out of date until the layout has
  // run. The row's height therefore has to be assigned before its controls are laid out.
  const int parentHeight =
      parent ? (AssignedAlignSize(parent) >= 0 ? AssignedAlignSize(parent) : parent->height()) : textBox;
  const int top = std::max(0, (parentHeight - textBox) / 2);
  SetControlMargins(control, 0, top, 0, std::max(0, parentHeight - top - textBox));
}

// The margins leave the button one text box high and the assigned size makes it as wide, so it has
// to be aligned left or right.
void LayoutSquareButton(QObject* Target) {
  LayoutCentered(Target);
  SetAlignSize(static_cast<QWidget*>(Target), Guide()->GetTextBoxHeight());
}

void LayoutTextBoxHeight(QObject* Target) { SetAlignSize(static_cast<QWidget*>(Target), Guide()->GetTextBoxHeight()); }

QPoint GetAlignOrigin(QWidget* Container) {
  const QMargins m = ContentMargins(Container);
  return {m.left(), m.top()};
}

int GetNonClientWidth(QWidget* Container) { return 2 * GetAlignOrigin(Container).x(); }

int GetNonClientHeight(QWidget* Container) {
  const QPoint origin = GetAlignOrigin(Container);
  return origin.x() + origin.y();
}

namespace {

int RequiredWidth(QWidget* C, int Depth);
int RequiredHeight(QWidget* C, int Depth);

// Works out the width a control needs, margins included. Children that fill the client area go
// first and the widest counts; those beside them are then added, and those at the top or bottom
// only raise the result if they are wider. In a row without content margins, an edit of 50 base
// units of 4 needs 200, and a label of 60 with a right margin of 6 brings it to 266. Hidden
// controls and levels beyond 64 give 0.
int RequiredWidth(QWidget* C, int Depth) {
  if (Depth > 64 || !Counts(C))
    return 0;
  const TAlign align = AlignOf(C);
  int r = 0;
  if (C->isWindow() || align == alTop || align == alBottom || align == alClient) {
    const int n = GetNonClientWidth(C);
    const QList<TChild> children = AlignedChildren(C);
    for (const TChild& child : children)
      if (child.Align == alClient)
        r = std::max(r, n + RequiredWidth(child.Widget, Depth + 1));
    if (IsEditControl(C))
      r = 50 * Guide()->GetHorzBaseUnits();
    else
      for (const TChild& child : children) {
        if (child.Align == alClient)
          continue;
        const int w = n + RequiredWidth(child.Widget, Depth + 1);
        if (child.Align == alNone || child.Align == alLeft || child.Align == alRight)
          r += w;
        else
          r = std::max(r, w);
      }
  } else
    r = align != alNone ? AlignedExtent(C, false) : 0;
  if (AlignWithMargins(C)) {
    const QMargins m = ControlMargins(C);
    r += m.left() + m.right();
  }
  return r;
}

// The counterpart of RequiredWidth with the axes swapped: children at the top and bottom add up,
// while of the client children the highest counts. A page control whose pages need 200 and 150
// under a tab bar of 25 thus needs 225.
int RequiredHeight(QWidget* C, int Depth) {
  if (Depth > 64)
    return 0;
  int r = 0;
  // An editing memo counts with its tagged number of lines even while hidden. The validator memo
  // is treated like other controls and takes no room while it is hidden for lack of errors.
  auto* memo = qobject_cast<TDroqMemo*>(C);
  if (memo && memo->objectName() != QStringLiteral("mmoValidator"))
    r = Guide()->GetTextBoxHeight() * Tag(memo);
  else if (!Counts(C))
    return 0;
  else {
    const TAlign align = AlignOf(C);
    if (C->isWindow() || align == alLeft || align == alRight || align == alClient) {
      const int n = GetNonClientHeight(C);
      const QList<TChild> children = AlignedChildren(C);
      if (!IsEditControl(C) && !qobject_cast<QAbstractItemView*>(C)) {
        for (const TChild& child : children)
          if (child.Align == alClient)
            r = std::max(r, n + RequiredHeight(child.Widget, Depth + 1));
        for (const TChild& child : children) {
          if (child.Align == alClient)
            continue;
          const int h = n + RequiredHeight(child.Widget, Depth + 1);
          if (child.Align == alNone || child.Align == alTop || child.Align == alBottom)
            r += h;
          else
            r = std::max(r, h);
        }
        const QMargins m = ContentMargins(C);
        r += m.top() + m.bottom() - n;
        r = std::max(r, 0);
      }
    } else
      r = align != alNone ? AlignedExtent(C, true) : 0;
  }
  if (qobject_cast<QPlainTextEdit*>(C) || qobject_cast<TDroqSQLEditor*>(C))
    r = std::max(r, 5 * Guide()->GetVertBaseUnits());
  if (AlignWithMargins(C)) {
    const QMargins m = ControlMargins(C);
    r += m.top() + m.bottom();
  }
  return r;
}

} // namespace

int GetRequiredWidth(QWidget* C) { return RequiredWidth(C, 0); }
int GetRequiredHeight(QWidget* C) { return RequiredHeight(C, 0); }

// --- TControlPropertyHelper ---

TControlPropertyHelper::~TControlPropertyHelper() { ReleaseSource(); }

// Binds both ways: the source's property drives the control, and the control's ChangeEvent carries
// an edit back to the source. Without a source, or with the control already deleted, there is
// nothing to bind.
void TControlPropertyHelper::AttachSource() {
  if (!Source() || Control.isNull())
    return;
  TPropertyBinding* binding = TPropertyBinding::Instance();
  binding->Add(Source(), PropertyName, Control, ControlProperty);
  binding->Add(Control, ControlProperty, Source(), PropertyName, ChangeEvent);
}

void TControlPropertyHelper::DetachSource() {
  if (!Control.isNull())
    TPropertyBinding::Instance()->RemoveBindingsForObject(Control);
}

// --- TValidator ---

TValidator::~TValidator() { ReleaseSource(); }

TDroqMemo* TValidator::Memo() const { return FMemo.data(); }

void TValidator::SetMemo(TDroqMemo* Value) { FMemo = Value; }

void TValidator::AttachSource() {
  // A source that cannot notify is validated on attaching and not again when its properties
  // change.
  if (auto* source = qobject_cast<TNotifyPropertyChanged*>(Source()))
    source->AddObserver(TPropertyChangedEvent(this, &TValidator::SourceChanged));
  Validate();
}

void TValidator::DetachSource() {
  if (auto* source = qobject_cast<TNotifyPropertyChanged*>(Source()))
    source->RemoveObserver(TPropertyChangedEvent(this, &TValidator::SourceChanged));
  if (!Destroying())
    Validate();
}

void TValidator::SourceChanged(QObject* /*Sender*/, const QString& /*PropertyName*/) { Validate(); }

// Shows one error per line and hides the memo when there are none or no source is attached.
// Without a context the text stays as it is.
void TValidator::Validate() {
  if (FMemo.isNull())
    return;
  if (Source() && Context) {
    QStringList errors;
    Context->Validate(Source(), errors);
    FMemo->SetText(errors.join(QLatin1Char('\n')));
  }
  FMemo->setVisible(Source() != nullptr && !FMemo->Text().isEmpty());
}

// --- TWidgetHelper ---

TWidgetHelper::TWidgetHelper(QObject* Owner) : TObjectEditorHelper(Owner) {
  // The signal tells about focus moves in the whole application; FocusChanged picks out those that
  // cross the container's border.
  connect(qApp, &QApplication::focusChanged, this, &TWidgetHelper::FocusChanged);
}

TWidgetHelper::~TWidgetHelper() = default;

// Sets the buttons from three facts: whether Buffer differs from Source, whether the context
// accepts Buffer, and whether the editor is a form. Apply needs a valid change. OK also takes an
// unchanged but valid object if there is no context or the context allows it. Cancel stays enabled
// in a form, but in an embedded editor only while there is a change.
void TWidgetHelper::BufferChanged(QObject* /*Sender*/, const QString& /*PropertyName*/) {
  if (!Buffered() || Destroying())
    return;
  bool modified = false;
  if (Source() && Buffer()) {
    modified = !SameObjectProperties(Source(), Buffer());
  } else if (Buffer()) {
    // A new object has nothing to differ from but a blank one: anything entered makes it modified.
    const std::unique_ptr<QObject> blank = CreateObjectByRtti(Buffer()->metaObject());
    modified = !SameObjectProperties(blank.get(), Buffer());
  }
  const bool valid = !Context || !Buffer() || Context->IsValid(Buffer());
  if (OkButton)
    OkButton->setEnabled((modified || !Context || Context->GetAcceptSameValue()) && valid);
  if (ApplyButton)
    ApplyButton->setEnabled(modified && valid);
  if (CancelButton)
    CancelButton->setEnabled(modified || !Form.isNull());
}

// Binds both ways, so picking a page in the list turns the page control and the reverse. Both then
// start on the first page, so that they agree from the beginning.
void TWidgetHelper::MapListBoxToPageControl() {
  if (PageList.isNull() || PageControl.isNull())
    return;
  TPropertyBinding* binding = TPropertyBinding::Instance();
  binding->Add(PageList, QStringLiteral("ItemIndex"), PageControl, QStringLiteral("TabIndex"),
               QStringLiteral("OnSelectionChanged"));
  binding->Add(PageControl, QStringLiteral("TabIndex"), PageList, QStringLiteral("ItemIndex"),
               QStringLiteral("currentChanged"));
  if (PageList->topLevelItemCount() > 0) {
    PageList->SetItemIndex(0);
    PageControl->setCurrentIndex(0);
  }
}

void TWidgetHelper::SetTabIndex(int Value) {
  if (Value != FTabIndex) {
    FTabIndex = Value;
    // Several changes before the event loop runs again lead to one deferred focus move. The delay
    // lets the page control switch first, since FocusFirstEditor looks in its current page.
    if (!FFocusPending) {
      FFocusPending = true;
      QTimer::singleShot(0, this, [this] {
        FFocusPending = false;
        FocusFirstEditor();
      });
    }
    // Drives the binding to the page control made in CreatePages. The test for a changed value
    // above keeps the two opposite bindings from setting each other off endlessly.
    emit OnChange(this);
  }
  if (Form && Form->isVisible())
    FocusFirstEditor();
}

// Looks in the current page, failing that in the form, and failing that in the container, and
// focuses the control that stands highest, then leftmost. Controls that are disabled, hidden or
// not reachable by Tab are passed over.
void TWidgetHelper::FocusFirstEditor() {
  QWidget* root = nullptr;
  if (PageControl && PageControl->currentWidget())
    root = PageControl->currentWidget();
  if (!root)
    root = Form ? Form.data() : Container.data();
  if (!root)
    return;
  QList<QWidget*> candidates;
  for (QWidget* w : AllWidgets(root)) {
    // Of a radio group only the checked button is a candidate, so the focus does not land on a
    // choice that is not the current one.
    auto* radio = qobject_cast<TDroqRadioButton*>(w);
    const bool kind = qobject_cast<TDroqEdit*>(w) || qobject_cast<TDroqSQLEditor*>(w) ||
                      qobject_cast<TDroqComboBox*>(w) || qobject_cast<TDroqCheckBox*>(w) ||
                      (radio && radio->isChecked()) || qobject_cast<TDroqMemo*>(w) || qobject_cast<TDroqSpinEdit*>(w) ||
                      qobject_cast<TDroqButton*>(w) || IsInputControl(w);
    if (kind && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(root))
      candidates.append(w);
  }
  if (candidates.isEmpty())
    return;
  // "First" is by place: the layouts waiting to run place the controls before they are compared.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  auto pos = [root](QWidget* w) { return w->mapTo(root, QPoint(0, 0)); };
  // A control at x 90, y 10 comes before one at x 5, y 40; at equal heights the smaller x wins.
  // Controls at the same place keep the order of the walk.
  std::stable_sort(candidates.begin(), candidates.end(), [&](QWidget* a, QWidget* b) {
    const QPoint pa = pos(a), pb = pos(b);
    return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
  });
  candidates.first()->setFocus(Qt::OtherFocusReason);
}

// Handles Escape from the innermost thing outwards: a cell editor, then an open drop-down list,
// and only then the whole edit. Each press undoes one level.
void TWidgetHelper::CancelClick() {
  // A cell being edited in a grid takes the key itself: the grid cancels the cell edit.
  QWidget* active = QApplication::focusWidget();
  // A cell editor is a child of the view's viewport, so the view is its grandparent. The action's
  // shortcut has taken the key, which is why press and release are sent on to the editor by hand.
  if (active && active->parentWidget() && qobject_cast<QAbstractItemView*>(active->parentWidget()->parentWidget())) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(active, &press);
    QApplication::sendEvent(active, &release);
    return;
  }
  if (CancelButton) {
    QWidget* owner = CancelButton->window();
    for (TDroqComboBox* combo : owner->findChildren<TDroqComboBox*>())
      if (combo->IsDroppedDown()) {
        combo->CloseUp(0);
        return;
      }
  }
  Cancel(this);
  if (auto* form = qobject_cast<TDroqForm*>(Form.data()))
    form->done(mrCancel);
}

// An exception from Ok is reported and the form stays open, so the user can correct the input;
// only a successful Ok closes it.
void TWidgetHelper::OkClick() {
  try {
    Ok();
  } catch (...) {
    HandleException();
    return;
  }
  if (auto* form = qobject_cast<TDroqForm*>(Form.data()))
    form->done(mrOk);
}

// Escape belongs to an embedded editor only while the focus is inside it; otherwise it could
// compete with other uses of the key in the same window.
void TWidgetHelper::ContainerEnter() {
  if (FCancelAction)
    FCancelAction->setShortcut(QKeySequence(Qt::Key_Escape));
  FocusFirstEditor();
}

void TWidgetHelper::ContainerExit() {
  if (FCancelAction)
    FCancelAction->setShortcut(QKeySequence());
}

// A form keeps its shortcut for good, and an editor without Cancel has no action, so both are
// skipped. A move between two controls inside the container changes nothing.
void TWidgetHelper::FocusChanged(QWidget* Old, QWidget* Now) {
  if (Container.isNull() || !Form.isNull() || FCancelAction.isNull())
    return;
  const bool wasInside = Old && Container->isAncestorOf(Old);
  const bool isInside = Now && Container->isAncestorOf(Now);
  if (isInside && !wasInside)
    ContainerEnter();
  else if (wasInside && !isInside)
    ContainerExit();
}

// --- TWidgetObjectEditor ---

void TWidgetObjectEditor::ClearContainer(QObject* Container) const {
  QWidget* container = AsWinControl(Container);
  // Starts over after each deletion, because deleting one child can take others off the list. The
  // layout is a child as well and has to survive.
  for (;;) {
    QObject* victim = nullptr;
    for (QObject* child : container->children())
      if (child != container->layout()) {
        victim = child;
        break;
      }
    if (!victim)
      break;
    delete victim;
  }
  if (IsForm(container))
    container->setFont(Guide()->GetMainFont());
}

void TWidgetObjectEditor::SetContainerCaption(QObject* Container, TObjectViewModel* ViewModel) const {
  QWidget* container = AsWinControl(Container);
  if (IsForm(container))
    container->setWindowTitle(ViewModel->Title);
}

// The helper is a direct child of the container, which is where ShowFormContainer looks for it,
// and ClearContainer deletes it along with the other children.
TObjectEditorHelper* TWidgetObjectEditor::CreateHelper(QObject* Container) const {
  auto* helper = new TWidgetHelper(AsWinControl(Container));
  helper->Container = static_cast<QWidget*>(Container);
  return helper;
}

void TWidgetObjectEditor::CreateButtons(QObject* Container, TObjectEditorHelper* EditorHelper, bool ShowOk,
                                     bool ShowCancel, bool ShowApply, bool ShowReset) const {
  QWidget* container = AsWinControl(Container);
  if (!ShowOk && !ShowCancel && !ShowApply)
    return;
  auto* helper = static_cast<TWidgetHelper*>(EditorHelper);
  const bool isForm = IsForm(container);
  QWidget* bar = NewPanel(container);
  bar->setObjectName(QStringLiteral("pnlButtons"));
  SetAlign(bar, alBottom);
  helper->Add(bar, LayoutButtonBar);
  bool first = true;
  auto makeButton = [&](const QString& Caption, TAlign Align, const QString& Name) {
    auto* button = new TDroqButton(bar);
    button->setObjectName(Name);
    button->SetCaption(Caption);
    SetAlign(button, Align);
    // Right-aligned buttons line up from the right edge in creation order, so the first one made
    // is the rightmost: Cancel, then Apply and OK to its left. LayoutButton reads the mark to give
    // it the dialog margin.
    if (first && Align == alRight) {
      button->setProperty(KLastInRow, true);
      first = false;
    }
    helper->Add(button, LayoutButton);
    return button;
  };
  if (ShowCancel) {
    TDroqButton* button = makeButton(QStringLiteral("Cancel"), alRight, QStringLiteral("btnCancel"));
    QObject::connect(button, &TDroqButton::OnClick, helper, [helper] {
      helper->Cancel(helper);
      if (auto* form = qobject_cast<TDroqForm*>(helper->Form.data()))
        form->done(mrCancel);
    });
    helper->CancelButton = button;
  }
  if (ShowApply) {
    TDroqButton* button = makeButton(QStringLiteral("Apply"), alRight, QStringLiteral("btnApply"));
    QObject::connect(button, &TDroqButton::OnClick, helper, [helper] {
      // Caught here because Qt does not support exceptions that leave a signal handler.
      try {
        helper->Apply();
      } catch (...) {
        HandleException();
      }
    });
    helper->ApplyButton = button;
  }
  if (ShowOk) {
    TDroqButton* button = makeButton(QStringLiteral("OK"), alRight, QStringLiteral("btnOK"));
    QObject::connect(button, &TDroqButton::OnClick, helper, [helper] { helper->OkClick(); });
    if (isForm)
      button->SetDefault(true);
    helper->OkButton = button;
  }
  if (ShowReset) {
    TDroqButton* button = makeButton(QStringLiteral("Reset"), alLeft, QStringLiteral("btnReset"));
    QObject::connect(button, &TDroqButton::OnClick, helper, [helper] { helper->Reset(); });
    helper->ResetButton = button;
  }
  if (ShowCancel) {
    auto* action = new QAction(QStringLiteral("Cancel"), container);
    action->setObjectName(QStringLiteral("actCancel"));
    // In a form Escape works in the whole window from the start. An embedded editor's action has
    // no key yet: ContainerEnter sets it and ContainerExit clears it.
    action->setShortcutContext(isForm ? Qt::WindowShortcut : Qt::WidgetWithChildrenShortcut);
    if (isForm)
      action->setShortcut(QKeySequence(Qt::Key_Escape));
    container->addAction(action);
    QObject::connect(action, &QAction::triggered, helper, [helper] { helper->CancelClick(); });
    helper->FCancelAction = action;
  }
  // Form stays null for an embedded editor; the helper's methods tell the two cases apart by it.
  if (isForm)
    helper->Form = container;
}

void TWidgetObjectEditor::CreatePageList(QObject* Container, TObjectEditorHelper* EditorHelper) const {
  QWidget* container = AsWinControl(Container);
  auto* helper = static_cast<TWidgetHelper*>(EditorHelper);
  auto guide = Guide();
  auto* panel = new TPageListPanel(container);
  panel->setObjectName(QStringLiteral("pnlPageList"));
  panel->setAutoFillBackground(true);
  SetAlign(panel, alLeft);
  auto* list = new TPageList(panel);
  list->setObjectName(QStringLiteral("tlPages"));
  SetAlign(list, alClient);
  SetControlMargins(list, guide->GetSpacingDialogBoxMarginHorz(), 0, 0, 0);
  list->setHeaderHidden(true);
  list->setRootIsDecorated(false);
  list->setIndentation(0);
  list->setColumnCount(1);
  list->setSortingEnabled(false);
  list->setDragEnabled(false);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  for (const TEditorPage& page : EditorHelper->Pages())
    list->addTopLevelItem(new QTreeWidgetItem(QStringList{page.Name}));
  if (list->topLevelItemCount() > 0)
    list->SetItemIndex(0);
  panel->SetWidth(guide->GetCommandButtonWidth() * 3 / 2);
  TPropertyBinding::Instance()->Persist(panel, QStringLiteral("Width"), QStringLiteral("ObjectEditorListWidth"),
                                        QStringLiteral("OnResize"));
  // Made after the panel and aligned to the same side, so it lies at the panel's right edge.
  auto* splitter = new TDroqSplitter(container);
  splitter->setObjectName(QStringLiteral("splPageList"));
  splitter->SetAlign(alLeft);
  helper->Add(splitter, LayoutSplitter);
  helper->PageList = list;
}

void TWidgetObjectEditor::CreatePages(QObject* Container, TObjectEditorHelper* EditorHelper, bool ShowTabs,
                                   const IObjectEditorContextPtr& Context) const {
  QWidget* container = AsWinControl(Container);
  auto* helper = static_cast<TWidgetHelper*>(EditorHelper);
  QWidget* panel = NewPanel(container);
  panel->setObjectName(QStringLiteral("pnlPages"));
  SetAlign(panel, alClient);
  // The validator memo exists only if the context asks for rows. Its tag gives
  // LayoutValidatorHeight the number of lines.
  if (Context && Context->GetValidatorRows() > 0) {
    auto* memo = new TDroqMemo(panel);
    memo->setObjectName(QStringLiteral("mmoValidator"));
    memo->SetReadOnly(true);
    SetAlign(memo, alBottom);
    const int h = Guide()->GetSpacingSmallestSpaceBetweenControlsHorz();
    SetControlMargins(memo, h, 0, h, 0);
    SetTag(memo, Context->GetValidatorRows());
    memo->setVisible(false);
    helper->Add(memo, LayoutValidatorHeight);
    auto* validator = new TValidator(helper);
    validator->Context = Context;
    validator->SetMemo(memo);
    helper->Validator = validator;
  }
  auto* pages = new TDroqPageControl(panel);
  pages->setObjectName(QStringLiteral("pcPages"));
  SetAlign(pages, alClient);
  helper->Add(pages, LayoutPageControl);
  helper->PageControl = pages;
  const bool tabsShown = ShowTabs && EditorHelper->Pages().size() > 1;
  pages->tabBar()->setVisible(tabsShown);
  pages->setDocumentMode(!tabsShown);
  for (TEditorPage& page : EditorHelper->Pages()) {
    TDroqTabSheet* sheet = pages->AddTab(page.Name);
    auto* scroll = new QScrollArea(sheet);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SetAlign(scroll, alClient);
    // The page's content goes into this inner widget rather than the sheet, so a page higher than
    // the window scrolls. It is made without a parent, because setWidget takes ownership.
    auto* inner = new QWidget();
    inner->setObjectName(QStringLiteral("PageContainer"));
    new TAlignLayout(inner);
    inner->layout()->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(inner);
    page.Container = inner;
  }
  // Done before the bindings below exist, so the helper's TabIndex does not follow this round
  // trip.
  if (EditorHelper->Pages().size() > 1) {
    pages->setCurrentIndex(pages->count() - 1);
    pages->setCurrentIndex(0);
  }
  TPropertyBinding* binding = TPropertyBinding::Instance();
  // The page control reports a change by currentChanged, the helper by OnChange; SetTabIndex ends
  // the round when the value is already the same.
  binding->Add(pages, QStringLiteral("TabIndex"), helper, QStringLiteral("TabIndex"), QStringLiteral("currentChanged"));
  binding->Add(helper, QStringLiteral("TabIndex"), pages, QStringLiteral("TabIndex"), QStringLiteral("OnChange"));
}

// A group without a name gets the panel alone. Otherwise the panel lies in a captioned box, and
// both take the same alignment.
QObject* TWidgetObjectEditor::CreateGroupContainer(QObject* PageContainer, const QString& GroupName, bool AlignToClient,
                                                TObjectEditorHelper* EditorHelper) const {
  QWidget* page = AsWinControl(PageContainer);
  QWidget* parent = page;
  if (!GroupName.isEmpty()) {
    auto* box = new TDroqGroupBox(page);
    box->setObjectName(QStringLiteral("grp") + GroupName);
    box->SetCaption(GroupName);
    SetAlign(box, AlignToClient ? alClient : alTop);
    EditorHelper->Add(box, LayoutGroupBox);
    parent = box;
  }
  QWidget* panel = NewPanel(parent);
  panel->setObjectName(QStringLiteral("pnlGroup"));
  SetAlign(panel, AlignToClient ? alClient : alTop);
  EditorHelper->Add(panel, LayoutGroupPanel);
  return panel;
}

QObject* TWidgetObjectEditor::CreatePropertyRow(QObject* Group, TProperty* Prop, TPropertyEditorClass EditorClass,
                                             TObjectEditorHelper* EditorHelper) const {
  QWidget* group = AsWinControl(Group);
  auto* widgetClass = qobject_cast<const TWidgetPropertyEditor*>(EditorClass);
  Assert(widgetClass != nullptr, QStringLiteral("The editor class is not a TWidgetPropertyEditor"));
  QWidget* row = NewPanel(group);
  row->setObjectName(QStringLiteral("row") + Prop->Name());
  // Has to be set before the row is laid out, since LayoutRowHeight multiplies it by the text box
  // height. A radio editor with 4 choices gives 4.
  SetTag(row, widgetClass->GetHeightUnits(Prop));
  SetAlign(row, AttributeIsTrue(Prop, QStringLiteral("AlignToClient")) ? alClient : alTop);
  new TAlignLayout(row);
  row->layout()->setContentsMargins(0, 0, 0, 0);
  EditorHelper->Add(row, LayoutRowHeight);
  return row;
}

QObject* TWidgetObjectEditor::CreateLabel(TProperty* Prop, QObject* Row, TObjectEditorHelper* EditorHelper) const {
  QWidget* row = AsWinControl(Row);
  auto* label = new TDroqLabel(row);
  label->setObjectName(QStringLiteral("lbl") + Prop->Name());
  label->SetCaption(Prop->GetValue(QStringLiteral("Label")));
  label->SetLayout(tlCenter);
  SetAlign(label, alLeft);
  EditorHelper->Add(label, LayoutLabel);
  return label;
}

// Gives the labels one common width, so that the editors beside them start at the same x. Captions
// of 40 and 62 give 66 for both, with 4 to spare. Labels deleted meanwhile are null here and drop
// out. The first label's font measures them all.
void TWidgetObjectEditor::AlignLabelList(const QList<QPointer<QObject>>& Labels) const {
  QList<TDroqLabel*> labels;
  for (const QPointer<QObject>& label : Labels)
    if (auto* l = qobject_cast<TDroqLabel*>(label.data()))
      labels.append(l);
  if (labels.isEmpty())
    return;
  const QFontMetrics metrics = labels.first()->Canvas();
  int width = 0;
  for (TDroqLabel* label : labels)
    width = std::max(width, metrics.horizontalAdvance(label->Caption()));
  width += 4;
  for (TDroqLabel* label : labels) {
    label->setMinimumWidth(width);
    label->setMaximumWidth(width);
    SetAlignSize(label, width);
  }
}

void TWidgetObjectEditor::AddSeparator(QObject* Group, TObjectEditorHelper* EditorHelper) const {
  QWidget* group = AsWinControl(Group);
  auto* line = new QFrame(group);
  line->setObjectName(QStringLiteral("Separator"));
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  SetAlign(line, alTop);
  SetAlignSize(line, 2);
  EditorHelper->Add(line, LayoutSeparator);
}

void TWidgetObjectEditor::FinishGroup(QObject* Group, const QList<QObject*>& /*Rows*/) const {
  // The aligned layout sizes a group's panel to its rows: nothing to fit here.
  if (auto* group = qobject_cast<QWidget*>(Group); group && group->layout())
    group->layout()->invalidate();
}

// Fits the container only in the directions its alignment leaves open: a window or unaligned
// container in both, one at the left or right in width, one at the top or bottom in height. A
// container that fills the client area keeps its size.
void TWidgetObjectEditor::ResizeFormContainer(QObject* Container, TObjectViewModel* ViewModel) const {
  auto log = TLogging::BeginProc(QStringLiteral("TWidgetObjectEditor.ResizeFormContainer"),
                                 QString::fromLatin1(ViewModel ? ViewModel->metaObject()->className() : ""));
  auto* container = qobject_cast<QWidget*>(Container);
  if (!container)
    return;
  // Cached size hints have to go before measuring, from the inner layouts outwards.
  for (QWidget* w : AllWidgets(container))
    if (w->layout())
      w->layout()->invalidate();
  if (container->layout())
    container->layout()->invalidate();
  const TAlign align = AlignOf(container);
  if (align == alNone || align == alLeft || align == alRight) {
    const int width = GetRequiredWidth(container);
    if (container->isWindow())
      container->resize(width, container->height());
    else
      SetAlignSize(container, width);
    container->setMinimumWidth(width);
  }
  if (align == alNone || align == alTop || align == alBottom) {
    const int height = GetRequiredHeight(container);
    if (container->isWindow())
      container->resize(container->width(), height);
    else
      SetAlignSize(container, height);
    container->setMinimumHeight(height);
  }
}

std::unique_ptr<QObject> TWidgetObjectEditor::CreateFormContainer(const QString& Name) const {
  auto form = std::make_unique<TViewForm>();
  form->SetPersistPlacement(true);
  form->SetName(Name);
  return form;
}

namespace {

// Focuses the helper's first editor when the form shows (laid out by then) and when it first becomes
// the active window.
class TFocusOnShow : public QObject {
public:
  TFocusOnShow(QWidget* Form, TWidgetHelper* Helper) : FForm(Form), FHelper(Helper) { Form->installEventFilter(this); }
  ~TFocusOnShow() override {
    if (FForm)
      FForm->removeEventFilter(this);
  }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    // Once when shown and once more when the window first becomes active (activation puts the
    // keyboard on the window's first control).
    const bool show = Event->type() == QEvent::Show;
    const bool activate = Event->type() == QEvent::WindowActivate && !FActivated;
    if (Watched == FForm && FHelper && (show || activate)) {
      FActivated = FActivated || activate;
      RunFromSignal([this] { FHelper->FocusFirstEditor(); });
    }
    return false;
  }

private:
  QPointer<QWidget> FForm;
  QPointer<TWidgetHelper> FHelper;
  bool FActivated = false;
};

} // namespace

bool TWidgetObjectEditor::ShowFormContainer(QObject* Container) const {
  auto* form = qobject_cast<TDroqForm*>(Container);
  Assert(form != nullptr, QStringLiteral("The container is not a form"));
  // A form that asks for values has the keyboard in its first box from the moment it shows: what is
  // typed at once goes there.
  std::unique_ptr<TFocusOnShow> focus;
  if (auto* helper = form->findChild<TWidgetHelper*>(QString(), Qt::FindDirectChildrenOnly))
    focus = std::make_unique<TFocusOnShow>(form, helper);
  return form->ShowModal() == mrOk;
}

void WidgetObjectEditorModuleStart() { TObjectEditor::SetEditorClass(std::make_unique<TWidgetObjectEditor>()); }

void WidgetObjectEditorModuleStop() { TObjectEditor::SetEditorClass(nullptr); }

#include "WidgetObjectEditor.moc"
