/*
 * Swaps two function pointers in the driver's table for static wrappers, so SQL prepared through
 * the table is first recorded and then handed to the real function with the same arguments. The
 * wrappers have no object to work on, so the active counter and the saved pointers sit in
 * function-local statics, guarded by one mutex. Counters must not overlap: a second one would save
 * the wrappers as the engine's entries, and they would then call themselves.
 */
#pragma once
// Counts the statements the engine prepares on one connection, through the driver's entry table:
// while a counter lives, the prepare entries are counting ones that pass every call on. Other
// connections (the background readers) are passed on uncounted.

#include "SQLite3.Driver.h"

#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStringList>

class TPrepareCounter {
public:
  TPrepareCounter(TSQLite3Driver* Driver, sqlite3* Connection) : FDriver(Driver), FConnection(Connection) {
    QMutexLocker lock(&Mutex());
    Active() = this;
    FPrepare = Driver->sqlite3_prepare_v2;
    FPrepare16 = Driver->sqlite3_prepare16_v2;
    Engine() = FPrepare;
    Engine16() = FPrepare16;
    Driver->sqlite3_prepare_v2 = &Prepare;
    Driver->sqlite3_prepare16_v2 = &Prepare16;
  }
  ~TPrepareCounter() {
    QMutexLocker lock(&Mutex());
    FDriver->sqlite3_prepare_v2 = FPrepare;
    FDriver->sqlite3_prepare16_v2 = FPrepare16;
    // Engine and Engine16 stay set, so a call already inside a wrapper still reaches the engine;
    // with no active counter, Note records nothing.
    Active() = nullptr;
  }
  TPrepareCounter(const TPrepareCounter&) = delete;
  TPrepareCounter& operator=(const TPrepareCounter&) = delete;

  // The texts prepared since the start (or the last Clear) that Pattern matches.
  QStringList Texts(const QRegularExpression& Pattern) const {
    QMutexLocker lock(&Mutex());
    return FTexts.filter(Pattern);
  }
  int Count(const QRegularExpression& Pattern) const { return int(Texts(Pattern).size()); }
  void Clear() {
    QMutexLocker lock(&Mutex());
    FTexts.clear();
  }

private:
  using TPrepareEntry = decltype(&::sqlite3_prepare_v2);
  using TPrepare16Entry = decltype(&::sqlite3_prepare16_v2);

  static QMutex& Mutex() {
    static QMutex mutex;
    return mutex;
  }
  static TPrepareCounter*& Active() {
    static TPrepareCounter* active = nullptr;
    return active;
  }
  static TPrepareEntry& Engine() {
    static TPrepareEntry entry = nullptr;
    return entry;
  }
  static TPrepare16Entry& Engine16() {
    static TPrepare16Entry entry = nullptr;
    return entry;
  }
  static void Note(sqlite3* Db, const QString& Text) {
    QMutexLocker lock(&Mutex());
    if (Active() && Db == Active()->FConnection)
      Active()->FTexts.append(Text);
  }
  static int Prepare(sqlite3* Db, const char* SQL, int Bytes, sqlite3_stmt** Statement, const char** Tail) {
    // A negative count means the text runs to its terminator. Otherwise Bytes is only an upper
    // limit: "select 1" passed with 9 gives 8 characters, as qstrnlen stops at the zero.
    Note(Db, Bytes < 0 ? QString::fromUtf8(SQL) : QString::fromUtf8(SQL, qstrnlen(SQL, uint(Bytes))));
    return Engine()(Db, SQL, Bytes, Statement, Tail);
  }
  static int Prepare16(sqlite3* Db, const void* SQL, int Bytes, sqlite3_stmt** Statement, const void** Tail) {
    const auto* units = static_cast<const char16_t*>(SQL);
    // Bytes counts bytes, and a UTF-16 unit takes two, so 16 bytes are 8 units.
    Note(Db, Bytes < 0 ? QString::fromUtf16(units) : QString::fromUtf16(units, Bytes / 2));
    return Engine16()(Db, SQL, Bytes, Statement, Tail);
  }

  TSQLite3Driver* FDriver;
  sqlite3* FConnection;
  TPrepareEntry FPrepare = nullptr;
  TPrepare16Entry FPrepare16 = nullptr;
  QStringList FTexts;
};
