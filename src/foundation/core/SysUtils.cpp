/*
 * Turns a caught exception into text and raises failed consistency checks.
 */
#include "SysUtils.h"

QString ExceptionMessage(const std::exception_ptr& error) {
  if (!error)
    return QString();
  try {
    // Rethrowing reveals the type; Exception is caught before std::exception, its base, to return
    // its own text.
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("Unknown exception");
  }
}

void Assert(bool condition, const QString& message) {
  if (!condition)
    throw EAssertionFailed(message.isEmpty() ? QStringLiteral("Assertion failure") : message);
}
