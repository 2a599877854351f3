/*
 * Holds the parts the schema tests share: writer settings kept for one test, builders that hang
 * finished items on a table, and a small wrapper that runs SQL on a separately loaded SQLite
 * engine. The builders fill an item, hand it to the table's list and return a plain pointer for
 * further edits. The wrapper resolves its functions by name at run time, so the tests need no link
 * to that library. Its user has to check that the database opened before running anything on it.
 */
#include "SchemaFixtures.h"

#include <dlfcn.h>

// The module start comes first, so the settings saved here are those in force after it. They are
// globals, and the tests compare exact text, hence fixed values for each test.
void SchemaTest::SetUp() {
  SQLiteMetadataItemsModuleStart();
  FQuoting = SQLIdentifierQuoting;
  FKeywordCase = SQLKeywordCase;
  SQLIdentifierQuoting = iqNoQuoting;
  SQLKeywordCase = lcUpperCase;
}

void SchemaTest::TearDown() {
  SQLIdentifierQuoting = FQuoting;
  SQLKeywordCase = FKeywordCase;
}

// The returned pointer does not own the field; it is valid as long as the table keeps it. An empty
// type leaves the column untyped, as in t(a).
TSQLiteFieldInfo* AddField(TSQLiteTableInfo& Table, const QString& Name, const QString& Type) {
  auto field = std::make_unique<TSQLiteFieldInfo>();
  field->SetFieldName(Name);
  field->SetSQLType(Type);
  TSQLiteFieldInfo* result = field.get();
  Table.Fields()->Add(field.release());
  return result;
}

TSQLitePrimaryKeyFieldInfo* AddKeyColumn(TSQLiteTableInfo& Table, const QString& Name) {
  auto column = std::make_unique<TSQLitePrimaryKeyFieldInfo>();
  column->SetFieldName(Name);
  TSQLitePrimaryKeyFieldInfo* result = column.get();
  Table.PrimaryKeyColumns()->Add(column.release());
  return result;
}

// All columns are in place before the index joins the table, so the table never sees it half
// filled.
TSQLiteIndexInfo* AddIndex(TSQLiteTableInfo& Table, const QString& Name, const QStringList& Columns) {
  auto index = std::make_unique<TSQLiteIndexInfo>();
  index->SetIndexName(Name);
  for (const QString& name : Columns) {
    auto column = std::make_unique<TSQLiteIndexFieldInfo>();
    column->SetFieldName(name);
    index->IndexFields()->Add(column.release());
  }
  TSQLiteIndexInfo* result = index.get();
  Table.Indexes()->Add(index.release());
  return result;
}

TSQLiteUniqueConstraintInfo* AddUnique(TSQLiteTableInfo& Table, const QStringList& Columns) {
  auto unique = std::make_unique<TSQLiteUniqueConstraintInfo>();
  for (const QString& name : Columns) {
    auto column = std::make_unique<TSQLiteIndexFieldInfo>();
    column->SetFieldName(name);
    unique->Fields()->Add(column.release());
  }
  TSQLiteUniqueConstraintInfo* result = unique.get();
  Table.UniqueConstraints()->Add(unique.release());
  return result;
}

// The parent table is set before the parent key, because changing the table empties the key; the
// other order would lose ParentKey.
TSQLiteForeignKeyInfo* AddForeignKey(TSQLiteTableInfo& Table, const QStringList& Child, const QString& Parent,
                                     const QStringList& ParentKey) {
  auto key = std::make_unique<TSQLiteForeignKeyInfo>();
  key->SetParentTableName(Parent);
  key->SetChildKey(Child);
  key->SetParentKey(ParentKey);
  TSQLiteForeignKeyInfo* result = key.get();
  Table.ForeignKeys()->Add(key.release());
  return result;
}

