/*
 * Copies tables, virtual tables and views from one SQLite database to a destination, one object at
 * a time. The option list is filled from the source's metadata, sorted by dependency, then walked
 * in three passes: structure, rows of ordinary tables, triggers. Reads go straight to the source
 * engine, while what the destination is to receive leaves through ExecuteSQL and InsertRecord. The
 * passes share FPendingIndexes, which carries index statements from the first pass to the second,
 * and FAborted, which ends a pass early. SetSourceMetadata has to come before InitDetailOptions.
 */
#include "DataMigration.SQLiteToSQLite.h"

#include "Data.QualifiedName.h"
#include "Data.QuoteTools.h"
#include "SQLite3.Database.h"
#include "SQLite3.DDLCache.h"
#include "SQLite3.SQLClasses.Tools.h"
#include "SQLite3.Metadata.h"
#include "SQLite3.SQLGen.h"
#include "SysUtils.h"
#include "System.ScopeGuard.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

// The translation context. The QT_TRANSLATE_NOOP calls below repeat this text as a literal and
// must keep matching it, or StepName finds no translation.
const char* const cContext = "TSQLiteToSQLite";

// The cast is unchecked: the sort hands its items over as plain QObjects, and only a TObjectOption
// may come in here.
QObject* SourceOf(QObject* Option) { return static_cast<TObjectOption*>(Option)->Source(); }

// One AUTOINCREMENT column in the key is enough; an empty key list gives false. CopyData uses the
// answer to decide whether the sequence number travels too.
bool HasAutoincrement(const TSQLiteTableInfo* Item) {
  const TSQLitePrimaryKeyFieldInfoList* key = Item->PrimaryKeyColumns();
  for (int i = 0; i < key->Count(); ++i)
    if (key->Items(i)->Autoincrement())
      return true;
  return false;
}

// The name in the destination's own database of an object that lives in an attached one the
// destination does not have (a shell that runs the script has none). Main and temp are in every
// database and stay.
QString IntoMain(const QString& Name) {
  const TQualifiedName name = TQualifiedName::Parse(Name);
  // Schema names are compared without regard to case, as the engine does, so "MAIN.items" also
  // stays as written.
  if (name.Schema.isEmpty() || name.Schema.compare(QLatin1String("main"), Qt::CaseInsensitive) == 0 ||
      name.Schema.compare(QLatin1String("temp"), Qt::CaseInsensitive) == 0)
    return Name;
  // Quotes return only where the bare name needs them: extra.items becomes items, and extra."my
  // table" becomes "my table".
  return TQualifiedName(QString(), name.Name).QuotedIfNeeded();
}

// Empty both for an object that is no metadata item and for a name without a schema;
// TransferObjects then leaves the object where it is.
QString SchemaOfItem(QObject* Item) {
  auto* item = qobject_cast<TMetadataBaseItem*>(Item);
  return item ? TQualifiedName::Parse(item->Name()).Schema : QString();
}

// Renames an object together with its indexes and triggers, since each carries a qualified name of
// its own. Triggers in temp stay there, because IntoMain leaves that schema alone. Only
// destination items may be passed: the source items must keep the names their rows are read by.
void MoveIntoMain(QObject* Dest) {
  const auto moveTriggers = [](auto* Triggers) {
    for (int i = 0; i < Triggers->Count(); ++i)
      Triggers->Items(i)->SetTriggerName(IntoMain(Triggers->Items(i)->TriggerName()));
  };
  if (auto* table = qobject_cast<TBaseTableInfo*>(Dest)) {
    table->SetTableName(IntoMain(table->TableName()));
    for (int i = 0; i < table->Indexes()->Count(); ++i)
      table->Indexes()->Items(i)->SetIndexName(IntoMain(table->Indexes()->Items(i)->IndexName()));
    moveTriggers(table->Triggers());
  } else if (auto* virtualTable = qobject_cast<TSQLiteVirtualTableInfo*>(Dest)) {
    virtualTable->SetTableName(IntoMain(virtualTable->TableName()));
  } else if (auto* view = qobject_cast<TSQLiteViewInfo*>(Dest)) {
    view->SetViewName(IntoMain(view->ViewName()));
    moveTriggers(view->Triggers());
  }
}

