// Rows of a prepared statement into the window of a data set's store. Each value is kept with its
// storage class exactly as the engine hands it over; large binary values of keyed rows are left out
// and read again one at a time when a field needs them.
#include "SQLiteRowLoader.h"

#include "DLDataSet.h"
#include "Data.BufferedData.h"
#include "Data.QuoteTools.h"
#include "SQLite3.DataSetData.h"
#include "SQLite3.Database.h"
#include "SQLite3.RowIdentity.h"
#include "SQLiteRowDataSet.h"
#include "SQLiteRowEditor.h"
#include "Settings.h"
#include "SysUtils.h"

#include <QStringDecoder>
#include <algorithm>
#include <new>
#include <optional>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Where a result column goes: its store field and slot (no field for a column the store lacks).
struct TColumnTarget {
  const TFieldDef* Field = nullptr;
  int Slot = -1;
};

std::vector<TColumnTarget> ColumnTargets(ISQLiteRowDataSet* dataSet, int columnCount) {
  std::vector<TColumnTarget> targets(static_cast<std::size_t>(columnCount));
  TDLDataSetData* store = dataSet->RowsDataSet()->Recs();
  const TFieldDefs& defs = dataSet->RowsDataSet()->FieldDefs();
  for (int i = 0; i < columnCount && i < defs.size(); ++i) {
    const int index = store->GetFieldIndex(defs.at(i).Name);
    if (index >= 0 && index != store->RecNoFieldIndex())
      targets[std::size_t(i)] = {&store->Fields().at(index), index};
  }
  return targets;
}

// A result without a key cannot read a value again: it keeps every value whole.
bool HasKey(ISQLiteRowDataSet* dataSet) {
  return !dataSet->InternalTableName().IsEmpty() && !dataSet->RowsDataSet()->KeyFieldNames().isEmpty();
}

// One value of the current row of a statement. Through the column's value object the engine is
// locked once per value instead of once per call; the connection is used by one thread at a time.
class TColumnReader {
public:
  TColumnReader(TSQLite3Driver* driver, sqlite3_stmt* statement, int column)
      : FDriver(driver), FStatement(statement), FColumn(column),
        FValue(driver->sqlite3_column_value ? driver->sqlite3_column_value(statement, column) : nullptr) {}

  int Type() const {
    return FValue ? FDriver->sqlite3_value_type(FValue) : FDriver->sqlite3_column_type(FStatement, FColumn);
  }
  qint64 Int64() const {
    return FValue ? FDriver->sqlite3_value_int64(FValue) : FDriver->sqlite3_column_int64(FStatement, FColumn);
  }
  double Double() const {
    return FValue ? FDriver->sqlite3_value_double(FValue) : FDriver->sqlite3_column_double(FStatement, FColumn);
  }
  const char* Text() const {
    return reinterpret_cast<const char*>(FValue ? FDriver->sqlite3_value_text(FValue)
                                                : FDriver->sqlite3_column_text(FStatement, FColumn));
  }
  const void* Text16() const {
    return FValue ? FDriver->sqlite3_value_text16(FValue) : FDriver->sqlite3_column_text16(FStatement, FColumn);
  }
  int Bytes16() const {
    return FValue ? FDriver->sqlite3_value_bytes16(FValue) : FDriver->sqlite3_column_bytes16(FStatement, FColumn);
  }
  const void* Blob() const {
    return FValue ? FDriver->sqlite3_value_blob(FValue) : FDriver->sqlite3_column_blob(FStatement, FColumn);
  }
  int Bytes() const {
    return FValue ? FDriver->sqlite3_value_bytes(FValue) : FDriver->sqlite3_column_bytes(FStatement, FColumn);
  }

private:
  TSQLite3Driver* FDriver;
  sqlite3_stmt* FStatement;
  int FColumn;
  sqlite3_value* FValue;
};

// Texts of a UTF-8 database are decoded here rather than by the engine: its translation allocates a
// buffer for every value and converts slowly, which made it the largest single cost of reading a result.
// The decoded units must be the ones the engine would give, so a value is left to the engine whenever
// the two could differ: bytes that are not valid UTF-8, and U+FFFE or U+FFFF, which the engine turns
// into U+FFFD.
class TUtf8Values {
public:
  explicit TUtf8Values(bool utf8) : FUtf8(utf8) {}

