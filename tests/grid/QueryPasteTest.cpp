// A paste into the rows of a query, as the SQL tab shows them: over one table the values go to that
// table as stored (a text with a NUL whole, a blob with a NUL as its bytes, the empty blob); over rows
// no table holds the paste is refused with a message and nothing is written. Read through a
// connection of its own.

#include "ClipTools.h"
#include "DBGrid.h"
#include "GridFixtures.h"
#include "SQLite3.Query.h"
#include "SQLite3.Table.h"

namespace {

class QueryPasteTest : public GridTest {
protected:
  void SetUp() override {
    GridTest::SetUp();
    ClipToolsModuleStart();
    Grid = std::make_unique<TDroqDBGrid>();
    Grid->resize(800, 600);
    Db.Execute(QStringLiteral("create table s(k integer primary key, u, x text)"));
    Db.Execute(QStringLiteral("create table q(k integer primary key, u, x text)"));
    Db.Execute(QStringLiteral("insert into s values (1, x'41004243', 'a' || char(0) || 'b'), (2, x'', ''), (3, 7, 2.5)"));
    Copied.SetDatabase(&Db);
    Copied.SetTableName(QStringLiteral("s"));
    Copied.Open();
    Show(&Copied);
    Rows()->SelectAllRows();
    Rows()->CopySelection(0);
  }
  TDroqDBGrid* Rows() const { return static_cast<TDroqDBGrid*>(Grid.get()); }
  QStringList Stored(const QString& Table) {
    return FileColumn(Db.GetFileName(),
                      QStringLiteral("select k || ':' || typeof(u) || hex(u) || '|' || typeof(x) || hex(x) from %1 order by k")
                          .arg(Table));
  }

  TDLTable Copied; // the rows copied
};

} // namespace

TEST_F(QueryPasteTest, RowsOfAQueryOverATableTakeTheValuesAsStored) {
  for (const char* sql : {"select * from q", "select u, x, k from q where k > 0 order by k"}) {
    SCOPED_TRACE(sql);
    Db.Execute(QStringLiteral("delete from q"));
    TDLQuery query;
    query.SetDatabase(&Db);
    query.SetSQL(QString::fromLatin1(sql));
    query.Open();
    Show(&query);
    Rows()->PasteData(0, false);
    EXPECT_EQ(Stored(QStringLiteral("q")), Stored(QStringLiteral("s")));
    Show(&Copied);
  }
}

TEST_F(QueryPasteTest, RowsNoTableHoldsRefuseThePaste) {
  TDLQuery query;
  query.SetDatabase(&Db);
  query.SetSQL(QStringLiteral("select q.k, q.u, s.x from q join s using (k)"));
  query.Open();
  Show(&query);
  QString message;
  try {
    Rows()->PasteData(0, false);
  } catch (const Exception& error) {
    message = error.Message();
  }
  EXPECT_EQ(message, ReadOnlyPasteMessage());
  EXPECT_EQ(FileColumn(Db.GetFileName(), QStringLiteral("select count(*) from q")).value(0), QStringLiteral("0"));
  Show(&Copied);
}