// The name under which a virtual table answers its rowid: the first of rowid, _rowid_ and oid that
// names no column and that the engine accepts for it (a module without rowids has none). Its rows
// keep their numbers, as a join on them or an external-content index expects.
QString VirtualTableRowID(TDLSQLiteDatabase* Source, const TQualifiedName& Table, const QStringList& Columns) {
  // With the columns id and RowID, "rowid" is taken and "_rowid_" is tried next. When columns use
  // up all three names the result is empty and the rows are copied without their numbers.
  for (const QString& alias : {QStringLiteral("rowid"), QStringLiteral("_rowid_"), QStringLiteral("oid")}) {
    bool taken = false;
    for (const QString& column : Columns)
      taken = taken || column.compare(alias, Qt::CaseInsensitive) == 0;
    if (taken)
      continue;
    try {
      // Preparing is enough to make the engine resolve the name, so the statement is finalized
      // without ever being stepped.
      PrepareEngineStatement(Source, QStringLiteral("SELECT %1 FROM %2 LIMIT 0").arg(alias, Table.Quoted())).Finalize();
      return alias;
    } catch (const Exception&) {
      return QString(); // the module has no rowid to read
    }
  }
  return QString();
}

} // namespace

// Tells by module name and arguments whether an fts4 or fts5 table keeps no text of its own. The
// module name is unquoted first, as it may be written as a quoted identifier.
bool IsContentlessFullText(const TSQLiteVirtualTableInfo* Table) {
  const QString module = UnquoteIdentifier(Table->ModuleName());
  if (module.compare(QLatin1String("fts5"), Qt::CaseInsensitive) != 0 &&
      module.compare(QLatin1String("fts4"), Qt::CaseInsensitive) != 0)
    return false;
  // The option must be a whole argument, bounded by a comma, a line break or an end of the text.
  // The arguments body, content='' match; content='posts' does not, since that index reads its
  // text from another table.
  static const QRegularExpression contentless(QStringLiteral(R"((?:^|[\n,])\s*content\s*=\s*(?:''|"")\s*(?:$|[\n,]))"),
                                              QRegularExpression::CaseInsensitiveOption);
  return contentless.match(Table->ModuleArguments()).hasMatch();
}

// The value belongs to the statement and holds only until the next step or the finalize, so a row
// has to be used up before the loop in CopyData moves on.
sqlite3_value* TSourceRow::Value(int Column) const { return Driver->sqlite3_column_value(Statement, Column); }

// A name without a schema gets one from SchemaOrMain, so that the names compared in
// TransferObjects and the text sent to the engine are built from both parts.
TQualifiedName ItemQualifiedName(const QString& ItemName) {
  QString schema, name;
  SplitQualifiedName(ItemName, schema, name);
  return TQualifiedName(SchemaOrMain(schema), name);
}

// Returns a prepared statement that the caller owns, or throws; it never returns an empty one.
// VirtualTableRowID relies on the throw to learn that a name is not accepted.
TSQLiteStatement PrepareEngineStatement(TDLSQLiteDatabase* Database, const QString& SQL) {
  Database->CheckConnected();
  // The engine ends a text at a NUL character: a name holding one would cut the statement short.
  if (SQL.contains(QChar(0)))
    throw Exception(QStringLiteral("A name holds a NUL character: ") + ShortenSQL(SQL));
  TSQLite3Driver* driver = Database->GetSQLite3Driver();
  // Driver functions are pointers that may be null. Testing both here stops a copy before its
  // first row instead of in the middle of it.
  Assert(driver->sqlite3_column_value != nullptr && driver->sqlite3_bind_value != nullptr,
         QStringLiteral("The engine lacks sqlite3_column_value or sqlite3_bind_value"));
  const QByteArray text = SQL.toUtf8();
  TSQLiteStatement statement(driver);
  // The length is counted in UTF-8 bytes, which can exceed the number of characters in SQL, so it
  // is taken from the encoded text.
  const int rc =
      driver->sqlite3_prepare_v2(Database->Handle(), text.constData(), int(text.size()), statement.Receive(), nullptr);
  // The engine answers SQLITE_OK with no statement for text that is blank or only a comment. That
  // counts as a failure too, and SQLITE_ERROR stands in for the code, since OK would not describe
  // an error.
  if (rc != SQLITE_OK || !statement) {
    statement.Finalize();
    Database->CheckError(rc == SQLITE_OK ? SQLITE_ERROR : rc, SQL);
    throw Exception(QStringLiteral("Not a statement: ") + ShortenSQL(SQL));
  }
  return statement;
}

