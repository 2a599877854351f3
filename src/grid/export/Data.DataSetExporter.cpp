/*
 * Walks the chosen records of a data set and passes each to a form's virtual steps, gathering
 * their output in one buffer that reaches the stream in blocks. Record numbers take precedence
 * over bookmarks, and bookmarks over the full data set. Export and VisitRecords drive the same
 * First, AtEnd and Step cycle and share FCurrent, so neither may run inside the other's walk. The
 * static helpers fetch full blobs and values as stored, beneath the field's own conversion.
 */
#include "Data.DataSetExporter.h"

#include "DLDataSet.h"
#include "SQLite3.DataSetData.h"
#include "SQLiteRowDataSet.h"
#include "SysUtils.h"
#include "System.ScopeGuard.h"

#include <QBuffer>
#include <QFile>
#include <QStringDecoder>
#include <array>

namespace {
// Compared after a whole record, so the buffer can exceed this by the size of one record.
constexpr qsizetype cFlushSize = 1 << 16;

struct TExportTypeRow {
  TFieldType Type;
  TExportFieldType Form;
};

// Field types not listed are carried by no form.
constexpr TExportTypeRow cExportTypes[] = {
    // {type, {kind, delimited, JSON, JSON word}}
    {ftString, {TExportKind::Text, true, true, "text"}},
    {ftMemo, {TExportKind::Text, true, true, "text"}},
    {ftWideString, {TExportKind::Text, true, true, "text"}},
    {ftWideMemo, {TExportKind::Text, true, true, "text"}},
    {ftFixedChar, {TExportKind::FixedText, true, true, "text"}},
    {ftFixedWideChar, {TExportKind::FixedText, true, true, "text"}},
    {ftSmallint, {TExportKind::Integer, true, true, "integer"}},
    {ftInteger, {TExportKind::Integer, true, true, "integer"}},
    {ftWord, {TExportKind::Integer, true, true, "integer"}},
    {ftAutoInc, {TExportKind::Integer, true, true, "integer"}},
    {ftLargeint, {TExportKind::Integer, true, true, "integer"}},
    {ftLongWord, {TExportKind::Integer, false, true, "integer"}},
    {ftShortint, {TExportKind::Integer, false, true, "integer"}},
    {ftByte, {TExportKind::Integer, false, true, "integer"}},
    {ftBoolean, {TExportKind::Boolean, true, true, "boolean"}},
    {ftFloat, {TExportKind::Float, true, true, "float"}},
    {ftSingle, {TExportKind::Float, false, true, "float"}},
    {ftCurrency, {TExportKind::Float, true, true, "currency"}},
    {ftDate, {TExportKind::Date, true, true, "date"}},
    {ftTime, {TExportKind::Time, true, true, "time"}},
    {ftDateTime, {TExportKind::DateTime, true, true, "datetime"}},
    {ftTimeStamp, {TExportKind::TimeStamp, true, false, ""}},
    {ftBlob, {TExportKind::Blob, true, true, "blob"}},
    {ftGraphic, {TExportKind::Blob, true, true, "graphic"}},
    {ftGuid, {TExportKind::Guid, true, true, "guid"}},
};

// By type, so that a value costs no search.
constexpr auto cExportTypeByType = [] {
  // Value initialisation leaves unlisted types at kind None, and a listed type outside the array
  // would fail to compile.
  std::array<TExportFieldType, cFieldTypeCount> byType{};
  for (const TExportTypeRow& row : cExportTypes)
    byType[row.Type] = row.Form;
  return byType;
}();

} // namespace

const TExportFieldType& ExportFieldType(TFieldType Type) {
  static constexpr TExportFieldType cNone;
  return Type >= 0 && Type < cFieldTypeCount ? cExportTypeByType[Type] : cNone;
}

void TDataSetExporter::Flush(QIODevice& Stream) {
  if (FOut.isEmpty())
    return;
  // A short write counts as failure too. The bytes then stay in FOut until Export's end guard
  // drops them.
  if (Stream.write(FOut) != FOut.size())
    throw EInOutError(Stream.errorString());
  FOut.clear();
}

QByteArray TDataSetExporter::BlobBytes(TField* Field) {
  // Must precede the read, or a windowed data set could yield only the blob's start.
  if (auto* ds = dynamic_cast<TDLDataSet*>(Field->DataSet()))
    ds->RequestFullData(Field);
  return Field->IsNull() ? QByteArray() : Field->GetAsBytes();
}

bool TDataSetExporter::StoredNumber(TField* Field, qint64& Value) {
  if (Field->DataType() != ftBoolean)
    return false;
  auto* rows = dynamic_cast<ISQLiteRowDataSet*>(Field->DataSet());
  if (!rows)
    return false;
  const QVariant stored = rows->GetActualValue(Field);
  if (stored.typeId() != QMetaType::LongLong)
    return false;
  Value = stored.toLongLong();
  // Value is set even when the result is false: a stored 1 gives false, a stored 5 gives true.
  return Value != 0 && Value != 1;
}

