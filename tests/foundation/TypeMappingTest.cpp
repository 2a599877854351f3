/*
 * Checks the mapping between SQLite's declared column types and field types in both directions.
 * The tests start from the built-in table: a declaration such as NUMERIC(10,2) is split into name,
 * size and scale and its name looked up, and a field type is written back as a declaration. Small
 * hand-made tables show what happens when an entry is absent. The observable list copies the
 * built-in rows, is sorted, thinned out and completed again, and hands its rows to a plain table.
 */
#include "DbCommon.TypeMapping.h"
#include "DbCommon.TypeMappingExt.h"
#include "ModelFixtures.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

namespace {

TEST(TypeMappingTest, DefaultTableHoldsItsRowsInOrder) {
  const TDLTypeMappings& mappings = SQLiteDefaultTypeMappings();
  ASSERT_EQ(mappings.Count(), 48);
  // Spot checks at the start, at row 8 and at the last row notice an inserted or moved row without
  // listing all 48.
  EXPECT_EQ(mappings.Items(0).FDeclaredType, QStringLiteral("INTEGER"));
  EXPECT_EQ(mappings.Items(8).FDeclaredType, QStringLiteral("DOUBLE PRECISION"));
  EXPECT_EQ(mappings.Items(47).FDeclaredType, QStringLiteral("ANY"));
  EXPECT_EQ(mappings.Items(47).FDataType, ftWideString);
  EXPECT_TRUE(mappings.SupportsDataType(ftWideMemo));
  EXPECT_TRUE(mappings.SupportsDataType(ftGuid));
  EXPECT_FALSE(mappings.SupportsDataType(ftBytes));
  EXPECT_FALSE(mappings.SupportsDataType(ftMemo));
}

TEST(TypeMappingTest, DeclaredTypesMapToFieldTypes) {
  // Size 0 and Scale -1 mean that none was given. VARCHAR(8000) stays a string with its size,
  // while VARCHAR(9000) becomes a memo and loses it. A name can also match by what it contains:
  // POINT holds INT and becomes an integer. XYZ, like an empty declaration, falls back to wide
  // text.
  const struct {
    const char* DeclaredType;
    TFieldType DataType;
    int Size;
    int Scale;
  } cases[] = {
      {"varchar(40)", ftWideString, 40, -1},
      {"NUMERIC(10,2)", ftFloat, 10, 2},
      {"NUMERIC( 10 , 2 )", ftFloat, 10, 2},
      {"VARCHAR(9000)", ftWideMemo, 0, -1},
      {"VARCHAR(8000)", ftWideString, 8000, -1},
      {"INTEGER PRIMARY", ftLargeint, 0, -1},
      {"POINT", ftLargeint, 0, -1},
      {"FLOATING", ftFloat, 0, -1},
      {"XYZ", ftWideString, 0, -1},
      {"", ftWideString, 0, -1},
      {"  double precision ", ftFloat, 0, -1},
      {"MEDIUMBLOB", ftBlob, 0, -1},
      {"CLOB", ftWideMemo, 0, -1},
      // Words after the size group.
      {"DECIMAL(10,2) UNSIGNED", ftFloat, 10, 2},
      {"INT(11) UNSIGNED ZEROFILL", ftLargeint, 11, -1},
      // Numbers the engine takes as a size but no size is: none.
      {"VARCHAR(99999999999999999999)", ftWideString, 0, -1},
      {"NUMERIC(10,99999999999999999999)", ftFloat, 10, -1},
      {"CHAR(-5)", ftWideString, 0, -1},
      {"CHAR(+7)", ftWideString, 7, -1},
      {"CHAR(1.5)", ftWideString, 0, -1},
      {"CHAR(0x10)", ftWideString, 0, -1},
      {"DECIMAL(1e3,-2)", ftFloat, 0, -1},
  };
  const TDLTypeMappings& mappings = SQLiteDefaultTypeMappings();
  for (const auto& c : cases) {
    TFieldType dataType = ftUnknown;
    // No case expects 99, so an output the call leaves unwritten fails the test.
    int size = 99;
    int scale = 99;
    mappings.SQLStrToDataType(QString::fromLatin1(c.DeclaredType), dataType, size, scale);
    EXPECT_EQ(dataType, c.DataType) << c.DeclaredType;
    EXPECT_EQ(size, c.Size) << c.DeclaredType;
    EXPECT_EQ(scale, c.Scale) << c.DeclaredType;
  }

  QString name, size, scale;
  // This overload hands back text, not numbers: the blank in front of the comma stays in "10 ", so
  // the numeric overload has to cope with it, as NUMERIC( 10 , 2 ) above shows.
  TDLTypeMappings::SQLStrToDataType(QStringLiteral(" Decimal ( 10 ,2 ) "), name, size, scale);
  EXPECT_EQ(name, QStringLiteral("Decimal"));
  EXPECT_EQ(size, QStringLiteral("10 "));
  EXPECT_EQ(scale, QStringLiteral("2"));
}

TEST(TypeMappingTest, MalformedSizesFail) {
  const TDLTypeMappings& mappings = SQLiteDefaultTypeMappings();
  // One closing bracket too many, none, the wrong order, and two groups.
  for (const char* text : {"NUMERIC(10,2))", "VARCHAR(10", "CHAR)(", "A(1) B(2)"}) {
    TFieldType dataType = ftUnknown;
    QString size, scale;
    try {
      mappings.SQLStrToDataType(QString::fromLatin1(text), dataType, size, scale);
      ADD_FAILURE() << text;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Error reading field size")) << text;
    }
  }
  TFieldType dataType = ftUnknown;
  int size = 0;
  int scale = 0;
  // The brackets are well formed here; the error comes from turning x into a number for the int
  // outputs.
  EXPECT_THROW(mappings.SQLStrToDataType(QStringLiteral("CHAR(x)"), dataType, size, scale), EConvertError);
}

TEST(TypeMappingTest, FieldTypesWriteAsDeclaredTypes) {
  const TDLTypeMappings& mappings = SQLiteDefaultTypeMappings();
  EXPECT_EQ(mappings.DataTypeToSQLStr(ftLargeint, 0, 0), QStringLiteral("INTEGER"));
  EXPECT_EQ(mappings.DataTypeToSQLStr(ftWideString, 50, 0), QStringLiteral("CHAR(50)"));
  EXPECT_EQ(mappings.DataTypeToSQLStr(ftFloat, 10, 2), QStringLiteral("FLOAT(10,2)"));
  EXPECT_EQ(mappings.DataTypeToSQLStr(ftBCD), QStringLiteral("CHAR"));

  // Without the built-in name the first mapping of the type, then of its family, then UNKNOWN.
  TDLTypeMappings user;
  // Names are stored in capitals, which is why "Text" further down counts as a second TEXT and is
  // refused.
  user.AddTypeMapping(QStringLiteral("text"), ftString);
  user.AddTypeMapping(QStringLiteral("BIG"), ftLargeint);
  EXPECT_EQ(user.Items(0).FDeclaredType, QStringLiteral("TEXT"));
  EXPECT_EQ(user.DataTypeToSQLStr(ftWideMemo), QStringLiteral("TEXT"));
  // ftSmallint has no row of its own here, so it takes the row of ftLargeint, from the same
  // family.
  EXPECT_EQ(user.DataTypeToSQLStr(ftSmallint), QStringLiteral("BIG"));
  EXPECT_EQ(user.DataTypeToSQLStr(ftBlob), QStringLiteral("UNKNOWN"));
  EXPECT_TRUE(user.SupportsDataType(ftMemo));
  EXPECT_THROW(user.AddTypeMapping(QStringLiteral("Text"), ftMemo), EAssertionFailed);

  // Without its fall-back entry, a declared type leaves the caller's field type as it was.
  TDLTypeMappings noText;
  noText.AddTypeMapping(QStringLiteral("BIG"), ftLargeint);
  TFieldType dataType = ftBoolean;
  QString size, scale;
  noText.SQLStrToDataType(QStringLiteral("WHATEVER"), dataType, size, scale);
  EXPECT_EQ(dataType, ftBoolean);
}

TEST(TypeMappingTest, ObservableListCopiesSortsAndEnsures) {
  TypeMappingExtModuleStart();
  TDLTypeMappingsExt list;
  list.Assign(SQLiteDefaultTypeMappings());
  ASSERT_EQ(list.Count(), 48);

  TRecorder recorder;
  list.AddObserver(recorder.ListEvent());
  list.Sort();
  // One ListModified inside the update pair, however many rows the sort moves.
  EXPECT_EQ(recorder.Calls, QStringList({"BeginUpdate", "ListModified", "EndUpdate"}));
  for (int i = 1; i < list.Count(); ++i)
    EXPECT_LT(list.Items(i - 1)->DeclaredType(), list.Items(i)->DeclaredType());
  // The recorder is declared after the list and destroyed before it, so its callback must not stay
  // registered.
  list.RemoveObserver(recorder.ListEvent());

  // A user list without integer entries writes integers as UNKNOWN.
  for (const char* name : {"INTEGER", "INT", "SMALLINT", "TINYINT", "WORD", "BIGINT", "LARGEINT", "INT64"})
    list.Remove(list.FindDeclaredType(QString::fromLatin1(name)));
  TDLTypeMappings plain;
  list.AssignTo(plain);
  EXPECT_EQ(plain.Count(), 40);
  EXPECT_EQ(plain.DataTypeToSQLStr(ftInteger), QStringLiteral("UNKNOWN"));

  list.EnsureSQLiteTypeMappings();
  // Eight of the 48 rows were removed; only INT and INTEGER come back, appended behind the 40 that
  // remain and not sorted in.
  EXPECT_EQ(list.Count(), 42);
  EXPECT_EQ(list.Items(40)->DeclaredType(), QStringLiteral("INT"));
  EXPECT_EQ(list.Items(41)->DeclaredType(), QStringLiteral("INTEGER"));
  EXPECT_THROW(list.AddTypeMapping(QStringLiteral("real"), ftFloat), EAssertionFailed);
}

TEST(TypeMappingTest, DisplayTypeFollowsTheFieldType) {
  EXPECT_EQ(FieldTypeDisplayName(ftWideMemo), QStringLiteral("WideMemo"));
  EXPECT_EQ(DisplayTypeToDataType(QStringLiteral("widememo")), ftWideMemo);
  EXPECT_EQ(DisplayTypeToDataType(QStringLiteral("Single")), ftSingle);
  EXPECT_EQ(DisplayTypeToDataType(QStringLiteral("NoSuchType")), ftUnknown);

  TDLTypeMappingExt mapping;
  mapping.setObjectName(QStringLiteral("m"));
  TRecorder recorder;
  mapping.AddObserver(recorder.PropertyEvent());
  mapping.SetDisplayType(QStringLiteral("largeint"));
  mapping.SetDisplayType(QStringLiteral("Largeint"));
  mapping.SetDataType(ftLargeint);
  EXPECT_EQ(mapping.DataType(), ftLargeint);
  EXPECT_EQ(mapping.DisplayType(), QStringLiteral("Largeint"));
  // The three calls name the same field type, so each of the two properties reports one change.
  EXPECT_EQ(recorder.Calls, QStringList({"m.DataType", "m.DisplayType"}));
}

} // namespace