// ---- TSQLiteToSQLite ----------------------------------------------------------------------------

TSQLiteToSQLite::TSQLiteToSQLite(QObject* parent) : TDataMigrationService(parent) { CreateOptions(); }

TSQLiteToSQLite::~TSQLiteToSQLite() = default;

TSQLiteToSQLiteOptions* TSQLiteToSQLite::Options() const {
  auto* options = qobject_cast<TSQLiteToSQLiteOptions*>(TDataMigrationService::Options());
  Assert(options != nullptr, QStringLiteral("Invalid class typecast"));
  return options;
}

// The same class that SourceDatabase casts to; the two have to change together.
const QMetaObject* TSQLiteToSQLite::SourceClass() const { return &TDLSQLiteDatabase::staticMetaObject; }

// Sets the metadata and the source together, so the objects listed by InitDetailOptions come from
// the database that CopyData reads.
void TSQLiteToSQLite::SetSourceMetadata(TDLSQLiteMetadata* Value) {
  Assert(Value != nullptr);
  FSourceMetadata = Value;
  SetSource(Value->Database());
}

TDLSQLiteDatabase* TSQLiteToSQLite::SourceDatabase() const {
  auto* database = qobject_cast<TDLSQLiteDatabase*>(Source());
  Assert(database != nullptr, QStringLiteral("Invalid class typecast"));
  return database;
}

// By default nothing at the destination is emptied or dropped. The object list is left empty, and
// SortObjectOptions answers false until it is filled.
void TSQLiteToSQLite::InitGlobalOptions() {
  TSQLiteToSQLiteOptions* options = Options();
  options->EmptyDestination = false;
  options->DropDestination = false;
  options->HideExceptions = false;
  options->IncludeDBProperties = true;
  options->UseTransaction = true;
  options->ObjectOptions()->Clear();
}

// Rebuilds the list from scratch, so a second call does not double the objects but does discard
// choices made on the earlier options. The order by kind is provisional; SortObjectOptions settles
// it.
void TSQLiteToSQLite::InitDetailOptions() {
  Assert(FSourceMetadata != nullptr);
  TObjectOptionList* list = Options()->ObjectOptions();
  list->Clear();
  auto add = [list](QObject* Item) {
    auto option = std::make_unique<TObjectOption>();
    option->SetSource(Item);
    list->Add(option.release());
  };
  const TBaseTableInfoList* tables = FSourceMetadata->GetUserTables();
  for (int i = 0; i < tables->Count(); ++i)
    add(tables->Items(i));
  const TSQLiteVirtualTableInfoList* virtualTables = FSourceMetadata->GetVirtualTables();
  for (int i = 0; i < virtualTables->Count(); ++i)
    add(virtualTables->Items(i));
  const TBaseViewInfoList* views = FSourceMetadata->GetViews();
  for (int i = 0; i < views->Count(); ++i)
    add(views->Items(i));
}

// Sorts the list in place. False means either a dependency cycle or an empty list, and the caller
// cannot tell which from the answer alone.
bool TSQLiteToSQLite::SortObjectOptions() {
  TObjectOptionList* list = Options()->ObjectOptions();
  const bool acyclic = SortObjectsByDependency(
      *list, [](QObject* A, QObject* B) { return CompareMetadataItems(SourceOf(A), SourceOf(B)); },
      [](QObject* A, QObject* B) { return ItemReferences(SourceOf(A), SourceOf(B)); });
  return acyclic && list->Count() > 0;
}

// Step is a variable here, so the translation tools cannot collect it from this call; callers mark
// their literals with QT_TRANSLATE_NOOP.
QString TSQLiteToSQLite::StepName(const char* Step) { return QCoreApplication::translate(cContext, Step); }

void TSQLiteToSQLite::Log(const char* Step, const QString& Name) { DoLog(StepName(Step) + QStringLiteral(": ") + Name); }

