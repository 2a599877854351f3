/*
 * Stores the properties of commands and announces each real change by property name, which is what
 * bound views react to. The list builds a command completely before taking it in, and finds it
 * again by a linear search on its name.
 */
#include "UI.Actions.h"

#include <memory>

namespace {

// The field is set before the notice, so an observer reading the property gets the new value. An
// equal value sends no notice.
template <class T> void Store(TDroqAction* Self, T& Field, const T& Value, const char* PropertyName) {
  if (Field == Value)
    return;
  Field = Value;
  Self->NotifyPropertyChanged(QLatin1String(PropertyName));
}

} // namespace

TDroqAction::TDroqAction(QObject* parent) : TNotifyPropertyChanged(parent) {}

void TDroqAction::SetName(const QString& Value) { Store(this, FName, Value, "Name"); }
void TDroqAction::SetCaption(const QString& Value) { Store(this, FCaption, Value, "Caption"); }

void TDroqAction::SetDefaultCaption(const QString& Value) {
  // Setting the same default again keeps a caption changed since: with default "Open" and caption
  // "Open file", passing "Open" leaves "Open file".
  if (FDefaultCaption == Value)
    return;
  FDefaultCaption = Value;
  NotifyPropertyChanged(QStringLiteral("DefaultCaption"));
  SetCaption(Value);
}

void TDroqAction::SetEnabled(bool Value) { Store(this, FEnabled, Value, "Enabled"); }
void TDroqAction::SetVisible(bool Value) { Store(this, FVisible, Value, "Visible"); }
void TDroqAction::SetImageName(const QString& Value) { Store(this, FImageName, Value, "ImageName"); }
void TDroqAction::SetShortcut(TShortCut Value) { Store(this, FShortcut, Value, "Shortcut"); }
// The whole bound method counts (target and routine): the same routine of another object is another
// handler.
void TDroqAction::SetOnExecute(const TNotifyEvent& Value) { Store(this, FOnExecute, Value, "OnExecute"); }

TDroqAction* TDroqActionList::Add(const QString& Name, const QString& DefaultCaption, const QString& ImageName,
                                  TShortCut Shortcut) {
  return Add(Name, DefaultCaption, ImageName, TNotifyEvent(), Shortcut);
}

TDroqAction* TDroqActionList::Add(const QString& Name, const QString& DefaultCaption, const QString& ImageName,
                                  const TNotifyEvent& OnExecute, TShortCut Shortcut) {
  auto action = std::make_unique<TDroqAction>();
  action->SetName(Name);
  action->SetDefaultCaption(DefaultCaption);
  action->SetImageName(ImageName);
  action->SetOnExecute(OnExecute);
  action->SetShortcut(Shortcut);
  TDroqAction* result = action.get();
  // The unique_ptr frees the action if a setter throws; release then hands ownership to the list.
  Add(action.release());
  return result;
}

TDroqAction* TDroqActionList::GetItemByName(const QString& Name) const {
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->Name() == Name)
      return Items(i);
  return nullptr;
}
