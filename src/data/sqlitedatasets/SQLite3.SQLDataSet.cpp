#include "SQLite3.SQLDataSet.h"
#include "SQLite3.Attachments.h"

#include <typeinfo>

#include "Data.BinaryTools.h"
#include "Data.Conversions.h"
#include "Data.Fields.h"
#include "Data.QuoteTools.h"
#include "DbCommon.TypeMapping.h"
#include "SQLite3.DataSetData.h"
#include "SQLite3.DataTypes.Storage.h"
#include "SQLite3.Database.h"
#include "SQLite3.OwnWrite.h"
#include "SQLite3.Parser.h"
#include "SQLite3.ReadLocks.h"
#include "SQLite3.RowIdentity.h"
#include "SQLiteRowEditor.h"
#include "SQLiteRowLoader.h"
#include "SysUtils.h"
#include "System.Abort.h"
#include "System.AfterCommit.h"
#include "System.Logging.h"
#include "System.ScopeGuard.h"
#include "System.Services.h"

#include <QUuid>
#include <algorithm>
#include <malloc.h>
#include <mutex>

namespace {

bool SameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

QString Text16(const void* text) { return EngineText16(text); }

// Characters below U+0080 other than letters, digits and "_" are left out of the hidden column's alias.
QString AliasPart(const QString& name) {
  QString result;
  for (QChar c : name)
    if (c.unicode() >= 0x80 || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
        c == u'_')
      result += c;
  return result;
}

QString QuotedText(const QString& text) {
  QString result = text;
  result.replace(u'\'', QStringLiteral("''"));
  return u'\'' + result + u'\'';
}

bool IsHiddenRowIDName(const QString& name) {
  return name.startsWith(QStringLiteral("quenlor.")) && name.contains(QStringLiteral("_rowid_"));
}

} // namespace

TDLSQLDataSet::TDLSQLDataSet(QObject* owner) : QObject(owner) {
  // Scrolling frees a window of small records and allocates the next one: by default the C library
  // hands the freed top of the heap back to the kernel each time and faults it in again, which took
  // about a third of the time of reading a large table to its end.
  static std::once_flag heapTuned;
  std::call_once(heapTuned, [] { mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024); });
  FCacheBlobs = true;
  FCanModify = false;
}

TDLSQLDataSet::~TDLSQLDataSet() {
  try {
    if (Active()) {
      if (State() == dsEdit || State() == dsInsert)
        Cancel();
      Close();
    }
  } catch (...) {
    HandleException();
  }
  FLikeHandle.reset();
  FSingleSQLHandle.reset();
  FKeptStatements.clear();
  FDatabase = nullptr;
}

// ---- Properties -----------------------------------------------------------------------------------

void TDLSQLDataSet::SetDatabase(TDLSQLiteDatabase* value) {
  if (value == FDatabase)
    return;
  if (Active()) {
    if (State() == dsEdit || State() == dsInsert)
      Cancel();
    Close();
  }
  FLikeHandle.reset();
  FSingleSQLHandle.reset();
  FKeptStatements.clear();
  FDatabase = value;
}

void TDLSQLDataSet::SetSmartBuffering(bool value) {
  FSmartBuffering = value;
  if (auto* store = dynamic_cast<TDLBufferedData*>(Recs()))
    store->SetSmartBuffering(value);
}

void TDLSQLDataSet::SetSQLStrText(const QString& value) {
  if (value == FSQLStr)
    return;
  Close();
  FSQLStr = value;
  FCurrentSQL.clear();
  FInternalTableName = TQualifiedName();
  FInitialized = false;
  FreeWindowStatement();
  FKeptStatements.clear();
}

void TDLSQLDataSet::SetOrderClause(const QString& value) {
  const QString previous = std::exchange(FOrderClause, value);
  // A stopped result is ordered where it is (SortLoadedRows): its statement never runs again.
  if (!FDatabase || !Active() || FStopped)
    return;
  BeginLongWork();
  auto endWork = ScopeExit([this] { EndLongWork(); });
  // Preparing is the whole check: a step would sort the whole result once before the window does.
  // The statement checked is the one the window then steps.
  const QString ordered = OrderedSQL(value);
  std::unique_ptr<TSQLiteSQLHandle> statement = TakeKeptStatement(ordered);
  if (!statement)
    statement = FDatabase->PrepareValidSelect(ordered);
  if (!statement)
    return;
  CheckBrowseMode();
  auto* store = static_cast<TDLBufferedData*>(Recs());
  // The rows shown stay aside until the new order has its first window: a stop before that leaves
  // them where they were, readable and editable, instead of an empty window under the old count.
  TDLBufferedData::THeldWindow before = store->TakeHeld();
  const int lastRecNo = FLastRecNo;
  const bool eofReached = FEofReached;
  FreeWindowStatement();
  KeepStatement(std::move(statement), ordered);
  store->SetOffset(0);
  const auto putBack = [&] {
    FreeWindowStatement();
    FOrderClause = previous;
    FStopped = false;
    FAborted = false;
    FEofReached = eofReached;
    FLastRecNo = lastRecNo;
    store->RestoreHeld(std::move(before));
    Resync();
  };
  // A window that fails (another program's lock) leaves the rows as a stop does.
  try {
    LoadRecords(0, store->Limit());
  } catch (...) {
    putBack();
    throw;
  }
  if (FAborted) {
    putBack();
    throw EAbort();
  }
  // The rows of the new order stand elsewhere: no bookmark made before names its row by number.
  store->RecordUpdated();
  First();
}

void TDLSQLDataSet::SortLoadedRows(const QList<QPair<QString, bool>>& fieldsDescending) {
  CheckBrowseMode();
  std::vector<TDLBufferedData::TSortKey> keys;
  for (const auto& [name, descending] : fieldsDescending)
    keys.emplace_back(&FieldByName(name)->Def(), !descending);
  auto* store = static_cast<TDLBufferedData*>(Recs());
  if (FLoadRank.isEmpty())
    for (int i = 0, held = store->HeldCount(); i < held; ++i)
      FLoadRank.insert(store->Items(store->Offset() + i), i);
  DisableControls();
  auto enableControls = ScopeExit([this] { EnableControls(); });
  store->SortHeld(keys, [this](const TDLRecData* record) { return FLoadRank.value(record, INT_MAX); });
  if (FilterActive())
    CalcFilteredCount();
  First();
}

