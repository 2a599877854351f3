#pragma once
// The work of the schema object commands, apart from their questions: deleting tables, views and
// virtual tables in an order the engine accepts, emptying, renaming and reindexing tables. Every name
// is taken from the schema model once, as a value (schema and name, both raw), and reaches the engine
// quoted as a raw name: whatever a table is called, the statement names exactly that table. Each
// statement runs as exactly one statement, and each command that changes something runs inside a
// savepoint of its own, so that it either finishes or leaves the database as it was.

#include "Data.QualifiedName.h"
#include "SQLite3.Database.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QObject;

// The selected objects of one delete, taken from the schema items before anything is dropped, so that
// the refreshes the drops cause cannot disturb it.
class TDropList {
public:
  enum TKind { dkView, dkVirtualTable, dkTable };
  struct TEntry {
    TKind Kind = dkTable;
    TQualifiedName Name;
    // Of a table: the other tables of the list its foreign keys name, by index (once per key).
    QList<int> Parents;
    // Of a table: how many foreign keys of other tables still in the list name it.
    int ReferencedBy = 0;
  };

  // The tables, views and virtual tables among Items, in their order; anything else, and an object
  // named twice, is left out.
  explicit TDropList(const QList<QObject*>& Items);

  const std::vector<TEntry>& Entries() const { return FEntries; }
  bool IsEmpty() const { return FEntries.empty(); }
  // A table that another table still in the list references through a foreign key (in the child's
  // schema, names compared as the engine compares them); such a table must wait for its children.
  bool IsReferencedByOtherTable(int Index) const { return FEntries[Index].ReferencedBy > 0; }
  // The DROP statements in an order the engine accepts: views, virtual tables, then tables, each
  // after every table of the list that references it. Raises "Could not delete all the selected
  // objects." when tables reference each other. One pass over the list and its keys; it counts the
  // references down as it goes, so it is asked once per list.
  QStringList DropStatements();

private:
  std::vector<TEntry> FEntries;
};

// Runs one generated statement, refusing a text that is not exactly one statement.
void ExecuteSingleStatement(TDLSQLiteDatabase* Database, const QString& SQL);

// Runs Work inside the savepoint Name with the connection's change notices held (one notice, and
// one schema refresh, when it ends). It ends with RELEASE; on an error the work is undone (back to
// the savepoint inside a transaction that was open before, which stays open; otherwise the whole
// transaction) and the error passes on.
// Lock: TempOnly where the work writes the temporary schema alone (GuardLockFor). Another program's
// lock is waited for stoppably (TStoppableWrite).
void RunInSavepoint(TDLSQLiteDatabase* Database, const QString& Name, const std::function<void()>& Work,
                    TGuardLock Lock = TGuardLock::Write);

// The drops of DropStatements, all or none.
void DeleteSchemaObjects(TDLSQLiteDatabase* Database, TDropList& Objects);
// DELETE of every table in order, all or none.
void EmptySchemaTables(TDLSQLiteDatabase* Database, const QList<TQualifiedName>& Tables);
// REINDEX of every table in order, each named with its schema (an unqualified name could be a
// collation's); all or none.
void ReindexSchemaTables(TDLSQLiteDatabase* Database, const QList<TQualifiedName>& Tables);
// "_quenlor_temp_table_" + n with the first n from 0 that names no object of the schema.
QString FreeTemporaryTableName(TDLSQLiteDatabase* Database, const QString& Schema);
// Renames Table to the raw name NewName, through a free temporary name when the two differ only in
// letter case; all or none. Nothing runs when the names are equal. Answers the table's new name.
TQualifiedName RenameSchemaTable(TDLSQLiteDatabase* Database, const TQualifiedName& Table, const QString& NewName);
