#pragma once
// How date-time and GUID values are stored in SQLite columns. The names are settings values, and the
// ordinals are the codes the options list by, so both are part of the settings file format.
//
// The enumerations carry Qt metadata (their names) so that settings keys of these types are written
// and read by name. They are reachable without the namespace.

#include <QObject>

namespace DateTimeTypes {
Q_NAMESPACE

// How date-time values are written.
enum TTimeType { ttTextISO8601, ttText, ttNumeric };
Q_ENUM_NS(TTimeType)

// What a stored number counts.
enum TNumTimeType { ntJulianDay, ntUnixTimeSec, ntUnixTimeMilliSec, ntUnixTimeMicroSec, ntBorland, ntMicrosoftTicks };
Q_ENUM_NS(TNumTimeType)

// How GUID values are written.
enum TGuidType { gtBlob, gtText, gtTextWithBraces };
Q_ENUM_NS(TGuidType)

} // namespace DateTimeTypes

using DateTimeTypes::TGuidType;
using DateTimeTypes::TNumTimeType;
using DateTimeTypes::TTimeType;
using enum DateTimeTypes::TTimeType;
using enum DateTimeTypes::TNumTimeType;
using enum DateTimeTypes::TGuidType;
