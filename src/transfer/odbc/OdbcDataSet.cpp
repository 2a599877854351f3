/*
 * Reads the result of an ODBC statement forward, a block of rows at a time, and hands out the
 * current row's values in a few common kinds. Construction describes the columns, binds buffers
 * sized from that description and fetches the first block, so a new data set already stands on its
 * first row or at the end. Moving steps through the block and fetches another when it is used up;
 * values too long for their buffers are read separately on arrival at a row. Going back to the
 * start means executing the statement again. Values are read straight from the buffers where
 * possible, so they hold only until the next move.
 */
#include "OdbcDataSet.h"

#include "OdbcApi.h"

#include <charconv>
#include <type_traits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static_assert(std::is_same_v<SQLLEN, long> && std::is_same_v<SQLULEN, unsigned long> &&
                  std::is_same_v<SQLSMALLINT, short>,
              "the row set's header spells the driver manager's types");

// Both the ODBC 2 and ODBC 3 codes for dates and times are accepted. Decimals depend on AllowBCD:
// without it they are ftFloat; with it DECIMAL(10,2) is ftBCD, while a scale above 4 or a
// precision above 19, as in DECIMAL(10,6) or DECIMAL(20,2), needs ftFMTBcd.
TFieldType OdbcTypeToFieldType(int SQLType, int Precision, int NumericScale, bool AllowBCD) {
  switch (SQLType) {
  case SQL_SMALLINT:
  case SQL_TINYINT:
    return ftSmallint;
  case SQL_INTEGER:
    return ftInteger;
  case SQL_REAL:
  case SQL_FLOAT:
  case SQL_DOUBLE:
    return ftFloat;
  case SQL_DECIMAL:
  case SQL_NUMERIC:
    if (!AllowBCD)
      return ftFloat;
    return (NumericScale > 4 || Precision > 19) ? ftFMTBcd : ftBCD;
  case SQL_BIGINT:
    return ftLargeint;
  case SQL_BIT:
    return ftBoolean;
  case SQL_TYPE_DATE:
  case SQL_DATE:
    return ftDate;
  case SQL_TYPE_TIME:
  case SQL_TIME:
    return ftTime;
  case SQL_TYPE_TIMESTAMP:
  case SQL_TIMESTAMP:
    return ftDateTime;
  case SQL_CHAR:
    return ftFixedChar;
  case SQL_VARCHAR:
    return ftString;
  case SQL_LONGVARCHAR:
    return ftMemo;
  case SQL_WCHAR:
    return ftFixedWideChar;
  case SQL_WVARCHAR:
    return ftWideString;
  case SQL_WLONGVARCHAR:
    return ftWideMemo;
  case SQL_BINARY:
    return ftBytes;
  case SQL_VARBINARY:
    return ftVarBytes;
  case SQL_LONGVARBINARY:
    return ftBlob;
  case SQL_GUID:
    return ftGuid;
  default:
    return ftUnknown;
  }
}