// Runs the three passes. Triggers come last so that the copied rows do not fire them, which would
// change or repeat data that is already being carried over, and so that the tables their bodies
// name have had their turn.
void TSQLiteToSQLite::TransferObjects(bool Settled) {
  // Settled only ever asked for a names-only pass before the structure; foreign keys are off during a
  // run, so every table is created once, in full, whatever the order.
  Q_UNUSED(Settled);
  TSQLiteToSQLiteOptions* options = Options();
  TObjectOptionList* list = options->ObjectOptions();
  const int n = list->Count();
  // A run that aborted or threw can leave entries behind, keyed by item pointers that may no
  // longer mean the same table.
  FPendingIndexes.clear();
  auto forEach = [&](const std::function<void(int, TObjectOption*)>& Step) {
    for (int i = 0; i < n; ++i) {
      // Asked before each object, so one already begun is not cut short here; CopyData asks again
      // after each row.
      DoCheckAbort(FAborted);
      if (FAborted)
        break;
      Step(i, list->Items(i));
    }
  };
  // Taken from the source item because MoveIntoMain may already have renamed the destination one.
  auto sourceName = [](TObjectOption* Option) {
    auto* item = qobject_cast<TMetadataBaseItem*>(Option->Source());
    Assert(item != nullptr);
    return item->Name();
  };

  // Objects of an attached database the destination lacks go into its own; two that would then share
  // a name stop the run before anything is sent, naming both.
  QHash<QString, QString> arriving;
  for (int i = 0; i < n; ++i) {
    QObject* dest = list->Items(i)->Dest();
    // The move comes before the key below is built, so the check sees final names. If the
    // destination lacks extra, then extra.Items and main.items both give the key for main and
    // items, and the run stops.
    const QString schema = SchemaOfItem(dest);
    if (!schema.isEmpty() && !DestHasSchema(schema))
      MoveIntoMain(dest);
    auto* item = qobject_cast<TMetadataBaseItem*>(dest);
    // Options that only copy rows create nothing, so they cannot collide and may share a target.
    if (!item || !list->Items(i)->IncludeStructure())
      continue;
    const TQualifiedName name = ItemQualifiedName(item->Name());
    // The NUL keeps the two parts apart: without it, schema a with table bc and schema ab with
    // table c would give one key. Lower case matches the engine's case-insensitive names.
    const QString key = AsciiLower(name.Schema) + QChar(0) + AsciiLower(name.Name);
    const QString from = sourceName(list->Items(i));
    if (arriving.contains(key))
      throw Exception(QCoreApplication::translate(cContext, "%1 and %2 would both arrive as %3")
                          .arg(arriving.value(key), from, name.QuotedIfNeeded()));
    arriving.insert(key, from);
  }
  CopyDatabaseProperties();
  DoProgress(0, n);

  // First pass: structure for everything, and for virtual tables the rows as well. Ordinary tables
  // wait for the second pass with their rows.
  forEach([&](int, TObjectOption* Option) {
    QObject* dest = Option->Dest();
    if (auto* table = qobject_cast<TSQLiteTableInfo*>(dest)) {
      if (options->DropDestination)
        DropTable(table);
      // Indexes are deferred only when rows will follow; a table copied without data gets them at
      // once.
      if (Option->IncludeStructure())
        CreateTable(table, Option->IncludeData());
    } else if (auto* virtualTable = qobject_cast<TSQLiteVirtualTableInfo*>(dest)) {
      if (options->DropDestination)
        DropVirtualTable(virtualTable);
      if (Option->IncludeStructure())
        CreateVirtualTable(virtualTable);
      if (options->EmptyDestination)
        EmptyVirtualTable(virtualTable);
      if (Option->IncludeData() && IsContentlessFullText(virtualTable))
        // Its rows read back empty: their text is only in the index, whose tables cannot be written.
        Log(QT_TRANSLATE_NOOP("TSQLiteToSQLite", "Rows not copied, the text of a contentless full-text index cannot be read back"),
            virtualTable->TableName());
      else if (Option->IncludeData())
        CopyData(sourceName(Option), virtualTable->TableName(), false);
    } else if (auto* view = qobject_cast<TSQLiteViewInfo*>(dest)) {
      if (options->DropDestination)
        DropView(view);
      if (Option->IncludeStructure())
        CreateView(view);
    }
  });

  // Second pass: ordinary tables are emptied, filled and then indexed, in that order, so that the
  // deferred indexes are built over the finished rows. Progress advances here, once per object of
  // any kind.
  forEach([&](int I, TObjectOption* Option) {
    if (auto* table = qobject_cast<TSQLiteTableInfo*>(Option->Dest())) {
      if (options->EmptyDestination)
        EmptyTable(table);
      if (Option->IncludeData())
        CopyData(sourceName(Option), table->TableName(), HasAutoincrement(table));
      // After an abort the indexes are not built over a partial copy; their statements stay in
      // FPendingIndexes until the next run clears it.
      if (!FAborted)
        CreatePendingIndexes(table);
    }
    DoProgress(I + 1, n);
  });

  forEach([&](int, TObjectOption* Option) {
    QObject* dest = Option->Dest();
    if (auto* table = qobject_cast<TSQLiteTableInfo*>(dest))
      CreateTableTriggers(table, Option->IncludeStructure());
    else if (auto* view = qobject_cast<TSQLiteViewInfo*>(dest))
      CreateViewTriggers(view, Option->IncludeStructure());
  });

  // With an empty list the second pass reports nothing, so this call still marks the end.
  DoProgress(100, 100);
}

