#pragma once
// The options form: one descriptor per setting of TQuenlorSettings, grouped into twelve pages, and
// the row descriptions of its two list pages (file associations, type mappings).

#include "ObjectEditor.ViewModel.h"

class TQuenlorSettingsViewModel : public TObjectViewModel {
  Q_OBJECT

public:
  // Lists the engine libraries by loading each: the registry is told the class without an instance.
  Q_INVOKABLE TQuenlorSettingsViewModel();
  static const QMetaObject* SourceClass();
  const QMetaObject* SourceClassType() const override { return SourceClass(); }
};

class TFileAssociationViewModel : public TObjectViewModel {
  Q_OBJECT

public:
  Q_INVOKABLE TFileAssociationViewModel();
  const QMetaObject* SourceClassType() const override;
};

class TTypeMappingViewModel : public TObjectViewModel {
  Q_OBJECT

public:
  Q_INVOKABLE TTypeMappingViewModel();
  const QMetaObject* SourceClassType() const override;
};

// Registers the three view models with the object editor.
void OptionsModuleStart();
void OptionsModuleStop();
