#pragma once
// What the ODBC source shows of a connection string and its failures, free of the driver manager's
// headers (they declare many Windows-style names that the rest of the code must not see).

#include "SysUtils.h"

#include <QString>

// A call into the driver manager or a driver failed; the message is the driver's diagnostics.
class EOdbcError : public Exception {
public:
  using Exception::Exception;
};

namespace odbc {
// The values of the keys PWD and Password (any letter case, braced or not) replaced by "******".
QString MaskConnectionPassword(const QString& ConnectionString);
constexpr const char* cPasswordMask = "******";
} // namespace odbc
