/*
 * Keeps a marker file through a start and reads the one an unfinished start left behind. Begin
 * turns the old marker into suspects held in memory before it empties the file. LeftOut compares
 * against those suspects, Step and the TStep it returns append the begin and end lines, and Finish
 * removes the file. FFileName doubles as the running state: it is set from Begin until Finish.
 */
#include "StartupSteps.h"

#include "Folders.h"
#include "System.Logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString cBegin = QStringLiteral("begin");
const QString cEnd = QStringLiteral("end");
const QChar cSeparator = QLatin1Char('\t');

QString Entry(const QString& Kind, const QString& Name) { return Kind + cSeparator + Name; }

// What a marker left by a start that did not end names: the step it was in, or, when every step
// had ended, the extensions it loaded.
QStringList Suspects(const QByteArray& Marker) {
  // Holds a begin that has no end yet. With extensions A and B, "begin A, end, begin B" answers B
  // alone; a further end answers both A and B.
  QString open;
  QStringList extensions;
  for (const QByteArray& raw : Marker.split('\n')) {
    const QString line = QString::fromUtf8(raw);
    if (line == cEnd) {
      open.clear();
    } else if (line.startsWith(cBegin + cSeparator)) {
      // Cuts "begin" and its tab, which leaves kind, tab, name: the form Entry builds, so LeftOut
      // can compare whole strings.
      open = line.mid(cBegin.size() + 1);
      if (open.startsWith(TStartupSteps::cExtension + cSeparator) && !extensions.contains(open))
        extensions.append(open);
    }
  }
  return open.isEmpty() ? extensions : QStringList{open};
}

} // namespace

TStartupSteps::TStep::~TStep() {
  // Null for a step made outside Begin and Finish and for one moved from, so each begin line gets
  // a single end.
  if (FSteps)
    FSteps->Write(cEnd);
}

void TStartupSteps::Begin(const QString& FileName) {
  FSuspects.clear();
  FLeftOut.clear();
  QFile last(FileName);
  if (last.open(QIODevice::ReadOnly)) {
    // Must come before the truncation below, which wipes the old lines.
    FSuspects = Suspects(last.readAll());
    last.close();
    TLogging::Log(QStringLiteral("The last start did not end"), FSuspects.join(QLatin1Char(',')));
  }
  FFileName = FileName;
  QDir().mkpath(QFileInfo(FileName).absolutePath());
  QFile marker(FileName);
  if (marker.open(QIODevice::WriteOnly | QIODevice::Truncate))
    marker.close();
}

bool TStartupSteps::LeftOut(const QString& Kind, const QString& Name) {
  const QString entry = Entry(Kind, Name);
  if (!FSuspects.contains(entry))
    return false;
  if (!FLeftOut.contains(entry))
    FLeftOut.append(entry);
  return true;
}

TStartupSteps::TStep TStartupSteps::Step(const QString& Kind, const QString& Name) {
  if (!Running())
    return TStep(nullptr);
  Write(cBegin + cSeparator + Entry(Kind, Name));
  return TStep(this);
}

void TStartupSteps::Finish() {
  if (!Running())
    return;
  QFile::remove(FFileName);
  FFileName.clear();
  // FLeftOut stays, so TakeMessage still answers after the start is over.
  FSuspects.clear();
}

QString TStartupSteps::TakeMessage() {
  if (FLeftOut.isEmpty())
    return QString();
  QStringList lines{QCoreApplication::translate("TStartupSteps", "The last start of the program ended unexpectedly.")};
  for (const QString& entry : std::as_const(FLeftOut)) {
    const QString kind = entry.section(cSeparator, 0, 0);
    // Takes everything after the first tab, so a name that itself holds tabs stays whole.
    const QString name = entry.section(cSeparator, 1);
    lines.append(kind == cDatabase
                     ? QCoreApplication::translate("TStartupSteps", "The database %1 was left closed this time.").arg(name)
                     : QCoreApplication::translate("TStartupSteps", "The extension %1 was not loaded this time.").arg(name));
  }
  lines.append(QCoreApplication::translate("TStartupSteps", "Open or load it again only when you are sure it is safe."));
  FLeftOut.clear();
  return lines.join(QLatin1Char('\n'));
}

QString TStartupSteps::MarkerFileName() { return QDir(GetUserDataFolder()).filePath(QStringLiteral("StartupSteps.txt")); }

void TStartupSteps::Write(const QString& Line) {
  // Appended and handed to the system at once: a crash right after must find it in the file.
  QFile marker(FFileName);
  // A TStep that outlives Finish ends here: the empty file name cannot be opened and its end line
  // is dropped.
  if (!marker.open(QIODevice::WriteOnly | QIODevice::Append))
    return;
  marker.write(Line.toUtf8() + '\n');
  marker.close();
}

TStartupSteps& StartupSteps() {
  static TStartupSteps steps;
  return steps;
}
