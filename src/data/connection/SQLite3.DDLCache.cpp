/*
 * Turns the rows of a database's schema tables into linked snapshots and works out which tables
 * and views differ between two of them. A schema is filled row by row through AddStoredRow or
 * taken over with CopySchema, and Link must run after all schemas are in place, because it
 * resolves owners by key across the whole snapshot. Rows are held by shared_ptr in the schemas,
 * possibly of several snapshots at once, while the hashes, attachment lists and difference sets
 * hold plain pointers into them. Refresh moves the current snapshot to the old one, takes the next
 * from the connection and compares the two by row key. Lookups by name end in the same keys, which
 * fold only A to Z.
 */
#include "SQLite3.DDLCache.h"

#include "Data.QuoteTools.h"
#include "SQLite3.Database.h"
#include "SQLite3.ParserTools.h"
#include "SQLite3.SQLClasses.Schema.h"
#include "SysUtils.h"
#include "System.Unicode.Tools.h"

#include "System.Collections.h"
#include <QSet>

namespace {

const QString cTable = QStringLiteral("table");
const QString cView = QStringLiteral("view");
const QString cIndex = QStringLiteral("index");
const QString cTrigger = QStringLiteral("trigger");

// The type as one character (the four types the engine stores; anything else by its name) and the
// name with A-Z folded: one allocation per key, built for every row a snapshot reads.
QString ItemKey(const QString& ItemType, const QString& RawName) {
  // Type and name share one string, so a single hash serves all types: the table Orders gives
  // "t|orders", an index of the same name "i|orders". Triggers take "r" because "t" belongs to
  // tables.
  QString key;
  if (ItemType == cTable)
    key = QStringLiteral("t|");
  else if (ItemType == cIndex)
    key = QStringLiteral("i|");
  else if (ItemType == cView)
    key = QStringLiteral("v|");
  else if (ItemType == cTrigger)
    key = QStringLiteral("r|");
  else
    key = AsciiLower(ItemType) + QStringLiteral("||");
  const qsizetype start = key.size();
  // The name is folded straight into the resized buffer, which spares the temporary string
  // AsciiLower would make. 'A' (65) becomes 'a' (97); a letter outside ASCII stays as it is.
  key.resize(start + RawName.size());
  QChar* out = key.data() + start;
  for (const QChar c : RawName)
    *out++ = c >= u'A' && c <= u'Z' ? QChar(c.unicode() + 32) : c;
  return key;
}

// The strict size comparison leaves at least one character in front of the suffix: a table named
// just "_content" does not match, since the owner's name would be empty.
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
  // Reads DatabaseName, Name, ItemType, RawTableName and SQL, so all of these must be set before
  // the call.
  const bool isTable = Row->ItemType == cTable;
  if (!isTable && Row->ItemType != cView) {
    Row->FullName = Row->ShortName = Row->Name;
  } else {
    // A table orders in main gets the full name main.orders and the short name orders; in an
    // attached schema aux both are aux.orders. The short names key the difference sets, so the
    // schema prefix keeps equally named tables of two schemas apart there.
    Row->FullName = QuoteRawIdentifierIfNeeded(Row->DatabaseName) + u'.' + Row->Name;
    Row->ShortName = SameIdentifier(Row->DatabaseName, QStringLiteral("main")) ? Row->Name : Row->FullName;
  }
  if (!isTable)
    return;
  Row->IsSystem = Row->RawTableName.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive);
  // The engine stores every virtual table's text from "CREATE VIRTUAL TABLE" on.
  if (Row->SQL.startsWith(QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive)) {
    // A text that does not parse is no CREATE VIRTUAL TABLE the model could use: it stays a table.
    std::unique_ptr<TSQLStmt> statement = TryParseStatement(Row->SQL);
    // A null statement makes the cast null as well, so a text that fails to parse and one that
    // parses to another statement both leave the virtual fields at their defaults.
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
  // Names are not compared: Refresh has already paired the two rows by key. Attachments are
  // compared by position, so the same indexes read in another order count as a difference. The
  // recursion ends after one level, because Link attaches rows to tables and views only.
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

void TDatabaseDDL::Add(std::shared_ptr<TDDLItem> DDLItem) {
  // The key may already be set by AddStoredRow; otherwise it is made here. The duplicate check
  // comes before either container is touched, so a raise leaves the schema as it was.
  if (DDLItem->Key.isEmpty())
    DDLItem->Key = ItemKey(DDLItem->ItemType, DDLItem->RawName);
  if (FDDLItemCache.contains(DDLItem->Key))
    throw EListError(QStringLiteral("Duplicates not allowed"));
  // The hash holds a plain pointer that lives as long as the shared_ptr in FItems. Whatever
  // replaces or removes a row in one container must do the same in the other.
  FDDLItemCache.insert(DDLItem->Key, DDLItem.get());
  FItems.push_back(std::move(DDLItem));
}

TDDLItem* TDatabaseDDL::AddStoredRow(const QString& Name, const QString& Type, const QString& TableName,
                                     const QString& SQL) {
  auto row = std::make_shared<TDDLItem>();
  row->RawName = Name;
  row->Name = QuoteRawIdentifierIfNeeded(Name);
  row->ItemType = Type;
  row->RawTableName = TableName;
  // A table's or a view's row names itself: its names and key are shared, not made twice.
  const bool ownTable = TableName == Name;
  row->TableName = ownTable ? row->Name : QuoteRawIdentifierIfNeeded(TableName);
  row->SQL = SQL;
  row->DatabaseName = FDatabaseName;
  // The key is built with the table type whatever the row is: an index ix on Orders has the key
  // "i|ix" and the table key "t|orders", which Link looks up directly. For a trigger on a view
  // this key finds nothing, and Link then searches the views.
  row->TableKey = ItemKey(cTable, TableName);
  if (ownTable && Type == cTable)
    row->Key = row->TableKey;
  Classify(row.get());
  // The pointer is taken before the move empties row. It stays valid because the schema now owns
  // the object.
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
  // Set after the row is added, since Classify does not know this flag. FindObject relies on it to
  // hide the row, while Find and the name lists still see it; its "sqlite_" prefix also makes it a
  // system table.
  row->IsSchemaTable = true;
  return row;
}

bool TDatabaseDDL::TryGetValue(const QString& ItemType, const QString& ItemName, TDDLItem*& DDLItem) const {
  // ItemName is unquoted here because Find expects a raw name. On a miss DDLItem is overwritten
  // with null, so a value the caller had in it does not survive.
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
  // QHash::value gives a null pointer for an absent key and, unlike operator[] on a mutable hash,
  // inserts nothing.
  return FDDLItemCache.value(ItemKey(ItemType, RawName));
}

TDDLItem* TDatabaseDDL::FindObject(const QString& RawName) const {
  // The order decides when names coincide: a table and a trigger both called log give the table. A
  // hit on the schema's own table ends the search with null instead of trying the later types.
  for (const QString& type : {cTable, cView, cIndex, cTrigger})
    if (TDDLItem* row = Find(type, RawName))
      return row->IsSchemaTable ? nullptr : row;
  return nullptr;
}

// ---- TDDLInternalCache --------------------------------------------------------------------------

namespace {

// A row as read, without what a snapshot attaches to it; its facts only when KeepFacts.
std::shared_ptr<TDDLItem> CopyRow(const TDDLItem& Row, bool KeepFacts) {
  // Fields are copied one by one, so a field added to TDDLItem must be added here too or copies
  // lose it. The attachment lists are copied as plain pointers; Link compares them with the wanted
  // lists and replaces them where they differ.
  auto copy = std::make_shared<TDDLItem>();
  copy->DatabaseName = Row.DatabaseName;
  copy->Name = Row.Name;
  copy->RawName = Row.RawName;
  copy->ItemType = Row.ItemType;
  copy->TableName = Row.TableName;
  copy->RawTableName = Row.RawTableName;
  copy->SQL = Row.SQL;
  copy->IsVirtual = Row.IsVirtual;
  copy->ModuleName = Row.ModuleName;
  copy->ModuleArguments = Row.ModuleArguments;
  copy->IsSystem = Row.IsSystem;
  copy->IsSchemaTable = Row.IsSchemaTable;
  copy->FullName = Row.FullName;
  copy->ShortName = Row.ShortName;
  copy->IsFtsShadow = Row.IsFtsShadow;
  copy->IsRtreeShadow = Row.IsRtreeShadow;
  copy->Indexes = Row.Indexes;
  copy->Triggers = Row.Triggers;
  copy->Key = Row.Key;
  copy->TableKey = Row.TableKey;
  if (KeepFacts)
    copy->Facts = Row.Facts;
  return copy;
}

// The shadow marks of a table row in its schema: a full-text table's or an R-tree's own tables.
void ShadowMarks(const TDatabaseDDL& Schema, const TDDLItem& Row, bool& Fts, bool& Rtree) {
  Fts = Rtree = false;
  if (Row.ItemType != cTable)
    return;
  struct TSuffix {
    QString Suffix;
    QStringList Modules;
  };
  // Each suffix counts only for the modules listed with it: docs_segdir is marked when docs is an
  // fts4 table, but not when it is an fts5 table.
  static const TSuffix ftsSuffixes[] = {
      {QStringLiteral("_content"), {QStringLiteral("fts3"), QStringLiteral("fts4"), QStringLiteral("fts5")}},
      {QStringLiteral("_segdir"), {QStringLiteral("fts3"), QStringLiteral("fts4")}},
      {QStringLiteral("_segments"), {QStringLiteral("fts3"), QStringLiteral("fts4")}},
      {QStringLiteral("_stat"), {QStringLiteral("fts4")}},
      {QStringLiteral("_docsize"), {QStringLiteral("fts4"), QStringLiteral("fts5")}},
      {QStringLiteral("_config"), {QStringLiteral("fts5")}},
      {QStringLiteral("_data"), {QStringLiteral("fts5")}},
      {QStringLiteral("_idx"), {QStringLiteral("fts5")}},
  };
  static const QString rtreeSuffixes[] = {QStringLiteral("_node"), QStringLiteral("_rowid"), QStringLiteral("_parent")};
  const QString& name = Row.RawName;
  // Only a name with a suffix can be a shadow table's.
  if (!name.contains(u'_'))
    return;
  for (const TSuffix& entry : ftsSuffixes) {
    if (!EndsWithText(name, entry.Suffix))
      continue;
    // Cutting the suffix gives the owner's name: docs_content leads to docs, which must be a
    // virtual table in the same schema. The name alone proves nothing, so an ordinary table called
    // page_content stays unmarked when there is no full-text table page.
    const TDDLItem* owner = Schema.Find(cTable, name.left(name.size() - entry.Suffix.size()));
    if (!owner || !owner->IsVirtual || !IsFtsModule(owner->ModuleName))
      continue;
    for (const QString& module : entry.Modules)
      if (SameIdentifier(owner->ModuleName, module)) {
        Fts = true;
        break;
      }
    if (Fts)
      break;
  }
  const QString& tableName = Row.RawTableName;
  for (const QString& suffix : rtreeSuffixes) {
    if (!EndsWithText(tableName, suffix))
      continue;
    const TDDLItem* owner = Schema.Find(cTable, tableName.left(tableName.size() - suffix.size()));
    if (owner && owner->IsVirtual && SameIdentifier(owner->ModuleName, QStringLiteral("rtree")))
      Rtree = true;
  }
}

} // namespace

void TDDLInternalCache::Clear() {
  // The name hash points into FSchemas, so it is emptied before the schemas it refers to are
  // destroyed.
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
  // The sizes are checked first so that the loop can index all three lists. Names are compared
  // exactly, case and order included, unlike in FindSchema.
  if (Count() != Names.size() || Names.size() != Versions.size())
    return false;
  for (int i = 0; i < Count(); ++i)
    if (FSchemas.at(i)->DatabaseName() != Names.at(i) || FSchemas.at(i)->SchemaVersion() != Versions.at(i))
      return false;
  return true;
}

TDatabaseDDL* TDDLInternalCache::NewSchema(const QString& DatabaseName, qint64 SchemaVersion) {
  auto schema = std::make_unique<TDatabaseDDL>(DatabaseName);
  schema->SetSchemaVersion(SchemaVersion);
  // The schema lives on the heap behind a unique_ptr, so this pointer and the one in FByName stay
  // valid when FSchemas grows.
  TDatabaseDDL* added = schema.get();
  FByName.insert(AsciiLower(DatabaseName), added);
  FSchemas.push_back(std::move(schema));
  return added;
}

TDatabaseDDL* TDDLInternalCache::CopySchema(const TDatabaseDDL& Source, qint64 SchemaVersion, bool KeepViews,
                                            const QStringList& LeftOut) {
  TDatabaseDDL* schema = NewSchema(Source.DatabaseName(), SchemaVersion);
  // Copying the containers shares the row objects and raises their use counts, which is how Link
  // later tells that it may not change a row in place.
  schema->FDDLItemCache = Source.FDDLItemCache;
  schema->FItems = Source.FItems;
  if (!LeftOut.isEmpty())
    std::erase_if(schema->FItems, [&](const std::shared_ptr<TDDLItem>& row) {
      // Matching on tbl_name takes a table out together with its indexes and triggers: leaving out
      // orders also drops an index ix_orders and any trigger on orders. The caller must add all of
      // them again before Link.
      for (const QString& table : LeftOut)
        if (SameTextAscii(row->RawTableName, table)) {
          schema->FDDLItemCache.remove(row->Key);
          return true;
        }
      return false;
    });
  if (!KeepViews)
    for (auto& row : schema->FItems)
      if (row->ItemType == cView) {
        // The copy carries no facts, so they are worked out anew. The hash entry must follow at
        // once, or lookups would still return the source snapshot's row.
        row = CopyRow(*row, false);
        schema->FDDLItemCache.insert(row->Key, row.get());
      }
  return schema;
}

void TDDLInternalCache::Link() {
  // What each table and view should hold in this snapshot: its indexes and triggers in reading
  // order, and its shadow marks.
  QHash<const TDDLItem*, QList<TDDLItem*>> indexes;
  // The wanted attachments are collected in full before any row is touched. The maps are keyed by
  // the row objects as they are now, and the second pass reads them before it swaps a row for its
  // copy.
  QHash<const TDDLItem*, QList<TDDLItem*>> triggers;
  for (const auto& schema : FSchemas)
    for (const auto& row : schema->FItems) {
      // An object whose owner is missing (a temporary trigger on a table of a schema detached
      // since) stays unattached: one such row must not make the whole schema unreadable.
      if (row->ItemType == cIndex) {
        if (const TDDLItem* table = schema->FDDLItemCache.value(row->TableKey))
          indexes[table].append(row.get());
      } else if (row->ItemType == cTrigger) {
        // The owner is sought as a table of the same schema, then as a view there. Only a trigger
        // in temp may go on to the other schemas; the assignments in that loop leave owner null
        // when none of them has the name.
        const TDDLItem* owner = schema->FDDLItemCache.value(row->TableKey);
        if (!owner)
          owner = schema->Find(cView, row->RawTableName);
        if (!owner && SameIdentifier(row->DatabaseName, QStringLiteral("temp")))
          for (const auto& other : FSchemas)
            if ((owner = other->Find(cTable, row->RawTableName)) || (owner = other->Find(cView, row->RawTableName)))
              break;
        if (owner)
          triggers[owner].append(row.get());
      }
    }
  // Stands for having no attachments, so a table that lost its last index compares unequal to its
  // old list and is updated like any other.
  const QList<TDDLItem*> none;
  for (const auto& schema : FSchemas)
    for (auto& row : schema->FItems) {
      if (row->ItemType != cTable && row->ItemType != cView)
        continue;
      const QList<TDDLItem*>& rowIndexes = indexes.contains(row.get()) ? indexes[row.get()] : none;
      const QList<TDDLItem*>& rowTriggers = triggers.contains(row.get()) ? triggers[row.get()] : none;
      bool fts = false, rtree = false;
      ShadowMarks(*schema, *row, fts, rtree);
      // The lists are compared by pointer, not by text: an index that was read again is a new
      // object, so its table is relinked even if the CREATE text is the same.
      if (row->Indexes == rowIndexes && row->Triggers == rowTriggers && row->IsFtsShadow == fts &&
          row->IsRtreeShadow == rtree)
        continue;
      // A row other snapshots hold stays as they see it: this snapshot gets a copy. A table's facts
      // depend on its indexes, not on its triggers.
      if (row.use_count() > 1) {
        // With a new trigger on orders the index list is equal and the copy keeps the facts; with
        // a new index it does not. The argument is evaluated on the old row, and the hash must
        // then point to the copy.
        row = CopyRow(*row, row->Indexes == rowIndexes);
        schema->FDDLItemCache.insert(row->Key, row.get());
      } else if (row->Indexes != rowIndexes) {
        // This has to happen before the new list is assigned below, after which the difference
        // could no longer be seen.
        row->Facts.reset();
      }
      row->Indexes = rowIndexes;
      row->Triggers = rowTriggers;
      row->IsFtsShadow = fts;
      row->IsRtreeShadow = rtree;
    }
}

namespace {

template <class F>
void CollectNames(const TDatabaseDDL* Schema, QStringList& List, QList<TDDLItem*>* Rows, bool Short, F Wanted) {
  if (!Schema)
    return;
  // Names are appended and nothing is cleared, so List and Rows correspond by position only if
  // they were equally long on entry.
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
    // Within one schema virtual tables are left out and R-tree shadow tables are kept; the
    // overload over all schemas does the reverse on both counts.
    return row->ItemType == cTable && !row->IsVirtual && (IncludeSystemTables || !row->IsSystem);
  });
}

