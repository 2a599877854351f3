/*
 * Keeps a menu as a flat list whose tree exists only in names: an item points to its parent by
 * ParentName. The three public ways to add an item all go through AddItem, which differs only in
 * the flags and the texts left empty. Setters announce a property when its value really changes.
 */
#include "UI.Menus.h"

#include "SysUtils.h"

#include <memory>

namespace {

// Assigns first and notifies afterwards, so that observers read the new value; an equal value ends
// here without a notice.
template <class T> void Store(TDroqMenuItem* Self, T& Field, const T& Value, const char* PropertyName) {
  if (Field == Value)
    return;
  Field = Value;
  Self->NotifyPropertyChanged(QLatin1String(PropertyName));
}

} // namespace

TDroqMenuItem::TDroqMenuItem(QObject* parent) : TNotifyPropertyChanged(parent) {}

void TDroqMenuItem::SetName(const QString& Value) { Store(this, FName, Value, "Name"); }
void TDroqMenuItem::SetParentName(const QString& Value) { Store(this, FParentName, Value, "ParentName"); }
void TDroqMenuItem::SetActionName(const QString& Value) { Store(this, FActionName, Value, "ActionName"); }

void TDroqMenuItem::SetDefaultCaption(const QString& Value) {
  // An unchanged default returns before SetCaption, so a caption set separately survives.
  if (FDefaultCaption == Value)
    return;
  FDefaultCaption = Value;
  NotifyPropertyChanged(QStringLiteral("DefaultCaption"));
  SetCaption(Value);
}

void TDroqMenuItem::SetImageName(const QString& Value) { Store(this, FImageName, Value, "ImageName"); }
void TDroqMenuItem::SetCaption(const QString& Value) { Store(this, FCaption, Value, "Caption"); }
void TDroqMenuItem::SetIsSeparator(bool Value) { Store(this, FIsSeparator, Value, "IsSeparator"); }
void TDroqMenuItem::SetIsSubItem(bool Value) { Store(this, FIsSubItem, Value, "IsSubItem"); }

TDroqMenuItem* TDroqMenu::AddItem(const QString& Name, const QString& ParentName, const QString& ActionName,
                                  const QString& DefaultCaption, const QString& ImageName, bool IsSeparator,
                                  bool IsSubItem) {
  // A parent has to be added before its children. After AddSubItem("File", ...), an item with
  // parent "file" passes, as the lookup ignores letter case; an empty parent name needs no lookup.
  Assert(ParentName.isEmpty() || GetItemByName(ParentName) != nullptr);
  auto item = std::make_unique<TDroqMenuItem>();
  item->SetName(Name);
  item->SetActionName(ActionName);
  item->SetParentName(ParentName);
  item->SetDefaultCaption(DefaultCaption);
  item->SetImageName(ImageName);
  item->SetIsSeparator(IsSeparator);
  item->SetIsSubItem(IsSubItem);
  TDroqMenuItem* result = item.get();
  Add(item.release());
  return result;
}

TDroqMenuItem* TDroqMenu::Add(const QString& Name, const QString& ParentName, const QString& ActionName,
                              const QString& DefaultCaption, const QString& ImageName) {
  return AddItem(Name, ParentName, ActionName, DefaultCaption, ImageName, false, false);
}

TDroqMenuItem* TDroqMenu::AddSubItem(const QString& Name, const QString& ParentName, const QString& DefaultCaption,
                                     const QString& ImageName) {
  return AddItem(Name, ParentName, QString(), DefaultCaption, ImageName, false, true);
}

TDroqMenuItem* TDroqMenu::AddSeparator(const QString& ParentName) {
  // Separators have no name, so none can be looked up individually or serve as a parent.
  return AddItem(QString(), ParentName, QString(), QString(), QString(), true, false);
}

TDroqMenuItem* TDroqMenu::GetItemByName(const QString& Name) const {
  // Names are not checked for duplicates when added; the earliest item wins.
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->Name().compare(Name, Qt::CaseInsensitive) == 0)
      return Items(i);
  return nullptr;
}

// Counts direct children only. With "Open" and "Recent" under "File" and "Doc" under "Recent",
// "file" gives 2. An empty name counts the items without a parent, separators included.
int TDroqMenu::ChildCount(const QString& Name) const {
  int result = 0;
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->ParentName().compare(Name, Qt::CaseInsensitive) == 0)
      ++result;
  return result;
}
