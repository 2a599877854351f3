#pragma once
// The model side of the object editor: an object view model is an ordered list of property models,
// one per edited published property, each with an attribute list of key=value items ("Page",
// "Group", "Label", "ReadOnly"...). Kinds of property model (TProperty and its descendants) and view
// model classes are QObject classes; a class reference is the class's QMetaObject. Registries are
// filled when the modules start.

#include "System.Collections.h"

#include <QMetaObject>
#include <QMetaProperty>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TObjectViewModel;
class TProperty;

// Class references.
using TPropertyClass = const QMetaObject*;        // TProperty or a descendant
using TObjectViewModelClass = const QMetaObject*; // TObjectViewModel or a descendant

using TPropertyInit = std::function<void(QObject* Sender, TProperty* AProperty)>;
// Supplies list choices at the moment an editor needs them.
using TGetItemsEvent = std::function<void(QObject* Sender, QObject* Source, QStringList& Items)>;

// One property model. The attribute list holds items key=value with strict delimiting: only commas
// separate items, blanks belong to them, an item in double quotes may hold commas. Keys are matched
// without regard to letter case and the first matching item wins; the value is everything after the
// first "=".
class TProperty : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString Name READ Name WRITE SetName)

public:
  Q_INVOKABLE TProperty();
  ~TProperty() override;

  // Whether this kind describes the published property (a class function: answered by the
  // registered instance of the kind). TProperty answers true for every property.
  virtual bool HandlesProperty(const QMetaProperty& PropInfo) const;
  // Name from the property, and the attribute list replaced by "Label=" + Name.
  virtual void Initialize(const QMetaProperty& PropInfo);

  QString GetValue(const QString& Key) const;
  // Replaces the value of the first matching item or appends key=value; the empty value removes
  // the item.
  void SetValue(const QString& Key, const QString& Value);
  // Replaces the attribute list from an attribute string.
  void SetProperties(const QString& Text);
  const QStringList& Attributes() const { return FAttributes; }

  QString Name() const { return FName; }
  void SetName(const QString& Value) { FName = Value; }
  TObjectViewModel* Owner() const { return FOwner; }
  // None or a TPropertyEditor class; any other class raises "Invalid Value parameter in
  // TAttribute.SetEditorClass" and the old value stays.
  const QMetaObject* EditorClass() const { return FEditorClass; }
  void SetEditorClass(const QMetaObject* Value);

  TGetItemsEvent OnGetItems;

  // Splits an attribute string the way the attribute list is kept.
  static QStringList SplitAttributes(const QString& Text);

private:
  friend class TObjectViewModel;
  int IndexOfKey(const QString& Key) const;

  QString FName;
  QStringList FAttributes;
  TObjectViewModel* FOwner = nullptr;
  const QMetaObject* FEditorClass = nullptr;
};

// The description of one editing form.
class TObjectViewModel : public QObject {
  Q_OBJECT

public:
  Q_INVOKABLE TObjectViewModel();
  ~TObjectViewModel() override;

  TPropertyInit OnAttributeInit;
  TDroqObjectList<TProperty>* Properties() const { return FProperties.get(); }
  QString Title;
  bool ShowList = true;
  bool ShowTabs = true;
  bool ShowOkButton = true;
  bool ShowCancelButton = true;
  bool ShowApplyButton = true;
  bool ShowResetButton = false;

  virtual void DoAttributeInit(TProperty* AProperty);
  // The class that the view model describes (a class function); QObject in the base.
  virtual const QMetaObject* SourceClassType() const;

  // A new model of PropertyClass, not initialised from the source class: its attributes are exactly
  // Properties. The list owns it.
  TProperty* Add(TPropertyClass PropertyClass, const QString& Name, const QString& Properties);
  template <class P> P* Add(const QString& Name, const QString& Properties) {
    return static_cast<P*>(Add(&P::staticMetaObject, Name, Properties));
  }
  // The first model of that name without regard to letter case, or none.
  TProperty* GetPropertyByName(const QString& Name) const;
  void Clear();
  // A model for every published property of SourceClassType not yet in the list, ancestors first.
  void AddPublishedProperties();

private:
  void PropertiesNotify(QObject* Sender, QObject* Item, TDroqCollectionNotification Action);

  std::unique_ptr<TDroqObjectList<TProperty>> FProperties;
};

// The view-model class registry: appends and answers the index; a class registered twice stands twice.
// The class it describes is asked of an instance made for the purpose, unless it is given: a view
// model whose construction is costly (it reads the system) publishes it as a static SourceClass().
int RegisterObjectViewModel(TObjectViewModelClass AClass);
int RegisterObjectViewModel(TObjectViewModelClass AClass, const QMetaObject* SourceClass);
template <class V> int RegisterObjectViewModel() {
  if constexpr (requires { V::SourceClass(); })
    return RegisterObjectViewModel(&V::staticMetaObject, V::SourceClass());
  else
    return RegisterObjectViewModel(&V::staticMetaObject);
}
// Removes the class's entries (a module that ends).
void UnregisterObjectViewModel(TObjectViewModelClass AClass);
// The first registered class whose SourceClassType is exactly SourceClass, or none.
TObjectViewModelClass FindObjectViewModelClass(const QMetaObject* SourceClass);

// The property-kind registry (one stateless instance per kind answers HandlesProperty).
void RegisterPropertyClass(TPropertyClass AClass);
void UnregisterPropertyClass(TPropertyClass AClass);
// The last registered kind that handles the property; none when the registry is empty.
TPropertyClass FindPropertyClass(const QMetaProperty& PropInfo);
// A new model of FindPropertyClass's kind, initialised from the property.
std::unique_ptr<TProperty> CreatePropertyModel(const QMetaProperty& PropInfo);

// The view-model registry lives from start to stop; the property-kind registry belongs to the object
// editor's base module (ObjectEditorBaseModuleStart).
void ObjectEditorViewModelModuleStart();
void ObjectEditorViewModelModuleStop();
// Used by the object editor's base module.
void PropertyKindRegistryStart();
void PropertyKindRegistryStop();
