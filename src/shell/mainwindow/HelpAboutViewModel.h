#pragma once
// The model of the about window, which also serves as the splash while the main window is built: a
// title, a version line, and an Execute that the bound form answers by running modally.

#include "UI.ViewModel.h"

// The version line: "Version: " + Version + " (x64)"; an empty Version (a build without one) reads
// "5.3 (debug)" in its place.
QString AboutVersionLine(const QString& Version);
// The main window's title: "Quenlor Plurn " + the major and minor number of Version + " (x64)", so that
// the title and the about window tell the same version; an empty Version reads "5.3".
QString MainWindowTitle(const QString& Version);

class TQuenlorHelpAboutViewModel : public TViewModel {
  Q_OBJECT
  Q_PROPERTY(QString Version READ Version WRITE SetVersion)

public:
  // Title "Plurn Edition"; Version from the build's version.
  Q_INVOKABLE explicit TQuenlorHelpAboutViewModel(QObject* parent = nullptr);

  QString Version() const { return FVersion; }
  void SetVersion(const QString& Value);

  // Free-standing form, both as about box and as splash.
  bool IsSplashScreen() const override { return true; }

  // Raises OnExecute; the bound form runs modally and frees itself.
  Q_INVOKABLE void Execute();
  // The view closed: the view model frees itself after the current event. (The splash's view model is
  // freed by its maker before the view can close.)
  Q_INVOKABLE void ViewClose(QObject* Sender);

signals:
  void OnExecute(QObject* Sender);

private:
  QString FVersion;
};
