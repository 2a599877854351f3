#include "System.ValidObject.h"

namespace {

constexpr quint64 AliveSignature = 8876956587ULL;
constexpr quint64 DestroyedSignature = 9767956752ULL;

} // namespace

TValidObject::TValidObject(QObject* parent) : QObject(parent) { FSignature = AliveSignature; }

TValidObject::~TValidObject() {
  // A volatile store: the compiler may otherwise drop a store into an object whose lifetime ends.
  *static_cast<volatile quint64*>(&FSignature) = DestroyedSignature;
}

bool TValidObject::CheckValid(const QString& Name, const QString& Context, QString& Msg) const {
  return CheckValid(this, Name, Context, Msg);
}

// Reads the signature of an object that may already be destroyed: that is the point of the check,
// so the dynamic-type check of the sanitizer does not apply here.
__attribute__((no_sanitize("vptr"))) bool TValidObject::CheckValid(const TValidObject* Obj, const QString& Name,
                                                                   const QString& Context, QString& Msg) {
  Msg.clear();
  if (!Obj) {
    Msg = QStringLiteral("Error 100223. Accessing nil object.");
    return false;
  }
  const quint64 signature = *static_cast<const volatile quint64*>(&Obj->FSignature);
  if (signature == AliveSignature)
    return true;
  if (signature == DestroyedSignature)
    Msg = QStringLiteral("Error 100224. Accessing destroyed object.");
  else if (signature == 0)
    Msg = QStringLiteral("Error 100225. Accessing uninitialized object.");
  else
    Msg = QStringLiteral("Error 100226. Accessing uninitialized object.");
  Msg += QStringLiteral(" [%1] [%2]").arg(Name, Context);
  return false;
}

bool IsValidObject(const QObject* Obj, const QString& Name, const QString& Context) {
  try {
    const auto* valid = dynamic_cast<const IValidObject*>(Obj);
    if (!valid)
      return true;
    QString msg;
    return valid->CheckValid(Name, Context, msg);
  } catch (...) {
    return false;
  }
}
