/*
 * Gives the tests observable objects with properties of many kinds, a typed list of them, and a
 * recorder that turns notifications into strings. A test connects the recorder's events to an
 * object or a list, changes it and compares the recorded calls. Setters of TTestItem and its child
 * go through one shared routine, which logs the write, stores the value and then notifies. The
 * classes use Q_OBJECT, so moc must process this header.
 */
#pragma once
// Small model classes for the tests of the observable objects, lists and reflection routines.

#include "System.Collections.h"
#include "System.NotifyProperty.h"

#include <QDateTime>
#include <QPoint>
#include <QStringList>
#include <functional>
#include <ostream>

// Readable failure output for texts and text lists.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

// Every setter notifies only on a change and logs its property name in WriteLog, so tests can see in
// which order reflection writes.
class TTestItem : public TNotifyPropertyChanged {
  Q_OBJECT
  Q_PROPERTY(QString Name READ Name WRITE SetName)
  Q_PROPERTY(int Count READ Count WRITE SetCount)
  Q_PROPERTY(TKind Kind READ Kind WRITE SetKind)
  Q_PROPERTY(TOptions Options READ Options WRITE SetOptions)
  Q_PROPERTY(double Ratio READ Ratio WRITE SetRatio)
  Q_PROPERTY(QDateTime When READ When WRITE SetWhen)
  Q_PROPERTY(QStringList Lines READ Lines WRITE SetLines)
  Q_PROPERTY(TTestItem* Ref READ Ref WRITE SetRef)
  Q_PROPERTY(QString Computed READ Computed)

public:
  enum TKind { kNone, kTable, kView };
  // Records the enumerator names in the meta-object, so that reflection can turn "kView" into its
  // value and back.
  Q_ENUM(TKind)
  enum TOption { oFirst = 1, oSecond = 2 };
  // Each option is a bit of its own, so oFirst | oSecond gives 3 and can be taken apart again.
  Q_DECLARE_FLAGS(TOptions, TOption)
  Q_FLAG(TOptions)

  Q_INVOKABLE explicit TTestItem(QObject* parent = nullptr) : TNotifyPropertyChanged(parent) {}

  QString Name() const { return FName; }
  void SetName(const QString& v) { Set(FName, v, "Name"); }
  int Count() const { return FCount; }
  void SetCount(int v) { Set(FCount, v, "Count"); }
  TKind Kind() const { return FKind; }
  void SetKind(TKind v) { Set(FKind, v, "Kind"); }
  TOptions Options() const { return FOptions; }
  void SetOptions(TOptions v) { Set(FOptions, v, "Options"); }
  double Ratio() const { return FRatio; }
  void SetRatio(double v) { Set(FRatio, v, "Ratio"); }
  QDateTime When() const { return FWhen; }
  void SetWhen(const QDateTime& v) { Set(FWhen, v, "When"); }
  QStringList Lines() const { return FLines; }
  void SetLines(const QStringList& v) { Set(FLines, v, "Lines"); }
  TTestItem* Ref() const { return FRef; }
  void SetRef(TTestItem* v) { Set(FRef, v, "Ref"); }
  // Derived from the name and without a setter, so it gives the tests a property that can be read
  // but not written.
  QString Computed() const { return FName + QStringLiteral("!"); }

  // Not a Q_PROPERTY, so reflection does not list or copy it.
  QStringList WriteLog;

protected:
  // The name is logged before the comparison, so writing an equal value still appears in WriteLog
  // but notifies nobody. The value is stored before the notification, so an observer that calls
  // the getter sees the new one. The name must be spelled as in Q_PROPERTY, since observers
  // receive it as text.
  template <class V> void Set(V& field, const V& value, const char* name) {
    WriteLog.append(QString::fromLatin1(name));
    if (field == value)
      return;
    field = value;
    NotifyPropertyChanged(QString::fromLatin1(name));
  }

private:
  QString FName;
  int FCount = 0;
  TKind FKind = kNone;
  TOptions FOptions;
  double FRatio = 0;
  QDateTime FWhen;
  QStringList FLines;
  // The item neither owns nor deletes this object; whoever sets it must keep it alive while it is
  // in use.
  TTestItem* FRef = nullptr;
};

