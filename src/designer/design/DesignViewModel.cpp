/*
 * Keeps three designers in step with one selected object. A selection goes from SetCurrentObject
 * to SetSourceObject, which hands the object to each designer and then lets SetSourceClass choose
 * which one shows. In the other direction, property changes of the designers arrive in
 * DesignerChanged, which recomputes the tab's title and pending-changes flag. A new item has a
 * source class but no source object, and cancelling or closing it relies on that difference.
 */
#include "DesignViewModel.h"

#include "System.SignalGuard.h"

TQuenlorDesignViewModel::TQuenlorDesignViewModel(QObject* parent)
    : TViewModel(parent), FTable(std::make_unique<TQuenlorTableDesignViewModel>()),
      FView(std::make_unique<TQuenlorViewDesignViewModel>()),
      FVirtualTable(std::make_unique<TQuenlorVirtualTableDesignViewModel>()) {
  for (TQuenlorObjectDesignViewModel* designer : Designers()) {
    designer->AddObserver(TPropertyChangedEvent(this, &TQuenlorDesignViewModel::DesignerChanged));
    connect(designer, &TQuenlorObjectDesignViewModel::OnCloseForm, this,
            [this](QObject* Sender) { RunFromSignal([&] { DesignerFormClosed(Sender); }); });
  }
  UpdateTitle();
}

TQuenlorDesignViewModel::~TQuenlorDesignViewModel() {
  for (TQuenlorObjectDesignViewModel* designer : Designers())
    designer->RemoveObserver(TPropertyChangedEvent(this, &TQuenlorDesignViewModel::DesignerChanged));
}

std::array<TQuenlorObjectDesignViewModel*, 3> TQuenlorDesignViewModel::Designers() const {
  return {FTable.get(), FView.get(), FVirtualTable.get()};
}

void TQuenlorDesignViewModel::SetSourceClass(const QMetaObject* Value) {
  if (Value == FSourceClass)
    return;
  FSourceClass = Value;
  NotifyPropertyChanged(QStringLiteral("SourceClass"));
  // The matching designer shows first, so that the tab is never without one while it switches.
  for (TQuenlorObjectDesignViewModel* designer : Designers())
    if (designer->SourceClass() == Value)
      designer->SetVisible(true);
  // The second pass hides the rest. The match is on the exact class, so null or a class that no
  // designer has leaves none visible.
  for (TQuenlorObjectDesignViewModel* designer : Designers())
    designer->SetVisible(designer->SourceClass() == Value);
}

void TQuenlorDesignViewModel::SetCurrentObject(QObject* Value) {
  FCurrentObject = Value;
  SetSourceObject(Value);
}

void TQuenlorDesignViewModel::CancelChanges(QObject* /*Sender*/) {
  SetSourceObject(CurrentObject());
  // With a new table on show and nothing selected, both objects are already null, so
  // SetSourceObject returns early and the class must be cleared here.
  if (!SourceObject())
    SetSourceClass(nullptr);
}

void TQuenlorDesignViewModel::DesignerFormClosed(QObject* Sender) {
  // A hidden designer may also drop its form; only the one whose class the tab shows, and only for
  // a new item, takes the tab's designer away.
  if (!SourceObject() && FSourceClass == static_cast<TQuenlorObjectDesignViewModel*>(Sender)->SourceClass())
    SetSourceClass(nullptr);
}

void TQuenlorDesignViewModel::SetSourceObject(QObject* Value) {
  if (Value == FSourceObject.data())
    return;
  FSourceObject = Value;
  // The designers take the object before one of them shows: a designer that shows while it still
  // holds the previous item's copy would count that copy's state as the tab's pending changes.
  for (TQuenlorObjectDesignViewModel* designer : Designers())
    designer->SetCurrentObject(Value);
  SetSourceClass(Value ? Value->metaObject() : nullptr);
  NotifyPropertyChanged(QStringLiteral("SourceObject"));
}

void TQuenlorDesignViewModel::SetModified(bool Value) {
  if (Value == FModified)
    return;
  FModified = Value;
  NotifyPropertyChanged(QStringLiteral("Modified"));
}

void TQuenlorDesignViewModel::ResetTab() {
  for (TQuenlorObjectDesignViewModel* designer : Designers())
    if (designer->Visible()) {
      designer->ResetTab();
      return;
    }
}

void TQuenlorDesignViewModel::DesignerChanged(QObject* /*Sender*/, const QString& /*PropertyName*/) {
  UpdateTitle();
  bool modified = false;
  // Edits in a hidden designer do not count. Visible is itself a notified property, so switching
  // designers recomputes the flag.
  for (TQuenlorObjectDesignViewModel* designer : Designers())
    modified = modified || (designer->Modified() && designer->Visible());
  SetModified(modified);
}

void TQuenlorDesignViewModel::UpdateTitle() {
  // A designer keeps a source only if the object is of its class, so a new item falls through to
  // the plain title.
  for (TQuenlorObjectDesignViewModel* designer : Designers())
    if (designer->SourceObject()) {
      SetTitle(designer->Title());
      return;
    }
  SetTitle(tr("Design"));
}