bool TDLSQLDataSet::TakeBackStoppedReopen() {
  if (!FStopped)
    return false;
  // The rows come back in the order they had.
  FKeepOrderClause = !FOrderClause.isEmpty();
  return true;
}

void TDLSQLDataSet::BeginLongWork() {
  if (FLongWorkDepth++ == 0)
    emit LongWorkStarted();
}

void TDLSQLDataSet::EndLongWork() {
  if (FLongWorkDepth > 0 && --FLongWorkDepth == 0)
    emit LongWorkEnded();
}

QString TDLSQLDataSet::OrderedSQL(const QString& clause) const {
  return clause.isEmpty() ? FCurrentSQL : TrimTrailingSemicolons(FCurrentSQL) + u' ' + clause;
}

QString TDLSQLDataSet::TrimTrailingSemicolons(const QString& text) {
  QString result = text.trimmed();
  while (result.endsWith(u';'))
    result.chop(1);
  return result;
}

// ---- Opening --------------------------------------------------------------------------------------

void TDLSQLDataSet::CheckDatabase() {
  if (!FDatabase)
    throw Exception(QStringLiteral("Database not assigned."));
  FDatabase->SetConnected(true);
}

void TDLSQLDataSet::InternalOpen() {
  for (int i = FieldCount() - 1; i >= 0; --i) {
    TField* field = Fields(i);
    if (!field->Visible() && IsHiddenRowIDName(field->FieldName()))
      RemoveField(field);
  }
  if (!FInitialized)
    InitializeKeyFields();
  if (!FKeepOrderClause)
    FOrderClause.clear();
  CheckDatabase();
  FLastRecNo = 0;
  // The analysis, the key and the fields ask the same tables the same questions.
  TDLSQLiteDatabase* db = FDatabase;
  db->Snapshot().BeginSchemaAnswers();
  auto endAnswers = ScopeExit([db] { db->Snapshot().EndSchemaAnswers(); });
  auto dropPrepared = ScopeExit([this] { FPreparedWindow.reset(); });
  // A statement of the text prepared since the schema last moved (for the field definitions, or by
  // the caller that ran it) is analysed and stepped as it is.
  std::unique_ptr<TSQLiteSQLHandle> handle = TakeKeptStatement(FSQLStr);
  bool ready = handle != nullptr;
  if (!handle)
    handle = FDatabase->CreateSQLHandle(FSQLStr);
  while (handle && (ready || !handle->Complete())) {
    if (!ready)
      FDatabase->Prepare(handle.get());
    ready = false;
    if (!handle->Prepared())
      continue;
    QString sql = handle->CurrentStatement();
    FFieldInfoRecs.clear();
    FTableInfoRecs.clear();
    FPreparedWindow.reset();
    if (FDatabase->IsSimpleSelect(sql)) {
      FAnalysedHandle = handle.get();
      auto analysed = ScopeExit([this] { FAnalysedHandle = nullptr; });
      // A statement the analysis cannot follow still opens, read-only.
      try {
        if (FAllowPreprocess)
          PreprocessSQL(sql);
        else
          FDatabase->Schema().GetFieldInfoFromSQL(sql.trimmed(), FFieldInfoRecs, FTableInfoRecs, ShownColumns(), handle.get());
      } catch (const std::exception& e) {
        TLogging::Log(this, QStringLiteral("Column analysis failed, the rows are read-only"),
                      QString::fromUtf8(e.what()));
        FFieldInfoRecs.clear();
        FTableInfoRecs.clear();
      }
    }
    Assert(FTableInfoRecs.empty() || !FFieldInfoRecs.empty(), sql);
    FCurrentSQL = sql;
    FreeWindowStatement();
    InitKeyFields();
    FCanModify = !FInternalTableName.IsEmpty() && !FKeyFieldNames.isEmpty() &&
                 SQLiteRowIdentity::CanModifyTable(FDatabase, FInternalTableName) &&
                 !FDatabase->Attachments().GetDatabaseReadOnly(FInternalTableName.SchemaOrMain());
    FEofReached = false;
    FLastRecordLoaded = -1;
    // The fields are read from the statement the first window then steps: the analysed one itself
    // when the analysis left its text as it was and no statement of the text follows it.
    if (!FPreparedWindow && handle->Complete()) {
      FPreparedWindow = std::move(handle);
      FPreparedWindowSQL = FCurrentSQL;
    } else if (!FPreparedWindow || FPreparedWindowSQL != FCurrentSQL) {
      FPreparedWindow = TakeKeptStatement(FCurrentSQL);
      if (!FPreparedWindow) {
        FPreparedWindow = FDatabase->CreateSQLHandle(FCurrentSQL);
        FDatabase->Prepare(FPreparedWindow.get());
      }
      FPreparedWindowSQL = FCurrentSQL;
    }
    FSQLHandle = FPreparedWindow.get();
    auto freeHandle = ScopeExit([this] { FSQLHandle = nullptr; });
    if (Recs())
      TDLDataSet::InternalClose();
    TDLDataSet::InternalOpen();
    LoadRecords(0, static_cast<TDLBufferedData*>(Recs())->Limit());
  }
  InternalFirst();
  FKeepOrderClause = false;
}

bool TDLSQLDataSet::RefindRecord(const QString& keyFields, const QVariantList& values, int hint) {
  if (hint >= GetUnfilteredCount() && !FEofReached && Recs())
    Recs()->Items(hint);
  return TDLDataSet::RefindRecord(keyFields, values, hint);
}

void TDLSQLDataSet::InternalClose() {
  TDLDataSet::InternalClose();
  FStopped = false;
  FLoadRank.clear();
  FEofReached = false;
  FLastRecordLoaded = -1;
  FLastRecNo = 0;
  if (!FKeepOrderClause)
    FOrderClause.clear();
  FreeWindowStatement();
  FPreparedWindow.reset();
  FDeclaredTypes.clear();
}

