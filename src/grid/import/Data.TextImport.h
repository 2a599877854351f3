#pragma once
// Rows from delimited text. The importer reads the text twice: DetectFields decides the name and the
// type of every column (leading zeros stay text, a quoted empty CSV field makes a text column, a line
// break a memo), then LoadDataSet appends one row per record to a data set, or SQLImport hands one
// parameterised INSERT per record to a callback. Values always travel as bound parameters.

#include "DB.Params.h"
#include "Data.QualifiedName.h"
#include "Data.TextParser.h"
#include "FormatSettings.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class TDataSet;
class TField;
class TTextImporter;

// Canceled set by the handler stops the import at its next step.
using TImportProgressEvent = std::function<void(TTextImporter* Sender, const QString& Msg, bool& Canceled)>;
// Executes one statement with its parameters; the parameters are the importer's and live only for
// the call.
using TSQLCallbackEvent = std::function<void(const QString& SQL, TParams& Params)>;

// Where the records of an import go.
class TTextImportTarget {
public:
  virtual ~TTextImportTarget() = default;
  // One record; values beyond the names are ignored, names beyond the values are left null.
  virtual void AddRecord(const QStringList& FieldNames, const TVariantArray& Values) = 0;
  // The record as read, with the types of the fields by position (float and integer values become
  // numbers); the default makes the variants and calls AddRecord.
  virtual void AddParsedRecord(const QStringList& FieldNames, const TTextRecord& Record,
                               const std::vector<TFieldType>& Types, const TFormatSettings& Settings);
};

// Appends each record as a row of the data set, values to the fields of the same names. A blob
// literal becomes bytes only in a binary field and only when it was not quoted; any other field keeps
// its text.
class TTextImportTargetDataSet : public TTextImportTarget {
public:
  explicit TTextImportTargetDataSet(TDataSet* DataSet) : FDataSet(DataSet) {}
  void AddRecord(const QStringList& FieldNames, const TVariantArray& Values) override;
  void AddParsedRecord(const QStringList& FieldNames, const TTextRecord& Record, const std::vector<TFieldType>& Types,
                       const TFormatSettings& Settings) override;

private:
  // Quoted: by position, the values that were quoted (none when null).
  void Store(const QStringList& FieldNames, const TVariantArray& Values, const std::vector<bool>* Quoted);

  TDataSet* FDataSet;
  QStringList FNames;            // the names FFields were looked up for
  std::vector<TField*> FFields;  // by position; null for a name the data set lacks
};

// The values of a run of records by the data set's field position, Columns a row, each as
// TTextImportTargetDataSet leaves it in the field (an invalid variant for null; a text, whole number,
// real or bytes), for a reader that needs the values and not the rows. InDataSet marks by row a
// record that went into the data set instead, in order, because only its field knows what it holds.
struct TTextRowValues {
  int Columns = 0;
  std::vector<QVariant> Values;
  std::vector<char> InDataSet;
  qint64 Rows() const { return qint64(InDataSet.size()); }
  const QVariant& Value(qint64 Row, int Column) const { return Values[size_t(Row * Columns + Column)]; }
  void Clear() {
    Values.clear();
    InDataSet.clear();
  }
};

// Appends each record's values to Rows, or the record to the data set (as TTextImportTargetDataSet
// does) when a value is one the data set's field would convert: a text into a number, boolean or
// blob field, an empty text into a memo, a text holding a NUL character.
class TTextImportTargetValues : public TTextImportTarget {
public:
  // QuotedTexts: every text of the text is quoted (the copy's CSV BINARY QUOTED), so that a value
  // keeps the storage class its form shows: a quoted one is a text, an unquoted one a blob literal,
  // an integer or a real.
  TTextImportTargetValues(TDataSet* DataSet, TTextRowValues& Rows, bool QuotedTexts = false);
  void AddRecord(const QStringList& FieldNames, const TVariantArray& Values) override;
  void AddParsedRecord(const QStringList& FieldNames, const TTextRecord& Record, const std::vector<TFieldType>& Types,
                       const TFormatSettings& Settings) override;

private:
  TTextImportTargetDataSet FDataSetTarget;
  TDataSet* FDataSet;
  TTextRowValues& FRows;
  QStringList FNames;     // the names FColumns were looked up for
  std::vector<int> FColumns;        // by position: the field's index, -1 for a name the data set lacks
  std::vector<TFieldType> FTypes;   // by position: the field's type
  bool FQuotedTexts = false;
};

