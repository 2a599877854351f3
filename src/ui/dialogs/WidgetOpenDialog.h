#pragma once
// The file dialog service on Qt's own (non-native) file dialog.
//
// Options the dialog has: ofOverwritePrompt (save dialogs confirm replacing a file only with it),
// ofFileMustExist (an open dialog takes only existing files; without it any name may be typed),
// ofAllowMultiSelect (several files; FileName is the first), ofNoDereferenceLinks, ofForceShowHidden.
// The others, and OptionsEx, are kept as given and read back unchanged.

#include "UI.OpenDialog.Intf.h"

#include <QPointer>
#include <QStringList>
#include <memory>

class QFileDialog;

class TWidgetOpenDialog : public IOpenDialog {
public:
  TWidgetOpenDialog() = default;
  ~TWidgetOpenDialog() override;

  QString GetDefaultExt() override;
  TDroqFileName GetFileName() override;
  QString GetFilter() override;
  QString GetInitialDir() override;
  TOpenOptions GetOptions() override;
  QString GetTitle() override;
  void SetDefaultExt(const QString& Value) override;
  void SetFileName(const TDroqFileName& Value) override;
  void SetFilter(const QString& Value) override;
  void SetInitialDir(const QString& Value) override;
  void SetOptions(TOpenOptions Value) override;
  void SetTitle(const QString& Value) override;
  bool GetIsSaveDialog() override { return FIsSaveDialog; }
  void SetIsSaveDialog(bool Value) override;
  TOpenOptionsEx GetOptionsEx() override;
  void SetOptionsEx(TOpenOptionsEx Value) override;
  bool Execute() override;

  // The dialog, made on first use; for tests that answer it.
  QFileDialog* Dialog();

private:
  bool FIsSaveDialog = false;
  // Its parent is the main form, for placement only: this object frees it.
  QPointer<QFileDialog> FOpenDialog;
  QString FDefaultExt;
  TDroqFileName FFileName;
  QString FFilter;
  QString FInitialDir;
  TOpenOptions FOptions = TOpenOptions(ofHideReadOnly) | ofEnableSizing;
  TOpenOptionsEx FOptionsEx;
  QString FTitle;
};

class TWidgetOpenDialogFactory : public TServiceFactoryOf<TWidgetOpenDialog, IOpenDialog> {
public:
  std::shared_ptr<TWidgetOpenDialog> CreateService() const override { return std::make_shared<TWidgetOpenDialog>(); }
};

// "Desc|*.a;*.b|All|*.*" as Qt's name filters: "Desc (*.a *.b)", "All (*)".
QStringList FilterToNameFilters(const QString& Filter);

// Registers the factory (once per process).
void WidgetOpenDialogModuleStart();
