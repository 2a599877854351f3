/*
 * Throws EAssertionFailed when a condition is false, substituting default text for an empty
 * message.
 */
#include "SysUtils.h"

void Assert(bool condition, const QString& message) {
  if (!condition)
    throw EAssertionFailed(message.isEmpty() ? QStringLiteral("Assertion failure") : message);
}