namespace {

// Sign, significant digits without leading or trailing zeros, and the power of ten of the last digit;
// false for a text that is no plain decimal number.
struct TDecimalParts {
  bool Negative = false;
  // Empty stands for zero.
  std::string Digits;
  // The value is Digits times ten to this power: "1200" gives "12" and 2, "12.5" gives "125" and
  // -1.
  int Exponent = 0;
  qsizetype FractionDigits = 0; // significant digits after the point
};

// Checks the text and reduces it to one spelling in Normal. "-0012.500" gives Digits "125",
// Exponent -1, FractionDigits 1 and Normal "-12.5". Parts must come in fresh, since the sign may
// be set even when the answer is false.
bool SplitDecimal(const QString& Text, TDecimalParts& Parts, QString& Normal) {
  const QString s = Text.trimmed();
  qsizetype i = 0;
  if (i < s.size() && (s.at(i) == u'+' || s.at(i) == u'-')) {
    Parts.Negative = s.at(i) == u'-';
    ++i;
  }
  std::string integral, fraction;
  bool point = false, any = false;
  for (; i < s.size(); ++i) {
    const QChar c = s.at(i);
    if (c.unicode() >= '0' && c.unicode() <= '9') {
      (point ? fraction : integral).push_back(char(c.unicode()));
      any = true;
    } else if (c == u'.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  // At least one digit is required, on either side of the point; a lone sign or point is refused.
  if (!any)
    return false;
  while (!fraction.empty() && fraction.back() == '0')
    fraction.pop_back();
  size_t lead = 0;
  // Stops before the last digit, so "000" keeps one zero.
  while (lead + 1 < integral.size() && integral[lead] == '0')
    ++lead;
  integral.erase(0, lead);
  // ".5" has no digits before the point and is written "0.5".
  if (integral.empty())
    integral.assign(1, '0');
  Parts.FractionDigits = qsizetype(fraction.size());
  std::string digits = integral + fraction;
  Parts.Exponent = -int(fraction.size());
  size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) {
    Parts.Digits.clear();
    // Zero loses its sign, so "-0.00" is written as "0".
    Parts.Negative = false;
  } else {
    digits.erase(0, first);
    // Zeros at the end of a whole number move into the exponent; those of the fraction are gone
    // already.
    while (digits.size() > 1 && digits.back() == '0') {
      digits.pop_back();
      ++Parts.Exponent;
    }
    Parts.Digits = digits;
  }
  Normal = QString::fromLatin1((Parts.Negative ? "-" : "") + integral) +
           (fraction.empty() ? QString() : QStringLiteral(".") + QString::fromLatin1(fraction));
  return true;
}

} // namespace

// Chooses the narrowest kind that keeps the value: a 64-bit integer, then a double, else Kind
// keeps its default and Text carries the digits. "100000000000000000000" is too large for the
// integer but has one significant digit, so it becomes a double; "12345678901234567891" has twenty
// and stays text.
TDecimalValue DecimalValue(const QString& Text) {
  TDecimalValue result;
  TDecimalParts parts;
  QString normal;
  if (!SplitDecimal(Text, parts, normal)) {
    // A text that is no plain decimal, an exponent form for example, is passed on unchanged.
    result.Text = Text;
    return result;
  }
  result.Text = normal;
  const QByteArray latin = normal.toLatin1();
  if (parts.FractionDigits == 0) {
    qint64 value = 0;
    const auto [end, ec] = std::from_chars(latin.constData(), latin.constData() + latin.size(), value);
    // The end is compared too, so that a number read only in part does not count; a value out of
    // range arrives here as an error and goes on to the double test.
    if (ec == std::errc() && end == latin.constData() + latin.size()) {
      result.Kind = TOdbcValueKind::Integer;
      result.Integer = value;
      return result;
    }
  }
  // Fifteen significant digits always survive a double and its shortest reading; more may not.
  if (parts.Digits.size() <= 15) {
    result.Kind = TOdbcValueKind::Float;
    result.Float = std::strtod(latin.constData(), nullptr);
  }
  return result;
}

namespace {

// DecimalValue of plain ASCII text without building texts: the integer and double cases straight
// from the bytes; false for anything else (the caller takes the general route).
bool FastDecimal(const char* Text, qsizetype Size, TDecimalValue& Result) {
  qsizetype i = 0;
  if (i < Size && (Text[i] == '-' || Text[i] == '+'))
    ++i;
  const qsizetype integralStart = i;
  while (i < Size && Text[i] >= '0' && Text[i] <= '9')
    ++i;
  const qsizetype integralEnd = i;
  qsizetype fractionEnd = i;
  if (i < Size && Text[i] == '.') {
    ++i;
    while (i < Size && Text[i] >= '0' && Text[i] <= '9')
      ++i;
    fractionEnd = i;
    // Zeros at the end of the fraction do not count. "12.300" keeps one fraction digit, and "7.00"
    // keeps none and is read as the integer 7.
    while (fractionEnd > integralEnd + 1 && Text[fractionEnd - 1] == '0')
      --fractionEnd;
  }
  // Anything left over, or no digit before the point as in ".5", goes to DecimalValue, which knows
  // more forms.
  if (i != Size || integralEnd == integralStart)
    return false;
  const bool fraction = fractionEnd > integralEnd + 1;
  if (!fraction) {
    qint64 value = 0;
    // std::from_chars takes a minus sign but no plus sign, so a plus is stepped over.
    const char* from = Text[0] == '+' ? Text + 1 : Text;
    const auto [end, ec] = std::from_chars(from, Text + integralEnd, value);
    // A whole number beyond 64 bits is left to DecimalValue, which decides between a double and
    // text.
    if (ec != std::errc() || end != Text + integralEnd)
      return false;
    Result.Kind = TOdbcValueKind::Integer;
    Result.Integer = value;
    return true;
  }
  // Counts significant digits by the same limit of fifteen that DecimalValue uses. Leading zeros
  // are skipped, and the fraction's too when nothing stands before them: "0.00123" counts three.
  qsizetype first = integralStart;
  while (first < integralEnd && Text[first] == '0')
    ++first;
  qsizetype digits = integralEnd - first;
  qsizetype f = integralEnd + 1;
  if (digits == 0)
    while (f < fractionEnd && Text[f] == '0')
      ++f;
  digits += fractionEnd - f;
  if (digits > 15)
    return false;
  Result.Kind = TOdbcValueKind::Float;
  // strtod takes no length and stops at the first character that cannot belong to a number, so the
  // bytes must end in a NUL. Both the bound buffers and the byte arrays filled by ReadWhole
  // provide it.
  Result.Float = std::strtod(Text, nullptr);
  return true;
}

// ASCII digits written into UTF-16 units.
char16_t* PutDigits(char16_t* To, unsigned Value, int Width) {
  // Filled from the right with zeros in front: 7 in width 2 is "07". Digits beyond the width are
  // dropped, so the caller must choose it large enough.
  for (int i = Width - 1; i >= 0; --i) {
    To[i] = char16_t(u'0' + Value % 10);
    Value /= 10;
  }
  return To + Width;
}

char16_t* PutDate(char16_t* To, int Year, unsigned Month, unsigned Day) {
  if (Year < 0) {
    *To++ = u'-';
    Year = -Year;
  }
  // Four digits at least, and a fifth only when the year needs it, which covers the 16-bit year of
  // the date structures.
  To = PutDigits(To, unsigned(Year), Year > 9999 ? 5 : 4);
  *To++ = u'-';
  To = PutDigits(To, Month, 2);
  *To++ = u'-';
  return PutDigits(To, Day, 2);
}

// HH:MM:SS, then the fraction's digits without trailing zeros.
char16_t* PutTime(char16_t* To, unsigned Hour, unsigned Minute, unsigned Second, unsigned Nanoseconds) {
  To = PutDigits(To, Hour, 2);
  *To++ = u':';
  To = PutDigits(To, Minute, 2);
  *To++ = u':';
  To = PutDigits(To, Second, 2);
  // Needed for more than looks: the loop below divides while the last digit is zero and would not
  // end for 0.
  if (Nanoseconds == 0)
    return To;
  int width = 9;
  // Each zero dropped from the end shortens the width, while the zeros in front remain: 120000000
  // gives ".12" and 5000000 gives ".005".
  while (Nanoseconds % 10 == 0) {
    Nanoseconds /= 10;
    --width;
  }
  *To++ = u'.';
  return PutDigits(To, Nanoseconds, width);
}

// The text form of a time with up to nine fraction digits, with room to spare.
constexpr SQLLEN cTimeTextWidth = 64;

// A driver's time text [H]H:MM:SS[.fraction] written as HH:MM:SS[.fraction] without trailing zeros
// into To; false when the text has another form or does not fit.
bool PutTimeText(char16_t* To, size_t Room, const char* Text, qsizetype Length, TDroqOdbcDataSet::TValue& Result) {
  // Checks the form first and writes afterwards, so on false both To and Result are as before.
  // "9:05:07.250" becomes "09:05:07.25". The digit test also checks the length, so it may be asked
  // about a place behind the end.
  auto digit = [&](qsizetype i) { return i < Length && Text[i] >= '0' && Text[i] <= '9'; };
  qsizetype p = 0;
  while (digit(p))
    ++p;
  // After the hour, six characters must follow (":MM:SS"); the length is tested before the colons
  // are read.
  if (p < 1 || p > 2 || p + 6 > Length || Text[p] != ':' || !digit(p + 1) || !digit(p + 2) || Text[p + 3] != ':' ||
      !digit(p + 4) || !digit(p + 5))
    return false;
  const qsizetype secondsEnd = p + 6;
  qsizetype fractionEnd = secondsEnd;
  if (secondsEnd < Length) {
    if (Text[secondsEnd] != '.')
      return false;
    fractionEnd = secondsEnd + 1;
    while (digit(fractionEnd))
      ++fractionEnd;
    // A point must have digits behind it, and nothing may follow them.
    if (fractionEnd != Length || fractionEnd == secondsEnd + 1)
      return false;
    while (fractionEnd > secondsEnd + 1 && Text[fractionEnd - 1] == '0')
      --fractionEnd;
    // A fraction of nothing but zeros takes its point with it: "10:00:00.000" ends as "10:00:00".
    if (fractionEnd == secondsEnd + 1)
      fractionEnd = secondsEnd;
  }
  const qsizetype units = (p == 1 ? 1 : 0) + fractionEnd;
  if (size_t(units) > Room)
    return false;
  char16_t* out = To;
  if (p == 1)
    *out++ = u'0';
  for (qsizetype i = 0; i < fractionEnd; ++i)
    *out++ = char16_t(Text[i]);
  Result.Kind = TOdbcValueKind::Text;
  Result.Text = To;
  Result.TextUnits = out - To;
  return true;
}

} // namespace

// ---- Fields ------------------------------------------------------------------------------------

TFieldType TDroqOdbcField::GetDataType() const {
  const auto& c = FDataSet->Column(FIndex);
  // The BCD types are allowed here, so a decimal column announces ftBCD or ftFMTBcd, although its
  // value may arrive as an integer, a double or text.
  return OdbcTypeToFieldType(c.SQLType, int(c.Size), c.Scale, true);
}

QString TDroqOdbcField::GetFieldName() const { return FDataSet->Column(FIndex).Name; }
int TDroqOdbcField::GetSize() const { return int(FDataSet->Column(FIndex).Size); }
int TDroqOdbcField::GetPrecision() const { return int(FDataSet->Column(FIndex).Size); }
int TDroqOdbcField::GetScale() const { return FDataSet->Column(FIndex).Scale; }
// Reads the data set's current row at the time of the call, so a field obtained once follows every
// move.
QVariant TDroqOdbcField::GetAsVariant() const { return FDataSet->Variant(FIndex); }

// ---- Data set ----------------------------------------------------------------------------------

TDroqOdbcDataSet::TDroqOdbcDataSet(std::unique_ptr<odbc::THandle> Statement, std::shared_ptr<void> Keep,
                                 unsigned GetDataExtensions, int BlockRows)
    : FStatement(std::move(Statement)), FKeep(std::move(Keep)), FGetDataExtensions(GetDataExtensions),
      FBlockRows(qMax(1, BlockRows)) {
  // The order matters: Bind sizes its buffers by the types and sizes Describe finds, and
  // FetchBlock needs the buffers in place. An exception in any of them leaves no data set behind.
  Describe();
  Bind();
  FetchBlock();
}

TDroqOdbcDataSet::~TDroqOdbcDataSet() {
  if (FStatement && FStatement->Get() != SQL_NULL_HANDLE) {
    // The driver still holds the addresses of the column buffers. They are unbound here, in the
    // destructor's body, because the members that own them are destroyed right after it.
    SQLCloseCursor(FStatement->Get());
    SQLFreeStmt(FStatement->Get(), SQL_UNBIND);
  }
}

void TDroqOdbcDataSet::Describe() {
  SQLHSTMT stmt = FStatement->Get();
  SQLSMALLINT count = 0;
  odbc::Check(SQLNumResultCols(stmt, &count), SQL_HANDLE_STMT, stmt);
  FColumns.resize(size_t(count));
  for (SQLSMALLINT i = 0; i < count; ++i) {
    TColumn& c = FColumns[size_t(i)];
    SQLWCHAR name[512] = {};
    SQLSMALLINT nameLength = 0;
    odbc::Check(SQLDescribeColW(stmt, SQLUSMALLINT(i + 1), name, SQLSMALLINT(std::size(name)), &nameLength,
                                &c.SQLType, &c.Size, &c.Scale, &c.Nullable),
                SQL_HANDLE_STMT, stmt);
    // The driver reports the full length of a name even when it had to cut it, so the length is
    // limited to what the buffer holds.
    c.Name = odbc::FromWide(name, qMin<qsizetype>(nameLength, qsizetype(std::size(name)) - 1));
    switch (c.SQLType) {
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
      // All whole-number types, bits included, are fetched as 64-bit integers, so Value has one
      // case for them.
      c.CType = SQL_C_SBIGINT;
      c.Width = sizeof(SQLBIGINT);
      break;
    case SQL_REAL:
      // Kept in single precision instead of letting the driver widen it, because Value needs the
      // original float to find its shortest text.
      c.CType = SQL_C_FLOAT;
      c.Width = sizeof(SQLREAL);
      break;
    case SQL_FLOAT:
    case SQL_DOUBLE:
      c.CType = SQL_C_DOUBLE;
      c.Width = sizeof(SQLDOUBLE);
      break;
    case SQL_TYPE_DATE:
    case SQL_DATE:
      c.CType = SQL_C_TYPE_DATE;
      c.Width = sizeof(SQL_DATE_STRUCT);
      break;
    // As the driver's text: the time structure has no fraction, which a driver keeps in its text form.
    case SQL_TYPE_TIME:
    case SQL_TIME:
      c.CType = SQL_C_CHAR;
      c.Width = cTimeTextWidth;
      break;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
      c.CType = SQL_C_TYPE_TIMESTAMP;
      c.Width = sizeof(SQL_TIMESTAMP_STRUCT);
      break;
    // Text, binary and decimals are read whole per row: a bound buffer of the declared size would cut
    // a longer value (drivers that do not enforce sizes hand out such values).
    case SQL_DECIMAL:
    case SQL_NUMERIC:
      // Fetched as text to keep every digit; a double could not hold them all. Variable columns
      // get no Width here: Bind gives them one if the driver allows it.
      c.CType = SQL_C_CHAR;
      c.Variable = true;
      break;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
      c.CType = SQL_C_BINARY;
      c.Variable = true;
      break;
    default:
      // Types not named above, GUIDs among them, are read as the driver's text.
      c.CType = SQL_C_WCHAR;
      c.Variable = true;
      break;
    }
  }
}

void TDroqOdbcDataSet::Bind() {
  SQLHSTMT stmt = FStatement->Get();
  // A value longer than its buffer is read whole with SQLGetData on its row of the block, which the
  // driver must allow on bound columns of a block.
  const unsigned needed = SQL_GD_BLOCK | SQL_GD_BOUND;
  // Both abilities are needed: reading on any row of a block, and on a column that is already
  // bound. Without them the variable columns stay unbound with Width 0 and are read by ReadWhole
  // on every row.
  const bool bindVariable = (FGetDataExtensions & needed) == needed;
  bool perRow = false;
  SQLLEN rowBytes = 0;
  for (TColumn& c : FColumns) {
    if (c.Variable && bindVariable) {
      // Widths are in bytes and are only a good guess, as longer values take the overflow route. A
      // text column of size 50 gets (100 + 1) * 2 = 202 bytes. A decimal gets its digits plus four
      // for sign, point, leading zero and NUL. Unknown or large sizes get a fixed width, so that
      // one column does not use up the block.
      const SQLULEN size = c.Size;
      if (c.CType == SQL_C_WCHAR) // a character may take two units
        c.Width = SQLLEN((size > 0 && size <= 512 ? size * 2 : 1024) + 1) * SQLLEN(sizeof(SQLWCHAR));
      else if (c.CType == SQL_C_CHAR)
        c.Width = SQLLEN(size > 0 && size <= 100 ? size + 4 : 128);
      else
        c.Width = SQLLEN(size > 0 && size <= 8000 ? size : 4096);
    }
    perRow = perRow || c.Width == 0;
    rowBytes += c.Width + SQLLEN(sizeof(SQLLEN));
  }
  // About a megabyte of buffers.
  const SQLULEN fit = SQLULEN(qMax<SQLLEN>(1, (1 << 20) / qMax<SQLLEN>(1, rowBytes)));
  // With 1000 bytes per row, 1048 rows fit, further limited by the number asked for. One unbound
  // column forces single rows, since its values can then be read only from the row just fetched.
  SQLULEN rows = perRow ? 1 : qMin(fit, SQLULEN(FBlockRows));
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0);
  if (!odbc::Succeeded(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0)))
    rows = 1;
  // A driver may lower the size it was given.
  SQLULEN actual = rows;
  if (odbc::Succeeded(SQLGetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, &actual, 0, nullptr)) && actual >= 1)
    rows = actual;
  // From here on this is the size really in force. ReadCurrentRow relies on it to know whether it
  // must position the cursor within the block.
  FBlockRows = int(rows);
  // The driver writes the row count to this address on every fetch, and to the buffers bound
  // below, so neither the object nor the buffers may move or be resized while the statement is in
  // use.
  odbc::Check(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &FFetched, 0), SQL_HANDLE_STMT, stmt);
  for (size_t i = 0; i < FColumns.size(); ++i) {
    TColumn& c = FColumns[i];
    // Left unbound on purpose; ReadCurrentRow recognises these columns by the same test.
    if (c.Width == 0)
      continue;
    c.Buffer.assign(size_t(c.Width) * rows, 0);
    c.Indicator.assign(rows, 0);
    odbc::Check(SQLBindCol(stmt, SQLUSMALLINT(i + 1), c.CType, c.Buffer.data(), c.Width, c.Indicator.data()),
                SQL_HANDLE_STMT, stmt);
  }
}