void TDLSQLDataSet::InternalInitFieldDefs() {
  Assert(FDatabase != nullptr);
  auto fromStatement = [this](sqlite3_stmt* statement) {
    TSQLite3Driver* d = FDatabase->GetSQLite3Driver();
    FieldDefs().clear();
    FDeclaredScales.clear();
    const int count = d->sqlite3_column_count(statement);
    const bool aligned = int(FFieldInfoRecs.size()) == count;
    for (int i = 0; i < count; ++i) {
      const QString original = Text16(d->sqlite3_column_name16(statement, i));
      QString name = original;
      for (int k = 1;; ++k) {
        bool taken = false;
        for (const TFieldDef& def : FieldDefs())
          taken = taken || SameText(def.Name, name);
        if (!taken)
          break;
        name = QStringLiteral("%1_%2").arg(original).arg(k);
      }
      const QString declared = Text16(d->sqlite3_column_decltype16(statement, i));
      TFieldType type = ftWideString;
      int size = 0, scale = -1;
      if (!declared.isEmpty())
        FDatabase->GetTypeMappings().SQLStrToDataType(declared, type, size, scale);
      if (aligned && FFieldInfoRecs[std::size_t(i)].Hidden)
        type = ftLargeint;
      switch (type) {
      case ftGuid:
        size = 38;
        break;
      case ftString:
      case ftWideString:
      case ftBlob:
      case ftMemo:
      case ftGraphic:
      case ftWideMemo:
        break;
      default:
        size = 0;
      }
      if (scale > 0)
        FDeclaredScales.insert(name, scale);
      FieldDefs().append(TFieldDef{name, DataTypeToSupportedDataType(type), size, false});
    }
  };
  if (FSQLHandle) {
    fromStatement(FSQLHandle->Statement());
    return;
  }
  TDLSQLiteDatabase* db = FDatabase;
  db->Snapshot().BeginSchemaAnswers();
  auto endAnswers = ScopeExit([db] { db->Snapshot().EndSchemaAnswers(); });
  if (!FInitialized)
    InitializeKeyFields();
  const auto hasColumns = [this](const TSQLiteSQLHandle* handle) {
    return handle->Prepared() && FDatabase->GetSQLite3Driver()->sqlite3_column_count(handle->Statement()) > 0;
  };
  if (const TSQLiteSQLHandle* kept = KeptStatement(FSQLStr)) {
    if (hasColumns(kept))
      fromStatement(kept->Statement());
    return;
  }
  auto handle = FDatabase->CreateSQLHandle(FSQLStr);
  while (!handle->Complete()) {
    FDatabase->Prepare(handle.get());
    if (hasColumns(handle.get()))
      fromStatement(handle->Statement());
  }
  // Asked for before an open (a layout of the fields is made from them): the open reads the same
  // statement instead of preparing it again.
  if (handle->Count() == 1 && handle->Prepared())
    KeepStatement(std::move(handle), FSQLStr);
}

void TDLSQLDataSet::CreateFields() { TDLDataSet::CreateFields(); }

void TDLSQLDataSet::SetupFields() {
  FOrigins.clear();
  for (const TFieldInfoRec& rec : FFieldInfoRecs) {
    TField* field = FindField(rec.FinalName);
    if (!field) {
      const TFieldType type = rec.DataType == ftUnknown ? ftWideMemo : rec.DataType;
      field = CreateField(DataTypeToSupportedDataType(type), rec.FinalName);
      if (!field)
        continue;
      if (rec.Generated)
        field->SetReadOnly(true);
    }
    // A column of a table is writable whatever its name, the empty name too (a computed column has
    // no table).
    if (rec.TableIndex >= 0)
      FOrigins.insert(rec.FinalName, rec.FieldName);
    else
      field->SetReadOnly(true);
    if (rec.Generated)
      field->SetReadOnly(true);
    if (rec.Hidden) {
      field->SetVisible(false);
      field->SetReadOnly(true);
    }
  }
}

TFieldType TDLSQLDataSet::DataTypeToSupportedDataType(TFieldType dataType) {
  if (FDatabase && !FDatabase->SupportsDataType(dataType)) {
    if (dataType == ftWideString || dataType == ftWideMemo)
      return ftString;
    return ftUnknown;
  }
  return TDLDataSet::DataTypeToSupportedDataType(dataType);
}

std::unique_ptr<TDLDataSetData> TDLSQLDataSet::CreateDataSetData() {
  std::unique_ptr<TDLBufferedData> store;
  if (FCanModify)
    store = std::make_unique<TDLBufferedEditableData>(StoreFieldDefs(), &FStoreOwner, this);
  else
    store = std::make_unique<TDLBufferedReadOnlyData>(StoreFieldDefs(), &FStoreOwner, this);
  store->SetLimit(DefaultBufferLimit);
  store->SetSmartBuffering(FSmartBuffering);
  store->SetOnLoadRecords([this](TDLBufferedData*, qint64 offset, qint64 limit) { LoadRecords(offset, limit); });
  return store;
}

int TDLSQLDataSet::GetUnfilteredCount() {
  return FEofReached ? FLastRecNo : int(std::min<qint64>(2 * qint64(FLastRecNo), INT_MAX));
}

TDLRecDataClass TDLSQLDataSet::RecDataClass() {
  Assert(FDatabase != nullptr);
  return &CreateRecDataOf<TDLSQLiteRecData>;
}

std::function<bool(const QString&)> TDLSQLDataSet::ShownColumns() {
  // Without fields of its own the data set shows every column.
  return [this](const QString& name) { return FieldCount() == 0 || FindField(name) != nullptr; };
}

QString TDLSQLDataSet::FixFilterExpression(const QString& filter) {
  TFieldDefs fields;
  for (int i = 0; i < FieldCount(); ++i)
    fields.append(TFieldDef{Fields(i)->FieldName(), Fields(i)->DataType()});
  return FDatabase->FixFilterExpression(filter, fields);
}

// ---- Column analysis ------------------------------------------------------------------------------

