#pragma once
// The folder-name text type and its property kind; declared like TFileName.

#include "ObjectEditor.ViewModel.h"

#include <QMetaType>

class TDirectoryName : public QString {
public:
  TDirectoryName() = default;
  TDirectoryName(const QString& Value) : QString(Value) {} // NOLINT(google-explicit-constructor)
};
Q_DECLARE_METATYPE(TDirectoryName)

class TDirectoryNameProperty : public TProperty {
  Q_OBJECT

public:
  Q_INVOKABLE TDirectoryNameProperty() = default;
  bool HandlesProperty(const QMetaProperty& PropInfo) const override;

  QString Title;
  QString InitialDir;
};

// Registers the text conversions of TDirectoryName and the kind.
void ObjectEditorDirectoryNamePropModuleStart();
void ObjectEditorDirectoryNamePropModuleStop();
