// From a file name to rows on screen: the open-database list opens a real file, the user selects a
// table, a table data set on the current object feeds a grid, and an edit made in the grid reaches
// the file.

#include "Binding.Converters.h"
#include "Binding.Properties.h"
#include "Data.DataSetModel.h"
#include "MetadataList.h"
#include "SQLite3.Table.h"
#include "System.Async.h"
#include "System.TaskPool.h"
#include "TestEngine.h"
#include "TestSupport.h"

#include <QApplication>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// googletest builds a new fixture object per test, so FDir is a fresh folder that lives until the
// test's fixture is destroyed.
class OpenDatabaseRoadTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // The static initializer runs once per process, so a repeated suite set-up does not start the
    // modules a second time.
    [[maybe_unused]] static const bool started =
        StartModules({TaskPoolModuleStart, AsyncModuleStart, PropertyConvertersModuleStart, PropertyBindingModuleStart,
                      SQLiteMetadataModuleStart, MetadataListModuleStart});
  }

  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    ASSERT_TRUE(ProcessEngine()->DriverLoaded());
  }

  // Builds the file through a connection local to this method and returns the path inside FDir.
  // The driver is set before the file is created, the same order the reader connection follows
  // below.
  QString Create(const QString& name, const QString& script) {
    TDLSQLiteDatabase maker;
    maker.SetSQLite3Driver(SQLite3DriverList().SQLite3Driver());
    maker.SetFileName(FDir.filePath(name));
    maker.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
    maker.Execute(script);
    return FDir.filePath(name);
  }

  QTemporaryDir FDir;
};

TEST_F(OpenDatabaseRoadTest, AnEditInTheGridReachesTheFile) {
  // The script below creates an fts5 table, so the test stops here when the driver cannot support
  // it.
  ASSERT_TRUE(SQLite3DriverList().SQLite3Driver()->sqlite3drv_supports_fts5());
  const QString other =
      Create(QStringLiteral("other.db"), QStringLiteral("create table remote(id integer primary key, r);"
                                                        "insert into remote(r) values ('far');"));
  // SQLite numbers the rows itself: Ada becomes id 1 and Grace id 2, which the final query relies
  // on. Inserting the orders fires tr_orders, but it sets city to its own value, so the customer
  // rows keep their contents.
  const QString file =
      Create(QStringLiteral("road.db"),
             QStringLiteral(
                 "create table customer(id integer primary key, name text not null, city text);"
                 "create table orders(id integer primary key, customer_id integer references customer(id), total real);"
                 "create index ix_customer_city on customer(city);"
                 "create view big_orders as select * from orders where total > 100;"
                 "create trigger tr_orders after insert on orders begin update customer set city = city where id "
                 "= new.customer_id; end;"
                 "create virtual table notes using fts5(body);"
                 "insert into customer(name, city) values ('Ada', 'London'), ('Grace', 'New York');"
                 "insert into orders(customer_id, total) values (1, 250), (2, 50);"
                 "insert into notes(body) values ('a searchable note');"));

  TMetadataList list;
  list.OpenDatabase(file, QStringLiteral("road"), false, QByteArray());
  TDLSQLiteMetadata* road = list.CurrentMetadata();
  ASSERT_NE(road, nullptr);
  // The schema name given here is the prefix under which the attached table is looked up below,
  // aux.remote.
  road->Database()->Attachments().Attach(other, QStringLiteral("aux"), QByteArray());
  // Attaching changed the schema list: the model read the attached tables.
  TMetadataBaseItem* remote = nullptr;
  EXPECT_TRUE(road->FindObject(QStringLiteral("aux.remote"), remote));
  TMetadataBaseItem* notes = nullptr;
  EXPECT_TRUE(road->FindObject(QStringLiteral("notes"), notes));
  // qobject_cast gives null for any other type, so this fails if notes is modelled as a plain
  // table, and also if the lookup left the pointer null.
  EXPECT_NE(qobject_cast<TSQLiteVirtualTableInfo*>(notes), nullptr);
  TMetadataBaseItem* view = nullptr;
  EXPECT_TRUE(road->FindObject(QStringLiteral("big_orders"), view));

  // The user selects the customer table in the tree.
  TBaseTableInfo* customer = nullptr;
  ASSERT_TRUE(road->FindTable(QStringLiteral("customer"), customer));
  // One index is expected because an integer primary key is SQLite's rowid and gets no index of
  // its own, which leaves ix_customer_city.
  ASSERT_EQ(customer->Indexes()->Count(), 1);
  // The selected item is the index, not the table. CurrentObject must still answer with the table
  // that owns it.
  list.SetCurrentItem(customer->Indexes()->Items(0));
  ASSERT_EQ(list.CurrentObject(), customer);

  auto* object = qobject_cast<TMetadataBaseItem*>(list.CurrentObject());
  TDLTable table;
  // The data set works on the list's own connection, so it is closed at the end before the list
  // closes its databases.
  table.SetDatabase(list.CurrentMetadata()->Database());
  table.SetTableName(object->Name());
  table.Open();
  TDataSetTableModel model(&table);
  QTableView grid;
  grid.setModel(&model);
  grid.resize(400, 200);
  grid.show();
  QApplication::processEvents();
  ASSERT_EQ(model.rowCount(), 2);
  // The column is found by field name, so the test does not depend on column order. A value still
  // at -1 means no field matched.
  int nameColumn = -1;
  for (int c = 0; c < model.columnCount(); ++c)
    if (model.ColumnField(c)->FieldName() == QLatin1String("name"))
      nameColumn = c;
  ASSERT_GE(nameColumn, 0);
  EXPECT_EQ(model.data(model.index(1, nameColumn)).toString(), QStringLiteral("Grace"));

  // The edit posts through the data set.
  ASSERT_TRUE(model.setData(model.index(1, nameColumn), QStringLiteral("Grace H."), Qt::EditRole));
  QApplication::processEvents();
  EXPECT_EQ(model.data(model.index(1, nameColumn)).toString(), QStringLiteral("Grace H."));

  // Another connection reads the file back.
  TDLSQLiteDatabase reader;
  // A second connection sees what the first has committed, not a value held in the model or an
  // open transaction. This is what proves that the edit was written.
  reader.SetSQLite3Driver(SQLite3DriverList().SQLite3Driver());
  reader.SetFileName(file);
  reader.SetConnected(true);
  EXPECT_EQ(reader.GetStringValue(QStringLiteral("select name from customer where id = 2")),
            QStringLiteral("Grace H."));

  table.Close();
  list.CloseAllDatabases();
}

} // namespace
