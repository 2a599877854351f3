// Rows copied from a table and pasted back: each value comes back with the storage class and the
// bytes it was stored with, whatever its column declares (a blob in a text or untyped column, a
// number in an untyped column, a text in an INTEGER column, a real to the last bit).

#include "ClipTools.h"
#include "DBGrid.h"
#include "GridFixtures.h"
#include "MapFieldsDialog.h"
#include "RowsGridFixture.h"
#include "SQLite3.Table.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

class StoredClassCopyTest : public RowsGridTest {
protected:
  // Each value as the engine holds it: class and bytes.
  QStringList Stored(const QString& Where) {
    QStringList rows;
    Db.GetValues(QStringLiteral("select typeof(u) || ':' || hex(u) || '|' || typeof(x) || ':' || hex(x) || '|' || "
                                "typeof(w) || ':' || hex(w) || '|' || typeof(r) || ':' || hex(r) || '|' || "
                                "typeof(n) || ':' || hex(n) || '|' || ifnull(r = (select r from t o where o.k = t.k "
                                "and o.rowid <= 4), 'null') from t where %1 order by rowid")
                     .arg(Where),
                 rows);
    return rows;
  }

  TDLTable Table;
};

} // namespace

TEST_F(StoredClassCopyTest, PastedValuesKeepTheirStorageClassAndBytes) {
  // k pairs a pasted row with its original; u has no type, x is TEXT, w and r have no type, n is INTEGER.
  Db.Execute(QStringLiteral("create table t(k integer, u, x text, w, r, n integer)"));
  Db.Execute(QStringLiteral("insert into t values"
                            " (1, x'', x'41004243', 5, 0.993771250825843, 'abc'),"
                            " (2, x'41004243', x'', 9223372036854775807, 2.0, 'x''41'''),"
                            " (3, '', '', 4.9406564584124654e-324, 9e999, -0.0),"
                            " (4, 'inf', '9e999', -2.2250738585072009e-308, -9e999, -9223372036854775808)"));
  Table.SetDatabase(&Db);
  Table.SetTableName(QStringLiteral("t"));
  Table.Open();
  Show(&Table);
  const QStringList original = Stored(QStringLiteral("rowid <= 4"));
  ASSERT_EQ(original.size(), 4);
  // The two forms a paste takes first (the unquoted CSV BINARY cannot tell a text x'41' from bytes).
  for (const uint format : {JSONDataSetClipboardFormat(), CSVBinaryQuotedClipboardFormat()}) {
    SCOPED_TRACE(ClipboardFormatMimeType(format).toStdString());
    Db.Execute(QStringLiteral("delete from t where rowid > 4"));
    Table.Refresh();
    Rows()->SelectAllRows();
    Rows()->CopySelection(0);
    KeepOnlyClipboardForm(format);
    Rows()->PasteData(0, false);
    // Every text of the quoted CSV is quoted: a number unquoted is a number there, as in the JSON.
    EXPECT_EQ(Stored(QStringLiteral("rowid > 4")), original);
  }
}

// Columns whose values differ in storage class, in a column without a type and in DATE, INTEGER,
// TEXT and BLOB columns: each value is copied by its own class and pasted back as stored (a blob with
// a NUL, the empty blob, the empty text, an integer beside a real of the same value, a number-like
// text, the infinities, a text in a DATE column that is no date).
TEST_F(StoredClassCopyTest, ColumnsOfMixedClassesPasteBackAsStored) {
  Db.Execute(QStringLiteral("create table m(k integer primary key, u, d date, n integer, x text, b blob)"));
  Db.Execute(QStringLiteral("create table m2(k integer primary key, u, d date, n integer, x text, b blob)"));
  const char* const values[] = {"x'41004243'", "x''", "''", "'0012'", "5", "5.0", "-0.0", "9e999", "-9e999",
                                "'Z'", "'2024-05-01 10:00'", "0.993771250825843", "'a' || char(0) || 'b'", "null"};
  int k = 0;
  for (const char* value : values)
    Db.Execute(QStringLiteral("insert into m values (%1, %2, %2, %2, %2, %2)").arg(++k).arg(QLatin1String(value)));
  const QString select = QStringLiteral("select typeof(u) || ':' || hex(u) || '|' || typeof(d) || ':' || hex(d) || '|' || "
                                        "typeof(n) || ':' || hex(n) || '|' || typeof(x) || ':' || hex(x) || '|' || "
                                        "typeof(b) || ':' || hex(b) from %1 order by k");
  const QStringList copied = FileColumn(Db.GetFileName(), select.arg(QStringLiteral("m")));
  ASSERT_EQ(copied.size(), qsizetype(std::size(values)));
  Table.SetDatabase(&Db);
  Table.SetTableName(QStringLiteral("m"));
  Table.Open();
  Show(&Table);
  Rows()->SelectAllRows();
  Rows()->CopySelection(0);
  TDLTable second;
  second.SetDatabase(&Db);
  second.SetTableName(QStringLiteral("m2"));
  second.Open();
  Show(&second);
  Rows()->PasteData(0, false);
  EXPECT_EQ(FileColumn(Db.GetFileName(), select.arg(QStringLiteral("m2"))), copied);
  Show(&Table);
}

// A column of reals alone (no "any" column): -0.0 keeps its sign, whole reals stay reals, the
// smallest subnormal its bits, by the JSON DATASET and by the quoted CSV alike.
TEST_F(StoredClassCopyTest, RealsKeepTheirBits) {
  Db.Execute(QStringLiteral("create table f(k integer primary key, r real, u)"));
  Db.Execute(QStringLiteral("insert into f values (1, -0.0, -0.0), (2, 0.0, 2.0), (3, 4.9406564584124654e-324, 0.1),"
                            " (4, -1e308, 1e22)"));
  Table.SetDatabase(&Db);
  Table.SetTableName(QStringLiteral("f"));
  Table.Open();
  Show(&Table);
  const QString select = QStringLiteral("select k || ':' || typeof(r) || hex(r) || '|' || typeof(u) || hex(u) from f order by k");
  const QStringList original = FileColumn(Db.GetFileName(), select);
  for (const uint format : {JSONDataSetClipboardFormat(), CSVBinaryQuotedClipboardFormat()}) {
    SCOPED_TRACE(ClipboardFormatMimeType(format).toStdString());
    Table.Refresh();
    Rows()->SelectAllRows();
    Rows()->CopySelection(0);
    KeepOnlyClipboardForm(format);
    Db.Execute(QStringLiteral("delete from f"));
    Table.Refresh();
    Rows()->PasteData(0, false);
    EXPECT_EQ(FileColumn(Db.GetFileName(), select), original);
  }
}
