#pragma once
// The designers' part in the object editor's forms: each designer's context hands the editor the
// descriptors whose pick lists depend on the open database (parent tables and their columns, the
// table's own columns, declared types, collations, the columns of an UPDATE OF trigger) and checks
// the edited table's column list. See docs/designer-forms.md.
//
// Pick lists show names as the database holds them (raw): a table named a"b] is listed as that text,
// and the DDL builder quotes it as a raw name once chosen.
//
// Main thread only.

#include "ObjectEditor.Base.h"

#include <QObject>
#include <QPointer>

class TDLSQLiteMetadata;

// The table designer's context. CurrentMetadata is the open-database list's current schema model,
// bound by name; the edited copy of a new table has no owner and finds its database through it.
class TSQLiteTableEditorContext : public QObject, public TObjectEditorContext {
  Q_OBJECT
  Q_PROPERTY(TDLSQLiteMetadata* CurrentMetadata READ CurrentMetadata WRITE SetCurrentMetadata)

public:
  explicit TSQLiteTableEditorContext(QObject* Parent = nullptr);
  ~TSQLiteTableEditorContext() override;

  TDLSQLiteMetadata* CurrentMetadata() const;
  void SetCurrentMetadata(TDLSQLiteMetadata* Value);

  // The descriptors of foreign keys, column foreign keys, triggers, index and key columns and
  // columns, with their pick-list handlers; none for any other class.
  std::unique_ptr<TObjectViewModel> CreateViewModel(const QMetaObject* SourceClass) override;
  // A table: "No declared columns." or one "Duplicate column names: <name>" per name used twice
  // (letter case ignored). Errors is replaced; any other object leaves it empty.
  void Validate(QObject* Source, QStringList& Errors) override;
  int GetValidatorRows() override { return 2; }

  // The first object of class Wanted on the way up from Start through the items' owners; an unowned
  // table (a new one, or a detached copy) continues at CurrentMetadata. None at the top.
  QObject* FindOwner(QObject* Start, const QMetaObject* Wanted) const;

  // The pick-list sources, each clearing Items first.
  void GetParentTables(QObject* Source, QStringList& Items) const;
  void GetParentColumns(QObject* Source, QStringList& Items) const;
  void GetChildColumns(QObject* Source, QStringList& Items) const;
  void GetUpdateOfColumns(QObject* Source, QStringList& Items) const;
  void GetTableColumns(QObject* Source, QStringList& Items) const;
  void GetDeclaredTypes(QObject* Source, QStringList& Items) const;
  void GetCollations(QObject* Source, QStringList& Items) const;

private:
  QPointer<TDLSQLiteMetadata> FCurrentMetadata;
};

// The view designer's context: a trigger's column list holds its view's columns, whatever the event.
class TSQLiteViewEditorContext : public TObjectEditorContext {
public:
  std::unique_ptr<TObjectViewModel> CreateViewModel(const QMetaObject* SourceClass) override;
  void Validate(QObject* Source, QStringList& Errors) override;
  int GetValidatorRows() override { return 2; }
};

// The virtual-table designer's context: the trigger descriptor without pick-list sources.
class TSQLiteVirtualTableEditorContext : public TObjectEditorContext {
public:
  std::unique_ptr<TObjectViewModel> CreateViewModel(const QMetaObject* SourceClass) override;
  void Validate(QObject* Source, QStringList& Errors) override;
  int GetValidatorRows() override { return 2; }
};

// A name as an item holds it (SQL text quoted only where needed, or a raw name handed in by code) as
// the raw name it stands for.
QString RawItemName(const QString& Name);
