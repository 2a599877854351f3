/*
 * Supplies the texts of the about box and relays its start and end: Execute raises the signal that
 * the view answers, and ViewClose schedules the object's own deletion.
 */
#include "HelpAboutViewModel.h"

#include "Localization.h"
#include "System.Logging.h"
#include "Version.h"

QString AboutVersionLine(const QString& Version) {
  const QString number = Version.isEmpty() ? QStringLiteral("5.3 (debug)") : Version;
  return Localize(QStringLiteral("Version")) + QStringLiteral(": ") + number + QLatin1Char(' ') +
         Localize(QStringLiteral("(x64)"));
}

QString MainWindowTitle(const QString& Version) {
  const QStringList parts = Version.split(u'.');
  const QString number = Version.isEmpty() ? QStringLiteral("5.3") : parts.mid(0, 2).join(u'.');
  return Localize(QStringLiteral("Quenlor Plurn ")) + number + QLatin1Char(' ') + Localize(QStringLiteral("(x64)"));
}

TQuenlorHelpAboutViewModel::TQuenlorHelpAboutViewModel(QObject* parent) : TViewModel(parent) {
  SetTitle(Localize(QStringLiteral("Plurn Edition")));
  SetVersion(AboutVersionLine(QStringLiteral(DROQ_VERSION_TEXT)));
}

void TQuenlorHelpAboutViewModel::SetVersion(const QString& Value) {
  // An equal value raises no change notice, so bound views are not written again.
  if (FVersion == Value)
    return;
  FVersion = Value;
  NotifyPropertyChanged(QStringLiteral("Version"));
}

void TQuenlorHelpAboutViewModel::Execute() { emit OnExecute(this); }

void TQuenlorHelpAboutViewModel::ViewClose(QObject*) {
  TLogging::Log(QStringLiteral("TQuenlorHelpAboutViewModel.ViewClose"));
  // A direct delete would destroy the object inside its own method.
  deleteLater();
}
