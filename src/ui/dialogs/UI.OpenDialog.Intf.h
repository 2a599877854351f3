#pragma once
// The file dialog service: an open or save dialog, a new one for every request.
//
//   std::shared_ptr<IOpenDialog> dialog = GetService<IOpenDialog>();
//   dialog->SetIsSaveDialog(true);                  // first, before any other property
//   dialog->SetDefaultExt(QStringLiteral("sql"));
//   dialog->SetFilter(QStringLiteral("SQL scripts|*.sql|All files|*.*"));
//   dialog->SetOptions(dialog->GetOptions() | ofOverwritePrompt);
//   if (dialog->Execute())
//     Save(dialog->GetFileName());
//
// Filter is a list of description|patterns pairs, patterns separated by ";", or, without any "|",
// Qt's own form: "Description (*.a *.b);;All files (*)".

#include "System.Services.h"

#include <QFlags>
#include <QString>

// The file dialog's options. Those the dialog has are applied (see TWidgetOpenDialog); the others are
// kept as given.
enum TOpenOption : quint32 {
  ofReadOnly = 1u << 0,
  ofOverwritePrompt = 1u << 1,
  ofHideReadOnly = 1u << 2,
  ofNoChangeDir = 1u << 3,
  ofShowHelp = 1u << 4,
  ofNoValidate = 1u << 5,
  ofAllowMultiSelect = 1u << 6,
  ofExtensionDifferent = 1u << 7,
  ofPathMustExist = 1u << 8,
  ofFileMustExist = 1u << 9,
  ofCreatePrompt = 1u << 10,
  ofShareAware = 1u << 11,
  ofNoReadOnlyReturn = 1u << 12,
  ofNoTestFileCreate = 1u << 13,
  ofNoNetworkButton = 1u << 14,
  ofNoLongNames = 1u << 15,
  ofOldStyleDialog = 1u << 16,
  ofNoDereferenceLinks = 1u << 17,
  ofEnableIncludeNotify = 1u << 18,
  ofEnableSizing = 1u << 19,
  ofDontAddToRecent = 1u << 20,
  ofForceShowHidden = 1u << 21,
};
Q_DECLARE_FLAGS(TOpenOptions, TOpenOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TOpenOptions)

enum TOpenOptionEx : quint32 { ofExNoPlacesBar = 1u << 0 };
Q_DECLARE_FLAGS(TOpenOptionsEx, TOpenOptionEx)
Q_DECLARE_OPERATORS_FOR_FLAGS(TOpenOptionsEx)

// A file name as the dialog gives it: a full path.
using TDroqFileName = QString;

class IOpenDialog {
public:
  virtual ~IOpenDialog() = default;
  virtual QString GetDefaultExt() = 0;
  virtual TDroqFileName GetFileName() = 0;
  virtual QString GetFilter() = 0;
  virtual QString GetInitialDir() = 0;
  virtual TOpenOptions GetOptions() = 0;
  virtual QString GetTitle() = 0;
  virtual void SetDefaultExt(const QString& Value) = 0;
  virtual void SetFileName(const TDroqFileName& Value) = 0;
  virtual void SetFilter(const QString& Value) = 0;
  virtual void SetInitialDir(const QString& Value) = 0;
  virtual void SetOptions(TOpenOptions Value) = 0;
  virtual void SetTitle(const QString& Value) = 0;
  virtual bool GetIsSaveDialog() = 0;
  // Only before any other property: the kind of the dialog is fixed when it is made.
  virtual void SetIsSaveDialog(bool Value) = 0;
  virtual TOpenOptionsEx GetOptionsEx() = 0;
  virtual void SetOptionsEx(TOpenOptionsEx Value) = 0;
  // Runs the dialog modally; true when the user confirmed a file, which FileName then holds.
  virtual bool Execute() = 0;
};
Q_DECLARE_INTERFACE(IOpenDialog, "{3DE36EB0-516D-4E70-BB13-EEEDCC28DA92}")