  bool Utf8() const { return FUtf8; }
  // The UTF-16 units of the UTF-8 bytes; null when the engine is to translate them.
  const char16_t* Decode(const char* text, int size, int& units) {
    if (FUnits.size() < std::size_t(size) + 1)
      FUnits.resize(std::size_t(size) + 1);
    // Most values are ASCII, whose units are their bytes: widened here, a value costs a few
    // instructions per sixteen bytes instead of the decoder's set-up and its work per byte.
    if (WidenAscii(text, size, FUnits.data())) {
      units = size;
      return FUnits.data();
    }
    FDecoder.resetState();
    QChar* begin = reinterpret_cast<QChar*>(FUnits.data());
    const QChar* end = FDecoder.appendToBuffer(begin, QByteArrayView(text, size));
    units = int(end - begin);
    if (FDecoder.hasError())
      return nullptr;
    // As many units as bytes: every byte was ASCII.
    if (units != size)
      for (int i = 0; i < units; ++i)
        if (FUnits[std::size_t(i)] >= 0xFFFE)
          return nullptr;
    return FUnits.data();
  }

private:
  // Whether every byte is ASCII; if so, Units holds them as UTF-16 units (otherwise some of it may).
  static bool WidenAscii(const char* Text, int Size, char16_t* Units) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(Text);
    int i = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= Size; i += 16) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
      if (_mm_movemask_epi8(chunk) != 0)
        return false;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(Units + i), _mm_unpacklo_epi8(chunk, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(Units + i + 8), _mm_unpackhi_epi8(chunk, zero));
    }
#endif
    for (; i < Size; ++i) {
      if (bytes[i] >= 0x80)
        return false;
      Units[i] = char16_t(bytes[i]);
    }
    return true;
  }

  bool FUtf8;
  QStringDecoder FDecoder{QStringDecoder::Utf8,
                          QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
  std::vector<char16_t> FUnits;
};

// Stores the value with its storage class. Large binary values of keyed rows are left out (has data,
// not full data) unless the field is meant to hold them. An empty one is a value (X''), never NULL.
void StoreColumn(const TColumnReader& reader, int slot, TFieldType dataType, TDLSQLiteRecData* row, bool full,
                 TUtf8Values& decoder) {
  const int type = reader.Type();
  switch (type) {
  case SQLITE_INTEGER: {
    const qint64 value = reader.Int64();
    row->LoadValue(slot, type, &value, 8, rfHasData | rfFullData);
    return;
  }
  case SQLITE_FLOAT: {
    const double value = reader.Double();
    row->LoadValue(slot, type, &value, 8, rfHasData | rfFullData);
    return;
  }
  case SQLITE_TEXT: {
    QByteArray stored;
    if (decoder.Utf8()) {
      const char* utf8 = reader.Text();
      if (!utf8)
        throw std::bad_alloc();
      int units = 0;
      if (const char16_t* decoded = decoder.Decode(utf8, reader.Bytes(), units)) {
        row->LoadValue(slot, type, decoded, units * 2, rfHasData | rfFullData);
        return;
      }
      // The engine's units differ from its bytes: the bytes are kept to find the row by (taken
      // before the translation, which replaces them).
      stored = QByteArray(utf8, reader.Bytes());
    }
    const void* text = reader.Text16();
    const int size = reader.Bytes16();
    if (!text) // the engine could not convert it
      throw std::bad_alloc();
    row->LoadValue(slot, type, text, size, rfHasData | rfFullData);
    if (!stored.isNull())
      row->KeepStoredUtf8(slot, stored);
    return;
  }
  case SQLITE_BLOB: {
    const int size = reader.Bytes();
    const bool load = full || dataType == ftGuid || size < 256 ||
                      ((dataType == ftBlob || dataType == ftGraphic) && size <= DefaultMaxBlobSize);
    if (load)
      row->LoadValue(slot, type, reader.Blob(), size, rfHasData | rfFullData);
    else
      row->LoadValue(slot, type, nullptr, 0, rfHasData);
    return;
  }
  default:
    row->LoadValue(slot, type, nullptr, 0, rfFullData);
    return;
  }
}

// The records of one window: each row the connection hands over becomes a record of the data set's
// row class, appended to its store; the data set's row count and end marks follow the rows.
class TWindowSink final : public ISQLiteRowSink {
public:
  TWindowSink(ISQLiteRowDataSet* dataSet, TDLSQLiteDatabase* db)
      : FDataSet(dataSet), FDatabase(db), FStore(dataSet->RowsDataSet()->Recs()), FDriver(db->GetSQLite3Driver()) {}