void TDroqOdbcDataSet::FetchBlock() {
  SQLHSTMT stmt = FStatement->Get();
  // Cleared before the fetch so that a count from the previous block cannot be mistaken for rows
  // of this one.
  FFetched = 0;
  FRow = 0;
  const SQLRETURN rc = SQLFetch(stmt);
  // A success without rows is treated as the end as well; otherwise the first row of an empty
  // block would be read.
  if (rc == SQL_NO_DATA || (odbc::Succeeded(rc) && FFetched == 0)) {
    FEof = true;
    return;
  }
  odbc::Check(rc, SQL_HANDLE_STMT, stmt);
  FEof = false;
  ReadCurrentRow();
}

// Must run after every change of row and before Value. It fetches what the block does not hold in
// full: unbound columns, and bound values longer than their buffer.
void TDroqOdbcDataSet::ReadCurrentRow() {
  SQLHSTMT stmt = FStatement->Get();
  bool positioned = FBlockRows == 1;
  for (size_t i = 0; i < FColumns.size(); ++i) {
    TColumn& c = FColumns[i];
    if (c.Width == 0) {
      ReadWhole(int(i));
      continue;
    }
    // The flag belongs to the row before and would make Value read that row's long data.
    c.Overflow = false;
    if (!c.Variable)
      continue;
    const SQLLEN indicator = c.Indicator[FRow];
    // The terminator takes part of the buffer. With 202 bytes there is room for 200, so a text of
    // 120 units (240 bytes) was cut and is read again. SQL_NO_TOTAL hides the length and is
    // treated as cut too.
    const SQLLEN room = c.Width - (c.CType == SQL_C_WCHAR ? 2 : c.CType == SQL_C_CHAR ? 1 : 0);
    if (indicator == SQL_NULL_DATA || (indicator != SQL_NO_TOTAL && indicator <= room))
      continue;
    if (!positioned) {
      // SQLGetData reads from the cursor's row, which in a block need not be the wanted one. Rows
      // count from 1 here and from 0 in FRow. Once per row is enough, and a block of one row needs
      // none.
      odbc::Check(SQLSetPos(stmt, SQLSETPOSIROW(FRow + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_HANDLE_STMT, stmt);
      positioned = true;
    }
    ReadWhole(int(i));
    c.Overflow = true;
  }
}

// Collects one value in Data, piece by piece, until the driver has no more. A wide text of 10000
// bytes gives 4094 in the first piece of 4096; the rest is then asked for with 5908 bytes, 5906 of
// data and 2 for the NUL.
void TDroqOdbcDataSet::ReadWhole(int Index) {
  SQLHSTMT stmt = FStatement->Get();
  {
    const size_t i = size_t(Index);
    TColumn& c = FColumns[i];
    c.Data.resize(0);
    c.DataNull = false;
    // The driver ends every text piece with a NUL. It is left out of the count, so the next piece
    // overwrites it and no NUL stays inside the value; binary data has none.
    const qsizetype terminator = c.CType == SQL_C_WCHAR ? 2 : c.CType == SQL_C_CHAR ? 1 : 0;
    qsizetype chunk = 4096;
    for (;;) {
      const qsizetype start = c.Data.size();
      c.Data.resize(start + chunk);
      SQLLEN indicator = 0;
      const SQLRETURN rc =
          SQLGetData(stmt, SQLUSMALLINT(i + 1), c.CType, c.Data.data() + start, SQLLEN(chunk), &indicator);
      // The piece before was the last one, so the space added for this one is taken off again.
      if (rc == SQL_NO_DATA) {
        c.Data.resize(start);
        break;
      }
      odbc::Check(rc, SQL_HANDLE_STMT, stmt);
      if (indicator == SQL_NULL_DATA) {
        c.DataNull = true;
        c.Data.resize(0);
        break;
      }
      // Complete, also when the driver added a note of another kind than a cut.
      if (rc == SQL_SUCCESS || (indicator != SQL_NO_TOTAL && indicator <= chunk - terminator)) {
        c.Data.resize(start + qsizetype(indicator));
        break;
      }
      // Cut: the buffer is full but for the terminator; ask for the rest, in a bigger piece when the
      // driver told the total.
      qsizetype got = chunk - terminator;
      // Keeps whole UTF-16 units, so that a piece of odd size does not shift all that follows by a
      // byte.
      if (terminator == 2)
        got &= ~qsizetype(1);
      c.Data.resize(start + got);
      // When the total is not known the pieces double, up to 16 MB each, which keeps the number of
      // calls low for long values.
      if (indicator != SQL_NO_TOTAL && indicator > got)
        chunk = qsizetype(indicator) - got + terminator;
      else
        chunk = qMin<qsizetype>(chunk * 2, 1 << 24);
    }
  }
}

// Runs the same prepared statement again; the bound buffers stay in force, so Describe and Bind
// are not repeated. An open cursor must be closed first, or SQLExecute fails.
void TDroqOdbcDataSet::Execute() {
  SQLHSTMT stmt = FStatement->Get();
  SQLCloseCursor(stmt);
  odbc::Check(SQLExecute(stmt), SQL_HANDLE_STMT, stmt);
}

void TDroqOdbcDataSet::First() {
  // On the first row still, nothing is done, which spares a second execution. After a move the
  // query is run anew, so the rows may differ from those of the first pass.
  if (!FMoved)
    return;
  Execute();
  FMoved = false;
  FBof = true;
  FetchBlock();
}

void TDroqOdbcDataSet::Next() {
  if (FEof)
    return;
  FMoved = true;
  FBof = false;
  // Moves within the block cost no fetch. Behind its last row another block is fetched, and if
  // there is none FetchBlock sets FEof, after which Next does nothing.
  if (FRow + 1 < FFetched) {
    ++FRow;
    ReadCurrentRow();
    return;
  }
  FetchBlock();
}

std::shared_ptr<IDroqField> TDroqOdbcDataSet::GetFields(int Index) {
  // An index out of range gives a null pointer. FieldByName depends on it, as FindOdbcField
  // answers -1 for an unknown name.
  if (Index < 0 || Index >= GetFieldCount())
    return nullptr;
  // shared_from_this needs the data set to be owned by a shared_ptr already, so fields cannot be
  // asked of one that lives on the stack.
  return std::make_shared<TDroqOdbcField>(shared_from_this(), Index);
}

std::shared_ptr<IDroqField> TDroqOdbcDataSet::FieldByName(const QString& FieldName) {
  return GetFields(FindOdbcField(*this, FieldName));
}

// Letter case is ignored, and among columns of the same name the first is found.
int FindOdbcField(const TDroqOdbcDataSet& RecordSet, const QString& Name) {
  for (int i = 0; i < RecordSet.GetFieldCount(); ++i)
    if (RecordSet.Column(i).Name.compare(Name, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

// Describes the cell mostly without copying it. Text and Blob may point into the column's buffer
// or into Result itself (Inline or Owned), so they are good only while Result lives and the data
// set stays on its row. At the end of the data every column reads as null.
void TDroqOdbcDataSet::Value(int Index, TValue& Result) const {
  const TColumn& c = FColumns.at(size_t(Index));
  Result.Kind = TOdbcValueKind::Null;
  if (FEof)
    return;
  if (c.Variable) {
    const char* bytes;
    qsizetype length;
    // Long and unbound values lie in Data, the others in the block's buffer. An indicator taken
    // from the block can be trusted as a length, because ReadCurrentRow has sent every longer or
    // unknown one to Data.
    if (c.Width == 0 || c.Overflow) {
      if (c.DataNull)
        return;
      bytes = c.Data.constData();
      length = c.Data.size();
    } else {
      const SQLLEN indicator = c.Indicator[FRow];
      if (indicator == SQL_NULL_DATA)
        return;
      bytes = c.Buffer.data() + size_t(c.Width) * FRow;
      length = qsizetype(indicator);
    }
    switch (c.CType) {
    case SQL_C_WCHAR:
      Result.Kind = TOdbcValueKind::Text;
      Result.Text = reinterpret_cast<const char16_t*>(bytes);
      Result.TextUnits = length / 2;
      return;
    case SQL_C_BINARY:
      Result.Kind = TOdbcValueKind::Blob;
      Result.Blob = bytes;
      Result.BlobSize = length;
      return;
    default: {
      TDecimalValue value;
      // The quick route settles most plain numbers without making a string; the general one
      // decides the rest.
      if (!FastDecimal(bytes, length, value))
        value = DecimalValue(QString::fromLatin1(bytes, length));
      Result.Kind = value.Kind;
      Result.Integer = value.Integer;
      Result.Float = value.Float;
      if (value.Kind == TOdbcValueKind::Text) {
        // Moved first and pointed to afterwards, so that the pointer refers to the string that
        // Result keeps.
        Result.Owned = std::move(value.Text);
        Result.Text = reinterpret_cast<const char16_t*>(Result.Owned.constData());
        Result.TextUnits = Result.Owned.size();
      }
      return;
    }
    }
  }
  if (c.Indicator[FRow] == SQL_NULL_DATA)
    return;
  // Each column has its own array with one cell of Width bytes per row. The cells are plain bytes
  // without promised alignment, hence the memcpy in the cases below.
  const char* cell = c.Buffer.data() + size_t(c.Width) * FRow;
  const auto inlineText = [&Result](const char16_t* End) {
    Result.Kind = TOdbcValueKind::Text;
    Result.Text = Result.Inline;
    Result.TextUnits = End - Result.Inline;
  };
  switch (c.CType) {
  case SQL_C_SBIGINT: {
    SQLBIGINT v;
    std::memcpy(&v, cell, sizeof(v));
    Result.Kind = TOdbcValueKind::Integer;
    Result.Integer = v;
    return;
  }
  case SQL_C_FLOAT: {
    // A single-precision value as the source shows it: its shortest text, read as a double.
    SQLREAL v;
    std::memcpy(&v, cell, sizeof(v));
    char digits[64];
    // Widening the float directly would show digits it never had: 0.1 would read
    // 0.10000000149011612. Its shortest text "0.1" gives the double 0.1. One byte is held back for
    // the NUL that strtod needs.
    const auto r = std::to_chars(digits, digits + sizeof(digits) - 1, v);
    *r.ptr = 0;
    Result.Kind = TOdbcValueKind::Float;
    Result.Float = std::strtod(digits, nullptr);
    return;
  }
  case SQL_C_DOUBLE: {
    SQLDOUBLE v;
    std::memcpy(&v, cell, sizeof(v));
    Result.Kind = TOdbcValueKind::Float;
    Result.Float = v;
    return;
  }
  case SQL_C_TYPE_DATE: {
    SQL_DATE_STRUCT v;
    std::memcpy(&v, cell, sizeof(v));
    inlineText(PutDate(Result.Inline, v.year, v.month, v.day));
    return;
  }
  case SQL_C_CHAR: {
    // A time's text: HH:MM:SS and the fraction without trailing zeros, as every other time is written;
    // a text of another form is kept as the driver gave it.
    const SQLLEN indicator = c.Indicator[FRow];
    // Without a length the NUL ends the text; with one, it is limited to what the buffer can hold
    // beside the NUL.
    const qsizetype length = indicator == SQL_NO_TOTAL ? qsizetype(std::strlen(cell))
                                                         : qMin<qsizetype>(indicator, c.Width - 1);
    if (!PutTimeText(Result.Inline, std::size(Result.Inline), cell, length, Result)) {
      Result.Owned = QString::fromUtf8(cell, length);
      Result.Kind = TOdbcValueKind::Text;
      Result.Text = reinterpret_cast<const char16_t*>(Result.Owned.constData());
      Result.TextUnits = Result.Owned.size();
    }
    return;
  }
  case SQL_C_TYPE_TIMESTAMP: {
    SQL_TIMESTAMP_STRUCT v;
    std::memcpy(&v, cell, sizeof(v));
    // The time is written right behind the date and a space, so the text reads like "2024-03-05
    // 07:08:09.5"; the structure's fraction is in billionths of a second, as PutTime expects.
    char16_t* end = PutDate(Result.Inline, v.year, v.month, v.day);
    *end++ = u' ';
    inlineText(PutTime(end, v.hour, v.minute, v.second, v.fraction));
    return;
  }
  default:
    return;
  }
}

// Turns the cell into a QVariant that owns its data, so unlike the result of Value it may be kept
// after the data set moves on.
QVariant TDroqOdbcDataSet::Variant(int Index) const {
  TValue value;
  Value(Index, value);
  switch (value.Kind) {
  case TOdbcValueKind::Null:
    return QVariant();
  case TOdbcValueKind::Integer:
    // Bits were fetched as integers like the rest, so only the column's type can tell that a
    // boolean is wanted.
    if (Column(Index).SQLType == SQL_BIT)
      return QVariant(value.Integer != 0);
    return QVariant(qlonglong(value.Integer));
  case TOdbcValueKind::Float:
    return QVariant(value.Float);
  case TOdbcValueKind::Text:
    return QVariant(QString(reinterpret_cast<const QChar*>(value.Text), value.TextUnits));
  case TOdbcValueKind::Blob:
    return QVariant(QByteArray(value.Blob, value.BlobSize));
  }
  return QVariant();
}
