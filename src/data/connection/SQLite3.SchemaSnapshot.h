#pragma once
// The schema snapshot of one connection and the facts of its tables. Owned by the connection and
// reached through TDLSQLiteDatabase::Snapshot(). The snapshot itself, its generation and the count of
// statements run stay with the connection, whose statement path moves them; this class reads the
// snapshot anew when the versions moved, takes in what the connection's own schema statements
// changed, and works out the facts of a table once per schema version.

#include "Data.QualifiedName.h"
#include "SQLite3.DDLCache.h"
#include "SQLite3.SQLClasses.h"
#include "SQLite3.TableFacts.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class TDLSQLiteDatabase;

class TSQLiteSchemaSnapshot {
public:
  explicit TSQLiteSchemaSnapshot(TDLSQLiteDatabase& Database) : FDatabase(Database) {}
  TSQLiteSchemaSnapshot(const TSQLiteSchemaSnapshot&) = delete;
  TSQLiteSchemaSnapshot& operator=(const TSQLiteSchemaSnapshot&) = delete;

  // Every schema's schema table as read at its current schema_version (SQLite3.DDLCache.h): the
  // schema questions (TSQLiteSchemaReader), the table facts and the schema model answer from it. A
  // schema is read again only when its version moved (by this connection or any other) or when the
  // transaction it was read in has ended; reading it also makes the engine take up another
  // connection's change, which it otherwise prepares against its old copy of the schema until one of
  // this connection's statements has run on it. The versions are checked at every call (one kept
  // statement stepped per schema), inside a schema-answer scope only once until a statement runs. A
  // schema table that cannot be read (locked, busy, corrupt) raises the engine's error; the snapshot
  // stays as it was.
  std::shared_ptr<TDDLInternalCache> SchemaSnapshot(const TSnapshotProgress& Progress = {});
  // What a table data set needs of its table, in one call (SQLite3.TableFacts.h), worked out once
  // per schema version: from the stored CREATE texts of the table and its indexes, or, for a view, a
  // virtual table and a text the grammar does not read, from the engine's pragmas. A name that names
  // no table or view gives Exists and IsView false and empty lists. Raises the engine's error when
  // the engine cannot describe the object (a view over a dropped table, a missing module).
  TTableFacts GetTableFacts(const TQualifiedName& Table);

  // Between Begin and End (pairs nest; take them with ScopeExit) the snapshot is checked against the
  // schema versions once, and again only after a statement of this connection ran: the many
  // questions of one open are answered from one snapshot at the cost of one check.
  void BeginSchemaAnswers();
  void EndSchemaAnswers();

  // The table's (else the view's) row in a snapshot (raw names, Schema empty for main); null when the
  // schema holds neither.
  static const TDDLItem* TableRow(const TDDLInternalCache& Snapshot, const QString& Schema, const QString& Name);
  // The facts of a table or view (raw names, Schema empty for main); null when there is none. Kept
  // in the snapshot's row once worked out.
  std::shared_ptr<const TTableFacts> FactsOf(const QString& Schema, const QString& Name);

  // ---- Fed by the connection's statement path and open sequence ----
  static bool IsSchemaCommand(TSQLCommand Command);
  // After a schema statement ran, from the versions before it: what it changed.
  void NoteSchemaEdit(const QString& SQL, TSQLCommand Command, const QStringList& Schemas, const QList<qint64>& Before);
  // A new open: nothing is known of the statements since a snapshot.
  void ForgetEdits() { FSchemaEdits.clear(); }

private:
  // The facts asked of the engine's pragmas and "select *", for what the stored text cannot tell.
  void ReadFactsFromEngine(const TDDLItem& Row, TTableFacts& Facts);
  // The snapshot's schemas: the listed ones, and temp once the engine made it.
  QStringList SnapshotSchemaNames();
  // SchemaSnapshot's check, whatever the scope.
  std::shared_ptr<TDDLInternalCache> CheckSchemaSnapshot(const TSnapshotProgress& Progress);
  // The tables whose rows in a schema table a statement touches (raw names); empty when it cannot
  // tell.
  QStringList TablesTouchedBy(const QString& SQL, TSQLCommand Command);

  TDLSQLiteDatabase& FDatabase;
  // The connection's statement count at the last check of a schema-answer scope.
  quint64 FSnapshotCheckedSerial = 0;
  // The snapshot was read inside a transaction: a rollback may have taken its versions back.
  bool FSnapshotInTransaction = false;
  // This connection's schema statements since the snapshot was read, per schema (as listed): the
  // versions they took it from and to, and the tables whose rows they touched. Whole: not known,
  // the schema is read whole.
  struct TSchemaEdits {
    qint64 From = -1;
    qint64 To = -1;
    QStringList Tables;
    bool Whole = false;
  };
  QHash<QString, TSchemaEdits> FSchemaEdits;
  int FSchemaAnswersDepth = 0;
};
