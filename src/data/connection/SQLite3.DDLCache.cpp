#include "SQLite3.DDLCache.h"

#include "Data.QuoteTools.h"
#include "SQLite3.Database.h"
#include "SQLite3.ParserTools.h"
#include "SQLite3.SQLClasses.Schema.h"
#include "SysUtils.h"
#include "System.Collections.h"

namespace {

const QString cTable = QStringLiteral("table");
const QString cView = QStringLiteral("view");
const QString cIndex = QStringLiteral("index");
const QString cTrigger = QStringLiteral("trigger");

QString ItemKey(const QString& ItemType, const QString& RawName) {
  return AsciiLower(ItemType) + u'|' + AsciiLower(RawName);
}

bool EndsWithText(const QString& Text, const QString& Suffix) {
  return Text.size() > Suffix.size() && Text.endsWith(Suffix, Qt::CaseInsensitive);
}

bool IsFtsModule(const QString& Module) {
  return SameIdentifier(Module, QStringLiteral("fts3")) || SameIdentifier(Module, QStringLiteral("fts4")) ||
         SameIdentifier(Module, QStringLiteral("fts5"));
}

// What a row says of itself alone: its full and short names, whether it is a system table or a
// virtual table (and of which module). Made once when the row is read; copies keep it.
void Classify(TDDLItem* Row) {
  const bool isTable = Row->ItemType == cTable;
  if (!isTable && Row->ItemType != cView) {
    Row->FullName = Row->ShortName = Row->Name;
  } else {
    Row->FullName = QuoteRawIdentifierIfNeeded(Row->DatabaseName) + u'.' + Row->Name;
    Row->ShortName = SameIdentifier(Row->DatabaseName, QStringLiteral("main")) ? Row->Name : Row->FullName;
  }
  if (!isTable)
    return;
  Row->IsSystem = Row->RawTableName.startsWith(QStringLiteral("sqlite_"), Qt::CaseInsensitive);
  if (Row->SQL.contains(QLatin1String("USING"), Qt::CaseInsensitive) &&
      Row->SQL.contains(QLatin1String("VIRTUAL"), Qt::CaseInsensitive)) {
    // A text that does not parse is no CREATE VIRTUAL TABLE the model could use: it stays a table.
    std::unique_ptr<TSQLStmt> statement = TryParseStatement(Row->SQL);
    if (auto* virtualTable = dynamic_cast<TCreateVirtualTableStmt*>(statement.get())) {
      Row->IsVirtual = true;
      Row->ModuleName = UnquoteIdentifier(virtualTable->ModuleName());
      Row->ModuleArguments = virtualTable->Arguments().join(u'\n').trimmed();
    }
  }
}

} // namespace

QString AsciiLower(const QString& Text) {
  QString result = Text;
  for (QChar& c : result)
    if (c >= u'A' && c <= u'Z')
      c = QChar(c.unicode() + 32);
  return result;
}

// ---- TDDLItem -----------------------------------------------------------------------------------

bool TDDLItem::Equals(const TDDLItem* Source) const {
  if (Source == this)
    return true;
  if (!Source || SQL != Source->SQL || DatabaseName != Source->DatabaseName ||
      Indexes.size() != Source->Indexes.size() || Triggers.size() != Source->Triggers.size() ||
      IsFtsShadow != Source->IsFtsShadow || IsRtreeShadow != Source->IsRtreeShadow)
    return false;
  for (qsizetype i = 0; i < Indexes.size(); ++i)
    if (!Indexes.at(i)->Equals(Source->Indexes.at(i)))
      return false;
  for (qsizetype i = 0; i < Triggers.size(); ++i)
    if (!Triggers.at(i)->Equals(Source->Triggers.at(i)))
      return false;
  return true;
}

// ---- TDatabaseDDL -------------------------------------------------------------------------------