void TDLSQLDataSet::PreprocessSQL(QString& sql) {
  sql = sql.trimmed();
  const bool prepared = FAnalysedHandle && FAnalysedHandle->CurrentStatement().trimmed() == sql;
  FDatabase->Schema().GetFieldInfoFromSQL(sql, FFieldInfoRecs, FTableInfoRecs, ShownColumns(),
                                 prepared ? FAnalysedHandle : nullptr);
  if (FTableInfoRecs.size() != 1)
    return;
  const TTableInfoRec& only = FTableInfoRecs.front();
  if (SQLiteRowIdentity::ViewExists(FDatabase, only.Table))
    return;
  QString selectClause, tail;
  TSQLiteParser::GetParser(sql)->SplitSelectStatement(selectClause, tail);
  if (tail.isEmpty())
    return;
  // The key is found by the hidden column's name: a column of the table may be named like it, and
  // the name then counts on until it is free.
  auto taken = [this](const QString& name) {
    for (const TFieldInfoRec& rec : FFieldInfoRecs)
      if (SameText(rec.FinalName, name))
        return true;
    return FindField(name) != nullptr;
  };
  int n = 0;
  for (int t = 0; t < int(FTableInfoRecs.size()); ++t) {
    TTableInfoRec& table = FTableInfoRecs[std::size_t(t)];
    if (table.RowIDIndex >= 0 || table.RowIDField.isEmpty())
      continue;
    QString alias;
    do {
      alias = QStringLiteral("quenlor.%1_%2_rowid_%3")
                  .arg(AliasPart(table.DatabaseName), AliasPart(table.TableName))
                  .arg(n++);
    } while (taken(alias));
    TFieldInfoRec& rec = FFieldInfoRecs[std::size_t(AddFieldInfoRec(FFieldInfoRecs))];
    rec.TableIndex = t;
    rec.FieldName = table.RowIDField;
    rec.FieldAlias = alias;
    rec.FinalName = rec.FieldAlias;
    rec.OriginalFieldName = rec.FieldAlias;
    rec.DeclaredType = QStringLiteral("INTEGER");
    rec.DataType = ftLargeint;
    rec.Hidden = true;
    table.RowIDIndex = int(FFieldInfoRecs.size()) - 1;
    if (FieldCount() > 0 && !FindField(rec.FieldAlias)) {
      TField* field = CreateField(ftLargeint, rec.FieldAlias);
      field->SetReadOnly(true);
      field->SetVisible(false);
    }
  }
  QStringList items;
  for (const TFieldInfoRec& rec : FFieldInfoRecs) {
    if (rec.TableIndex < 0 || rec.TableIndex >= int(FTableInfoRecs.size()) || rec.FieldName.isEmpty())
      return; // a column the rewrite cannot name: the statement stays as written
    const TTableInfoRec& table = FTableInfoRecs[std::size_t(rec.TableIndex)];
    // The qualifier is a name like the column: a table named "a.b" stays one name.
    const QString qualifier = table.TableAlias.isEmpty() ? QuoteRawQualifiedName(UnquoteIdentifier(table.DatabaseName),
                                                                                 UnquoteIdentifier(table.TableName))
                                                         : QuoteRawIdentifier(UnquoteIdentifier(table.TableAlias));
    items << qualifier + u'.' + QuoteRawIdentifier(rec.FieldName) + u' ' + QuoteRawIdentifier(rec.FinalName);
  }
  const QString rebuilt = QStringLiteral("select ") + items.join(QStringLiteral(", ")) + u' ' + tail;
  // Preparing checks the rebuilt text; the statement is the one the open reads its fields from and
  // the first window steps, so the rows are produced once.
  std::unique_ptr<TSQLiteSQLHandle> statement = TakeKeptStatement(rebuilt);
  if (!statement)
    statement = FDatabase->PrepareValidSelect(rebuilt);
  if (statement) {
    sql = rebuilt;
    FPreparedWindow = std::move(statement);
    FPreparedWindowSQL = rebuilt;
  }
}

void TDLSQLDataSet::InitKeyFields() {
  FKeyFieldNames.clear();
  FOriginKeyFieldNames.clear();
  FInternalTableName = TQualifiedName();
  if (FTableInfoRecs.size() != 1 || FFieldInfoRecs.empty())
    return;
  const TTableInfoRec& table = FTableInfoRecs.front();
  FInternalTableName = table.Table;
  if (FDatabase->TableExists(FInternalTableName)) {
    if (table.RowIDIndex < 0) {
      FKeyFieldNames = table.KeyFieldNames;
      FOriginKeyFieldNames = table.OriginKeyFieldNames;
    } else {
      const TFieldInfoRec& rec = FFieldInfoRecs[std::size_t(table.RowIDIndex)];
      FKeyFieldNames = QuoteRawIdentifier(rec.FinalName);
      FOriginKeyFieldNames = QuoteRawIdentifier(rec.FieldName);
    }
  } else if (SQLiteRowIdentity::ViewExists(FDatabase, FInternalTableName)) {
    QStringList keys;
    for (const TFieldInfoRec& rec : FFieldInfoRecs) {
      if (rec.FieldAlias.isEmpty() && (rec.FieldName != rec.OriginalFieldName || IsQualifiedName(rec.FieldName)))
        return;
      if (rec.TableIndex < 0 || rec.FieldName.isEmpty())
        return;
      keys << QuoteRawIdentifier(rec.FinalName);
    }
    FKeyFieldNames = keys.join(u';');
    FOriginKeyFieldNames = FKeyFieldNames;
  }
}

// ---- Windows --------------------------------------------------------------------------------------

void TDLSQLDataSet::FreeWindowStatement() {
  // Kept, reset, for the next window of the same text (a jump back to the first row, a refresh):
  // it needs no prepare.
  // A LIMIT window serves again only from the first row.
  const bool reusable = !FWindowLimited || FSingleSQLText.endsWith(QStringLiteral(" offset 0"));
  if (FSingleSQLHandle && FSingleSQLHandle->Prepared() && reusable) {
    FSingleSQLHandle->Reset();
    KeepStatement(std::move(FSingleSQLHandle), FSingleSQLText);
  }
  FSingleSQLHandle.reset();
  FLastRecordLoaded = -1;
}

void TDLSQLDataSet::KeepStatement(std::unique_ptr<TSQLiteSQLHandle> statement, const QString& text) {
  std::erase_if(FKeptStatements, [&text](const TKeptStatement& kept) { return kept.SQL == text; });
  if (!statement || !statement->Prepared() || statement->Database() != FDatabase)
    return;
  constexpr std::size_t cKept = 2;
  if (FKeptStatements.size() >= cKept)
    FKeptStatements.erase(FKeptStatements.begin());
  FKeptStatements.push_back({text, std::move(statement)});
}

