/*
 * Translates between the type text declared for a column and the field type, size and scale that
 * represent it. Reading runs through three overloads of SQLStrToDataType: one splits the text, the
 * next looks the name up and applies the fall-back and size rules, the last turns the size texts
 * into ints. Writing goes from a built-in name to a table lookup and then adds the size. Both
 * directions search the same owned list from the front, so row order decides which declared type a
 * field type gets. The default table is built once and shared.
 */
#include "DbCommon.TypeMapping.h"

#include "SysUtils.h"
#include "System.Unicode.Tools.h"

#include <QRegularExpression>

namespace {

// The field type that the size rules leave: long strings become memos, every text type wide.
TFieldType ApplySizeRules(TFieldType DataType, QString& Size) {
  // A size that is empty or does not fit an int leaves ok false, and the type then counts as
  // short. 8000 is still a string; 8001 is the first memo.
  bool ok = false;
  const int size = Size.trimmed().toInt(&ok);
  const bool isLong = ok && size > 8000;
  if (DataType == ftWideString && isLong) {
    DataType = ftWideMemo;
    Size.clear();
  }
  if (DataType == ftString && isLong) {
    DataType = ftMemo;
    Size.clear();
  }
  // The widening runs after the memo rules so that both can apply in one pass: ftString with size
  // 9000 becomes ftMemo above and ftWideMemo below.
  if (DataType == ftString)
    DataType = ftWideString;
  if (DataType == ftMemo)
    DataType = ftWideMemo;
  return DataType;
}

// The entry that stands in for a declared type the table lacks, by SQLite's affinity rules.
QString FallbackDeclaredType(const QString& Name) {
  // The tests are case-sensitive, so Name must already be upper-case. Their order decides names
  // that match twice: a name holding both INT and CHAR is an INT.
  if (Name.contains(QLatin1String("INT")))
    return QStringLiteral("INT");
  if (Name.contains(QLatin1String("CHAR")) || Name.contains(QLatin1String("TEXT")) ||
      Name.contains(QLatin1String("CLOB")))
    return QStringLiteral("TEXT");
  if (Name.contains(QLatin1String("BLOB")))
    return QStringLiteral("BLOB");
  if (Name.contains(QLatin1String("REAL")) || Name.contains(QLatin1String("FLOA")) ||
      Name.contains(QLatin1String("DOUB")))
    return QStringLiteral("FLOAT");
  // Whatever matched nothing ends here, including the empty name of a column declared without a
  // type.
  return QStringLiteral("TEXT");
}

// A number as the engine takes it for a size in a declared type: signed, decimal with fraction and
// exponent, or hexadecimal.
bool IsEngineNumber(const QString& Text) {
  static const QRegularExpression number(
      QStringLiteral("^[+-]?\\s*(0[xX][0-9A-Fa-f]+|([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?)$"));
  return number.match(Text).hasMatch();
}

// A size or scale of a declared type. The engine opens a table whatever number it declares, so a
// number that is no size (beyond an int, negative, a fraction) gives None rather than an error;
// text that is no number raises.
int ToSize(const QString& Text, int None) {
  bool ok = false;
  const int value = Text.toInt(&ok);
  if (ok && value >= 0)
    return value;
  // Here ok can only mean a negative number. Fractions and numbers beyond an int failed toInt and
  // are recognised by their form: 2.5, 1e3 and 99999999999 give None, while MAX raises.
  if (ok || IsEngineNumber(Text))
    return None;
  throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(Text));
}

} // namespace

const TDLTypeMapping* TDLTypeMappings::FindDeclaredType(const QString& DeclaredType) const {
  for (const auto& item : FItems)
    if (SameTextAscii(item->FDeclaredType, DeclaredType))
      return item.get();
  return nullptr;
}

const TDLTypeMapping* TDLTypeMappings::FindDataType(TFieldType DataType) const {
  for (const auto& item : FItems)
    if (item->FDataType == DataType)
      return item.get();
  return nullptr;
}

void TDLTypeMappings::AddTypeMapping(const QString& DeclaredType, TFieldType DataType) {
  // Uniqueness is checked with A-Z folded, so adding "int" after "INT" trips the assertion.
  Assert(FindDeclaredType(DeclaredType) == nullptr);
  FItems.push_back(std::make_unique<TDLTypeMapping>(DeclaredType.toUpper(), DataType));
}

void TDLTypeMappings::Assign(const TDLTypeMappings& Source) {
  // Without this test, assigning a table to itself would clear the rows before they could be
  // copied.
  if (&Source == this)
    return;
  // The entries die here, so pointers obtained earlier from this table's find methods must not be
  // used afterwards. Adding a mapping leaves such pointers valid, because each entry is allocated
  // separately.
  FItems.clear();
  for (const auto& item : Source.FItems)
    FItems.push_back(std::make_unique<TDLTypeMapping>(*item));
}

