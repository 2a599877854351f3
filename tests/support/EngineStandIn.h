#pragma once
// One entry point of a loaded engine driver replaced for the life of the object: each call goes to
// Decide first, which answers a result of its own (the engine's routine is then not called) or
// nothing (the call passes through). Makes a disk that fills, an engine that is busy or an
// allocation that fails at the N-th call, through the only door the program has to the engine.
//
//   TEngineStandIn<&TSQLite3Driver::sqlite3_step> step(driver, [&](sqlite3_stmt*) -> std::optional<int> {...});
//
// One stand-in per entry at a time; the original routine stays reachable through Original(). Only
// the main thread's calls reach Decide: the program's workers (schema loads, counts) keep the engine's
// own routine, and never see a stand-in that the test is taking down.

#include "SQLite3.Driver.h"
#include "System.MainThread.h"

#include <functional>
#include <optional>

template <auto Entry> class TEngineStandIn;

template <class R, class... A, R (*TSQLite3Driver::*Entry)(A...)> class TEngineStandIn<Entry> {
public:
  using TDecide = std::function<std::optional<R>(A...)>;

  TEngineStandIn(TSQLite3Driver* Driver, TDecide Decide) : FDriver(Driver), FDecide(std::move(Decide)) {
    FOriginal = FDriver->*Entry;
    FPassed = FOriginal;
    FCurrent = this;
    FDriver->*Entry = &Call;
  }
  ~TEngineStandIn() {
    FDriver->*Entry = FOriginal;
    FCurrent = nullptr;
  }
  TEngineStandIn(const TEngineStandIn&) = delete;
  TEngineStandIn& operator=(const TEngineStandIn&) = delete;

  R (*Original() const)(A...) { return FOriginal; }
  // Calls that reached the stand-in, passed through or not.
  int Calls() const { return FCalls; }

private:
  static R Call(A... Args) {
    TEngineStandIn* self = FCurrent;
    if (!self || !CurrentThreadIsMain())
      return FPassed(Args...);
    ++self->FCalls;
    if (std::optional<R> result = self->FDecide(Args...))
      return *result;
    return self->FOriginal(Args...);
  }

  static inline TEngineStandIn* FCurrent = nullptr;
  // The engine's routine, kept after the stand-in goes for a call already on its way.
  static inline R (*FPassed)(A...) = nullptr;
  TSQLite3Driver* FDriver;
  TDecide FDecide;
  R (*FOriginal)(A...) = nullptr;
  int FCalls = 0;
};

#include <QByteArray>
#include <QHash>
#include <QString>

// The text of every statement prepared through the driver while the object lives, so that a
// stand-in can tell the statements it is given apart.
class TStatementTexts {
public:
  explicit TStatementTexts(TSQLite3Driver* Driver)
      : FPrepare(Driver, [this](sqlite3* Db, const char* SQL, int Bytes, sqlite3_stmt** Statement,
                                const char** Tail) -> std::optional<int> {
          const int result = FPrepare.Original()(Db, SQL, Bytes, Statement, Tail);
          if (result == SQLITE_OK && *Statement)
            FTexts.insert(*Statement, QString::fromUtf8(SQL, qsizetype(Bytes < 0 ? qstrlen(SQL) : qstrnlen(SQL, uint(Bytes)))).trimmed().toLower());
          return result;
        }) {}

  // The statement's text in lower case, as prepared (the whole rest of a script for its first
  // statement).
  QString Text(sqlite3_stmt* Statement) const { return FTexts.value(Statement); }
  bool StartsWith(sqlite3_stmt* Statement, const char* Start) const {
    return Text(Statement).startsWith(QLatin1String(Start));
  }

private:
  QHash<sqlite3_stmt*, QString> FTexts;
  TEngineStandIn<&TSQLite3Driver::sqlite3_prepare_v2> FPrepare;
};

// The engine's step of the SELECTs that run once a write (an INSERT or UPDATE) has stepped to its end:
// the first Pass of them go through, the next Fail (every one when negative) answer Failure. How a
// read after a committed write fails.
class TReadsAfterWrite {
public:
  TReadsAfterWrite(TSQLite3Driver* Driver, int Failure, int Pass = 0, int Fail = -1)
      : FTexts(Driver), FStep(Driver, [this, Failure, Pass, Fail](sqlite3_stmt* S) -> std::optional<int> {
          if (FTexts.StartsWith(S, "insert") || FTexts.StartsWith(S, "update")) {
            const int result = FStep.Original()(S);
            FWritten = FWritten || result == SQLITE_DONE;
            return result;
          }
          if (!FWritten || !FTexts.StartsWith(S, "select") || FPassed++ < Pass || (Fail >= 0 && FFailed >= Fail))
            return std::nullopt;
          ++FFailed;
          return Failure;
        }) {}
  int Failed() const { return FFailed; }

private:
  TStatementTexts FTexts;
  bool FWritten = false;
  int FPassed = 0;
  int FFailed = 0;
  TEngineStandIn<&TSQLite3Driver::sqlite3_step> FStep;
};
