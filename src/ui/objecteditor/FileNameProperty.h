#pragma once
// The file-name text type and its property kind. TFileName is an ordinary string with a type of its
// own, so that a property declared with it can be told from other text properties:
//
//   Q_PROPERTY(TFileName DatabaseFile READ DatabaseFile WRITE SetDatabaseFile)
//   QString DatabaseFile() const;
//   void SetDatabaseFile(const QString& Value);

#include "ObjectEditor.ViewModel.h"
#include "UI.OpenDialog.Intf.h"

#include <QFlags>
#include <QMetaType>

class TFileName : public QString {
public:
  TFileName() = default;
  TFileName(const QString& Value) : QString(Value) {} // NOLINT(google-explicit-constructor)
};
Q_DECLARE_METATYPE(TFileName)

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
