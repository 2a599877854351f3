// Database files the engine reads but whose stored texts are unusual or damaged: each opens, what
// cannot be read is marked and reported once, the whole-schema script replays to the same objects,
// and the file is not changed by reading it.

#include "SQLite3.Metadata.h"
#include "SchemaFileFixture.h"
#include "SchemaFixtures.h"

#include "Data.QuoteTools.h"
#include "System.Async.h"
#include "System.Services.h"
#include "System.TaskPool.h"
#include "TestEngine.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray FileHash(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return QByteArray();
  return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Type and name of every object, as the engine lists them.
const QString cObjectList = QStringLiteral("select type || ' ' || name from sqlite_master order by 1");

const QString cBom = QString(QChar(0xFEFF));

class HostileFileTest : public SchemaFileTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    SetExceptionHandler([this](std::exception_ptr e) { Reported.append(ExceptionMessage(e)); });
  }

  void TearDown() override {
    Close();
    SetExceptionHandler(nullptr);
  }

  QString Path() const { return FDir.filePath(QStringLiteral("hostile.db")); }

  // The file made by the engine alone, which may write its schema table directly.
  void Make(const QString& script) {
    TEngineDatabase maker("libsqlite3.so.0", Path());
    ASSERT_TRUE(maker.Available());
    ASSERT_EQ(maker.Exec(script), QString());
    Objects = maker.Column(cObjectList);
  }

  // Connects with a model bound, as the program opens a file.
  void Open() { Reopen(Path()); }

  // The script replayed into an empty database gives the objects of the file.
  void ExpectScriptReplays() {
    TEngineDatabase replay("libsqlite3.so.0");
    ASSERT_TRUE(replay.Available());
    EXPECT_EQ(replay.Exec(Model->DDL()), QString()) << qPrintable(Model->DDL());
    EXPECT_EQ(replay.Column(cObjectList), Objects) << qPrintable(Model->DDL());
  }

  QTemporaryDir FDir;
  QStringList Objects;
  QStringList Reported;
};

TEST_F(HostileFileTest, UnreadableObjectsAreMarkedAndReportedOnceAndTheFileOpens) {
  struct TCase {
    const char* Name;
    QString Script;
    // Kind and name of the items that must be marked; every other item is read completely.
    QStringList Incomplete;
    bool Replays;
  };
  const TCase cases[] = {
      // The engine knows the virtual table but cannot list its columns without the module.
      {"module not loaded",
       QStringLiteral("create table t(a); pragma writable_schema = on;"
                      "insert into sqlite_master values('table', 'vt', 'vt', 0, "
                      "'CREATE VIRTUAL TABLE vt USING nosuch(a, b)');"),
       {QStringLiteral("virtual vt")},
       false},
      // The engine reads the first statement of a stored text and nothing after its ";".
      {"second statement",
       QStringLiteral("create table u(b); create table t(a); create view v as select a from t;"
                      "create index ix on u(b); create trigger tr after insert on u begin select 1; end;"
                      "pragma writable_schema = on;"
                      "update sqlite_master set sql = sql || '; DROP TABLE u' where name in ('t', 'v', 'ix', 'tr');"),
       {QStringLiteral("table t"), QStringLiteral("view v"), QStringLiteral("table u")},
       true},
      {"line breaks in quoted names",
       QStringLiteral("create table \"a\nb\"(\"c\r\nd\" integer, [e\nf]); create index \"i\nx\" on \"a\nb\"(\"c\r\nd\");"
                      "create view \"v\nw\" as select \"c\r\nd\" from \"a\nb\";"
                      "create trigger \"t\nr\" after update of [e\nf] on \"a\nb\" begin select 1; end;"),
       {},
       true},
      // A comment left open at the end of a stored text would swallow what the script puts after it.
      {"open comment at the end",
       QStringLiteral("create table t(a); create table u(b); create view w as select b from u;"
                      "pragma writable_schema = on;"
                      "update sqlite_master set sql = sql || ' /* open' where name = 't';"
                      "update sqlite_master set sql = sql || ' -- line' where name = 'u';"),
       {},
       true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    QFile::remove(Path());
    Reported.clear();
    Make(c.Script);
    const QByteArray before = FileHash(Path());
    ASSERT_NO_THROW(Open());
    EXPECT_TRUE(Db->GetConnected());
    EXPECT_EQ(Reported.size(), c.Incomplete.isEmpty() ? 0 : 1) << qPrintable(Reported.join(u'\n'));

    QStringList incomplete;
    for (int i = 0; i < Model->Tables()->Count(); ++i)
      if (qobject_cast<TSQLiteTableInfo*>(Model->Tables()->Items(i))->Incomplete())
        incomplete.append(QStringLiteral("table ") + Model->Tables()->Items(i)->TableName());
    for (int i = 0; i < Model->Views()->Count(); ++i)
      if (qobject_cast<TSQLiteViewInfo*>(Model->Views()->Items(i))->Incomplete())
        incomplete.append(QStringLiteral("view ") + Model->Views()->Items(i)->ViewName());
    for (int i = 0; i < Model->VirtualTables()->Count(); ++i)
      if (Model->VirtualTables()->Items(i)->Incomplete())
        incomplete.append(QStringLiteral("virtual ") + Model->VirtualTables()->Items(i)->TableName());
    incomplete.sort();
    QStringList expected = c.Incomplete;
    expected.sort();
    EXPECT_EQ(incomplete, expected);
    for (const QString& item : expected) {
      // The one report names every object that could not be read.
      ASSERT_EQ(Reported.size(), 1);
      EXPECT_TRUE(Reported.first().contains(u'"' + item.section(u' ', 1) + u'"')) << qPrintable(Reported.first());
    }
    // A rebuild from a marked item is refused.
    if (TSQLiteViewInfo* view = Item<TSQLiteViewInfo>(QStringLiteral("v")); view && view->Incomplete()) {
      EXPECT_THROW(view->CheckComplete(), Exception);
    }
    if (TSQLiteVirtualTableInfo* vt = Item<TSQLiteVirtualTableInfo>(QStringLiteral("vt"))) {
      EXPECT_THROW(vt->CheckComplete(), Exception);
    }

    if (c.Replays)
      ExpectScriptReplays();
    // Later refreshes read only what changed: the report is not repeated.
    Db->Execute(QStringLiteral("create temp table z(a)"));
    Model->Refresh();
    EXPECT_NE(Item<TSQLiteTableInfo>(QStringLiteral("temp.z")), nullptr);
    EXPECT_EQ(Reported.size(), c.Incomplete.isEmpty() ? 0 : 1);

    Model.reset();
    Db.reset();
    EXPECT_EQ(FileHash(Path()), before);
  }
}

// A replay stops at its first error: a virtual table whose module is not loaded closes the script, so
// that it costs only itself.
TEST_F(HostileFileTest, AVirtualTableOfAnUnknownModuleComesLastInTheScript) {
  Make(QStringLiteral("create table good(x); create index ix on good(x); create view v as select x from good;"
                      "create trigger tr after insert on good begin select 1; end;"
                      "pragma writable_schema = on;"
                      "insert into sqlite_master values('table', 'vq', 'vq', 0, "
                      "'CREATE VIRTUAL TABLE vq USING nosuchmod(a)');"));
  Open();
  const QString ddl = Model->DDL();
  TEngineDatabase replay("libsqlite3.so.0");
  ASSERT_TRUE(replay.Available());
  EXPECT_TRUE(replay.Exec(ddl).contains(QStringLiteral("nosuchmod"))) << qPrintable(ddl);
  QStringList expected = Objects;
  expected.removeAll(QStringLiteral("table vq"));
  EXPECT_EQ(replay.Column(cObjectList), expected) << qPrintable(ddl);
}

TEST_F(HostileFileTest, QuotedNamesWithLineBreaksAreReadWhole) {
  Make(QStringLiteral("create table \"a\nb\"(\"c\r\nd\" integer primary key, [e\nf] text not null);"
                      "create index \"i\nx\" on \"a\nb\"([e\nf]);"
                      "create view \"v\nw\" as select \"c\r\nd\" from \"a\nb\";"));
  Open();
  auto* table = Item<TSQLiteTableInfo>(QuoteRawIdentifier(QStringLiteral("a\nb")));
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->Fields()->Count(), 2);
  EXPECT_EQ(UnquoteIdentifier(table->Fields()->Items(0)->FieldName()), QStringLiteral("c\r\nd"));
  EXPECT_TRUE(table->Fields()->Items(0)->PKDisplay());
  EXPECT_TRUE(table->Fields()->Items(1)->NotNull());
  ASSERT_EQ(table->Indexes()->Count(), 1);
  EXPECT_EQ(UnquoteIdentifier(table->Indexes()->Items(0)->IndexFields()->Items(0)->FieldName()),
            QStringLiteral("e\nf"));
  auto* view = Item<TSQLiteViewInfo>(QuoteRawIdentifier(QStringLiteral("v\nw")));
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->References()->Count(), 1);
  EXPECT_EQ(view->References()->Items(0), table);
  EXPECT_TRUE(Reported.isEmpty());
}