void TSQLiteToSQLite::CopyDatabaseProperties() {
  if (!Options()->IncludeDBProperties)
    return;
  // Sent before any table is created: the engine fixes the encoding once a database has content,
  // and page size and auto-vacuum mode do not simply change afterwards either.
  const TSQLiteDatabaseParams& params = SourceDatabase()->Pragmas().DatabaseParams();
  ExecuteSQL(GetIntPragmaSQL(QString(), QStringLiteral("auto_vacuum"), params.GetAutoVacuum()));
  ExecuteSQL(GetPragmaSQL(QString(), QStringLiteral("encoding"), params.GetEncoding()));
  ExecuteSQL(GetIntPragmaSQL(QString(), QStringLiteral("page_size"), params.GetPageSize()));
}

void TSQLiteToSQLite::EmptyTable(TSQLiteTableInfo* Item) {
  Log(QT_TRANSLATE_NOOP("TSQLiteToSQLite", "Empty table"), Item->TableName());
  ExecuteSQL(GetDeleteTableSQL(Item));
}

void TSQLiteToSQLite::DropTable(TSQLiteTableInfo* Item) {
  Log(QT_TRANSLATE_NOOP("TSQLiteToSQLite", "Drop table"), Item->TableName());
  ExecuteSQL(GetDropTableItemSQL(Item));
}

// Creates the table and then its indexes, or stores their statements under the item pointer.
// CreatePendingIndexes must be called with that same pointer to find them.
void TSQLiteToSQLite::CreateTable(TSQLiteTableInfo* Item, bool DeferIndexes) {
  Log(QT_TRANSLATE_NOOP("TSQLiteToSQLite", "Create table"), Item->TableName());
  ExecuteSQL(GetCreateTableSQL(Item, false));
  const TBaseIndexInfoList* indexes = Item->Indexes();
  if (indexes->Count() == 0)
    return;
  Log(QT_TRANSLATE_NOOP("TSQLiteToSQLite", "Create indexes"), Item->TableName());
  for (int i = 0; i < indexes->Count(); ++i) {
    auto* index = qobject_cast<const TSQLiteIndexInfo*>(indexes->Items(i));
    Assert(index != nullptr);
    const QString sql = GetCreateIndexSQL(Item, index);
    // An index made after the rows is one sort instead of a b-tree insert per row.
    if (DeferIndexes)
      FPendingIndexes[Item].append(sql);
    else
      ExecuteSQL(sql);
  }
}

// take() removes the entry, so a second call creates nothing, and a table with no deferred indexes
// gets an empty list.
void TSQLiteToSQLite::CreatePendingIndexes(TSQLiteTableInfo* Item) {
  const QStringList statements = FPendingIndexes.take(Item);
  for (const QString& sql : statements)
    ExecuteSQL(sql);
}

// Shared by table and view triggers; empty SQL means nothing to create. When the structure was
// copied too, the statement is sent without looking for an existing trigger.
void TSQLiteToSQLite::CreateTrigger(const QString& SQL, const QString& OwnerName, const TSQLiteTriggerInfo* Trigger,
                                    bool IncludeStructure) {
  if (SQL.isEmpty())
    return;
  if (!IncludeStructure) {
    // Rows copied into an object that already stands: its own trigger of that name stays.
    QString schema, name;
    SplitQualifiedName(Trigger->TriggerName(), schema, name);
    const QString ownerSchema = ItemQualifiedName(OwnerName).Schema;
    // A temporary trigger lives in temp even if its table does not: on main.items, a temporary trg
    // is looked up as temp.trg and an ordinary one as main.trg.
    if (DestTriggerExists(TQualifiedName(Trigger->IsTemporary() ? QStringLiteral("temp") : ownerSchema, name))) {
      Log(QT_TRANSLATE_NOOP("TSQLiteToSQLite", "Keep existing trigger"), Trigger->TriggerName());
      return;
    }
  }
  ExecuteSQL(SQL);
}