void TDatabaseDDL::Add(std::unique_ptr<TDDLItem> DDLItem) {
  const QString key = ItemKey(DDLItem->ItemType, DDLItem->RawName);
  if (FDDLItemCache.contains(key))
    throw EListError(QStringLiteral("Duplicates not allowed"));
  DDLItem->FDatabaseDDL = this;
  FDDLItemCache.insert(key, DDLItem.get());
  FItems.push_back(std::move(DDLItem));
}

TDDLItem* TDatabaseDDL::AddStoredRow(const QString& Name, const QString& Type, const QString& TableName,
                                     const QString& SQL) {
  auto row = std::make_unique<TDDLItem>();
  row->RawName = Name;
  row->Name = QuoteRawIdentifierIfNeeded(Name);
  row->ItemType = Type;
  row->RawTableName = TableName;
  row->TableName = QuoteRawIdentifierIfNeeded(TableName);
  row->SQL = SQL;
  row->DatabaseName = FDatabaseName;
  Classify(row.get());
  TDDLItem* added = row.get();
  Add(std::move(row));
  return added;
}

TDDLItem* TDatabaseDDL::AddSchemaTableRow() {
  const bool temp = SameIdentifier(FDatabaseName, QStringLiteral("temp"));
  const QString master = temp ? QStringLiteral("sqlite_temp_master") : QStringLiteral("sqlite_master");
  TDDLItem* row = AddStoredRow(master, cTable, master,
                               QStringLiteral("CREATE TABLE ") + master +
                                   QStringLiteral("(\r\n    type TEXT,\r\n    name TEXT,\r\n    tbl_name TEXT,\r\n"
                                                  "    rootpage INTEGER,\r\n    sql TEXT)"));
  row->IsSchemaTable = true;
  return row;
}

bool TDatabaseDDL::TryGetValue(const QString& ItemType, const QString& ItemName, TDDLItem*& DDLItem) const {
  DDLItem = Find(ItemType, UnquoteIdentifier(ItemName));
  return DDLItem != nullptr;
}

TDDLItem* TDatabaseDDL::GetItem(const QString& ItemType, const QString& ItemName) const {
  TDDLItem* item = nullptr;
  if (!TryGetValue(ItemType, ItemName, item))
    throw EListError(QStringLiteral("Item not found"));
  return item;
}

TDDLItem* TDatabaseDDL::Find(const QString& ItemType, const QString& RawName) const {
  return FDDLItemCache.value(ItemKey(ItemType, RawName));
}

TDDLItem* TDatabaseDDL::FindObject(const QString& RawName) const {
  for (const QString& type : {cTable, cView, cIndex, cTrigger})
    if (TDDLItem* row = Find(type, RawName))
      return row->IsSchemaTable ? nullptr : row;
  return nullptr;
}

// ---- TDDLInternalCache --------------------------------------------------------------------------

void TDDLInternalCache::Clear() {
  FByName.clear();
  FSchemas.clear();
}

TDatabaseDDL* TDDLInternalCache::FindSchema(const QString& DatabaseName) const {
  return FByName.value(AsciiLower(DatabaseName));
}

int TDDLInternalCache::TotalObjectCount() const {
  int count = 0;
  for (const auto& schema : FSchemas)
    count += schema->Count();
  return count;
}

bool TDDLInternalCache::Matches(const QStringList& Names, const QList<qint64>& Versions) const {
  if (Count() != Names.size() || Names.size() != Versions.size())
    return false;
  for (int i = 0; i < Count(); ++i)
    if (FSchemas.at(i)->DatabaseName() != Names.at(i) || FSchemas.at(i)->SchemaVersion() != Versions.at(i))
      return false;
  return true;
}

TDatabaseDDL* TDDLInternalCache::NewSchema(const QString& DatabaseName, qint64 SchemaVersion) {
  auto schema = std::make_unique<TDatabaseDDL>(this, DatabaseName);
  schema->SetSchemaVersion(SchemaVersion);
  TDatabaseDDL* added = schema.get();
  FByName.insert(AsciiLower(DatabaseName), added);
  FSchemas.push_back(std::move(schema));
  return added;
}

