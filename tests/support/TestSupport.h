#pragma once
// Helpers shared by the tests: a temporary data folder, a temporary database made through the real
// engine, the shared test data folder, and waiting on the event loop.

#include "System.Events.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <initializer_list>
#include <gtest/gtest.h>
#include <utility>

// The folder holding the shared test data (the shared SQL corpus): $DROQ_SHARED_DIR, else the
// "shared" folder beside the checkout.
QString SharedDir();
// Where a test's picture goes: the "screenshots" folder beside the test program in the build folder
// (made when missing), whatever the current folder is.
QString ScreenshotFolder();
QString ScreenshotFileName(const QString& Name);

// Points the user and common data folders and the executable at a fresh temporary folder for the
// life of the object; the real home folder is never touched.
class TTempDataFolder {
public:
  TTempDataFolder();
  ~TTempDataFolder();

  QString Root() const { return FDir.path(); }
  QString UserFolder() const;   // <root>/user
  QString CommonFolder() const; // <root>/common
  QString ExeFolder() const;    // <root>/bin
  QString ExeName() const;      // <root>/bin/plurn
  // Writes <root>/bin/plurn.ini.
  void WriteIni(const QString& text) const;
  // Writes a file below the root and answers its full name.
  QString WriteFile(const QString& relativeName, const QByteArray& data) const;

private:
  QTemporaryDir FDir;
};

// A gtest fixture with a temporary data folder.
class TempDataFolderTest : public ::testing::Test {
protected:
  TTempDataFolder Folders;
};

// A database file in a temporary folder, created and filled through the system's engine library
// (libsqlite3.so.0, loaded at run time like the program does).
class TTempDatabase {
public:
  explicit TTempDatabase(const QString& fileName = QStringLiteral("test.db"));
  ~TTempDatabase();

  QString FileName() const { return FFileName; }
  // Runs a script; raises std::runtime_error with the engine's message on failure.
  void Exec(const QString& sql) const;
  // The first column of every row of a query, as text (NULL as an empty text).
  QStringList Column(const QString& sql) const;

private:
  QTemporaryDir FDir;
  QString FFileName;
};

// The first column of every row of a query on an existing database file, through a connection of
// its own (the engine loaded as TTempDatabase loads it): how a test reads what the program wrote.
// Raises std::runtime_error when the file does not exist or the query fails.
QStringList FileColumn(const QString& FileName, const QString& SQL);

// How long a test waits for an event it needs before it gives up. Tests run on shared, loaded
// machines: the deadline guards against a hang, it never measures speed.
constexpr int cEventTimeoutMs = 60000;

// Runs the event loop until Condition holds or the time is up; answers the condition.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = cEventTimeoutMs);

// Runs the module starts in order and answers true; a suite that keeps its modules to the program's
// end starts them once, as the initial value of a static of its SetUpTestSuite:
//   [[maybe_unused]] static const bool started = StartModules({TaskPoolModuleStart, AsyncModuleStart});
bool StartModules(std::initializer_list<void (*)()> Starts);

// A handler for the program's observer lists (TMethodList), which call methods of living QObjects:
// it runs Code for as long as it lives.
//   THandler<QObject*, const QString&> heard([&](QObject*, const QString& SQL) { ... });
//   db->AfterExecute().Add(heard.Event());
template <class... Args> class THandler : public QObject {
public:
  explicit THandler(std::function<void(Args...)> Code) : FCode(std::move(Code)) {}
  TMethod<Args...> Event() { return TMethod<Args...>(this, &THandler::Run); }

private:
  void Run(Args... args) { FCode(args...); }

  std::function<void(Args...)> FCode;
};