  void Begin(sqlite3_stmt* statement) override {
    FTargets = ColumnTargets(FDataSet, FDriver->sqlite3_column_count(statement));
    FFull = !HasKey(FDataSet);
    FRecDataClass = FDataSet->RowsDataSet()->RecDataClass();
    // The statement is prepared, so the engine answers from the schema it has read.
    FDecoder.emplace(FDatabase->Pragmas().Encoding() == TEncoding::UTF8());
  }
  void TakeRow(sqlite3_stmt* statement) override {
    std::unique_ptr<TDLRecData> record = FStore->CreateRecData(FRecDataClass);
    auto* row = static_cast<TDLSQLiteRecData*>(record.get());
    // Locals, so that the column loop does not read the members again after every call.
    TSQLite3Driver* const driver = FDriver;
    const TColumnTarget* const targets = FTargets.data();
    const int count = int(FTargets.size());
    const bool full = FFull;
    TUtf8Values& decoder = *FDecoder;
    for (int i = 0; i < count; ++i)
      if (const TColumnTarget& target = targets[i]; target.Field)
        StoreColumn(TColumnReader(driver, statement, i), target.Slot, target.Field->DataType, row, full, decoder);
    row->ClearModifiedFlag();
    FStore->Append(std::move(record));
  }
  void RowsStepped(qint64 count) override {
    if (FDataSet->LastRecNo() < count)
      FDataSet->SetLastRecNo(int(std::min<qint64>(count, INT_MAX)));
  }
  void EndReached() override { FDataSet->SetEofReached(true); }
  void Stopped() override { FDataSet->SetAborted(true); }

private:
  ISQLiteRowDataSet* FDataSet;
  TDLSQLiteDatabase* FDatabase;
  TDLDataSetData* FStore;
  TSQLite3Driver* FDriver;
  std::vector<TColumnTarget> FTargets;
  bool FFull = false;
  TDLRecDataClass FRecDataClass = nullptr;
  std::optional<TUtf8Values> FDecoder;
};

// The records of chosen positions of a result, each read into one scratch record with the chosen
// fields alone and handed on; the rows between are stepped over without reading a value.
class TPositionSink final : public ISQLiteRowSink {
public:
  TPositionSink(ISQLiteRowDataSet* dataSet, TDLSQLiteDatabase* db, const std::vector<int>& positions,
                const std::vector<int>& fieldSlots, const ISQLiteRowDataSet::TRecordVisit& visit)
      : FDataSet(dataSet), FDatabase(db), FDriver(db->GetSQLite3Driver()), FPositions(&positions), FSlots(&fieldSlots),
        FVisit(&visit) {}

  void Begin(sqlite3_stmt* statement) override {
    FTargets.clear();
    const std::vector<TColumnTarget> all = ColumnTargets(FDataSet, FDriver->sqlite3_column_count(statement));
    for (int i = 0; i < int(all.size()); ++i)
      if (all[size_t(i)].Field && std::find(FSlots->begin(), FSlots->end(), all[size_t(i)].Slot) != FSlots->end())
        FTargets.emplace_back(i, all[size_t(i)]);
    FFull = !HasKey(FDataSet);
    FDecoder.emplace(FDatabase->Pragmas().Encoding() == TEncoding::UTF8());
    if (!FRecord)
      FRecord = FDataSet->RowsDataSet()->Recs()->CreateRecData(FDataSet->RowsDataSet()->RecDataClass());
  }
  void TakeRow(sqlite3_stmt* statement) override {
    const int position = FRow++;
    const std::vector<int>& positions = *FPositions;
    if (FNext >= positions.size() || positions[FNext] != position)
      return;
    auto* row = static_cast<TDLSQLiteRecData*>(FRecord.get());
    for (const auto& [column, target] : FTargets)
      StoreColumn(TColumnReader(FDriver, statement, column), target.Slot, target.Field->DataType, row, FFull,
                  *FDecoder);
    for (; FNext < positions.size() && positions[FNext] == position; ++FNext)
      (*FVisit)(position, *row);
  }
  void RowsStepped(qint64) override {}
  void EndReached() override {}
  void Stopped() override { FStopped = true; }

  bool Done() const { return !FStopped && FNext >= FPositions->size(); }

private:
  ISQLiteRowDataSet* FDataSet;
  TDLSQLiteDatabase* FDatabase;
  TSQLite3Driver* FDriver;
  const std::vector<int>* FPositions;
  const std::vector<int>* FSlots;
  const ISQLiteRowDataSet::TRecordVisit* FVisit;
  std::vector<std::pair<int, TColumnTarget>> FTargets;
  std::unique_ptr<TDLRecData> FRecord;
  std::optional<TUtf8Values> FDecoder;
  bool FFull = false;
  bool FStopped = false;
  int FRow = 0;
  size_t FNext = 0;
};

} // namespace

bool TSQLiteRowLoader::VisitRecords(ISQLiteRowDataSet* DataSet, TSQLiteSQLHandle* SQLHandle,
                                    const std::vector<int>& Positions, const std::vector<int>& Slots,
                                    const ISQLiteRowDataSet::TRecordVisit& Visit) {
  if (Positions.empty())
    return true;
  if (!std::is_sorted(Positions.begin(), Positions.end()) || Positions.front() < 0)
    throw EArgumentException(QStringLiteral("Positions out of order"));
  TDLSQLiteDatabase* db = DataSet->Database();
  TPositionSink sink(DataSet, db, Positions, Slots, Visit);
  db->LoadRows(SQLHandle, 0, qint64(Positions.back()) + 1, sink);
  return sink.Done();
}

