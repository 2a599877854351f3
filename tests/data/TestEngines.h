#pragma once
// The engines the data tests run on, loaded once per test program: the system's SQLite and the
// key-capable fixture over SQLCipher.

#include "SQLite3.Driver.h"

#include <gtest/gtest.h>
#include <memory>

inline TSQLite3Driver* Engine() {
  static const std::unique_ptr<TSQLite3Driver> driver = [] {
    auto result = std::make_unique<TSQLite3Driver>();
    EXPECT_TRUE(result->sqlite3drv_load_library(cSystemSQLiteLibrary)) << qPrintable(result->LastLoadError());
    return result;
  }();
  return driver.get();
}

inline TSQLite3Driver* KeyEngine() {
  static const std::unique_ptr<TSQLite3Driver> driver = [] {
    auto result = std::make_unique<TSQLite3Driver>();
    EXPECT_TRUE(result->sqlite3drv_load_library(QStringLiteral(DROQ_SQLCIPHER_SHIM)))
        << qPrintable(result->LastLoadError());
    return result;
  }();
  return driver.get();
}