TEST_F(HostileFileTest, NamesAreKeptCharacterForCharacter) {
  // A leading U+FEFF is a name character to the engine, not a byte-order mark.
  const QString table = cBom + QStringLiteral("t");
  const QString column = cBom + QStringLiteral("c");
  Make(QStringLiteral("create table %1(%2 integer, d); create view %3 as select %2 from %1;")
           .arg(QuoteRawIdentifier(table), QuoteRawIdentifier(column), QuoteRawIdentifier(cBom + QStringLiteral("v"))));
  const QByteArray before = FileHash(Path());
  Open();
  QStringList names;
  for (int i = 0; i < Model->UserTables()->Count(); ++i)
    names.append(Model->UserTables()->Items(i)->TableName());
  EXPECT_EQ(names, QStringList{table});
  auto* item = Item<TSQLiteTableInfo>(table);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->Fields()->Items(0)->FieldName(), column);
  auto* view = Item<TSQLiteViewInfo>(cBom + QStringLiteral("v"));
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->Fields()->Count(), 1);
  EXPECT_EQ(view->Fields()->Items(0)->FieldName(), column);
  QStringList columns;
  Db->Schema().GetFieldNamesFromSQL(QStringLiteral("select * from %1").arg(QuoteRawIdentifier(table)), columns);
  EXPECT_EQ(columns, (QStringList{column, QStringLiteral("d")}));
  ExpectScriptReplays();

  // The engine ends an SQL text at a NUL character: a statement naming such a table is refused
  // whole, never run up to the NUL.
  TSQLiteTableInfo nul;
  nul.SetTableName(QuoteRawIdentifier(QStringLiteral("a") + QChar(0) + QStringLiteral("b")));
  AddField(nul, QStringLiteral("x"));
  EXPECT_TRUE(nul.GeneratedSQL().contains(nul.TableName()));
  try {
    Db->Execute(nul.GeneratedSQL());
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("NUL"))) << qPrintable(e.Message());
  }
  EXPECT_EQ(Db->GetStringValue(QStringLiteral("select count(*) from sqlite_master")), QStringLiteral("2"));
  Model.reset();
  Db.reset();
  EXPECT_EQ(FileHash(Path()), before);
}

} // namespace
