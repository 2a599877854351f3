/*
 * Keeps the application's forms in a list, the first as the main form, in QPointers that turn null
 * when a form is deleted elsewhere, and holds the hint times, which are never negative.
 */
#include "UI.Application.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <algorithm>

namespace {

QPointer<QWidget> GMainForm;
QList<QPointer<QWidget>> GForms;

} // namespace

QWidget* ApplicationMainForm() { return GMainForm.data(); }

void AddApplicationForm(std::unique_ptr<QWidget> Form) {
  if (!Form)
    return;
  QWidget* form = Form.release();
  // Also true once the main form was destroyed: the next form added takes its place.
  if (!GMainForm)
    GMainForm = form;
  GForms.append(form);
}

void FreeApplicationForms() {
  // Newest first, so the main form goes last like the forms that may refer to it.
  while (!GForms.isEmpty()) {
    QPointer<QWidget> form = GForms.takeLast();
    // Deleting null does nothing, so forms already gone are skipped.
    delete form.data();
  }
}

QString ApplicationTitle() { return QCoreApplication::applicationName(); }

namespace {

int GHintPause = 500;
int GHintHidePause = 2500;

} // namespace

int ApplicationHintPause() { return GHintPause; }

void SetApplicationHintPause(int Milliseconds) { GHintPause = std::max(Milliseconds, 0); }

int ApplicationHintHidePause() { return GHintHidePause; }

void SetApplicationHintHidePause(int Milliseconds) { GHintHidePause = std::max(Milliseconds, 0); }