void TSQLiteToSQLite::CreateTableTriggers(TSQLiteTableInfo* Item, bool IncludeStructure) {
  const TBaseTriggerInfoList* triggers = Item->Triggers();
  if (triggers->Count() == 0)
    return;
  Log(QT_TRANSLATE_NOOP("TSQLiteToSQLite", "Create triggers"), Item->TableName());
  for (int i = 0; i < triggers->Count(); ++i) {
    auto* trigger = qobject_cast<const TSQLiteTriggerInfo*>(triggers->Items(i));
    Assert(trigger != nullptr);
    CreateTrigger(GetTableTriggerSQL(Item, trigger), Item->TableName(), trigger, IncludeStructure);
  }
}

void TSQLiteToSQLite::DropView(TSQLiteViewInfo* Item) {
  Log(QT_TRANSLATE_NOOP("TSQLiteToSQLite", "Drop view"), Item->ViewName());
  ExecuteSQL(GetDropViewSQL(Item));
}

void TSQLiteToSQLite::CreateView(TSQLiteViewInfo* Item) {
  Log(QT_TRANSLATE_NOOP("TSQLiteToSQLite", "Create view"), Item->ViewName());
  ExecuteSQL(GetCreateViewSQL(Item));
}

void TSQLiteToSQLite::CreateViewTriggers(TSQLiteViewInfo* Item, bool IncludeStructure) {
  const TSQLiteTriggerInfoList* triggers = Item->Triggers();
  if (triggers->Count() == 0)
    return;
  Log(QT_TRANSLATE_NOOP("TSQLiteToSQLite", "Create triggers"), Item->ViewName());
  for (int i = 0; i < triggers->Count(); ++i) {
    const TSQLiteTriggerInfo* trigger = triggers->Items(i);
    CreateTrigger(GetViewTriggerSQL(Item, trigger), Item->ViewName(), trigger, IncludeStructure);
  }
}

// Runs in the first pass, directly before the rows of the same virtual table are copied, unlike
// EmptyTable, which waits for the second.
void TSQLiteToSQLite::EmptyVirtualTable(TSQLiteVirtualTableInfo* Item) {
  Log(QT_TRANSLATE_NOOP("TSQLiteToSQLite", "Empty virtual table"), Item->TableName());
  ExecuteSQL(GetDeleteVirtualTableSQL(Item));
}

void TSQLiteToSQLite::DropVirtualTable(TSQLiteVirtualTableInfo* Item) {
  Log(QT_TRANSLATE_NOOP("TSQLiteToSQLite", "Drop virtual table"), Item->TableName());
  ExecuteSQL(GetDropVirtualTableSQL(Item));
}

void TSQLiteToSQLite::CreateVirtualTable(TSQLiteVirtualTableInfo* Item) {
  Log(QT_TRANSLATE_NOOP("TSQLiteToSQLite", "Create virtual table"), Item->TableName());
  ExecuteSQL(GetCreateVirtualTableSQL(Item));
}

