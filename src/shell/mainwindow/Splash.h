#pragma once
// The splash of start-up: the about window, free-standing and on top, made before the main window and
// closed one second after the main window is first shown (or as soon as a key must be asked for).

#include <QStringList>

class QWidget;

// Makes the splash unless an argument after the program's name is "-ns" in any letter case. Logs
// "MakeSplash".
void MakeSplash(const QStringList& Arguments);
// Shows the splash once, painted, and keeps its first picture while start-up holds the event loop.
void ShowSplash();
// Frees the splash, when there is one; later calls do nothing. Caller names who closes it (logged).
void CloseSplash(const QString& Caller);
// The splash form, or null.
QWidget* SplashForm();
// Centres Form on the monitor nearest to the main window's stored normal rectangle (the placement
// "TQuenlorMainViewModel"); without a readable placement the form stays where it is.
void PlaceSplashOnMainMonitor(QWidget* Form);
// Whether the arguments ask for no splash.
bool NoSplashRequested(const QStringList& Arguments);