TDatabaseDDL* TDDLInternalCache::CopySchema(const TDatabaseDDL& Source, bool KeepViewFacts) {
  TDatabaseDDL* schema = NewSchema(Source.DatabaseName(), Source.SchemaVersion());
  for (const auto& row : Source.Items()) {
    auto copy = std::make_unique<TDDLItem>();
    copy->DatabaseName = row->DatabaseName;
    copy->Name = row->Name;
    copy->RawName = row->RawName;
    copy->ItemType = row->ItemType;
    copy->TableName = row->TableName;
    copy->RawTableName = row->RawTableName;
    copy->SQL = row->SQL;
    copy->IsVirtual = row->IsVirtual;
    copy->ModuleName = row->ModuleName;
    copy->ModuleArguments = row->ModuleArguments;
    copy->IsSystem = row->IsSystem;
    copy->IsSchemaTable = row->IsSchemaTable;
    copy->FullName = row->FullName;
    copy->ShortName = row->ShortName;
    // A table's facts come from its own schema alone, which did not change.
    if (row->ItemType == cTable || KeepViewFacts)
      copy->Facts = row->Facts;
    schema->Add(std::move(copy));
  }
  return schema;
}

void TDDLInternalCache::Resolve(TDDLItem* Row) {
  TDatabaseDDL* schema = Row->DatabaseDDL();
  // An object whose owner is missing (a temporary trigger on a table of a schema detached since)
  // stays unattached: one such row must not make the whole schema unreadable.
  if (Row->ItemType == cIndex) {
    if (TDDLItem* table = schema->Find(cTable, Row->RawTableName))
      table->Indexes.append(Row);
  } else if (Row->ItemType == cTrigger) {
    TDDLItem* owner = schema->Find(cTable, Row->RawTableName);
    if (!owner)
      owner = schema->Find(cView, Row->RawTableName);
    if (!owner && SameIdentifier(Row->DatabaseName, QStringLiteral("temp")))
      for (const auto& other : FSchemas)
        if ((owner = other->Find(cTable, Row->RawTableName)) || (owner = other->Find(cView, Row->RawTableName)))
          break;
    if (owner)
      owner->Triggers.append(Row);
  }
}

void TDDLInternalCache::DetectShadow(TDatabaseDDL* Schema, TDDLItem* Row) const {
  if (Row->ItemType != cTable)
    return;
  struct TSuffix {
    const char16_t* Suffix;
    std::initializer_list<const char16_t*> Modules;
  };
  static const TSuffix suffixes[] = {
      {u"_content", {u"fts3", u"fts4", u"fts5"}},
      {u"_segdir", {u"fts3", u"fts4"}},
      {u"_segments", {u"fts3", u"fts4"}},
      {u"_stat", {u"fts4"}},
      {u"_docsize", {u"fts4", u"fts5"}},
      {u"_config", {u"fts5"}},
      {u"_data", {u"fts5"}},
      {u"_idx", {u"fts5"}},
  };
  const QString& name = Row->RawName;
  for (const TSuffix& entry : suffixes) {
    const QString suffix = QString::fromUtf16(entry.Suffix);
    if (!EndsWithText(name, suffix))
      continue;
    TDDLItem* owner = Schema->Find(cTable, name.left(name.size() - suffix.size()));
    if (!owner || !owner->IsVirtual || !IsFtsModule(owner->ModuleName))
      continue;
    for (const char16_t* module : entry.Modules)
      if (SameIdentifier(owner->ModuleName, QString::fromUtf16(module))) {
        Row->IsFtsShadow = true;
        break;
      }
    if (Row->IsFtsShadow)
      break;
  }
  const QString& tableName = Row->RawTableName;
  for (const char16_t* suffix : {u"_node", u"_rowid", u"_parent"}) {
    const QString text = QString::fromUtf16(suffix);
    if (!EndsWithText(tableName, text))
      continue;
    TDDLItem* owner = Schema->Find(cTable, tableName.left(tableName.size() - text.size()));
    if (owner && owner->IsVirtual && SameIdentifier(owner->ModuleName, QStringLiteral("rtree")))
      Row->IsRtreeShadow = true;
  }
}

