#pragma once
// The forms of the table, view and virtual-table designers, as descriptions the object editor builds
// from: one view model per schema item class, each placing the item's editable properties on pages
// and groups with their labels, column titles and pick lists. See docs/designer-forms.md.
//
// Whether the optional CONSTRAINT names are offered is one process-wide switch, read when a
// descriptor is made: forms built after a change show it, forms already built keep what they had.
//
// Main thread only.

#include "PickListProperty.h"
#include "ObjectEditor.ViewModel.h"

// Off when the module starts.
bool ShowConstraintNames();
void SetShowConstraintNames(bool Value);

// The common base of the descriptors; it adds nothing.
class TSQLiteViewModel : public TObjectViewModel {
  Q_OBJECT

public:
  Q_INVOKABLE TSQLiteViewModel() = default;

protected:
  // Adds a pick list with its items and editor type.
  TPickListProperty* AddPickList(const QString& Name, const QString& Attributes, const QStringList& Items,
                                 TPickListEditorType EditorType);
  // Adds the property only while constraint names are shown.
  void AddConstraintName(TPropertyClass Kind, const QString& Name, const QString& Attributes);
};

class TSQLiteTableInfoViewModel : public TSQLiteViewModel {
  Q_OBJECT

public:
  Q_INVOKABLE TSQLiteTableInfoViewModel();
  const QMetaObject* SourceClassType() const override;
};

class TSQLiteViewInfoViewModel : public TSQLiteViewModel {
  Q_OBJECT

public:
  Q_INVOKABLE TSQLiteViewInfoViewModel();
  const QMetaObject* SourceClassType() const override;
};

class TSQLiteVirtualTableInfoViewModel : public TSQLiteViewModel {
  Q_OBJECT

public:
  Q_INVOKABLE TSQLiteVirtualTableInfoViewModel();
  const QMetaObject* SourceClassType() const override;
};

class TSQLiteFieldInfoViewModel : public TSQLiteViewModel {
  Q_OBJECT

public:
  Q_INVOKABLE TSQLiteFieldInfoViewModel();
  const QMetaObject* SourceClassType() const override;
};

class TSQLiteIndexInfoViewModel : public TSQLiteViewModel {
  Q_OBJECT

public:
  Q_INVOKABLE TSQLiteIndexInfoViewModel();
  const QMetaObject* SourceClassType() const override;
};

class TSQLiteTriggerInfoViewModel : public TSQLiteViewModel {
  Q_OBJECT

public:
  Q_INVOKABLE TSQLiteTriggerInfoViewModel();
  const QMetaObject* SourceClassType() const override;
};

class TSQLiteIndexFieldInfoViewModel : public TSQLiteViewModel {
  Q_OBJECT

public:
  Q_INVOKABLE TSQLiteIndexFieldInfoViewModel();
  const QMetaObject* SourceClassType() const override;
};

class TSQLitePrimaryKeyFieldInfoViewModel : public TSQLiteIndexFieldInfoViewModel {
  Q_OBJECT

public:
  Q_INVOKABLE TSQLitePrimaryKeyFieldInfoViewModel();
  const QMetaObject* SourceClassType() const override;
};

class TSQLiteForeignKeyInfoViewModel : public TSQLiteViewModel {
  Q_OBJECT

public:
  Q_INVOKABLE TSQLiteForeignKeyInfoViewModel();
  const QMetaObject* SourceClassType() const override;
};

class TSQLiteColumnForeignKeyInfoViewModel : public TSQLiteViewModel {
  Q_OBJECT

public:
  Q_INVOKABLE TSQLiteColumnForeignKeyInfoViewModel();
  const QMetaObject* SourceClassType() const override;
};

class TSQLiteUniqueConstraintInfoViewModel : public TSQLiteViewModel {
  Q_OBJECT

public:
  Q_INVOKABLE TSQLiteUniqueConstraintInfoViewModel();
  const QMetaObject* SourceClassType() const override;
};

class TSQLiteCheckConstraintInfoViewModel : public TSQLiteViewModel {
  Q_OBJECT

public:
  Q_INVOKABLE TSQLiteCheckConstraintInfoViewModel();
  const QMetaObject* SourceClassType() const override;
};

// Registers the twelve descriptors (once per process; a later call registers nothing) and switches
// constraint names off.
void SQLiteViewModelsModuleStart();