void TDLTypeMappings::GetDeclaredTypes(QStringList& List) const {
  for (const auto& item : FItems)
    List.append(item->FDeclaredType);
}

quint64 TDLTypeMappings::GetDataTypes() const {
  quint64 result = 0;
  // The range test keeps the shift defined: only ordinals 0 to 63 have a bit in the result.
  for (const auto& item : FItems)
    if (item->FDataType >= 0 && item->FDataType < 64)
      result |= quint64(1) << item->FDataType;
  return result;
}

bool TDLTypeMappings::SupportsDataType(TFieldType DataType) const {
  const quint64 types = GetDataTypes();
  const auto has = [types](TFieldType type) { return (types & (quint64(1) << type)) != 0; };
  return has(DataType) || (DataType == ftMemo && has(ftString)) || (DataType == ftWideMemo && has(ftWideString));
}

QString TDLTypeMappings::DefaultDataTypeToSQLStr(TFieldType DataType) {
  switch (DataType) {
  case ftSmallint:
  case ftInteger:
  case ftWord:
  case ftAutoInc:
  case ftLargeint:
    return QStringLiteral("INTEGER");
  case ftBoolean:
    return QStringLiteral("BOOLEAN");
  case ftFloat:
    return QStringLiteral("FLOAT");
  case ftCurrency:
    return QStringLiteral("CURRENCY");
  case ftDate:
    return QStringLiteral("DATE");
  case ftTime:
    return QStringLiteral("TIME");
  case ftDateTime:
    return QStringLiteral("DATETIME");
  case ftBlob:
    return QStringLiteral("BLOB");
  case ftGraphic:
    return QStringLiteral("GRAPHIC");
  case ftGuid:
    return QStringLiteral("GUID");
  default:
    return QStringLiteral("CHAR");
  }
}

QString TDLTypeMappings::DataTypeToSQLStr(TFieldType DataType) const {
  const QString name = DefaultDataTypeToSQLStr(DataType);
  // The built-in name wins as soon as the table knows it, whatever field type its row holds.
  // ftSmallint thus gives INTEGER although the default row maps that name to ftLargeint.
  if (FindDeclaredType(name))
    return name;
  const TDLTypeMapping* mapping = FindDataType(DataType);
  if (!mapping && (DataType == ftMemo || DataType == ftWideString || DataType == ftWideMemo))
    mapping = FindDataType(ftString);
  // The integer types share the ftLargeint rows. If the default table lost INTEGER, ftSmallint
  // would find no row of its own and take INT, the first ftLargeint row left.
  if (!mapping && (DataType == ftSmallint || DataType == ftInteger || DataType == ftWord || DataType == ftAutoInc ||
                   DataType == ftLargeint))
    mapping = FindDataType(ftLargeint);
  return mapping ? mapping->FDeclaredType : QStringLiteral("UNKNOWN");
}

QString TDLTypeMappings::DataTypeToSQLStr(TFieldType DataType, int Size, int Scale) const {
  const QString name = DataTypeToSQLStr(DataType);
  // A scale without a size is dropped, since the scale can only be written behind a size.
  if (Size <= 0)
    return name;
  // Zero and the -1 that stands for an absent scale both leave the scale out: size 10 with scale
  // -1 gives NAME(10).
  if (Scale <= 0)
    return QStringLiteral("%1(%2)").arg(name).arg(Size);
  return QStringLiteral("%1(%2,%3)").arg(name).arg(Size).arg(Scale);
}

void TDLTypeMappings::SQLStrToDataType(const QString& DeclaredType, QString& TypeName, QString& Size, QString& Scale) {
  TypeName = DeclaredType.trimmed();
  Size.clear();
  Scale.clear();
  const qsizetype open = TypeName.indexOf(QLatin1Char('('));
  // Without an opening parenthesis the whole trimmed text is the name, even when it holds a stray
  // closing one.
  if (open < 0)
    return;
  // One parenthesised group; plain words may follow it (DECIMAL(10,2) UNSIGNED).
  const qsizetype close = TypeName.indexOf(QLatin1Char(')'));
  // A missing closing parenthesis has index -1 and is caught by the first test, as is one standing
  // before the opening one.
  if (close < open || TypeName.indexOf(QLatin1Char('('), open + 1) >= 0 ||
      TypeName.indexOf(QLatin1Char(')'), close + 1) >= 0)
    throw Exception(QStringLiteral("Error reading field size"));
  const QString inner = TypeName.mid(open + 1, close - open - 1).trimmed();
  // Only the first comma splits, and blanks around it stay in the parts: "10, 2" gives "10" and "
  // 2". The overload with int results trims them.
  const qsizetype comma = inner.indexOf(QLatin1Char(','));
  if (comma < 0) {
    Size = inner;
  } else {
    Size = inner.left(comma);
    Scale = inner.mid(comma + 1);
  }
  TypeName = TypeName.left(open).trimmed();
}

