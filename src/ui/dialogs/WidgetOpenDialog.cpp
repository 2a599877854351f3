/*
 * Runs a file dialog from properties that stay in plain fields until the user is asked. Execute
 * copies them to the Qt dialog, runs it modally and writes the chosen name back to FFileName.
 * Access to a property other than the open-or-save flag goes through Dialog(), which makes the
 * widget on first use and fixes its kind, so that flag has to be set first. FilterToNameFilters
 * turns the filter text into the list that Qt takes.
 */
#include "WidgetOpenDialog.h"

#include "SysUtils.h"
#include "System.ServicesMark.h"
#include "UI.Application.h"

#include <QDir>
#include <QFileDialog>
#include <utility>

QStringList FilterToNameFilters(const QString& Filter) {
  QStringList result;
  // Qt's own form, "Desc (*.a *.b);;All files (*)", passes as it is.
  if (!Filter.contains(QLatin1Char('|'))) {
    for (const QString& part : Filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts))
      if (!part.trimmed().isEmpty())
        result.append(part.trimmed());
    return result;
  }
  // Empty parts are kept here, so an empty description or pattern list cannot shift the pairs
  // after it.
  const QStringList parts = Filter.split(QLatin1Char('|'));
  // "Desc|*.a;*.b|All|*.*" has four parts, so i is 0 and then 2; a last description without a
  // pattern part is dropped.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns;
    for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      const QString trimmed = pattern.trimmed();
      // "*.*" means every file, also those without an extension.
      patterns.append(trimmed == QLatin1String("*.*") ? QStringLiteral("*") : trimmed);
    }
    if (patterns.isEmpty())
      continue;
    result.append(parts[i].trimmed() + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
  }
  return result;
}

// If the parent was destroyed first, it has deleted the dialog too; the QPointer is then null and
// the delete does nothing.
TWidgetOpenDialog::~TWidgetOpenDialog() { delete FOpenDialog.data(); }

QFileDialog* TWidgetOpenDialog::Dialog() {
  if (!FOpenDialog) {
    FOpenDialog = new QFileDialog(ApplicationMainForm());
    // Qt's own dialog everywhere: the same behaviour on every desktop, and one a test can answer.
    FOpenDialog->setOption(QFileDialog::DontUseNativeDialog);
    FOpenDialog->setAcceptMode(FIsSaveDialog ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  }
  return FOpenDialog;
}

void TWidgetOpenDialog::SetIsSaveDialog(bool Value) {
  // Dialog() hands the flag to the widget only once, so a later change would not alter its accept
  // mode.
  Assert(!FOpenDialog, QStringLiteral("IsSaveDialog must be set before the dialog is made"));
  FIsSaveDialog = Value;
}

QString TWidgetOpenDialog::GetDefaultExt() {
  // Called for its side effect: even reading a property makes the dialog and so ends the time for
  // SetIsSaveDialog. The accessors below do the same.
  Dialog();
  return FDefaultExt;
}

TDroqFileName TWidgetOpenDialog::GetFileName() {
  Dialog();
  return FFileName;
}

QString TWidgetOpenDialog::GetFilter() {
  Dialog();
  return FFilter;
}

QString TWidgetOpenDialog::GetInitialDir() {
  Dialog();
  return FInitialDir;
}

TOpenOptions TWidgetOpenDialog::GetOptions() {
  Dialog();
  return FOptions;
}

QString TWidgetOpenDialog::GetTitle() {
  Dialog();
  return FTitle;
}

TOpenOptionsEx TWidgetOpenDialog::GetOptionsEx() {
  Dialog();
  return FOptionsEx;
}

void TWidgetOpenDialog::SetDefaultExt(const QString& Value) {
  Dialog();
  FDefaultExt = Value;
}

void TWidgetOpenDialog::SetFileName(const TDroqFileName& Value) {
  Dialog();
  FFileName = Value;
}

void TWidgetOpenDialog::SetFilter(const QString& Value) {
  Dialog();
  FFilter = Value;
}

void TWidgetOpenDialog::SetInitialDir(const QString& Value) {
  Dialog();
  FInitialDir = Value;
}

void TWidgetOpenDialog::SetOptions(TOpenOptions Value) {
  Dialog();
  FOptions = Value;
}

void TWidgetOpenDialog::SetTitle(const QString& Value) {
  Dialog();
  FTitle = Value;
}

void TWidgetOpenDialog::SetOptionsEx(TOpenOptionsEx Value) {
  Dialog();
  FOptionsEx = Value;
}

bool TWidgetOpenDialog::Execute() {
  QFileDialog* dialog = Dialog();
  // A save dialog ignores both file options; when opening, ofAllowMultiSelect goes before
  // ofFileMustExist.
  if (FIsSaveDialog)
    dialog->setFileMode(QFileDialog::AnyFile);
  else if (FOptions & ofAllowMultiSelect)
    dialog->setFileMode(QFileDialog::ExistingFiles);
  else
    dialog->setFileMode((FOptions & ofFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  // Qt's option is the negative one, hence the "!".
  dialog->setOption(QFileDialog::DontConfirmOverwrite, !(FOptions & ofOverwritePrompt));
  dialog->setOption(QFileDialog::DontResolveSymlinks, FOptions.testFlag(ofNoDereferenceLinks));
  if (FOptions & ofForceShowHidden)
    dialog->setFilter(dialog->filter() | QDir::Hidden);
  const QStringList nameFilters = FilterToNameFilters(FFilter);
  if (!nameFilters.isEmpty())
    dialog->setNameFilters(nameFilters);
  dialog->setDefaultSuffix(FDefaultExt);
  // An empty title leaves the dialog's own "Open" or "Save As".
  if (!FTitle.isEmpty())
    dialog->setWindowTitle(FTitle);
  // Set before the file name, so that a folder given in FFileName wins over the initial one.
  if (!FInitialDir.isEmpty())
    dialog->setDirectory(FInitialDir);
  // A file name with a folder opens that folder.
  if (!FFileName.isEmpty())
    dialog->selectFile(FFileName);
  // Cancelling leaves FFileName as it was before the call.
  if (dialog->exec() != QDialog::Accepted)
    return false;
  const QStringList files = dialog->selectedFiles();
  if (files.isEmpty())
    return false;
  FFileName = files.first();
  return true;
}

void WidgetOpenDialogModuleStart() { RegisterServiceFactoryOnce<TWidgetOpenDialogFactory>(); }
