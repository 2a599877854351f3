#include "UI.Application.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>

namespace {

QPointer<QWidget> GMainForm;
QList<QPointer<QWidget>> GForms;

} // namespace

QWidget* ApplicationMainForm() { return GMainForm.data(); }

void AddApplicationForm(std::unique_ptr<QWidget> Form) {
  if (!Form)
    return;
  QWidget* form = Form.release();
  if (!GMainForm)
    GMainForm = form;
  GForms.append(form);
}

void FreeApplicationForms() {
  // Newest first, so the main form goes last like the forms that may refer to it.
  while (!GForms.isEmpty()) {
    QPointer<QWidget> form = GForms.takeLast();
    delete form.data();
  }
}

QString ApplicationTitle() { return QCoreApplication::applicationName(); }
