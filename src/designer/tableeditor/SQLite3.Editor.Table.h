#pragma once
// The table editor: compares the stored table (the source) with the copy the table designer edits
// (the destination) and keeps the destination's ChangeScript current, a plain rename or a rebuild
// that copies every row through a column mapping. See docs/change-scripts.md.

#include "SQLite3.Editor.Base.h"
#include "SQLite3.SQLGen.h"

#include <QFlags>
#include <QPointer>
#include <memory>
#include <vector>

enum TTableChange {
  tcNew = 0x01,       // there is no source table
  tcRename = 0x02,    // TableName differs
  tcIndexes = 0x04,   // Indexes differ
  tcTriggers = 0x08,  // Triggers differ
  tcStructure = 0x10, // columns, keys, constraints, TEMP, WITHOUT ROWID or STRICT differ
};
Q_DECLARE_FLAGS(TTableChanges, TTableChange)
Q_DECLARE_OPERATORS_FOR_FLAGS(TTableChanges)

class TSQLiteTableEditor : public TSQLiteBaseEditor {
  Q_OBJECT
  Q_PROPERTY(TSQLiteTableInfo* DestTableInfo READ DestTableInfo WRITE SetDestTableInfo)
  Q_PROPERTY(TSQLiteTableInfo* SourceTableInfo READ SourceTableInfo WRITE SetSourceTableInfo)
  Q_PROPERTY(QString ScriptError READ ScriptError)

public:
  Q_INVOKABLE explicit TSQLiteTableEditor(QObject* parent = nullptr);
  ~TSQLiteTableEditor() override;

  // The rows' way from source columns to destination columns; follows the user's renames and
  // deletions of destination columns. An entry follows its column, not its name: swapping two names,
  // or giving a column the name of one deleted meanwhile, keeps each column's rows.
  TColumnMappingList* ColumnMapping() const;

  // The edited copy (not owned). Setting it rebuilds the mapping when it is another table, and
  // always schedules one recomputation of the script.
  TSQLiteTableInfo* DestTableInfo() const { return FDestTableInfo; }
  void SetDestTableInfo(TSQLiteTableInfo* Value);
  // The stored table (not owned); null while a new table is designed. Set it before the destination.
  TSQLiteTableInfo* SourceTableInfo() const { return FSourceTableInfo; }
  void SetSourceTableInfo(TSQLiteTableInfo* Value);
  // Why the last recomputation could make no script (a trigger without a body, say); empty when the
  // script is applicable.
  QString ScriptError() const { return FScriptError; }

  TTableChanges GetTableChanges() const;
  // The script as steps; raises when no script can be made (the message names the reason).
  std::vector<TChangeStep> GetScript() const;
  // Statements end with ";" and a line break; checks are comment lines at their points.
  void GetSQL(QStringList& List) override;
  // Recomputes ChangeScript, ScriptError and Modified; runs through the editor's scheduler.
  void UpdateChangeScript() override;
  void UpdateColumnMapping();

  // The first of rowid, _rowid_ and oid that names no column; empty when all three do or the table
  // is WITHOUT ROWID.
  static QString GetRowIDAlias(const TSQLiteTableInfo* Table);

protected:
  void ForgetItem(QObject* Sender) override {
    ForgetIf(Sender, FSourceTableInfo);
    ForgetIf(Sender, FDestTableInfo);
  }

private:
  void DestFieldRenamed(QObject* Sender, const QString& OldName, const QString& NewName);
  void DestFieldDeleted(QObject* Sender, const QString& FieldName);
  // Takes the editor's column handlers off the current destination.
  void Detach();
  void SetScriptError(const QString& Value);
  QString TempTableName(const QString& Schema) const;
  // Brings each entry's DestField up to its column's name; drops the entries whose column is gone.
  void SyncColumnMapping() const;
  // Whether the edit can break a key of another table (Keys: those keys): what they point at changed.
  bool ReferencedKeysMayChange(const QList<TSQLiteForeignKeyInfo*>& Keys) const;
  // Raises unless the engine can rename a column in place (and rewrite what refers to it).
  void RequireRenameColumn() const;

  std::unique_ptr<TColumnMappingList> FColumnMapping;
  // One per mapping entry: whether the entry follows a column of the copy, and that column.
  struct TMappedColumn {
    bool Tracked = false;
    QPointer<TBaseFieldInfo> Field;
  };
  mutable std::vector<TMappedColumn> FMappedColumns;
  TSQLiteTableInfo* FDestTableInfo = nullptr;
  TSQLiteTableInfo* FSourceTableInfo = nullptr;
  QString FScriptError;
};
