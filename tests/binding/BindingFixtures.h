/*
 * Supplies objects for both ends of a binding. TModel has properties of many types, all written
 * through one Store helper that counts the call, compares and then notifies. TPlainControl stores
 * whatever it is given and announces only a user's edit, through its Changed signal. TGreeter
 * serves as a value for the interface and object properties, and the public counters show how
 * often the setters ran.
 */
#pragma once
// Small published classes that the binding tests bind to each other.

#include "System.NotifyProperty.h"

#include <QObject>
#include <QStringList>

class IGreeter {
public:
  virtual ~IGreeter() = default;
  virtual QString Greet() const = 0;
};
// Gives the interface the id that Q_INTERFACES and qobject_cast work with.
Q_DECLARE_INTERFACE(IGreeter, "{5B0F3E0C-2C61-4C4B-9E59-4E3A4D8B0C11}")

class TGreeter : public QObject, public IGreeter {
  Q_OBJECT
  Q_INTERFACES(IGreeter)

public:
  QString Greet() const override { return QStringLiteral("hello"); }
};

// An observable model: every setter counts its calls and notifies only on a change.
class TModel : public TNotifyPropertyChanged {
  Q_OBJECT
  Q_PROPERTY(int X READ X WRITE SetX)
  Q_PROPERTY(int Limited READ Limited WRITE SetLimited)
  Q_PROPERTY(QString Text READ Text WRITE SetText)
  Q_PROPERTY(bool Flag READ Flag WRITE SetFlag)
  Q_PROPERTY(EColor Color READ Color WRITE SetColor)
  Q_PROPERTY(EOptions Options READ Options WRITE SetOptions)
  Q_PROPERTY(QObject* Obj READ Obj WRITE SetObj)
  Q_PROPERTY(IGreeter* Greeter READ Greeter WRITE SetGreeter)
  Q_PROPERTY(QStringList Lines READ Lines WRITE SetLines)
  Q_PROPERTY(double Ratio READ Ratio WRITE SetRatio)
  Q_PROPERTY(TGreeter* Typed READ Typed WRITE SetTyped)

public:
  enum EColor { clRed, clGreen, clBlue };
  Q_ENUM(EColor)
  enum EOption { opBold = 1, opItalic = 2, opUnderline = 4 };
  // The options are separate bits, so opBold with opUnderline is held as 5 and compared as one
  // value.
  Q_DECLARE_FLAGS(EOptions, EOption)
  Q_FLAG(EOptions)

  Q_INVOKABLE explicit TModel(QObject* parent = nullptr) : TNotifyPropertyChanged(parent) {}

  int X() const { return FX; }
  void SetX(int Value) { Store(FX, Value, "X"); }
  // Keeps the value within 0..10: a two-way partner with a wider range must not loop.
  int Limited() const { return FLimited; }
  // Clamped before Store compares: with 10 stored, SetLimited(15) counts a call but notifies
  // nobody, which ends the exchange with the partner.
  void SetLimited(int Value) { Store(FLimited, qBound(0, Value, 10), "Limited"); }
  QString Text() const { return FText; }
  void SetText(const QString& Value) { Store(FText, Value, "Text"); }
  bool Flag() const { return FFlag; }
  void SetFlag(bool Value) { Store(FFlag, Value, "Flag"); }
  EColor Color() const { return FColor; }
  void SetColor(EColor Value) { Store(FColor, Value, "Color"); }
  EOptions Options() const { return FOptions; }
  void SetOptions(EOptions Value) { Store(FOptions, Value, "Options"); }
  QObject* Obj() const { return FObj; }
  void SetObj(QObject* Value) { Store(FObj, Value, "Obj"); }
  IGreeter* Greeter() const { return FGreeter; }
  void SetGreeter(IGreeter* Value) { Store(FGreeter, Value, "Greeter"); }
  QStringList Lines() const { return FLines; }
  void SetLines(const QStringList& Value) { Store(FLines, Value, "Lines"); }
  double Ratio() const { return FRatio; }
  // NaN is unequal to itself, so setting it twice notifies twice.
  void SetRatio(double Value) { Store(FRatio, Value, "Ratio"); }
  TGreeter* Typed() const { return FTyped; }
  void SetTyped(TGreeter* Value) { Store(FTyped, Value, "Typed"); }

  int SetterCalls = 0;

private:
  // T is deduced from the field and from the value, so both must have the same type. Name has to
  // be spelled like the property, since it is what listeners receive.
  template <class T> void Store(T& Field, const T& Value, const char* Name) {
    ++SetterCalls;
    if (Field == Value)
      return;
    // Assigned before the notification, so a listener that reads the property back gets the new
    // value, and one that writes the same value again stops at the comparison.
    Field = Value;
    NotifyPropertyChanged(QLatin1String(Name));
  }

  int FX = 0;
  int FLimited = 0;
  QString FText;
  bool FFlag = false;
  EColor FColor = clRed;
  EOptions FOptions;
  // Borrowed, like the two greeter pointers: the model does not delete them, so whoever sets them
  // must keep the objects alive while they are in use.
  QObject* FObj = nullptr;
  IGreeter* FGreeter = nullptr;
  QStringList FLines;
  double FRatio = 0;
  TGreeter* FTyped = nullptr;
};
// Lets opBold | opItalic yield an EOptions instead of a plain int.
Q_DECLARE_OPERATORS_FOR_FLAGS(TModel::EOptions)

// A control-like object that is not observable: it says that it changed through a signal.
class TPlainControl : public QObject {
  Q_OBJECT
  Q_PROPERTY(int Value READ Value WRITE SetValue)
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(int OnChange READ Value)

public:
  int Value() const { return FValue; }
  // Counts and stores even an unchanged value and emits nothing, so a needless write by a binding
  // shows up in Writes.
  void SetValue(int Value) {
    ++Writes;
    FValue = Value;
  }
  QString Caption() const { return FCaption; }
  void SetCaption(const QString& Value) {
    ++Writes;
    FCaption = Value;
  }
  // What a user's edit does: the value changes, then the control says so.
  void Edit(int Value) {
    // Sets the field directly, so Writes counts only what came in through the setters.
    FValue = Value;
    emit Changed(this);
  }
  Q_INVOKABLE void Refresh() {}

  int Writes = 0;

signals:
  void Changed(QObject* Sender);
  void Resized();

private:
  int FValue = 0;
  QString FCaption;
};
