#pragma once
// Types shared by the menu builders and their callers.

#include "System.Events.h"

#include <QString>

// A bound method that takes a file name (the handler of a recent-files list).
using TFileNameProc = TMethod<const QString&>;
