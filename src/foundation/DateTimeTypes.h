#pragma once
// The storage forms of date-times and GUIDs in SQLite columns. The codes are stored in the settings
// file, so the values and their order are part of the file format.

// How date-time values are written.
enum TTimeType { ttTextISO8601, ttText, ttNumeric };

// What a stored number means: written under ttNumeric, and how numbers are read in every case.
enum TNumTimeType { ntJulianDay, ntUnixTimeSec, ntUnixTimeMilliSec, ntUnixTimeMicroSec, ntBorland, ntMicrosoftTicks };

// How GUID values are written.
enum TGuidType { gtBlob, gtText, gtTextWithBraces };
