/*
 * Models the properties of an edited class: a TProperty keeps its attributes as an ordered list of
 * "Key=Value" items, and a TObjectViewModel owns the TProperty objects. AddPublishedProperties
 * walks the source class, lets FindPropertyClass pick a kind for each property not yet present,
 * and adds the model made from it. The insertion itself sets the owner and raises OnAttributeInit,
 * by way of PropertiesNotify. The two registries exist only between their start and stop: outside
 * that time registering asserts, while a lookup gives null and unregistering does nothing.
 */
#include "ObjectEditor.ViewModel.h"

#include "ObjectEditor.Base.h"
#include "System.Logging.h"
#include "System.Rtti.h"

#include <vector>

namespace {

struct TViewModelEntry {
  TObjectViewModelClass Class;
  const QMetaObject* SourceClass;
};

std::unique_ptr<std::vector<TViewModelEntry>> GViewModels;

struct TKindEntry {
  TPropertyClass Class;
  std::unique_ptr<TProperty> Instance; // answers the class function HandlesProperty
};

std::unique_ptr<std::vector<TKindEntry>> GKinds;

// The key of an item: the text before the first "="; an item without "=" has none.
bool ItemKey(const QString& Item, QString& Key) {
  // Later "=" signs belong to the value: "Hint=a=b" has the key "Hint" and the value "a=b".
  const qsizetype pos = Item.indexOf(QLatin1Char('='));
  if (pos < 0)
    return false;
  Key = Item.left(pos);
  return true;
}

} // namespace

// --- TProperty ---

TProperty::TProperty() = default;

TProperty::~TProperty() = default;

// The base kind accepts every property, which makes it the fallback: it is registered first and
// FindPropertyClass searches from the end.
bool TProperty::HandlesProperty(const QMetaProperty& /*PropInfo*/) const { return true; }

void TProperty::Initialize(const QMetaProperty& PropInfo) {
  FName = QString::fromLatin1(PropInfo.name());
  // Replaces the whole list, so earlier attributes are lost; a property "Width" starts with just
  // "Label=Width".
  FAttributes = QStringList{QStringLiteral("Label=") + FName};
}