// Makes oFirst | oSecond a TOptions instead of an int, which SetOptions would not accept. It has
// to stand outside the class, after the flags type is declared.
Q_DECLARE_OPERATORS_FOR_FLAGS(TTestItem::TOptions)

class TTestItemChild : public TTestItem {
  Q_OBJECT
  Q_PROPERTY(QString Extra READ Extra WRITE SetExtra)

public:
  Q_INVOKABLE explicit TTestItemChild(QObject* parent = nullptr) : TTestItem(parent) {}
  QString Extra() const { return FExtra; }
  void SetExtra(const QString& v) { Set(FExtra, v, "Extra"); }

private:
  QString FExtra;
};

// Shares the base class and the property Name with TTestItem but does not descend from it, which
// suits tests that must tell a matching property from a matching class. Its setter neither logs
// nor notifies.
class TTestSibling : public TNotifyPropertyChanged {
  Q_OBJECT
  Q_PROPERTY(QString Name READ Name WRITE SetName)

public:
  Q_INVOKABLE explicit TTestSibling(QObject* parent = nullptr) : TNotifyPropertyChanged(parent) {}
  QString Name() const { return FName; }
  void SetName(const QString& v) { FName = v; }

private:
  QString FName;
};

// An observable that does not track its observers.
class TUntrackedItem : public TNotifyPropertyChanged {
  Q_OBJECT

public:
  using TNotifyPropertyChanged::TNotifyPropertyChanged;
  bool UseSmartReferences() const override { return false; }
};

// A typed list with a meta-object of its own, so that it can be cloned.
class TTestItemList : public TDroqObjectList<TTestItem> {
  Q_OBJECT

public:
  // A public constructor without arguments that the meta-object can call, as creating a list from
  // its class alone requires.
  Q_INVOKABLE TTestItemList() = default;
};

// Records what it is told.
class TRecorder : public QObject {
  Q_OBJECT

public:
  QStringList Calls;
  // Runs after a property or list call has been recorded, so a test can act in the middle of a
  // notification. It may be left empty.
  std::function<void()> OnCall;

  void PropertyChanged(QObject* Sender, const QString& PropertyName) {
    // A change of Name on an object called "a" is recorded as "a.Name", so tests must give their
    // objects names to tell them apart.
    Calls.append(Sender->objectName() + QLatin1Char('.') + PropertyName);
    if (OnCall)
      OnCall();
  }
  void ListChanged(QObject* Sender, QObject* Item, TDroqCollectionNotification Action) {
    Q_UNUSED(Sender);
    // Indexed by the value of Action, so the order must follow TDroqCollectionNotification. A new
    // enumerator there needs its name here at the same position.
    static const char* const names[] = {"Added",        "Removed",     "Extracted", "Modified",
                                        "ListModified", "BeginUpdate", "EndUpdate"};
    QString call = QString::fromLatin1(names[Action]);
    // Notifications without an item are recorded by name alone, such as "BeginUpdate"; with one,
    // the result looks like "Added:x".
    if (Item)
      call += QLatin1Char(':') + Item->objectName();
    Calls.append(call);
    if (OnCall)
      OnCall();
  }
  void Destroyed(QObject* Sender) { Calls.append(QStringLiteral("destroyed:") + Sender->objectName()); }

  // Each call builds a new event value from this recorder and the method, so the same handler can
  // be named again when it is to be removed.
  TPropertyChangedEvent PropertyEvent() { return TPropertyChangedEvent(this, &TRecorder::PropertyChanged); }
  TDroqCollectionNotifyEvent ListEvent() { return TDroqCollectionNotifyEvent(this, &TRecorder::ListChanged); }
  TNotifyEvent DestroyEvent() { return TNotifyEvent(this, &TRecorder::Destroyed); }
};
