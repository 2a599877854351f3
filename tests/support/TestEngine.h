#pragma once
// The engine the tests run on, loaded at run time through the program's own driver as the program
// loads it: the system's SQLite, and (in the test programs built with the fixture) the key-capable
// engine over SQLCipher.
//
//   TDLSQLiteDatabase db;
//   db.SetSQLite3Driver(Engine());                 // a driver of the test program's own
//   ASSERT_TRUE(ProcessEngine()->DriverLoaded());  // the driver the program's code finds by itself
//
// A load that fails is a test failure that names the engine's reason; the driver is then answered
// unloaded, so that a caller that must stop can check DriverLoaded.

#include "SQLite3.Driver.h"

#include <QString>
#include <gtest/gtest.h>
#include <memory>

// A new driver of type D on Library.
template <class D = TSQLite3Driver> std::unique_ptr<D> LoadEngine(const QString& Library) {
  auto driver = std::make_unique<D>();
  EXPECT_TRUE(driver->sqlite3drv_load_library(Library)) << qPrintable(driver->LastLoadError());
  return driver;
}

// A driver of type D on the system's engine, of the test program's own: loaded by the first call,
// the same driver for every later one.
template <class D = TSQLite3Driver> D* Engine() {
  static const std::unique_ptr<D> driver = LoadEngine<D>(cSystemSQLiteLibrary);
  return driver.get();
}

#ifdef DROQ_SQLCIPHER_SHIM
// The same over the key-capable engine.
template <class D = TSQLite3Driver> D* KeyEngine() {
  static const std::unique_ptr<D> driver = LoadEngine<D>(QStringLiteral(DROQ_SQLCIPHER_SHIM));
  return driver.get();
}
#endif

// The process-wide driver, the one the program's own code reaches (SQLite3DriverList): loaded on the
// system's engine by the first call that finds it unloaded; left as it is when something loaded it.
inline TSQLite3Driver* ProcessEngine() {
  TSQLite3Driver* driver = SQLite3DriverList().SQLite3Driver();
  if (!driver->DriverLoaded()) {
    EXPECT_TRUE(driver->sqlite3drv_load_library(cSystemSQLiteLibrary)) << qPrintable(driver->LastLoadError());
  }
  return driver;
}
