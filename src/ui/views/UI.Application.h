#pragma once
// What the rest of the user interface asks of "the application": its main form (the first
// application form made, never a free-standing splash form) and its title. Forms made as application
// forms are owned here until they are destroyed or the module stops.

#include <QString>
#include <QWidget>
#include <memory>

// The main form, or null (none made yet, or it was destroyed).
QWidget* ApplicationMainForm();
// Takes ownership of Form as an application form; the first one becomes the main form.
void AddApplicationForm(std::unique_ptr<QWidget> Form);
// Frees every application form still alive (the last step of the user interface's shut-down).
void FreeApplicationForms();
// The application's title: the application name of QCoreApplication.
QString ApplicationTitle();

// The hint timing of the application, in milliseconds: how long the mouse rests on something before
// its hint shows (500), and the shortest time a hint stays (2,500).
int ApplicationHintPause();
void SetApplicationHintPause(int Milliseconds);
int ApplicationHintHidePause();
void SetApplicationHintHidePause(int Milliseconds);