TSQLiteSQLHandle* TDLSQLDataSet::KeptStatement(const QString& text) {
  const auto at = std::find_if(FKeptStatements.begin(), FKeptStatements.end(),
                               [&text](const TKeptStatement& kept) { return kept.SQL == text; });
  if (at == FKeptStatements.end())
    return nullptr;
  if (!FDatabase || !FDatabase->PreparedForCurrentSchema(at->Statement.get())) {
    FKeptStatements.erase(at);
    return nullptr;
  }
  return at->Statement.get();
}

std::unique_ptr<TSQLiteSQLHandle> TDLSQLDataSet::TakeKeptStatement(const QString& text) {
  if (!KeptStatement(text))
    return nullptr;
  const auto at = std::find_if(FKeptStatements.begin(), FKeptStatements.end(),
                               [&text](const TKeptStatement& kept) { return kept.SQL == text; });
  std::unique_ptr<TSQLiteSQLHandle> statement = std::move(at->Statement);
  FKeptStatements.erase(at);
  return statement;
}

QString TDLSQLDataSet::WindowedOrderSQL() {
  const QString ordered = OrderedSQL(FOrderClause);
  if (FWindowTestedSQL == ordered && FWindowTestedKey == FKeyFieldNames)
    return FWindowSQL;
  FWindowTestedSQL = ordered;
  FWindowTestedKey = FKeyFieldNames;
  FWindowSQL.clear();
  if (FOrderClause.isEmpty() || !FDatabase->IsSelectSQL(ordered))
    return FWindowSQL;
  const QString base = TrimTrailingSemicolons(ordered);
  QStringList candidates;
  // Rows whose sort values are equal must come in one order in every window, or a row would show in
  // two windows and another in none: the row's key decides last.
  QStringList keys;
  SplitIdentifierList(FKeyFieldNames, keys, u';');
  if (!keys.isEmpty()) {
    for (QString& key : keys)
      key = QuoteRawIdentifier(key);
    candidates << base + QStringLiteral(", ") + keys.join(QStringLiteral(", "));
  }
  candidates << base;
  // Preparing is the whole test: a statement that has a LIMIT of its own, or is no SELECT, rejects it.
  for (const QString& candidate : candidates)
    if (FDatabase->PrepareValidSelect(candidate + QStringLiteral("\nlimit 1 offset 0"))) {
      FWindowSQL = candidate;
      break;
    }
  return FWindowSQL;
}

void TDLSQLDataSet::OpenWindowStatement(qint64 offset, qint64 limit, bool allowSkip) {
  Assert(FDatabase != nullptr);
  FWindowLimited = false;
  QString text = FCurrentSQL;
  // A statement of Text prepared and not stepped, or reset.
  std::unique_ptr<TSQLiteSQLHandle> ready;
  if (!FOrderClause.isEmpty() && allowSkip && limit > 0) {
    // An ordered window is read by itself, with LIMIT: the engine keeps only the rows up to the
    // window's end while it sorts, instead of sorting the whole result before the first row comes.
    const QString windowed = WindowedOrderSQL();
    if (!windowed.isEmpty()) {
      text = windowed + QStringLiteral("\nlimit %1 offset %2").arg(limit).arg(offset);
      ready = FDatabase->CreateSQLHandle(text);
      FDatabase->Prepare(ready.get());
      FWindowLimited = true;
      FSingleSQLHandle = std::move(ready);
      FSingleSQLText = text;
      FSingleSQLHandle->SetLastSteppedRecNo(offset);
      if (FSingleSQLHandle->Prepared())
        DoStatementPrepared(FSingleSQLHandle.get());
      return;
    }
  }
  if (!FOrderClause.isEmpty()) {
    // The check of the clause is a prepare, whose statement the window then steps.
    const QString ordered = OrderedSQL(FOrderClause);
    ready = TakeKeptStatement(ordered);
    if (!ready)
      ready = FDatabase->PrepareValidSelect(ordered);
    if (ready)
      text = ordered;
  }
  if (offset > 0 && !allowSkip) {
    offset = 0;
  } else if (offset > 0) {
    // The clause goes on a line of its own, after a trailing line comment too; a statement that has
    // a LIMIT already, or is no SELECT, rejects it and is stepped row by row.
    const QString limited = TrimTrailingSemicolons(text) + QStringLiteral("\nlimit -1 offset ");
    if (FSkipTestedSQL != text) {
      FSkipTestedSQL = text;
      // Whether the clause may follow is the prepare's to say; a trial step would run a sorted
      // statement once more before the window runs it.
      FSkipInEngine = FDatabase->IsSelectSQL(text) && FDatabase->PrepareValidSelect(limited + u'0') != nullptr;
    }
    if (FSkipInEngine) {
      // The statement checked stays for a window that starts at the first row.
      if (ready)
        KeepStatement(std::move(ready), text);
      text = limited + QString::number(offset);
    } else {
      offset = 0;
    }
  }
  if (!ready) {
    if (FPreparedWindow && FPreparedWindowSQL == text)
      ready = std::move(FPreparedWindow); // prepared by the open, not yet stepped
    else
      ready = TakeKeptStatement(text);
  }
  if (!ready) {
    ready = FDatabase->CreateSQLHandle(text);
    FDatabase->Prepare(ready.get());
  }
  FSingleSQLHandle = std::move(ready);
  FSingleSQLText = text;
  FSingleSQLHandle->SetLastSteppedRecNo(offset);
  if (FSingleSQLHandle->Prepared())
    DoStatementPrepared(FSingleSQLHandle.get());
}

void TDLSQLDataSet::DoStatementPrepared(TSQLiteSQLHandle* /*handle*/) {}

bool TDLSQLDataSet::VisitRecordsAt(const std::vector<int>& Positions, const std::vector<int>& Slots,
                                   const TRecordVisit& Visit) {
  if (!FDatabase || !Active() || !Recs() || FStopped || FilterActive())
    return false;
  if (Positions.empty())
    return true;
  // The text the first window steps (OpenWindowStatement): the rows come in the order the store has
  // them. A statement of its own, so that the window's stays where it stands.
  std::unique_ptr<TSQLiteSQLHandle> statement;
  if (!FOrderClause.isEmpty()) {
    // Ordered windows end their order with the row's key: rows of equal sort values come as there.
    const QString windowed = WindowedOrderSQL();
    statement = FDatabase->PrepareValidSelect(windowed.isEmpty() ? OrderedSQL(FOrderClause) : windowed);
  }
  if (!statement) {
    statement = FDatabase->CreateSQLHandle(FCurrentSQL);
    FDatabase->Prepare(statement.get());
  }
  auto finalize = ScopeExit([&statement] { statement->Finalize(); });
  BeginLongWork();
  auto endWork = ScopeExit([this] { EndLongWork(); });
  return TSQLiteRowLoader::VisitRecords(this, statement.get(), Positions, Slots, Visit);
}

