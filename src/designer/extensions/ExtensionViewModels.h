#pragma once
// Column titles of the extensions tab's grids: the object view models of an extension record, of a
// function and of a collation. The object data sets find them by their source class.

#include "ObjectEditor.ViewModel.h"

class TSQLiteExtensionInfoViewModel : public TObjectViewModel {
  Q_OBJECT

public:
  Q_INVOKABLE TSQLiteExtensionInfoViewModel();
  const QMetaObject* SourceClassType() const override;
};

class TSQLiteFunctionViewModel : public TObjectViewModel {
  Q_OBJECT

public:
  Q_INVOKABLE TSQLiteFunctionViewModel();
  const QMetaObject* SourceClassType() const override;
};

class TSQLiteCollationViewModel : public TObjectViewModel {
  Q_OBJECT

public:
  Q_INVOKABLE TSQLiteCollationViewModel();
  const QMetaObject* SourceClassType() const override;
};

// Registers the three view models once per process (a later call does nothing).
void ExtensionViewModelsModuleStart();
