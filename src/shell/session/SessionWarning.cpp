/*
 * Hands a warning to the handler when one is set, and otherwise opens a message box without
 * blocking the caller.
 */
#include "SessionWarning.h"

#include <QApplication>
#include <QMessageBox>

namespace {
std::function<void(const QString&)> GHandler;
}

void SetSessionWarningHandler(std::function<void(const QString&)> Handler) { GHandler = std::move(Handler); }

void ShowSessionWarning(const QString& Text) {
  if (GHandler) {
    GHandler(Text);
    return;
  }
  // Message boxes need a QApplication; without one the warning is dropped.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    return;
  auto* box = new QMessageBox(QMessageBox::Warning, QCoreApplication::translate("Session", "Warning"), Text,
                              QMessageBox::Ok);
  // Nothing keeps a pointer to the box, so it deletes itself when closed.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setModal(false);
  box->show();
}