void TSQLiteRowLoader::LoadRecords(ISQLiteRowDataSet* DataSet, TSQLiteSQLHandle* SQLHandle, qint64 Offset, qint64 Limit) {
  TDLDataSetData* store = DataSet->RowsDataSet()->Recs();
  Assert(store != nullptr);
  store->Clear();
  TDLSQLiteDatabase* db = DataSet->Database();
  TWindowSink sink(DataSet, db);
  db->LoadRows(SQLHandle, Offset, Limit, sink);
}

void TSQLiteRowLoader::LoadRow(ISQLiteRowDataSet* DataSet, sqlite3_stmt* Statement, bool Full) {
  TDLDataSetData* store = DataSet->RowsDataSet()->Recs();
  TSQLite3Driver* driver = DataSet->Database()->GetSQLite3Driver();
  const int columnCount = driver->sqlite3_column_count(Statement);
  const std::vector<TColumnTarget> targets = ColumnTargets(DataSet, columnCount);
  std::unique_ptr<TDLRecData> record = store->CreateRecData(DataSet->RowsDataSet()->RecDataClass());
  auto* row = static_cast<TDLSQLiteRecData*>(record.get());
  TUtf8Values decoder(false);
  for (int i = 0; i < columnCount; ++i)
    if (const TColumnTarget& target = targets[std::size_t(i)]; target.Field)
      StoreColumn(TColumnReader(driver, Statement, i), target.Slot, target.Field->DataType, row, Full, decoder);
  row->ClearModifiedFlag();
  store->Append(std::move(record));
}

void TSQLiteRowLoader::LoadColumn(TDLSQLiteDatabase* Database, sqlite3_stmt* Statement, int Column,
                                  const TFieldDef& Field, TDLSQLiteRecData* RecData, bool Full) {
  const int slot = RecData->DataSetData()->GetFieldIndex(Field);
  if (slot < 0 || slot >= RecData->FieldCount())
    throw EArgumentException(QStringLiteral("Range check error"));
  if (slot == RecData->DataSetData()->RecNoFieldIndex())
    return;
  TUtf8Values decoder(Database->Pragmas().Encoding() == TEncoding::UTF8());
  StoreColumn(TColumnReader(Database->GetSQLite3Driver(), Statement, Column), slot, Field.DataType, RecData, Full,
              decoder);
}

void TSQLiteRowLoader::LoadField(ISQLiteRowDataSet* DataSet, TField* Field) {
  TDLSQLiteDatabase* db = DataSet->Database();
  db->CheckConnected();
  auto* row = static_cast<TDLSQLiteRecData*>(DataSet->RowsDataSet()->GetActiveRecData());
  if (!row)
    return;
  const TFieldInfoRec* info = nullptr;
  for (const TFieldInfoRec& rec : DataSet->FieldInfoRecs())
    if (rec.FinalName.compare(Field->FieldName(), Qt::CaseInsensitive) == 0) {
      info = &rec;
      break;
    }
  if (!info || info->TableIndex < 0 || info->TableIndex >= int(DataSet->TableInfoRecs().size()) ||
      info->FieldName.isEmpty())
    return;
  const QString where = TSQLiteRowEditor(db).GetKeyWhereClause(DataSet->RowsDataSet());
  if (where.isEmpty())
    return;
  const TTableInfoRec& table = DataSet->TableInfoRecs()[std::size_t(info->TableIndex)];
  const QString sql =
      QStringLiteral("select %1 from %2 %3").arg(QuoteRawIdentifier(info->FieldName), table.Table.Quoted(), where);
  TParams params;
  QStringList keys;
  SplitIdentifierList(DataSet->RowsDataSet()->KeyFieldNames(), keys, u';');
  for (const QString& key : keys) {
    SQLiteRowIdentity::SetStoredValueParam(params.Add(), DataSet->GetOldIdentityValue(DataSet->RowsDataSet()->FieldByName(key)));
  }
  TSQLiteSQLHandle handle(sql, db);
  db->Prepare(&handle);
  db->BindParams(&handle, &params);
  const int result = db->CheckError(db->GetSQLite3Driver()->sqlite3_step(handle.Statement()), sql, &params);
  if (result == SQLITE_ROW) {
    LoadColumn(db, handle.Statement(), 0, Field->Def(), row, true);
    DataSet->RowsDataSet()->DataEvent(deFieldChange, qintptr(Field));
  }
}