// The event is set before the columns, since a change to an event other than UPDATE OF clears
// them.
TSQLiteTriggerInfo* AddTrigger(TSQLiteTableInfo& Table, const QString& Name, const QString& Event, const QString& Body,
                               const QStringList& Columns) {
  auto trigger = std::make_unique<TSQLiteTriggerInfo>();
  trigger->SetTriggerName(Name);
  trigger->SetWhenClause(QStringLiteral("AFTER"));
  trigger->SetDatabaseEvent(Event);
  trigger->SetColumns(Columns);
  trigger->SetTriggerBody(Body);
  TSQLiteTriggerInfo* result = trigger.get();
  Table.Triggers()->Add(trigger.release());
  return result;
}

// The function pointers repeat the C signatures of the engine with its handle types as void
// pointers, which spares the tests an engine header.
struct TEngineDatabase::TApi {
  void* Library = nullptr;
  int (*Open)(const char*, void**, int, const char*) = nullptr;
  int (*Close)(void*) = nullptr;
  int (*Exec)(void*, const char*, int (*)(void*, int, char**, char**), void*, char**) = nullptr;
  void (*Free)(void*) = nullptr;
};

TEngineDatabase::TEngineDatabase(const char* LibraryName, const QString& FileName) : FApi(std::make_unique<TApi>()) {
  // RTLD_LOCAL keeps this engine's symbols out of the global scope, so its sqlite3 functions do
  // not mix with those of an engine already in the process.
  FApi->Library = dlopen(LibraryName, RTLD_NOW | RTLD_LOCAL);
  if (!FApi->Library)
    return;
  FApi->Open = reinterpret_cast<decltype(FApi->Open)>(dlsym(FApi->Library, "sqlite3_open_v2"));
  FApi->Close = reinterpret_cast<decltype(FApi->Close)>(dlsym(FApi->Library, "sqlite3_close"));
  FApi->Exec = reinterpret_cast<decltype(FApi->Exec)>(dlsym(FApi->Library, "sqlite3_exec"));
  FApi->Free = reinterpret_cast<decltype(FApi->Free)>(dlsym(FApi->Library, "sqlite3_free"));
  constexpr int openReadWriteCreate = 0x2 | 0x4;
  // The buffer has to be a named variable: the open call gets a pointer into it.
  const QByteArray file = FileName.isEmpty() ? QByteArray(":memory:") : FileName.toUtf8();
  if (FApi->Open && FApi->Open(file.constData(), &FDb, openReadWriteCreate, nullptr) != 0) {
    // SQLite can hand out a handle even when opening fails, and that handle still has to be
    // closed. Clearing FDb then makes Available() answer false.
    FApi->Close(FDb);
    FDb = nullptr;
  }
}

TEngineDatabase::~TEngineDatabase() {
  if (FDb)
    FApi->Close(FDb);
  // Last, because the close function called above lives in the library being unloaded.
  if (FApi->Library)
    dlclose(FApi->Library);
}

QString TEngineDatabase::Exec(const QString& SQL) {
  char* error = nullptr;
  const int rc = FApi->Exec(FDb, SQL.toUtf8().constData(), nullptr, nullptr, &error);
  const QString message = error ? QString::fromUtf8(error) : QString();
  // The engine allocated the text, so the engine's own free must release it, after the copy above.
  // Freeing null does nothing, which covers success.
  FApi->Free(error);
  // A failure without text still has to differ from success, so a code of 5 would come back as
  // "error 5".
  return rc == 0 ? QString() : (message.isEmpty() ? QStringLiteral("error %1").arg(rc) : message);
}

QStringList TEngineDatabase::Column(const QString& SQL) {
  QStringList result;
  // Captures nothing, so it converts to the plain function pointer the engine expects; the result
  // list travels through the data argument. Returning 0 lets the query go on, and a NULL value
  // becomes a null string, which keeps one entry per row.
  auto callback = [](void* data, int count, char** values, char**) -> int {
    if (count > 0)
      static_cast<QStringList*>(data)->append(values[0] ? QString::fromUtf8(values[0]) : QString());
    return 0;
  };
  FApi->Exec(FDb, SQL.toUtf8().constData(), callback, &result, nullptr);
  return result;
}