// One "insert into" per record through the callback: the column names quoted as raw names, the
// values bound (64-bit integers, floats, blob literals as bytes, everything else as text). From a
// parsed record a blob literal becomes bytes only for a binary field and when it was not quoted.
class TTextImportDestSQL : public TTextImportTarget {
public:
  TTextImportDestSQL(TDataSet* DataSet, const TQualifiedName& TableName, const TSQLCallbackEvent& OnCallback)
      : FDataSet(DataSet), FTableName(TableName), FOnCallback(OnCallback) {}
  void AddRecord(const QStringList& FieldNames, const TVariantArray& Values) override;
  // Straight into the parameters, without variants on the way.
  void AddParsedRecord(const QStringList& FieldNames, const TTextRecord& Record, const std::vector<TFieldType>& Types,
                       const TFormatSettings& Settings) override;

private:
  // The statement for these names, made once.
  void Prepare(const QStringList& FieldNames);
  void SetText(TParam& Param, const QString& Text, bool Literal);

  TDataSet* FDataSet;
  TQualifiedName FTableName;
  TSQLCallbackEvent FOnCallback;
  QStringList FNames; // the names FSQL was made for
  QString FSQL;
  TParams FParams;
};

class TTextImporter {
public:
  TTextImporter();
  ~TTextImporter();
  TTextImporter(const TTextImporter&) = delete;
  TTextImporter& operator=(const TTextImporter&) = delete;

  // A column as the detection sees it: the types it may still have, narrowed by every value.
  struct TFieldInfo {
    QString FieldName;
    quint64 FieldTypes = 0; // a set of TFieldType, one bit each
    int MaxLength = 0;      // the longest text seen
  };
  using TFieldInfoArray = std::vector<TFieldInfo>;

  static constexpr quint64 TypeBit(TFieldType Type) { return quint64(1) << Type; }

  // Replaces the fields of the data set by one field per column of the text (HasFieldNames: the first
  // record names them). Without AutoDetect every column is a wide memo.
  void DetectFields(TDataSet* DataSet, QIODevice* Stream, bool AutoDetect, QChar Delimiter, QChar DecimalSeparator,
                    const TEncoding& Encoding, bool HasFieldNames);
  // Opens the data set and appends one row per record.
  void LoadDataSet(TDataSet* DataSet, QIODevice* Stream, QChar Delimiter, QChar DecimalSeparator,
                   const TEncoding& Encoding, bool SkipFirstRow);
  // LoadDataSet in steps, so that a caller can take the rows away between them: BeginLoadDataSet opens
  // the data set and reads the names, LoadNext appends up to MaxRecords rows and answers how many (0
  // once the text has ended). The stream stays in use until the last step.
  void BeginLoadDataSet(TDataSet* DataSet, QIODevice* Stream, QChar Delimiter, QChar DecimalSeparator,
                        const TEncoding& Encoding, bool SkipFirstRow);
  qint64 LoadNext(TDataSet* DataSet, qint64 MaxRecords);
  // The next step into another target than the one the run began with.
  qint64 LoadNextInto(TTextImportTarget& Target, qint64 MaxRecords);
  // One INSERT into the table per record through OnSQLCallback, which must be set. The data set only
  // gives the column names and which of them are numbers.
  void SQLImport(TDataSet* DataSet, QIODevice* Stream, const TQualifiedName& TableName, QChar Delimiter,
                 QChar DecimalSeparator, const TEncoding& Encoding, bool SkipFirstRow);