// Splits at commas outside quotes; a doubled quote inside quotes stands for one. For example
// a,"b,""c""", gives three items: a, then b,"c" and an empty one.
QStringList TProperty::SplitAttributes(const QString& Text) {
  QStringList items;
  if (Text.isEmpty())
    return items;
  const qsizetype n = Text.size();
  qsizetype i = 0;
  while (true) {
    QString item;
    // A quote opens a quoted part only at the start of an item: "Items=x,y" in quotes stays whole,
    // but Items="x,y" is cut at its comma.
    if (i < n && Text[i] == QLatin1Char('"')) {
      ++i;
      while (i < n) {
        if (Text[i] == QLatin1Char('"')) {
          if (i + 1 < n && Text[i + 1] == QLatin1Char('"')) {
            item += QLatin1Char('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += Text[i++];
      }
    }
    // Text between a closing quote and the next comma is appended as it stands, so "a"b gives ab.
    // After an unclosed quote nothing is left to read here.
    while (i < n && Text[i] != QLatin1Char(','))
      item += Text[i++];
    items.append(item);
    if (i >= n)
      break;
    ++i; // the comma
    // A comma at the very end still announces an item, so "a," gives two, the second empty.
    if (i >= n) {
      items.append(QString());
      break;
    }
  }
  return items;
}

// The first match counts, without regard to letter case; when SetProperties brought in a key
// twice, the later item is not seen.
int TProperty::IndexOfKey(const QString& Key) const {
  QString key;
  for (int i = 0; i < FAttributes.size(); ++i)
    if (ItemKey(FAttributes[i], key) && key.compare(Key, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

QString TProperty::GetValue(const QString& Key) const {
  const int index = IndexOfKey(Key);
  // A missing key and an item "Key=" both give an empty string, so callers cannot tell them apart.
  if (index < 0)
    return QString();
  const QString& item = FAttributes[index];
  return item.mid(item.indexOf(QLatin1Char('=')) + 1);
}

void TProperty::SetValue(const QString& Key, const QString& Value) {
  const int index = IndexOfKey(Key);
  // An empty value means removal; SetValue itself therefore does not store a bare "Key=".
  if (Value.isEmpty()) {
    if (index >= 0)
      FAttributes.removeAt(index);
    return;
  }
  const QString item = Key + QLatin1Char('=') + Value;
  // An existing item is replaced in place and keeps its position, but takes the spelling of Key
  // from this call.
  if (index >= 0)
    FAttributes[index] = item;
  else
    FAttributes.append(item);
}

// Nothing of the old list survives, not even the "Label" item from Initialize.
void TProperty::SetProperties(const QString& Text) { FAttributes = SplitAttributes(Text); }

void TProperty::SetEditorClass(const QMetaObject* Value) {
  // Null is allowed and clears the choice, which leaves the search to the registered editors.
  if (Value && !Value->inherits(&TPropertyEditor::staticMetaObject))
    throw EArgumentException(QStringLiteral("Invalid Value parameter in TAttribute.SetEditorClass"));
  FEditorClass = Value;
}

// --- TObjectViewModel ---

TObjectViewModel::TObjectViewModel() {
  auto log = TLogging::BeginProc(QStringLiteral("TObjectViewModel.Create"));
  FProperties = std::make_unique<TDroqObjectList<TProperty>>();
  // Attached while the list is still empty, so no property can enter it without getting its owner.
  FProperties->AddObserver(TDroqCollectionNotifyEvent(this, &TObjectViewModel::PropertiesNotify));
}

TObjectViewModel::~TObjectViewModel() {
  // Detached before the list goes, so that its teardown cannot call back into a view model that is
  // being destroyed.
  FProperties->RemoveObserver(TDroqCollectionNotifyEvent(this, &TObjectViewModel::PropertiesNotify));
}

void TObjectViewModel::PropertiesNotify(QObject* /*Sender*/, QObject* Item, TDroqCollectionNotification Action) {
  if (Action != vnAdded)
    return;
  auto* prop = qobject_cast<TProperty*>(Item);
  if (!prop)
    return;
  // Set before the event, so a handler of OnAttributeInit can already reach the view model through
  // the property.
  prop->FOwner = this;
  DoAttributeInit(prop);
}

void TObjectViewModel::DoAttributeInit(TProperty* AProperty) {
  if (OnAttributeInit)
    OnAttributeInit(this, AProperty);
}

const QMetaObject* TObjectViewModel::SourceClassType() const { return &QObject::staticMetaObject; }

TProperty* TObjectViewModel::Add(TPropertyClass PropertyClass, const QString& Name, const QString& Properties) {
  Assert(PropertyClass != nullptr && PropertyClass->inherits(&TProperty::staticMetaObject));
  auto log = TLogging::BeginProc(QStringLiteral("TObjectViewModel.Add"),
                                 QString::fromLatin1(PropertyClass->className()) + QLatin1Char(' ') + Name +
                                     QStringLiteral(" [") + Properties + QLatin1Char(']'));
  std::unique_ptr<QObject> object = CreateObjectByRtti(PropertyClass);
  auto* prop = qobject_cast<TProperty*>(object.get());
  Assert(prop != nullptr);
  // Name and attributes must be in place before the insertion, because that raises
  // OnAttributeInit; the handler then sees the finished property and can still change it.
  prop->SetName(Name);
  prop->SetProperties(Properties);
  FProperties->Add(prop);
  object.release(); // the list owns it
  return prop;
}

TProperty* TObjectViewModel::GetPropertyByName(const QString& Name) const {
  for (int i = 0; i < FProperties->Count(); ++i) {
    TProperty* prop = FProperties->Items(i);
    if (prop->Name().compare(Name, Qt::CaseInsensitive) == 0)
      return prop;
  }
  return nullptr;
}

void TObjectViewModel::Clear() { FProperties->Clear(); }

void TObjectViewModel::AddPublishedProperties() {
  for (const QMetaProperty& info : GetPublishedProperties(SourceClassType(), false)) {
    // Properties added beforehand win over the generated ones, also when the names differ only in
    // letter case. A second call therefore adds no duplicates.
    if (GetPropertyByName(QString::fromLatin1(info.name())))
      continue;
    std::unique_ptr<TProperty> prop = CreatePropertyModel(info);
    if (!prop)
      continue;
    // Ownership is given up only after the insertion, so the model is freed if Add throws.
    FProperties->Add(prop.get());
    prop.release();
  }
}

// --- Registries ---

int RegisterObjectViewModel(TObjectViewModelClass AClass) {
  Assert(GViewModels != nullptr, QStringLiteral("The object view model module has not started"));
  Assert(AClass != nullptr && AClass->inherits(&TObjectViewModel::staticMetaObject));
  // SourceClassType is a class function: one instance answers it once.
  std::unique_ptr<QObject> instance = CreateObjectByRtti(AClass);
  return RegisterObjectViewModel(AClass, qobject_cast<TObjectViewModel*>(instance.get())->SourceClassType());
}

int RegisterObjectViewModel(TObjectViewModelClass AClass, const QMetaObject* SourceClass) {
  Assert(GViewModels != nullptr, QStringLiteral("The object view model module has not started"));
  Assert(AClass != nullptr && AClass->inherits(&TObjectViewModel::staticMetaObject));
  GViewModels->push_back({AClass, SourceClass});
  // The index holds only until an earlier entry is unregistered, since the entries behind it then
  // move up.
  return int(GViewModels->size()) - 1;
}

void UnregisterObjectViewModel(TObjectViewModelClass AClass) {
  if (!GViewModels)
    return;
  // Removes each entry of the class, also when it was registered for several source classes.
  std::erase_if(*GViewModels, [AClass](const TViewModelEntry& e) { return e.Class == AClass; });
}

TObjectViewModelClass FindObjectViewModelClass(const QMetaObject* SourceClass) {
  if (!GViewModels)
    return nullptr;
  // The first registered match wins, and the class must be the same: a view model for a base class
  // is not found for its descendants.
  for (const TViewModelEntry& entry : *GViewModels)
    if (entry.SourceClass == SourceClass)
      return entry.Class;
  return nullptr;
}

void RegisterPropertyClass(TPropertyClass AClass) {
  Assert(GKinds != nullptr, QStringLiteral("The object editor module has not started"));
  Assert(AClass != nullptr && AClass->inherits(&TProperty::staticMetaObject));
  std::unique_ptr<QObject> instance = CreateObjectByRtti(AClass);
  std::unique_ptr<TProperty> prop(qobject_cast<TProperty*>(instance.release()));
  GKinds->push_back({AClass, std::move(prop)});
}

void UnregisterPropertyClass(TPropertyClass AClass) {
  if (!GKinds)
    return;
  std::erase_if(*GKinds, [AClass](const TKindEntry& e) { return e.Class == AClass; });
}

TPropertyClass FindPropertyClass(const QMetaProperty& PropInfo) {
  if (!GKinds)
    return nullptr;
  // Searched from the newest to the oldest, so a special kind is asked before the all-accepting
  // TProperty.
  for (auto it = GKinds->rbegin(); it != GKinds->rend(); ++it)
    if (it->Instance->HandlesProperty(PropInfo))
      return it->Class;
  return nullptr;
}

std::unique_ptr<TProperty> CreatePropertyModel(const QMetaProperty& PropInfo) {
  TPropertyClass kind = FindPropertyClass(PropInfo);
  if (!kind)
    return nullptr;
  std::unique_ptr<QObject> object = CreateObjectByRtti(kind);
  std::unique_ptr<TProperty> prop(qobject_cast<TProperty*>(object.release()));
  Assert(prop != nullptr);
  prop->Initialize(PropInfo);
  return prop;
}

void ObjectEditorViewModelModuleStart() {
  // A repeated start keeps the registrations made so far.
  if (!GViewModels)
    GViewModels = std::make_unique<std::vector<TViewModelEntry>>();
}

void ObjectEditorViewModelModuleStop() { GViewModels.reset(); }

void PropertyKindRegistryStart() {
  if (!GKinds)
    GKinds = std::make_unique<std::vector<TKindEntry>>();
}

// Also destroys the instances that answer HandlesProperty; FindPropertyClass returns null from
// then on.
void PropertyKindRegistryStop() { GKinds.reset(); }