void TDLTypeMappings::SQLStrToDataType(const QString& DeclaredType, TFieldType& DataType, QString& Size,
                                       QString& Scale) const {
  QString name;
  SQLStrToDataType(DeclaredType, name, Size, Scale);
  // FallbackDeclaredType compares in upper case, so the name is folded before it gets there.
  name = name.toUpper();
  const TDLTypeMapping* mapping = FindDeclaredType(name);
  // The fall-back name is itself looked up in this table: MEDIUMINT(8) is not a default row,
  // contains INT and so takes the field type of the INT row.
  if (!mapping)
    mapping = FindDeclaredType(FallbackDeclaredType(name));
  if (mapping)
    DataType = mapping->FDataType;
  // This also applies to a DataType kept from the caller. VARCHAR(9000) arrives as ftWideString
  // and leaves as ftWideMemo with an empty Size.
  DataType = ApplySizeRules(DataType, Size);
}

void TDLTypeMappings::SQLStrToDataType(const QString& DeclaredType, TFieldType& DataType, int& Size, int& Scale) const {
  QString size;
  QString scale;
  // DataType is already set when the conversions below raise, so a caller that catches the error
  // finds it changed. The size of a string turned memo was cleared here and comes out as 0.
  SQLStrToDataType(DeclaredType, DataType, size, scale);
  size = size.trimmed();
  scale = scale.trimmed();
  Size = size.isEmpty() ? 0 : ToSize(size, 0);
  Scale = scale.isEmpty() ? -1 : ToSize(scale, -1);
}

void FillSQLiteDefaultTypeMappings(TDLTypeMappings& Mappings) {
  // Put new rows with care: the first row of a field type is the one FindDataType returns, for
  // example INTEGER for ftLargeint and DEC for ftFloat.
  static const struct {
    const char* DeclaredType;
    TFieldType DataType;
  } cRows[] = {
      {"INTEGER", ftLargeint},
      {"INT", ftLargeint},
      {"SMALLINT", ftLargeint},
      {"TINYINT", ftLargeint},
      {"WORD", ftLargeint},
      {"DEC", ftFloat},
      {"DECIMAL", ftFloat},
      {"DOUBLE", ftFloat},
      {"DOUBLE PRECISION", ftFloat},
      {"FLOAT", ftFloat},
      {"NUMERIC", ftFloat},
      {"NUMBER", ftFloat},
      {"REAL", ftFloat},
      {"BIGINT", ftLargeint},
      {"LARGEINT", ftLargeint},
      {"INT64", ftLargeint},
      {"GUID", ftGuid},
      {"UNIQUEIDENTIFIER", ftGuid},
      {"CHAR", ftWideString},
      {"VARCHAR", ftWideString},
      {"VARCHAR2", ftWideString},
      {"TEXT", ftWideString},
      {"DATETEXT", ftWideString},
      {"NCHAR", ftWideString},
      {"NVARCHAR", ftWideString},
      {"NVARCHAR2", ftWideString},
      {"NTEXT", ftWideString},
      {"BLOB_TEXT", ftWideString},
      {"CLOB", ftWideMemo},
      {"MEMO", ftWideMemo},
      {"CURRENCY", ftCurrency},
      {"MONEY", ftCurrency},
      {"SMALLMONEY", ftCurrency},
      {"BLOB", ftBlob},
      {"RAW", ftBlob},
      {"BINARY", ftBlob},
      {"VARBINARY", ftBlob},
      {"DATE", ftDate},
      {"TIME", ftTime},
      {"DATETIME", ftDateTime},
      {"TIMESTAMP", ftDateTime},
      {"BOOLEAN", ftBoolean},
      {"BOOL", ftBoolean},
      {"GRAPHIC", ftGraphic},
      {"IMAGE", ftGraphic},
      {"PICTURE", ftGraphic},
      {"PHOTO", ftGraphic},
      {"ANY", ftWideString},
  };
  // The old rows must go first, or AddTypeMapping would assert on a name already present.
  Mappings.Clear();
  for (const auto& row : cRows)
    Mappings.AddTypeMapping(QString::fromLatin1(row.DeclaredType), row.DataType);
}

TDLTypeMappings& SQLiteDefaultTypeMappings() {
  static TDLTypeMappings mappings;
  // The initialiser of a local static runs once, so the table is filled on the first call only.
  // Later calls return the same object, including changes made through the reference.
  static const bool filled = (FillSQLiteDefaultTypeMappings(mappings), true);
  Q_UNUSED(filled);
  return mappings;
}
