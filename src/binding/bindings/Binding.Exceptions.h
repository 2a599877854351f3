#pragma once
// The error of a failed binding request.

#include "SysUtils.h"

class EBindingException : public Exception {
public:
  using Exception::Exception;
};
