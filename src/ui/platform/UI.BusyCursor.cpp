/*
 * Installs hooks that push and pop Qt's stacked override cursor; stopping replaces both with empty
 * hooks.
 */
#include "UI.BusyCursor.h"

#include "UI.Progress.h"

#include <QCursor>
#include <QGuiApplication>

void BusyCursorModuleStart() {
  SetBusyCursorHooks([] { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); },
                     [] { QGuiApplication::restoreOverrideCursor(); });
}

void BusyCursorModuleStop() { SetBusyCursorHooks({}, {}); }