void TDLSQLDataSet::LoadRecords(qint64 offset, qint64 limit) {
  Assert(FDatabase != nullptr);
  // A stopped result is what it holds: a later request for rows (the first row after a stopped
  // sort) must not run the statement again and ask the user to stop it a second time.
  if (FStopped)
    return;
  BeginLongWork();
  ++FLoadingRecords;
  auto endWork = ScopeExit([this] {
    --FLoadingRecords;
    EndLongWork();
  });
  FAborted = false;
  if (offset != FLastRecordLoaded)
    FreeWindowStatement();
  const bool opened = !FSingleSQLHandle;
  if (opened)
    OpenWindowStatement(offset, limit);
  // A statement's declared types stay while it lives.
  if (opened && !FInternalTableName.IsEmpty() && FSingleSQLHandle->Prepared()) {
    FDeclaredTypes.clear();
    TSQLite3Driver* d = FDatabase->GetSQLite3Driver();
    sqlite3_stmt* statement = FSingleSQLHandle->Statement();
    for (int i = 0, n = d->sqlite3_column_count(statement); i < n; ++i)
      FDeclaredTypes.insert(Text16(d->sqlite3_column_name16(statement, i)),
                            Text16(d->sqlite3_column_decltype16(statement, i)));
  }
  bool loaded = false;
  auto onError = ScopeExit([this, &loaded] {
    if (!loaded) {
      FInitialized = false;
      FreeWindowStatement();
    }
  });
  const bool wasEof = FEofReached;
  FEofReached = false;
  const bool skipped = offset > 0 && FSingleSQLHandle->LastSteppedRecNo() == offset;
  TSQLiteRowLoader::LoadRecords(this, FSingleSQLHandle.get(), offset, limit);
  const bool pastEnd = skipped && FEofReached && static_cast<TDLBufferedData*>(Recs())->HeldCount() == 0;
  if (pastEnd && FWindowLimited) {
    // Past the end of an ordered result: it ends where the last window read ended, or a count
    // (which sorts nothing) tells where.
    if (FLastRecNo != offset) {
      FEofReached = false;
      try {
        CountRecords(FCurrentSQL);
      } catch (const ESQLiteException& E) {
        if (!IsInterruptError(E))
          throw;
      }
    }
  } else if (pastEnd) {
    // Past the end of a result whose length is unknown: only stepping every row counts it.
    FreeWindowStatement();
    OpenWindowStatement(offset, limit, false);
    FEofReached = false;
    TSQLiteRowLoader::LoadRecords(this, FSingleSQLHandle.get(), offset, limit);
  }
  loaded = true;
  if (FEofReached) {
    // The engine starts a finished statement over on its next step: the next window runs it anew.
    FreeWindowStatement();
  } else {
    FEofReached = wasEof && !FAborted;
    FLastRecordLoaded = offset + limit;
    // A window read with LIMIT has no rows after it: the next one is read by itself.
    if (FWindowLimited)
      FreeWindowStatement();
  }
  if (FAborted && offset == 0) {
    // Stopped in the first window: what it holds is the result now, sorted and filtered as it is.
    FStopped = true;
    FEofReached = true;
    FreeWindowStatement();
  }
  if (!FEofReached && !FAborted && FRecordCounting) {
    try {
      CountRecords(FCurrentSQL);
    } catch (const ESQLiteException& E) {
      // A count the user stopped leaves the count unknown; the rows loaded stay.
      if (!IsInterruptError(E))
        throw;
    }
  }
}

void TDLSQLDataSet::CountRecords(const QString& sql) {
  const qint64 n = FDatabase->GetRecordCount(sql);
  if (n >= 0) {
    FEofReached = true;
    FLastRecNo = int(std::min<qint64>(n, INT_MAX));
  }
}

void TDLSQLDataSet::CalcRecordCount() {
  if (!FEofReached && FDatabase) {
    BeginLongWork();
    auto endWork = ScopeExit([this] { EndLongWork(); });
    CountRecords(FCurrentSQL);
  }
}

void TDLSQLDataSet::InternalLast() {
  // The jump to the end counts a result not read to its end, then has the engine skip every row before
  // the last window: both run for the user as long work (the window offers Stop meanwhile), and a stop
  // leaves the cursor where it was, with nothing run again in the stopped work's place.
  if (!FDatabase || FStopped || !Recs()) {
    TDLDataSet::InternalLast();
    return;
  }
  BeginLongWork();
  auto endWork = ScopeExit([this] { EndLongWork(); });
  if (!ValidRecordCount()) {
    try {
      CalcRecordCount();
    } catch (const ESQLiteException& E) {
      if (!IsInterruptError(E))
        throw;
      throw EAbort();
    }
  }
  if (ValidRecordCount() && FLastRecNo > 0) {
    const int count = FLastRecNo;
    FAborted = false;
    auto* store = static_cast<TDLBufferedData*>(Recs());
    // The rows shown stay aside while the last window is read, and come back when that is stopped.
    TDLBufferedData::THeldWindow before;
    if (!store->IsHeld(count - 1))
      before = store->TakeHeld();
    try {
      store->Items(count - 1);
    } catch (...) {
      // A window that fails (another program's lock) leaves the rows shown where they were.
      FAborted = false;
      FreeWindowStatement();
      if (!before.Records.empty())
        store->RestoreHeld(std::move(before));
      throw;
    }
    if (FAborted) {
      // Stopped on the way to the last window: the count stays known, and the rows shown are the
      // ones held before.
      FAborted = false;
      FEofReached = true;
      FLastRecNo = count;
      FreeWindowStatement();
      if (!before.Records.empty())
        store->RestoreHeld(std::move(before));
      throw EAbort();
    }
  }
  TDLDataSet::InternalLast();
}