bool TDataSetExporter::StoredValue(TField* Field, QVariant& Value) {
  if (Field->FieldKind() != fkData)
    return false;
  auto* rows = dynamic_cast<ISQLiteRowDataSet*>(Field->DataSet());
  if (!rows)
    return false;
  // A NULL still returns true with an invalid Value; the result says only that a row answered.
  Value = rows->GetActualValue(Field);
  // The engine gives U+FFFE and U+FFFF as U+FFFD in its UTF-16 form; the text it stores is kept
  // beside the record, and is the one copied (a text whose bytes are no UTF-8 stays as given).
  if (Value.typeId() == QMetaType::QString && Value.toString().contains(QChar(QChar::ReplacementCharacter))) {
    const QVariant identity = rows->GetOldIdentityValue(Field);
    if (identity.canConvert<TStoredUtf8>()) {
      // Stateless turns a sequence cut off at the end into an error, and ConvertInitialBom keeps a
      // leading U+FEFF as part of the text. Decoding happens on conversion to QString, so hasError
      // means something only after that.
      QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
      const QString text = decoder(identity.value<TStoredUtf8>().Bytes);
      if (!decoder.hasError())
        Value = text;
    }
  }
  return true;
}

void TDataSetExporter::VisitRecords(const std::function<void()>& Visit) {
  FDataSet->DisableControls();
  // Controls come back on even when Visit throws.
  auto enableControls = ScopeExit([&] { FDataSet->EnableControls(); });
  for (First(); !AtEnd(); Step())
    Visit();
}

void TDataSetExporter::First() {
  FCurrent = 0;
  if (!FRecordNumbers.isEmpty())
    FDataSet->MoveBy(FRecordNumbers[0] - FDataSet->RecNo());
  else if (!FBookmarks.isEmpty())
    FDataSet->GotoBookmark(FBookmarks[0]);
  else
    FDataSet->First();
}

void TDataSetExporter::Step() {
  ++FCurrent;
  if (!FRecordNumbers.isEmpty()) {
    if (FCurrent < FRecordNumbers.size()) {
      // The distance is relative, so the cursor must still stand on the previous listed record; a
      // form's WriteRecord or a Visit that moves it shifts all later ones. For 4, 5, 2 this calls
      // Next, then MoveBy(-3).
      const int distance = FRecordNumbers[FCurrent] - FRecordNumbers[FCurrent - 1];
      if (distance == 1)
        FDataSet->Next();
      else
        FDataSet->MoveBy(distance);
    }
  } else if (!FBookmarks.isEmpty()) {
    if (FCurrent < FBookmarks.size())
      FDataSet->GotoBookmark(FBookmarks[FCurrent]);
  } else {
    FDataSet->Next();
  }
}

bool TDataSetExporter::AtEnd() const {
  if (!FRecordNumbers.isEmpty())
    return FCurrent >= FRecordNumbers.size();
  if (!FBookmarks.isEmpty())
    return FCurrent >= FBookmarks.size();
  return FDataSet->Eof();
}

void TDataSetExporter::Export(QIODevice& Stream) {
  if (!FDataSet)
    return;
  if (FFieldNames.isEmpty())
    for (int i = 0; i < FDataSet->FieldCount(); ++i) {
      TField* field = FDataSet->Fields(i);
      if (field->FieldKind() == fkData && field->Visible())
        FFieldNames << field->FieldName();
    }
  FOut.clear();
  BeginExport(Stream);
  // Comparing counts, not testing for zero, keeps an export started during another exception's
  // unwinding from being taken as failed.
  const int uncaught = std::uncaught_exceptions();
  // Set after BeginExport, so EndExport is skipped if that throws. Declared before the controls
  // guard, it runs after controls are enabled again.
  auto endExport = ScopeExit([&] {
    const bool failed = std::uncaught_exceptions() > uncaught;
    // The form's own end runs either way; after an error what it adds goes nowhere.
    EndExport(Stream);
    // Cleared only after EndExport, which may still use Fields().
    FFields.clear();
    if (failed)
      FOut.clear();
    else
      Flush(Stream);
  });
  FFields.clear();
  // A missing name throws with the end guard already set, so EndExport can run without a header
  // and with FFields partly filled.
  for (const QString& name : std::as_const(FFieldNames))
    FFields << FDataSet->FieldByName(name);
  WriteHeader(Stream);
  FDataSet->DisableControls();
  auto enableControls = ScopeExit([&] { FDataSet->EnableControls(); });
  FRecNo = 0;
  First();
  while (!AtEnd()) {
    WriteRecord(Stream, FRecNo);
    ++FRecNo;
    if (FOut.size() >= cFlushSize)
      Flush(Stream);
    Step();
    // With 1346 records this reports 673 and 1346, and the call after the loop repeats 1346; an
    // empty walk reports just 0.
    if (FRecNo % cProgressStep == 0 && FOnProgress)
      FOnProgress(this, FRecNo);
  }
  if (FOnProgress)
    FOnProgress(this, FRecNo);
}

void TDataSetExporter::Export(const QString& FileName) {
  QFile file(FileName);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw EInOutError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, file.errorString()));
  Export(file);
}

void TDataSetExporter::Export(QByteArray& Bytes) {
  // A local buffer leaves the caller's Bytes untouched if the export throws.
  QByteArray result;
  QBuffer buffer(&result);
  buffer.open(QIODevice::WriteOnly);
  Export(buffer);
  buffer.close();
  Bytes = std::move(result);
}
