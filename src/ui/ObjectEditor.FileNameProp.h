#pragma once
// The file-name text type and its property kind. TFileName is an ordinary string with a type of its
// own, so that a property declared with it can be told from other text properties:
//
//   Q_PROPERTY(TFileName DatabaseFile READ DatabaseFile WRITE SetDatabaseFile)
//   QString DatabaseFile() const;
//   void SetDatabaseFile(const QString& Value);

#include "ObjectEditor.ViewModel.h"

#include <QFlags>
#include <QMetaType>

class TFileName : public QString {
public:
  TFileName() = default;
  TFileName(const QString& Value) : QString(Value) {} // NOLINT(google-explicit-constructor)
};
Q_DECLARE_METATYPE(TFileName)

// Options of the open and save dialogs.
enum TOpenOption {
  ofReadOnly = 1 << 0,
  ofOverwritePrompt = 1 << 1,
  ofHideReadOnly = 1 << 2,
  ofNoChangeDir = 1 << 3,
  ofShowHelp = 1 << 4,
  ofNoValidate = 1 << 5,
  ofAllowMultiSelect = 1 << 6,
  ofExtensionDifferent = 1 << 7,
  ofPathMustExist = 1 << 8,
  ofFileMustExist = 1 << 9,
  ofCreatePrompt = 1 << 10,
  ofShareAware = 1 << 11,
  ofNoReadOnlyReturn = 1 << 12,
  ofNoTestFileCreate = 1 << 13,
  ofNoNetworkButton = 1 << 14,
  ofNoLongNames = 1 << 15,
  ofOldStyleDialog = 1 << 16,
  ofNoDereferenceLinks = 1 << 17,
  ofEnableIncludeNotify = 1 << 18,
  ofEnableSizing = 1 << 19,
  ofDontAddToRecent = 1 << 20,
  ofForceShowHidden = 1 << 21
};
Q_DECLARE_FLAGS(TOpenOptions, TOpenOption)
enum TOpenOptionEx { ofExNoPlacesBar = 1 };
Q_DECLARE_FLAGS(TOpenOptionsEx, TOpenOptionEx)

class TFileNameProperty : public TProperty {
  Q_OBJECT

public:
  Q_INVOKABLE TFileNameProperty() = default;
  bool HandlesProperty(const QMetaProperty& PropInfo) const override;

  QString DefaultExt;
  QString Title;
  QString Filter;
  TOpenOptionsEx OptionsEx;
  TOpenOptions Options;
  QString InitialDir;
};

// Registers the text conversions of TFileName and the kind.
void ObjectEditorFileNamePropModuleStart();
void ObjectEditorFileNamePropModuleStop();