  const TImportProgressEvent& OnProgress() const { return FOnProgress; }
  void SetOnProgress(const TImportProgressEvent& Value) { FOnProgress = Value; }
  const TSQLCallbackEvent& OnSQLCallback() const { return FOnSQLCallback; }
  void SetOnSQLCallback(const TSQLCallbackEvent& Value) { FOnSQLCallback = Value; }
  // Off: an error while a record is stored ends the import ("Line %d: ..."). On: the record is
  // skipped and its message listed in Errors. Malformed CSV records are always skipped and listed.
  bool IgnoreErrors() const { return FIgnoreErrors; }
  void SetIgnoreErrors(bool Value) { FIgnoreErrors = Value; }
  // On: DetectFields makes text fields (blob fields for columns of blob literals), never number or
  // boolean fields, so that every value keeps its text.
  void SetKeepTexts(bool Value) { FKeepTexts = Value; }
  // The names DetectFields gives the columns of a text without field names, by position (the rest
  // are named Field_n).
  void SetColumnNames(const QStringList& Value) { FColumnNames = Value; }
  const QStringList& Errors() const { return FErrors; }
  bool Canceled() const { return FCanceled; }

  // The type of one column by the first rule that holds.
  static TFieldType FieldTypeOf(const TFieldInfo& Info, int& Size);
  // Narrows the column by one value as read by a CSV parser (IsCSV) or a TSV parser. A quoted value
  // (IsQuoted) is a text even when it reads as a blob literal.
  static void NarrowField(TFieldInfo& Info, QStringView Text, bool IsNull, bool IsQuoted, bool IsCSV,
                          const TFormatSettings& Settings);
  // The user's number settings with the given decimal separator and the other of "." and "," as
  // thousands separator.
  static TFormatSettings ImportSettings(QChar DecimalSeparator);

  // The malformed records DetectFields met, as "Line %d: %s" (the name line counted), so that a
  // caller can refuse the text before loading any of it: records the parser could not read, and
  // records with values beyond the first line's columns (empty ones aside).
  const QStringList& MalformedLines() const { return FMalformedLines; }

private:
  struct TRun;
  void BeginImport(TDataSet* DataSet, QIODevice* Stream, QChar Delimiter, QChar DecimalSeparator,
                   const TEncoding& Encoding, bool SkipFirstRow, TTextImportTarget& Target);
  // Imports up to MaxRecords records; answers how many.
  qint64 ImportNext(qint64 MaxRecords);
  void Progress(const QString& Msg);

  std::unique_ptr<TRun> FRun;
  QStringList FMalformedLines;

  TImportProgressEvent FOnProgress;
  bool FIgnoreErrors = false;
  bool FKeepTexts = false;
  QStringList FColumnNames;
  QStringList FErrors;
  bool FCanceled = false;
  TSQLCallbackEvent FOnSQLCallback;
};

// Reading numbers for the import with explicit separators: a plain number is read directly; blanks
// around, grouped integer parts and the accounting form go through TryTextToFloat / TryTextToInt64.
// Only the engine's own blanks count as blanks: a text holding any other (a non-breaking space, say)
// is no number, as it is none to the engine.
bool ImportTextToFloat(QStringView Text, double& Value, const TFormatSettings& Settings);
bool ImportTextToInt64(QStringView Text, qint64& Value, const TFormatSettings& Settings);
// A text as a number for a number column: an integer (qint64) when it reads as one that fits, else a
// finite real (double); false for anything else (NaN and the infinities stay texts). Bound so, it is
// stored under the column's affinity as the engine stores the text itself, digit for digit.
bool ImportTextToNumber(QStringView Text, QVariant& Value, const TFormatSettings& Settings);
