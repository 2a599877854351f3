#pragma once
// The rows of an ODBC result as the foreign row source of the data access layer (IDroqDataSet,
// IDroqField): forward only, fetched in blocks of rows into bound buffers, so that only one block is
// ever held on our side. Columns of unbounded length (long text, long binary) are read per row with
// SQLGetData; a result that has such a column is fetched one row at a time.
//
// Values keep every digit: DECIMAL and NUMERIC come as their exact text and are handed on as an
// integer when they have no fraction and fit 64 bits, as a double only when it reads back as the same
// decimal, else as that text (DecimalValue); timestamps keep their fraction; text is UTF-16.

#include "DB.h"
#include "DbCommon.Intf.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

namespace odbc {
class THandle;
}

// The field type of an ODBC SQL type (SQL_INTEGER, SQL_WVARCHAR, ...). DECIMAL and NUMERIC follow the
// BCD rule: with AllowBCD, FMT BCD when the scale is above 4 or the precision above 19, else BCD;
// without it float. Anything unknown is ftUnknown.
TFieldType OdbcTypeToFieldType(int SQLType, int Precision, int NumericScale, bool AllowBCD);

// How one column's value is held once fetched.
enum class TOdbcValueKind { Null, Integer, Float, Text, Blob };

// A DECIMAL or NUMERIC value given as its text: an integer when it has no fraction and fits 64 bits, a
// double only when that double reads back as the same decimal (15 significant digits at most), else
// the text itself, normalised (no blanks, "+" dropped). A text that is no decimal number stays text.
struct TDecimalValue {
  TOdbcValueKind Kind = TOdbcValueKind::Text;
  qint64 Integer = 0;
  double Float = 0;
  QString Text;
};
TDecimalValue DecimalValue(const QString& Text);

class TDroqOdbcDataSet;

class TDroqOdbcField : public IDroqField {
public:
  TDroqOdbcField(std::shared_ptr<TDroqOdbcDataSet> DataSet, int Index) : FDataSet(std::move(DataSet)), FIndex(Index) {}

  TFieldType GetDataType() const override;
  QString GetFieldName() const override;
  int GetSize() const override;
  int GetPrecision() const override;
  int GetScale() const override;
  // Always false: the row source does not promise it.
  bool GetRequired() const override { return false; }
  // The current row's value: qlonglong, double, QString or QByteArray; a null QVariant for NULL.
  QVariant GetAsVariant() const override;

  int Index() const { return FIndex; }
  TDroqOdbcDataSet* RecordSet() const { return FDataSet.get(); }

private:
  std::shared_ptr<TDroqOdbcDataSet> FDataSet;
  int FIndex;
};

class TDroqOdbcDataSet : public IDroqDataSet, public std::enable_shared_from_this<TDroqOdbcDataSet> {
public:
  struct TColumn {
    QString Name;
    // The ODBC description (SQL_INTEGER, ...; column size; decimal digits; SQL_NO_NULLS, ...).
    short SQLType = 0;
    unsigned long Size = 0;
    short Scale = 0;
    short Nullable = 2;
    // How it is fetched: the C type, and the bytes per row in the bound buffer (0: read by SQLGetData).
    short CType = 0;
    long Width = 0;
    std::vector<char> Buffer;
    std::vector<long> Indicator;
    // Text, binary and decimals: values of any length. Bound, a longer value is cut in the buffer and
    // read whole into Data for its row (Overflow).
    bool Variable = false;
    bool Overflow = false;
    // The current row's value of a column read by SQLGetData.
    QByteArray Data;
    bool DataNull = true;
  };

  // Takes over a statement whose result is open (executed). BlockRows caps the rows of one fetch.
  // Keep is held as long as the data set (the connection the statement belongs to). GetDataExtensions
  // is the driver's SQL_GETDATA_EXTENSIONS: with SQLGetData on bound columns of a block, text and
  // binary columns are fetched in blocks too (a longer value read whole for its row); without, a
  // result with such a column is fetched one row at a time.
  TDroqOdbcDataSet(std::unique_ptr<odbc::THandle> Statement, std::shared_ptr<void> Keep, unsigned GetDataExtensions = 0,
                  int BlockRows = 512);
  ~TDroqOdbcDataSet() override;

  std::shared_ptr<IDroqField> FieldByName(const QString& FieldName) override;
  // No field for an index outside 0..count-1.
  std::shared_ptr<IDroqField> GetFields(int Index) override;
  int GetFieldCount() const override { return int(FColumns.size()); }
  // Forward only: the first row is current after opening; First after that executes the statement again.
  void First() override;
  void Next() override;
  bool Bof() const override { return FBof; }
  bool Eof() const override { return FEof; }

  const TColumn& Column(int Index) const { return FColumns.at(size_t(Index)); }
  // The rows one fetch brings.
  int BlockRows() const { return FBlockRows; }

  // The current row's value of column Index, for copying without variants. Integer, Float: the number;
  // Text: UTF-16 units (TextUnits of them; not ending in a NUL); Blob: bytes. Decimals come decided
  // (DecimalValue).
  struct TValue {
    TOdbcValueKind Kind = TOdbcValueKind::Null;
    qint64 Integer = 0;
    double Float = 0;
    const char16_t* Text = nullptr;
    qsizetype TextUnits = 0;
    const char* Blob = nullptr;
    qsizetype BlobSize = 0;
    QString Owned;         // holds a decimal's text
    char16_t Inline[40];   // holds a date or time written out
  };
  void Value(int Index, TValue& Result) const;
  QVariant Variant(int Index) const;

private:
  void Describe();
  void Bind();
  void FetchBlock();
  // The current row's values that are not in the buffers: unbound columns, and values longer than
  // their bound buffer.
  void ReadCurrentRow();
  void ReadWhole(int Index);
  void Execute();

  std::unique_ptr<odbc::THandle> FStatement;
  std::shared_ptr<void> FKeep;
  std::vector<TColumn> FColumns;
  unsigned FGetDataExtensions;
  int FBlockRows;
  unsigned long FFetched = 0;
  unsigned long FRow = 0; // the current row inside the block
  bool FBof = true;
  bool FEof = true;
  bool FMoved = false;
};

// The position of the first column named Name, letter case aside; -1 when none.
int FindOdbcField(const TDroqOdbcDataSet& RecordSet, const QString& Name);