bool TDLSQLDataSet::Sortable() {
  if (Recs() && Recs()->Sortable())
    return true;
  return Active() && FDatabase && !FDatabase->HasOrderBy(FCurrentSQL) && FieldCount() > 0 &&
         FDatabase->IsValidSQL(OrderedSQL(FOrderClause));
}

// ---- Values ---------------------------------------------------------------------------------------

bool TDLSQLDataSet::RequestFullData(TField* field) {
  bool result = TDLDataSet::RequestFullData(field);
  if (!result && State() == dsBrowse && FDatabase && GetActiveRecData()) {
    TSQLiteRowLoader::LoadField(this, field);
    result = TDLDataSet::RequestFullData(field);
  }
  return result;
}

bool TDLSQLDataSet::GetFieldString(TField* field, QString& text) {
  if (auto* row = dynamic_cast<TDLSQLiteRecData*>(GetActiveRecData())) {
    if (row->GetHasData(field->Def()) && !row->GetFullData(field->Def()))
      RequestFullData(field);
    return row->GetFieldText(field->Def(), text);
  }
  return TDLDataSet::GetFieldString(field, text);
}

bool TDLSQLDataSet::GetFieldStringView(TField* field, QStringView& view, QString& holder) {
  TDLRecData* active = GetActiveRecData();
  // A scan asks this for every value: the store's own record class is told by its type alone, and
  // only any other record pays for the cast.
  auto* row = active && typeid(*active) == typeid(TDLSQLiteRecData) ? static_cast<TDLSQLiteRecData*>(active)
                                                                     : dynamic_cast<TDLSQLiteRecData*>(active);
  if (row) {
    const int slot = row->SlotOf(field->Def());
    if (!row->SlotLeftOut(slot))
      return row->GetSlotTextView(slot, view, holder);
    RequestFullData(field);
    return row->GetFieldTextView(field->Def(), view, holder);
  }
  return TDLDataSet::GetFieldStringView(field, view, holder);
}

std::unique_ptr<TBlobStreamBase> TDLSQLDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  if (mode == bmRead)
    RequestFullData(field);
  return TDLDataSet::CreateBlobStream(field, mode);
}

QVariant TDLSQLDataSet::GetActualValue(TField* field) {
  if (auto* row = dynamic_cast<TDLSQLiteRecData*>(GetActiveRecData())) {
    if (row->GetHasData(field->Def()) && !row->GetFullData(field->Def()))
      RequestFullData(field);
    return row->GetActualValue(field->Def());
  }
  return field->GetAsVariant();
}

QVariant TDLSQLDataSet::GetActualOldValue(TField* field) {
  if (State() == dsEdit)
    if (TDLSQLiteRecData* stored = StoredRow())
      return stored->GetActualValue(field->Def());
  return GetActualValue(field);
}

TDLSQLiteRecData* TDLSQLDataSet::StoredRow() {
  if (State() == dsEdit && Recs() && FCurRec >= 0)
    return dynamic_cast<TDLSQLiteRecData*>(Recs()->Items(FCurRec));
  return dynamic_cast<TDLSQLiteRecData*>(GetActiveRecData());
}

bool TDLSQLDataSet::FieldTextCut(TField* field) {
  auto* row = field->FieldKind() == fkData ? dynamic_cast<TDLSQLiteRecData*>(GetActiveRecData()) : nullptr;
  QByteArray utf8;
  return row && !field->IsBlob() && (row->TextCut(field->Def()) || row->GetStoredUtf8(field->Def(), utf8));
}

QVariant TDLSQLDataSet::GetOldIdentityValue(TField* field) {
  TDLSQLiteRecData* row = State() == dsEdit ? StoredRow() : dynamic_cast<TDLSQLiteRecData*>(GetActiveRecData());
  QByteArray utf8;
  if (row && row->GetStoredUtf8(field->Def(), utf8))
    return QVariant::fromValue(TStoredUtf8{utf8});
  return GetActualOldValue(field);
}

bool TDLSQLDataSet::OldValueHeld(TField* field) {
  TDLSQLiteRecData* row = StoredRow();
  return row && row->GetFullData(field->Def());
}

bool TDLSQLDataSet::GetFieldBytes(TField* field, QByteArray& bytes) {
  auto* row = field->FieldKind() == fkData ? dynamic_cast<TDLSQLiteRecData*>(GetActiveRecData()) : nullptr;
  if (!row || row->GetStorageClass(field->Def()) != SQLITE_BLOB)
    return false;
  bytes = GetActualValue(field).toByteArray();
  // A value left out of the window is read again only while browsing: empty bytes in its place
  // would be written back as the value.
  if (!row->GetFullData(field->Def()))
    throw EDatabaseError(QStringLiteral("Could not load data for field %1").arg(field->DisplayName()));
  return true;
}

bool TDLSQLDataSet::SetFieldBytes(TField* field, const QByteArray& bytes) {
  auto* row = field->FieldKind() == fkData ? dynamic_cast<TDLSQLiteRecData*>(GetActiveRecData()) : nullptr;
  if (!row)
    return false;
  // The class first: the record then keeps the bytes as they are.
  row->SetStorageClass(field->Def(), SQLITE_BLOB);
  if (field->IsBlob())
    field->SetModified(true);
  SetNativeFieldData(field, bytes, true);
  return true;
}

QString TDLSQLDataSet::GetActualDisplayValue(TField* field) {
  const QVariant value = GetActualValue(field);
  if (!value.isValid() || value.isNull())
    return QString();
  const int kind = value.typeId();
  if (kind == QMetaType::QByteArray) {
    if (field->DataType() == ftGuid) {
      const QByteArray bytes = value.toByteArray();
      return GUIDToString(bytes.size() == 16 ? BytesToGUID(bytes) : QUuid());
    }
    return QString();
  }
  QString text = kind == QMetaType::Double ? QString::number(value.toDouble(), 'g', 15) : value.toString();
  const TFieldType type = field->DataType();
  if ((type == ftDate || type == ftTime || type == ftDateTime) &&
      (kind == QMetaType::Double || kind == QMetaType::LongLong)) {
    try {
      const double dateTime = kind == QMetaType::Double ? NumberToDateTime(value.toDouble(), DefaultNumTimeType)
                                                        : Int64ToDateTime(value.toLongLong(), DefaultNumTimeType);
      text = type == ftDate ? DateToText(dateTime) : type == ftTime ? TimeToText(dateTime) : DateTimeToText(dateTime);
    } catch (const Exception&) {
      // A number that is no date-time in the configured form shows as the number.
    }
    return text;
  }
  // Stored text under a number column shows as it is stored.
  if (kind != QMetaType::Double && kind != QMetaType::LongLong)
    return text;
  auto* number = dynamic_cast<TFloatField*>(field);
  if (!number)
    return text;
  try {
    const double amount = value.toDouble();
    if (type == ftCurrency) {
      const auto* currency = dynamic_cast<TDLCurrencyField*>(field);
      const int scale = currency ? currency->Scale() : -1;
      text = FloatToStrF(amount, ffCurrency, number->Precision(), scale >= 0 ? scale : CurrencyDecimals());
    } else if (type == ftFloat && number->Precision() > 0 && !number->DisplayFormat().isEmpty()) {
      text = FormatFloat(number->DisplayFormat(), amount);
    }
  } catch (const Exception&) {
    // A format the number cannot take keeps the plain number.
  }
  return text;
}

