#pragma once
// The engine's command-line shell as another program on a database file: a real process of its own
// (its own file locks, its own shared memory in WAL mode) that runs what the test writes to its
// standard input. Each request ends with a marker the shell echoes, so a test waits for the shell's
// answer, never for a time.

#include "OtherProgram.h"
#include "TestSupport.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>

class TShellProgram {
public:
  // The shell on PATH; empty when it is not installed.
  static QString Binary() { return QStandardPaths::findExecutable(QStringLiteral("sqlite3")); }

  explicit TShellProgram(const QString& File) {
    FProcess.setProgram(Binary());
    FProcess.setArguments({QStringLiteral("-batch"), File});
    // Errors and answers in the order the shell wrote them.
    FProcess.setProcessChannelMode(QProcess::MergedChannels);
    FProcess.start();
    Started = FProcess.waitForStarted(cEventTimeoutMs);
  }
  ~TShellProgram() {
    if (FProcess.state() == QProcess::NotRunning)
      return;
    FProcess.closeWriteChannel();
    if (!FProcess.waitForFinished(cEventTimeoutMs))
      FProcess.kill();
    FProcess.waitForFinished(cEventTimeoutMs);
  }
  TShellProgram(const TShellProgram&) = delete;
  TShellProgram& operator=(const TShellProgram&) = delete;

  bool Started = false;

  // Runs SQL (statements and dot-commands, each on lines of its own) and waits until the shell has
  // done with it; answers what it wrote meanwhile (its errors begin with "Error" or "Parse error").
  QString Run(const QString& SQL) {
    const QByteArray mark = "-- answered " + QByteArray::number(++FRequests);
    Send(SQL + QStringLiteral("\nselect '") + QString::fromLatin1(mark) + QStringLiteral("';\n"));
    const bool answered = WaitFor([&] {
      FProcess.waitForReadyRead(10);
      FOutput += FProcess.readAll();
      return FOutput.contains(mark) || FProcess.state() == QProcess::NotRunning;
    });
    EXPECT_TRUE(answered) << qPrintable(SQL);
    const qsizetype at = FOutput.indexOf(mark);
    const QString said = QString::fromUtf8(FOutput.left(at < 0 ? FOutput.size() : at)).trimmed();
    FOutput = at < 0 ? QByteArray() : FOutput.mid(at + mark.size());
    return said;
  }

  // Writes to the shell without waiting for its answer: usable from inside a wait of the window's,
  // where only a few events are let through.
  void Send(const QString& Text) {
    FProcess.write(Text.toUtf8());
    FProcess.waitForBytesWritten(cEventTimeoutMs);
  }

  // Takes the lock and keeps it until Release. The program's own short reads (its change checks)
  // may hold the file a moment: the shell waits for those.
  void Hold(TLock Lock) {
    static const char* const take[] = {"begin; select count(*) from sqlite_master;", "begin immediate;",
                                       "begin exclusive;"};
    const QString said =
        Run(QStringLiteral(".timeout 5000\n") + QLatin1String(take[int(Lock)]) + QStringLiteral("\n.timeout 0"));
    FHeld = !said.contains(QStringLiteral("rror"));
    EXPECT_TRUE(FHeld) << LockName(Lock) << ": " << qPrintable(said);
  }
  // Lets go at once, without waiting for the shell's answer.
  void LetGo() {
    if (FHeld) {
      FHeld = false;
      Send(QStringLiteral("rollback;\n"));
    }
  }
  // Lets go and waits until the shell did.
  void Release() {
    if (FHeld) {
      FHeld = false;
      Run(QStringLiteral("rollback;"));
    }
  }
  bool Held() const { return FHeld; }

private:
  QProcess FProcess;
  QByteArray FOutput;
  int FRequests = 0;
  bool FHeld = false;
};

// Another shell that commits a small transaction of Write again and again, at the pace of a program
// that logs as it goes (a pause of 100 to 200 ms between two commits), until it is destroyed.
class TShellWriter {
public:
  TShellWriter(const QString& File, const QString& Write) {
    FProcess.setProgram(TShellProgram::Binary());
    FProcess.setArguments({QStringLiteral("-batch"), File});
    FProcess.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&FProcess, &QProcess::readyRead, [this] {
      FOutput += FProcess.readAll();
      Commits = int(FOutput.count("committed"));
    });
    FProcess.start();
    Started = FProcess.waitForStarted(cEventTimeoutMs);
    QString script = QStringLiteral(".timeout 5000\n");
    for (int i = 0; i < 3000; ++i)
      script += QStringLiteral("begin immediate; %1; commit; select 'committed';\n.system sleep 0.%2\n")
                    .arg(Write)
                    .arg(10 + (i % 5) * 2);
    FProcess.write(script.toUtf8());
  }
  ~TShellWriter() {
    FProcess.kill();
    FProcess.waitForFinished(cEventTimeoutMs);
  }
  TShellWriter(const TShellWriter&) = delete;
  TShellWriter& operator=(const TShellWriter&) = delete;

  bool Started = false;
  int Commits = 0;
  // What it said besides its commits: the errors of a write the lock of the program under test
  // turned away.
  QString Errors() const {
    QString said = QString::fromUtf8(FOutput);
    said.remove(QStringLiteral("committed\n"));
    return said.trimmed();
  }

private:
  QProcess FProcess;
  QByteArray FOutput;
};
