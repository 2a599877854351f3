#pragma once
// The main window's schema object commands: deleting, emptying, renaming and reindexing tables, new
// tables, views and virtual tables in the design tab, the designers' cancel, the design tab's reload
// after a statement that may change its object, and copying objects between databases through the
// clipboard. The work itself is in SchemaObjects.h; here are the questions, the choices, what the
// window shows afterwards, and each command's enabling rule and caption (docs/command-states.md).

#include "CommandStates.h"

#include <QList>
#include <QObject>

class IQuenlorCommandContext;
class TDLSQLiteMetadata;

class TQuenlorObjectCommands : public QObject {
  Q_OBJECT

public:
  explicit TQuenlorObjectCommands(IQuenlorCommandContext& Context, QObject* Parent = nullptr);

  // Enabled of the object commands, their shared keys, and the captions that name the current object.
  void UpdateCommandStates(const TCommandTerms& Terms);
  // The captions of the rename, reindex, empty and delete commands.
  void UpdateActionCaptions();
  // Every selected schema item belongs to the same open database (true without any).
  bool SelectionInOneDatabase() const;

  // The selected tables, views and virtual tables of the current database, after a question, in one
  // savepoint: views, virtual tables, then tables children first; all or none.
  void DeleteObjects();
  // DELETE of the selected tables and virtual tables, after a question; all or none.
  void EmptyTables();
  // The current table under the name the user types; a change of letter case only goes through a
  // temporary name. All or none; the table is selected again.
  void RenameTable();
  // REINDEX of each selected table, then "Reindex completed OK".
  void ReindexTables();
  void acDeleteItemExecute(QObject* Sender);
  void acEmptyTableExecute(QObject* Sender);
  void acRenameTableExecute(QObject* Sender);
  void acReindexTableExecute(QObject* Sender);
  // New Table, New View, New Virtual Table: the one design tab, emptied for a new object of the class.
  void acNewTableExecute(QObject* Sender);
  void acNewViewExecute(QObject* Sender);
  void acNewVirtualTableExecute(QObject* Sender);
  void DesignNewObject(const QMetaObject* SourceClass);
  // Once per executed statement: after ROLLBACK or ALTER the design tab reads its object again.
  Q_INVOKABLE void AfterExecuteSQL(QObject* Sender, const QString& SQL);
  // Unless the design tab holds unsaved changes, it reads its object again from the changed schema.
  void ReloadDesignTab();

  // ---- Schema clipboard (ObjectCommands.Clipboard.cpp) ---------------------------------------------

  // The names of the selected tables, views and virtual tables of one database, under the private type.
  void acCopyItemExecute(QObject* Sender);
  void acPasteItemExecute(QObject* Sender);
  // Asks, then copies the objects with structure and rows from Source into Target in one savepoint.
  Q_INVOKABLE void CopyObjects(QObject* Sender, const QList<QObject*>& Selection, TDLSQLiteMetadata* Source,
                               TDLSQLiteMetadata* Target);

private:
  IQuenlorCommandContext& FContext;
};
