#pragma once
// Liveness marker of the model objects: code that holds a pointer which may have gone stale asks the
// object whether it still exists before touching it.

#include <QObject>
#include <QString>
#include <QtGlobal>

class IValidObject {
public:
  virtual ~IValidObject() = default;
  // Name is the expected class name, Context the place of the check ("Class.Method"). True with an
  // empty Msg when the object is alive.
  virtual bool CheckValid(const QString& Name, const QString& Context, QString& Msg) const = 0;
};
Q_DECLARE_INTERFACE(IValidObject, "{422017DB-4E5C-4548-813B-C84D33E242E4}")

class TValidObject : public QObject, public IValidObject {
  Q_OBJECT
  Q_INTERFACES(IValidObject)

public:
  Q_INVOKABLE explicit TValidObject(QObject* parent = nullptr);
  ~TValidObject() override;

  bool CheckValid(const QString& Name, const QString& Context, QString& Msg) const override;
  // The same check on a pointer that may be null, or may point at an object that was destroyed while
  // its memory stayed intact.
  static bool CheckValid(const TValidObject* Obj, const QString& Name, const QString& Context, QString& Msg);

private:
  // A plain number rather than a string: the destructor leaves it in memory for a later check.
  quint64 FSignature = 0;
};

// True when Obj does not offer IValidObject or its check answers True; False when the check answers
// False or raises.
bool IsValidObject(const QObject* Obj, const QString& Name, const QString& Context);
