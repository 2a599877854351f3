#pragma once
// Property binding by name: a published property of a source object is copied into a published
// property of a target object whenever the source says that it changed, and a published property can
// be kept across runs under a key of the settings. Properties are found by name (letter case ignored)
// once, when the binding is made.
//
// The source tells of a change either as an observable object (its property-changed notice names the
// property) or through a change event: a signal of the source, named when binding, after which every
// binding of that source is updated.
//
// A binding ends by itself when its source or target is destroyed. A change that comes back through
// a two-way binding stops after one round. Main thread only.

#include "Binding.Base.h"
#include "Binding.Converters.h"
#include "Binding.Exceptions.h"

#include <QHash>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QSet>
#include <QStringList>

class TPropertyBinding;

// A published property found by name, letter case ignored. Raises "Property %s does not exist in class
// %s" when the class has none.
QMetaProperty FindPublishedProperty(const QObject* Obj, const QString& PropertyName);

// A property-to-property binding.
class TPropertyBindInfo : public TBindInfo {
  Q_OBJECT

public:
  TPropertyBindInfo(QObject* ASource, const QString& ASourcePropertyName, QObject* ATarget,
                    const QString& ATargetPropertyName);
  ~TPropertyBindInfo() override;

  QObject* Target() const { return FTarget.data(); }
  const QObject* TargetId() const { return FTargetId; }
  QString TargetPropertyName() const { return FTargetPropertyName; }

  bool References(const QObject* Obj) const override { return Obj == FSourceId || Obj == FTargetId; }
  // A target that holds Obj as the copy of an object-typed source property gets none.
  void ClearObjectReferences(QObject* Obj) override;
  // Copies the source property into the target property through the converter of the pair. Does
  // nothing when either end has died, or while this binding's own update is running (the echo of a
  // two-way binding).
  void UpdateTarget() override;

private:
  const QObject* FTargetId;
  QPointer<QObject> FTarget;
  QString FTargetPropertyName;
  QMetaProperty FSourceProperty;
  QMetaProperty FTargetProperty;
  const TPropertyConverter* FConverter;
  bool FSourceIsObject;
  QPointer<QObject> FLastValue;
  const QObject* FLastValueId = nullptr;
  bool FUpdating = false;
  // Set while UpdateTarget runs: the destructor tells it that the binding ended meanwhile.
  bool* FDestroyed = nullptr;
};

// A property-to-key binding: the property's value text is stored under the key.
class TPersistBindInfo : public TBindInfo {
  Q_OBJECT

public:
  TPersistBindInfo(QObject* ASource, const QString& ASourcePropertyName, const QString& AKey,
                   TPropertyBinding* AEngine);

  QString Key() const { return FKey; }
  void UpdateTarget() override;

private:
  QString FKey;
  TPropertyBinding* FEngine;
};

class TPropertyBinding : public QObject {
  Q_OBJECT

public:
  TPropertyBinding();
  ~TPropertyBinding() override;

  // The engine that every caller uses; made by PropertyBindingModuleStart.
  static TPropertyBinding* Instance();

  // Binds ASource.ASourcePropertyName to ATarget.ATargetPropertyName and copies the value at once.
  // ChangeEvent, when not empty, names a signal of the source after which the source's bindings are
  // updated (for sources that are not observable).
  void Add(QObject* ASource, const QString& ASourcePropertyName, QObject* ATarget, const QString& ATargetPropertyName,
           const QString& ChangeEvent = QString());
  // Undoes an Add made with the same arguments.
  void Remove(QObject* ASource, const QString& ASourcePropertyName, QObject* ATarget,
              const QString& ATargetPropertyName, const QString& ChangeEvent = QString());
  // Keeps the property under AKey in the settings: restores it now, stores it on every change.
  void Persist(QObject* ASource, const QString& ASourcePropertyName, const QString& AKey,
               const QString& ChangeEvent = QString());
  // Drops every binding in which Obj is the source or the target.
  void RemoveBindingsForObject(const QObject* Obj);

  // Updates every binding of Sender, whatever its property.
  Q_INVOKABLE void ComponentChange(QObject* Sender);

  // The working copy of the persisted values (lines key=value).
  QStringList PersistedProperties() const { return FPersistedProperties; }
  // Stores Text under Key (an empty text removes the key) and writes the list back to the settings.
  void SetPersistedValue(const QString& Key, const QString& Text);
  // Number of registered bindings.
  int Count() const { return FBindInfos.Count(); }

private slots:
  void ChangeEventFired();

private:
  void PropertyChanged(QObject* Sender, const QString& PropertyName);
  void ObjectDestroyed(QObject* Sender);
  void ObserveSource(QObject* Source);
  void TakeOverChangeEvent(QObject* Source, const QString& ChangeEvent);
  QMetaMethod FindChangeEvent(const QObject* Source, const QString& ChangeEvent) const;
  void UpdateBindings(const QObject* Source, const TBindInfoList::TFiltered& Infos);
  void LoadPersistedProperties();
  void RestoreProperty(QObject* Source, const QString& PropertyName, const QString& Key);

  bool FPersistedPropertiesLoaded = false;
  QStringList FPersistedProperties;
  TBindInfoList FBindInfos;
  // The change events (source, signal index) that the engine listens to.
  QSet<QPair<const QObject*, int>> FChangeEvents;
};

void PropertyBindingModuleStart();
void PropertyBindingModuleStop();
