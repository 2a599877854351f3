#pragma once
// The walk over the chosen records and the four steps a form fills in:
//
//   TCSVExporter exporter;
//   exporter.SetDataSet(&ds);
//   exporter.SetBookmarks(selected);
//   exporter.SetEncoding(QStringConverter::Utf8);
//   exporter.SetDelimiter(u',');
//   QByteArray bytes;
//   exporter.Export(bytes);
//
// The data set's controls stay disabled for the whole walk; the data set is left on the last record
// the walk reached. A field name the data set lacks raises its field-not-found error before any
// record is written.

#include "Data.BaseDataSetExporter.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

// What the row forms make of a field type, sorted once for all three: which forms carry it and as
// what kind of value. Each form keeps its own rules for the kinds beside its writer.
enum class TExportKind : quint8 {
  None,      // no form carries the type
  Text,      // string and memo types; CSV quotes them by its value rule
  FixedText, // fixed-length strings: text, but CSV writes them as it writes numbers
  Integer,
  Boolean,
  Float, // float, single and currency
  Date,
  Time,
  DateTime,
  TimeStamp, // the delimited forms only
  Blob,      // CSV writes a literal or "(BLOB)", TSV "[BLOB_DATA]", JSON Base64
  Guid,
};

struct TExportFieldType {
  TExportKind Kind = TExportKind::None;
  // CSV carries the type; TSV carries it too unless it is a blob.
  bool Delimited = false;
  bool JSON = false;
  // The "type" member of a JSON DATASET column; empty where JSON does not carry the type.
  const char* JSONWord = "";
};

const TExportFieldType& ExportFieldType(TFieldType Type);

class TDataSetExporter : public TBaseDataSetExporter {
public:
  // Records between two progress reports.
  static constexpr qint64 cProgressStep = 673;

  bool IncludeBlobs() const { return FIncludeBlobs; }
  void SetIncludeBlobs(bool Value) { FIncludeBlobs = Value; }

  // Writes the header and the chosen records to Stream; nothing without a data set.
  virtual void Export(QIODevice& Stream);
  // Creates (or replaces) the file first; raises EInOutError when it cannot be created.
  void Export(const QString& FileName);
  void Export(QByteArray& Bytes);

protected:
  virtual void BeginExport(QIODevice& /*Stream*/) {}
  virtual void WriteHeader(QIODevice& /*Stream*/) {}
  virtual void WriteRecord(QIODevice& /*Stream*/, int /*RecNo*/) {}
  virtual void EndExport(QIODevice& /*Stream*/) {}

  // The fields of FieldNames, looked up once per export, in that order.
  const QList<TField*>& Fields() const { return FFields; }
  // Bytes waiting for the stream; the forms append here and the walk passes them on in blocks, so a
  // value costs no call of the device.
  QByteArray& Out() { return FOut; }
  void Flush(QIODevice& Stream);
  // The full value of a blob field (a windowed data set may hold only its start).
  static QByteArray BlobBytes(TField* Field);
  // A Boolean field over a table's row whose stored value is an integer other than 0 and 1: the
  // forms write that number, so that a copy carries what is stored, not only true.
  static bool StoredNumber(TField* Field, qint64& Value);
  // A field over a row of the engine's: the value as stored, by its storage class (QByteArray for a
  // blob, QString, qint64, double; invalid for NULL). False for other data sets: the field's own
  // value is all there is. The storage class, not the column's declared type, decides how a value
  // is written, so that a blob in a text column stays bytes and a number in a column without a type
  // stays a number.
  static bool StoredValue(TField* Field, QVariant& Value);

  // Calls Visit on each chosen record in turn, as the export walks them (controls disabled); the
  // export's own walk starts afresh afterwards.
  void VisitRecords(const std::function<void()>& Visit);

  int FCurrent = 0;
  int FRecNo = 0;
  bool FIncludeBlobs = true;

private:
  void First();
  void Step();
  bool AtEnd() const;

  QList<TField*> FFields;
  QByteArray FOut;
};