void TDDLInternalCache::Link() {
  for (const auto& schema : FSchemas)
    for (const auto& row : schema->Items()) {
      row->Indexes.clear();
      row->Triggers.clear();
      row->IsFtsShadow = row->IsRtreeShadow = false;
    }
  for (const auto& schema : FSchemas) {
    for (const auto& row : schema->Items())
      Resolve(row.get());
    for (const auto& row : schema->Items())
      DetectShadow(schema.get(), row.get());
  }
}

namespace {

template <class F>
void CollectNames(const TDatabaseDDL* Schema, QStringList& List, QList<TDDLItem*>* Rows, bool Short, F Wanted) {
  if (!Schema)
    return;
  for (const auto& row : Schema->Items())
    if (Wanted(row.get())) {
      List.append(Short ? row->ShortName : row->Name);
      if (Rows)
        Rows->append(row.get());
    }
}

} // namespace

void TDDLInternalCache::GetTableNames(const QString& DatabaseName, QStringList& List, bool IncludeSystemTables,
                                      QList<TDDLItem*>* Rows) const {
  CollectNames(FindSchema(DatabaseName), List, Rows, false, [&](const TDDLItem* row) {
    return row->ItemType == cTable && !row->IsVirtual && (IncludeSystemTables || !row->IsSystem);
  });
}

void TDDLInternalCache::GetViewNames(const QString& DatabaseName, QStringList& List, QList<TDDLItem*>* Rows) const {
  CollectNames(FindSchema(DatabaseName), List, Rows, false, [](const TDDLItem* row) { return row->ItemType == cView; });
}

void TDDLInternalCache::GetVirtualTableNames(const QString& DatabaseName, QStringList& List,
                                             QList<TDDLItem*>* Rows) const {
  CollectNames(FindSchema(DatabaseName), List, Rows, false, [](const TDDLItem* row) { return row->IsVirtual; });
}

void TDDLInternalCache::GetTableNames(QStringList& List, bool IncludeSystemTables, QList<TDDLItem*>* Rows) const {
  for (const auto& schema : FSchemas)
    CollectNames(schema.get(), List, Rows, true, [&](const TDDLItem* row) {
      return row->ItemType == cTable && (IncludeSystemTables || !row->IsSystem) && !row->IsRtreeShadow;
    });
}

void TDDLInternalCache::GetViewNames(QStringList& List, QList<TDDLItem*>* Rows) const {
  for (const auto& schema : FSchemas)
    CollectNames(schema.get(), List, Rows, true, [](const TDDLItem* row) { return row->ItemType == cView; });
}

void TDDLInternalCache::GetVirtualTableNames(QStringList& List, QList<TDDLItem*>* Rows) const {
  for (const auto& schema : FSchemas)
    CollectNames(schema.get(), List, Rows, true, [](const TDDLItem* row) { return row->IsVirtual; });
}

// ---- TDDLItemSet --------------------------------------------------------------------------------

void TDDLItemSet::Insert(const QString& Key, TDDLItem* Item) {
  auto it = FIndex.find(Key);
  if (it != FIndex.end()) {
    FItems[FItems.indexOf(it.value())] = Item;
    it.value() = Item;
    return;
  }
  FIndex.insert(Key, Item);
  FItems.append(Item);
}

void TDDLItemSet::Clear() {
  FIndex.clear();
  FItems.clear();
}