QString TDLSQLDataSet::GetGUIDFieldAsString(TField* field, bool quote) {
  if (field->DataType() == ftGuid)
    if (auto* row = dynamic_cast<TDLSQLiteRecData*>(GetActiveRecData())) {
      const QVariant value = row->GetActualValue(field->Def());
      if (value.typeId() == QMetaType::QString)
        return quote ? QuotedText(value.toString()) : value.toString();
      if (value.typeId() == QMetaType::QByteArray) {
        const QByteArray bytes = value.toByteArray();
        return GuidBlobLiteral(bytes.size() == 16 ? BytesToGUID(bytes) : QUuid());
      }
    }
  return TDLDataSet::GetGUIDFieldAsString(field, quote);
}

void TDLSQLDataSet::DoCustomLike(const QVariant& source, const QVariant& pattern, bool& result) {
  if (!FDatabase)
    return;
  CheckDatabase();
  TSQLite3Driver* d = FDatabase->GetSQLite3Driver();
  if (!FLikeHandle || !FLikeHandle->Prepared()) {
    FLikeHandle = FDatabase->CreateSQLHandle(QStringLiteral("select ? like ?"));
    FDatabase->Prepare(FLikeHandle.get());
  }
  sqlite3_stmt* statement = FLikeHandle->Statement();
  auto reset = ScopeExit([d, statement] { d->sqlite3_reset(statement); });
  const QString value = source.toString();
  const QString mask = pattern.toString();
  d->sqlite3_bind_text16(statement, 1, value.utf16(), int(value.size() * 2), SQLITE_TRANSIENT);
  d->sqlite3_bind_text16(statement, 2, mask.utf16(), int(mask.size() * 2), SQLITE_TRANSIENT);
  const int rc = FDatabase->CheckError(d->sqlite3_step(statement), QStringLiteral("select ? like ?"));
  result = rc == SQLITE_ROW && d->sqlite3_column_int64(statement, 0) == 1;
}

// ---- Editing --------------------------------------------------------------------------------------

void TDLSQLDataSet::InternalPost() {
  CheckEditState();
  Assert(FDatabase != nullptr);
  FReReadFailure.clear();
  // The row edited must still be the one the store holds at the cursor: without it the UPDATE would
  // be written and the store could not take the row back.
  if (State() == dsEdit && (!Recs() || FCurRec < 0 || !Recs()->Items(FCurRec)))
    throw EDatabaseError(QStringLiteral("The row being edited is no longer loaded. Nothing was saved."));
  TSQLiteRowEditor editor(FDatabase);
  // Another program's lock is waited for stoppably, the read-back included; a row of a larger write
  // (a paste) waits, and is named, as a part of it.
  const TOwnWrite write(FDatabase);
  try {
    if (State() == dsEdit)
      editor.PerformUpdate(this, FInternalTableName);
    else
      editor.PerformInsert(this, FInternalTableName);
  } catch (...) {
    // Nothing was written and the record stays in edit with what the user typed: the box names the
    // save, not the check or the write the program made of it.
    if (write.Outermost())
      RaiseCouldNot(QStringLiteral("save the row of ") + FInternalTableName.Name, true);
    throw;
  }
  // Written: the post is done whatever the read-back meets. A record left pending would be written a
  // second time by the next post; it keeps the values written instead, and the failure is told once
  // the record is stored.
  if (FRefreshAfterPost)
    try {
      editor.RefreshCurrentRecord(this, FInternalTableName);
    } catch (...) {
      FReReadFailure = ExceptionMessage(std::current_exception());
    }
  if (State() == dsInsert)
    ++FLastRecNo;
  TDLDataSet::InternalPost();
}

void TDLSQLDataSet::ShowPostedRecord() {
  const QString reReadFailure = std::exchange(FReReadFailure, QString());
  if (reReadFailure.isEmpty()) {
    RefreshAfterCommit([this] { TDLDataSet::ShowPostedRecord(); });
    return;
  }
  // The first failure is the one told; the view's refresh after it most likely met the same cause.
  try {
    TDLDataSet::ShowPostedRecord();
  } catch (...) {
  }
  throw Exception(cSavedButNotReRead + reReadFailure);
}

void TDLSQLDataSet::InternalDelete() {
  Assert(FDatabase != nullptr);
  const TOwnWrite write(FDatabase);
  try {
    TSQLiteRowEditor(FDatabase).PerformDelete(this, FInternalTableName);
  } catch (...) {
    if (write.Outermost())
      RaiseCouldNot(QStringLiteral("delete the row of ") + FInternalTableName.Name, true);
    throw;
  }
  if (FLastRecNo > 0)
    --FLastRecNo;
  TDLDataSet::InternalDelete();
}

void TDLSQLDataSet::ExecSQLStr() {
  CheckDatabase();
  FAborted = false;
  TSQLiteSQLHandle handle(FSQLStr, FDatabase);
  while (!handle.Complete() && !FAborted) {
    FDatabase->Prepare(&handle);
    if (handle.Prepared())
      FDatabase->ExecuteNext(&handle);
  }
}

bool FieldTextIsWhole(TField* field) {
  auto* sql = dynamic_cast<TDLSQLDataSet*>(field->DataSet());
  return !sql || !sql->FieldTextCut(field);
}