void TDDLInternalCache::GetViewNames(const QString& DatabaseName, QStringList& List, QList<TDDLItem*>* Rows) const {
  CollectNames(FindSchema(DatabaseName), List, Rows, false, [](const TDDLItem* row) { return row->ItemType == cView; });
}

void TDDLInternalCache::GetVirtualTableNames(const QString& DatabaseName, QStringList& List,
                                             QList<TDDLItem*>* Rows) const {
  // Testing IsVirtual alone is enough, because Classify sets it only on rows of type table.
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
    // An item under a known key is replaced in its place: a second insert for the third entry
    // leaves it third. The old pointer must be looked up before the index entry is overwritten, as
    // it is what indexOf searches for.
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

TDDLCache::TDDLCache() : FOld(std::make_shared<TDDLInternalCache>()), FCurrent(std::make_shared<TDDLInternalCache>()) {}

TDDLCache::~TDDLCache() = default;

void TDDLCache::Clear() {
  // The sets hold plain pointers to rows of the two snapshots, so they are emptied before the
  // snapshots are released.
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
  std::shared_ptr<TDDLInternalCache> next =
      Database && Database->GetConnected() ? Database->Snapshot().SchemaSnapshot(Progress) : std::make_shared<TDDLInternalCache>();
  // This lets go of the snapshot before last, and its rows that nobody else holds are destroyed.
  // The sets were cleared above, so none of their pointers outlives its row.
  FOld = std::move(FCurrent);
  FCurrent = std::move(next);
  // Indexes and triggers are not reported themselves. A change to one shows up through Equals as a
  // modification of the table or view it is attached to.
  const auto compared = [](const TDDLItem* row) { return row->ItemType == cTable || row->ItemType == cView; };
  // The same snapshot again: nothing moved.
  if (FOld != FCurrent) {
    for (const auto& schema : FCurrent->FSchemas) {
      const TDatabaseDDL* oldSchema = FOld->FindSchema(schema->DatabaseName());
      for (const auto& row : schema->Items()) {
        if (!compared(row.get()))
          continue;
        // The key contains the type, so replacing a table orders by a view orders is no
        // modification: "v|orders" is new and goes to Added, "t|orders" is gone and goes to
        // Deleted, both under the short name orders.
        TDDLItem* old = oldSchema ? oldSchema->FDDLItemCache.value(row->Key) : nullptr;
        if (!old)
          FAdded.Insert(AsciiLower(row->ShortName), row.get());
        else if (!row->Equals(old)) {
          // A table that turned virtual, or back, keeps its key but counts as one object gone and
          // another come, so it goes into both sets and not into Modified.
          if (row->IsVirtual != old->IsVirtual) {
            FDeleted.Insert(AsciiLower(old->ShortName), old);
            FAdded.Insert(AsciiLower(row->ShortName), row.get());
          } else
            FModified.Insert(AsciiLower(row->ShortName), row.get());
        }
      }
    }
    for (const auto& schema : FOld->FSchemas) {
      // A null result means that the whole schema is gone, as after a detach; all its tables and
      // views then count as deleted.
      const TDatabaseDDL* newSchema = FCurrent->FindSchema(schema->DatabaseName());
      for (const auto& row : schema->Items())
        if (compared(row.get()) && (!newSchema || !newSchema->FDDLItemCache.contains(row->Key)))
          FDeleted.Insert(AsciiLower(row->ShortName), row.get());
    }
  }
  if (Progress)
    Progress(QStringLiteral("Ready!"), 0, 0);
}

TDDLItem* TDDLCache::GetDDL(const QString& ItemType, const QString& DatabaseName, const QString& Name) const {
  // Takes raw names; the public overloads strip the quotes or split the name first. An empty
  // schema name means main alone: temp and the attached schemas are not searched.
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
  // If the split leaves the schema empty, GetDDL falls back to main.
  SplitQualifiedName(FullName, schema, name);
  return GetDDL(cTable, schema, name);
}

TDDLItem* TDDLCache::GetViewDDL(const QString& FullName) const {
  QString schema, name;
  SplitQualifiedName(FullName, schema, name);
  return GetDDL(cView, schema, name);
}
