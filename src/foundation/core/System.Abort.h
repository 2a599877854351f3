#pragma once
// The user stopped an operation half-way (a Cancel in a dialog the operation asked). It unwinds the
// callers above the operation without a message: HandleException passes it by.

#include "SysUtils.h"

class EAbort : public Exception {
public:
  EAbort() : Exception(QStringLiteral("Operation aborted")) {}
};
