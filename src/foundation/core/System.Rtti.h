#pragma once
// Treating objects through their published properties: creation from a class known at run time,
// cloning, copying, comparing and listing differences.
//
// A published property is a Q_PROPERTY of the object's class or of an ancestor below QObject
// (QObject's own objectName is not one). Copy and compare use those with both READ and WRITE, in
// declaration order (ancestors first). Objects are created through their Q_INVOKABLE constructors.

#include "SysUtils.h"

#include <QList>
#include <QMetaProperty>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

// The name that objects of the class are stored under: the class's own "StoredClassName" class info
// when it declares one (a class renamed after settings files were written keeps the name they hold),
// else its C++ name. A descendant does not inherit its ancestor's stored name.
QString StoredClassName(const QMetaObject* AClass);

// The class registry: classes found by their stored name (the JSON form names the class of each
// object). Registering a second class under a name that is taken fails; registering the same class
// again changes nothing.
void RegisterClass(const QMetaObject* AClass);
template <class T> void RegisterClass() { RegisterClass(&T::staticMetaObject); }
// The registered class of that name, or null.
const QMetaObject* GetClass(const QString& ClassName);

// The published properties of a class, in declaration order; ReadWrite keeps those with both accesses.
QList<QMetaProperty> GetPublishedProperties(const QMetaObject* AClass, bool ReadWrite);

// A new instance, from the first Q_INVOKABLE constructor that takes nothing or one QObject pointer
// (the owner, given as null).
std::unique_ptr<QObject> CreateObjectByRtti(const QMetaObject* AClass);
// A new object of Obj's class with Obj's published properties (objects they refer to are shared).
std::unique_ptr<QObject> CloneObject(const QObject* Obj);
// Target must be of Source's class or a descendant; only the properties of Source's class are copied,
// then Target's ICopyProperties, when it has one, copies the rest.
void CopyPublishedProperties(const QObject* Source, QObject* Target);
bool SameObjectProperties(const QObject* A, const QObject* B);
// Appends the names of the published properties in which A and B differ; "ClassType" when their
// classes differ.
void GetChangedProperties(const QObject* A, const QObject* B, QStringList& List);
// The type of Obj's published property of that name; an invalid type when there is none.
QMetaType GetPropertyTypeInfo(const QObject* Obj, const QString& PropName);

// Compares one property of two objects. A comparer handles one property type; the base compares
// every supported type. One instance per comparer class is kept.
class TPropertyComparer {
public:
  virtual ~TPropertyComparer() = default;
  // The property type handled; an invalid type for the base.
  virtual QMetaType GetTypeInfo() const { return QMetaType(); }
  virtual bool SameProperty(const QObject* Source, const QObject* Target, const QString& PropertyName) const;

  // The first registered comparer for the type, else the base.
  static const TPropertyComparer& GetComparer(QMetaType TypeInfo);
  static void RegisterComparer(std::unique_ptr<TPropertyComparer> Comparer);
  template <class C> static void RegisterComparer() { RegisterComparer(std::make_unique<C>()); }
};