// ---- TDDLCache ----------------------------------------------------------------------------------

TDDLCache::TDDLCache()
    : FOld(std::make_shared<TDDLInternalCache>()), FCurrent(std::make_shared<TDDLInternalCache>()) {}

TDDLCache::~TDDLCache() = default;

void TDDLCache::Clear() {
  FAdded.Clear();
  FModified.Clear();
  FDeleted.Clear();
  FOld = std::make_shared<TDDLInternalCache>();
  FCurrent = std::make_shared<TDDLInternalCache>();
}

void TDDLCache::Refresh(TDLSQLiteDatabase* Database, const TSnapshotProgress& Progress) {
  if (Progress)
    Progress(QStringLiteral("Reading metadata objects"), 0, 0);
  FAdded.Clear();
  FModified.Clear();
  FDeleted.Clear();
  // The connection reads into a fresh snapshot: a failed read keeps both snapshots whole.
  std::shared_ptr<TDDLInternalCache> next = Database && Database->GetConnected()
                                                ? Database->SchemaSnapshot(Progress)
                                                : std::make_shared<TDDLInternalCache>();
  FOld = std::move(FCurrent);
  FCurrent = std::move(next);
  const auto compared = [](const TDDLItem* row) { return row->ItemType == cTable || row->ItemType == cView; };
  // The same snapshot again: nothing moved.
  if (FOld != FCurrent) {
    for (const auto& schema : FCurrent->FSchemas) {
      const TDatabaseDDL* oldSchema = FOld->FindSchema(schema->DatabaseName());
      for (const auto& row : schema->Items()) {
        if (!compared(row.get()))
          continue;
        TDDLItem* old = oldSchema ? oldSchema->Find(row->ItemType, row->RawName) : nullptr;
        if (!old)
          FAdded.Insert(AsciiLower(row->ShortName), row.get());
        else if (!row->Equals(old)) {
          if (row->IsVirtual != old->IsVirtual) {
            FDeleted.Insert(AsciiLower(old->ShortName), old);
            FAdded.Insert(AsciiLower(row->ShortName), row.get());
          } else
            FModified.Insert(AsciiLower(row->ShortName), row.get());
        }
      }
    }
    for (const auto& schema : FOld->FSchemas) {
      const TDatabaseDDL* newSchema = FCurrent->FindSchema(schema->DatabaseName());
      for (const auto& row : schema->Items())
        if (compared(row.get()) && (!newSchema || !newSchema->Find(row->ItemType, row->RawName)))
          FDeleted.Insert(AsciiLower(row->ShortName), row.get());
    }
  }
  if (Progress)
    Progress(QStringLiteral("Ready!"), 0, 0);
}

TDDLItem* TDDLCache::GetDDL(const QString& ItemType, const QString& DatabaseName, const QString& Name) const {
  const TDatabaseDDL* schema = FCurrent->FindSchema(DatabaseName.isEmpty() ? QStringLiteral("main") : DatabaseName);
  return schema ? schema->Find(ItemType, Name) : nullptr;
}

TDDLItem* TDDLCache::GetTableDDL(const QString& DatabaseName, const QString& TableName) const {
  return GetDDL(cTable, UnquoteIdentifier(DatabaseName), UnquoteIdentifier(TableName));
}

TDDLItem* TDDLCache::GetViewDDL(const QString& DatabaseName, const QString& ViewName) const {
  return GetDDL(cView, UnquoteIdentifier(DatabaseName), UnquoteIdentifier(ViewName));
}

TDDLItem* TDDLCache::GetTableDDL(const QString& FullName) const {
  QString schema, name;
  SplitQualifiedName(FullName, schema, name);
  return GetDDL(cTable, schema, name);
}

TDDLItem* TDDLCache::GetViewDDL(const QString& FullName) const {
  QString schema, name;
  SplitQualifiedName(FullName, schema, name);
  return GetDDL(cView, schema, name);
}