// Steps through one SELECT on the source and passes each row to InsertRecord. The two names may
// differ in schema after MoveIntoMain, but the column names are the same on both sides.
void TSQLiteToSQLite::CopyData(const QString& SourceName, const QString& DestName, bool Autoincrement) {
  DoLog(StepName(QT_TRANSLATE_NOOP("TSQLiteToSQLite", "Copy data")));
  TDLSQLiteDatabase* source = SourceDatabase();
  TSQLite3Driver* driver = source->GetSQLite3Driver();
  const TQualifiedName sourceTable = ItemQualifiedName(SourceName);
  const TQualifiedName destTable = ItemQualifiedName(DestName);
  // The count serves only the progress display; the loop below ends when the engine has no more
  // rows.
  const qint64 total = source->GetStringValue(QStringLiteral("SELECT count(*) FROM ") + sourceTable.Quoted()).toLongLong();

  // The stored columns by name (generated ones cannot be written), the rowid first when kept.
  const TTableFacts facts = source->Snapshot().GetTableFacts(sourceTable);
  QStringList columns;
  QString select = QStringLiteral("SELECT ");
  if (Options()->PreserveRowID) {
    // An empty name means the rowid cannot be asked for by name; only virtual tables get a second
    // try, by probing the engine. If that is empty too, the rows go over without their numbers.
    QString rowID = source->Schema().GetRowIDFieldName(sourceTable);
    if (rowID.isEmpty() && facts.IsVirtual)
      rowID = VirtualTableRowID(source, sourceTable, facts.Columns);
    if (!rowID.isEmpty()) {
      columns.append(rowID);
      select += rowID + QStringLiteral(", ");
    }
  }
  // Both lists must keep the same order, as values are matched by position. With columns a and b
  // and a kept rowid, the names are rowid, a, b and value 0 is the rowid.
  columns += facts.Columns;
  select += JoinRawIdentifierList(facts.Columns, true) + QStringLiteral(" FROM ") + sourceTable.Quoted();

  TSQLiteStatement statement = PrepareEngineStatement(source, select);
  qint64 done = 0;
  try {
    // Runs on a normal end, an abort and an exception alike, and before the catch block. The
    // inserts are therefore finished before the sequence number is written further down.
    auto finish = ScopeExit([&] {
      statement.Finalize();
      FinishInserts();
    });
    // Holds no values itself: it reads whatever row the statement stands on, and its count
    // includes the rowid when there is one.
    const TSourceRow row{driver, statement, int(columns.size())};
    for (;;) {
      const int rc = driver->sqlite3_step(statement);
      if (rc == SQLITE_DONE)
        break;
      // Step's own answer decides: an error it returned without running (busy) leaves nothing for the
      // reset to report, and the reset would start the rows again from the first.
      if (rc != SQLITE_ROW)
        source->CheckError(rc, select);
      InsertRecord(row, destTable, columns);
      ++done;
      // A table of 250 rows reports at 100 and 200, and the call after the loop reports 250.
      if (done % 100 == 0)
        DoTableProgress(DestName, done, total);
      DoCheckAbort(FAborted);
      if (FAborted)
        break;
    }
  } catch (...) {
    // done counts only rows whose InsertRecord returned, so the row that failed is not in it.
    DoTableProgress(DestName, done, total);
    throw;
  }
  DoTableProgress(DestName, done, total);

  // The number only makes sense along with the kept rowids, and an aborted copy does not carry it
  // over.
  if (Autoincrement && Options()->PreserveRowID && !FAborted) {
    // The next rowid of an AUTOINCREMENT table is past every rowid the table ever had, rows deleted
    // since included: that number travels with the rows.
    const QString sourceSequence = QuoteRawQualifiedName(sourceTable.Schema, QStringLiteral("sqlite_sequence"));
    // The engine creates sqlite_sequence only when a database gets its first AUTOINCREMENT table,
    // and a query on it before that is an error, so its presence is looked up first.
    const QString hasSequence = source->GetStringValue(
        QStringLiteral("SELECT count(*) FROM %1 WHERE type = 'table' AND name = 'sqlite_sequence'")
            .arg(QuoteRawQualifiedName(sourceTable.Schema, QStringLiteral("sqlite_master"))));
    if (hasSequence.toLongLong() == 0)
      return;
    bool isNumber = false;
    const qint64 sequence =
        source->GetStringValue(QStringLiteral("SELECT seq FROM %1 WHERE name = %2").arg(sourceSequence, sqlwriting::StringLiteral(sourceTable.Name)))
            .toLongLong(&isNumber);
    // A table that never had a row has no entry, and the answer is then no number: nothing to
    // carry over.
    if (!isNumber)
      return;
    const QString destSequence = QuoteRawQualifiedName(destTable.Schema, QStringLiteral("sqlite_sequence"));
    const QString name = sqlwriting::StringLiteral(destTable.Name);
    // sqlite_sequence has no unique key on name, so NOT EXISTS is what prevents a second entry.
    // The row added at 0 gives the update below something to change when no row was inserted. That
    // update only raises the number: with 50 at the source, 12 becomes 50 and 80 stays 80.
    ExecuteSQL(QStringLiteral("INSERT INTO %1 (name, seq) SELECT %2, 0 WHERE NOT EXISTS (SELECT 1 FROM %1 WHERE name = %2)")
                   .arg(destSequence, name));
    // One substitution pass: a name holding "%2" must not be substituted again.
    ExecuteSQL(QStringLiteral("UPDATE %1 SET seq = max(seq, %2) WHERE name = %3")
                   .arg(destSequence, QString::number(sequence), name));
  }
}
