#include "SQLite3.Database.h"
#include "SQLite3.Table.h"

#include "Data.QuoteTools.h"
#include "TestEngine.h"

#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A name that ends its quotes and runs a second statement wherever it is pasted into SQL unquoted.
const QString cHostile = QStringLiteral(R"("x" = 0; DELETE FROM t; --")");

// Statements that read a schema: the schema tables, and the pragmas that describe a table.
bool ReadsSchema(const QString& SQL) {
  static const QRegularExpression pattern(
      QStringLiteral("sqlite_(temp_)?(master|schema)|table_x?info|index_(x?info|list)|table_list|foreign_key_list"),
      QRegularExpression::CaseInsensitiveOption);
  return pattern.match(SQL).hasMatch();
}

class SchemaSnapshotTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    FDb = Connect();
    QObject::connect(FDb.get(), &TDLSQLiteDatabase::BeforePrepare, [this](QObject*, const QString& sql) {
      if (ReadsSchema(sql))
        FSchemaReads.append(sql);
    });
  }

  std::unique_ptr<TDLSQLiteDatabase> Connect() {
    auto db = std::make_unique<TDLSQLiteDatabase>();
    db->SetSQLite3Driver(Engine());
    db->SetFileName(FDir.filePath(QStringLiteral("test.db")));
    if (QFileInfo::exists(db->GetFileName()))
      db->SetConnected(true);
    else
      db->CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
    return db;
  }

  // Changes the file through a connection of its own, as another program would.
  void ByOther(const QString& SQL) {
    TDLSQLiteDatabase other;
    other.SetSQLite3Driver(Engine());
    other.SetFileName(FDb->GetFileName());
    other.SetConnected(true);
    other.Execute(SQL);
  }

  QStringList Values(const QString& SQL) {
    QStringList values;
    FDb->GetValues(SQL, values);
    return values;
  }

  // The facts as the engine reports them: table_info, "select *", table_list, index_list and
  // index_info, read the way the connection read them before it kept a snapshot.
  TTableFacts EngineFacts(const QString& Name) {
    TTableFacts facts;
    const QString quoted = QuoteRawIdentifier(Name);
    const QString literal = u'\'' + QString(Name).replace(u'\'', QStringLiteral("''")) + u'\'';
    const auto columns = FDb->GetRecordSet(QStringLiteral("pragma main.table_info(%1)").arg(quoted));
    QMap<int, QString> key;
    QString keyType;
    for (int i = 0; i < columns->GetRecordCount(); ++i) {
      facts.Columns.append(columns->GetValueByName(i, QStringLiteral("name")));
      const int pk = columns->GetValueByName(i, QStringLiteral("pk")).toInt();
      if (pk > 0) {
        key.insert(pk, facts.Columns.last());
        keyType = columns->GetValueByName(i, QStringLiteral("type"));
      }
    }
    facts.PrimaryKey = key.values();
    FDb->Schema().GetFieldNamesFromSQL(QStringLiteral("select * from main.%1").arg(quoted), facts.SelectColumns);
    const auto list = FDb->GetRecordSet(
        QStringLiteral("select wr, strict from pragma_table_list where schema = 'main' and name = %1").arg(literal));
    facts.WithoutRowID = list->GetValueByName(0, QStringLiteral("wr")) == QLatin1String("1");
    facts.Strict = list->GetValueByName(0, QStringLiteral("strict")) == QLatin1String("1");
    if (!facts.WithoutRowID)
      for (const char* alias : {"rowid", "_rowid_", "oid"})
        if (!facts.SelectColumns.contains(QLatin1String(alias), Qt::CaseInsensitive))
          facts.RowIDs.append(QLatin1String(alias));
    const bool integerKey = key.size() == 1 && keyType.toUpper() == QLatin1String("INTEGER");
    if (integerKey) {
      facts.Indexes.append({QString(), TIndexOptions(ixPrimary | ixUnique), key.first()});
      facts.IndexColumns.append({key.first()});
    }
    const auto indexes = FDb->GetRecordSet(QStringLiteral("pragma main.index_list(%1)").arg(quoted));
    for (int i = 0; i < indexes->GetRecordCount(); ++i) {
      const QString index = indexes->GetValueByName(i, QStringLiteral("name"));
      TIndexOptions options;
      if (indexes->GetValueByName(i, QStringLiteral("unique")) == QLatin1String("1"))
        options |= ixUnique;
      if (!key.isEmpty() && !integerKey && index == QStringLiteral("sqlite_autoindex_%1_1").arg(Name))
        options |= ixPrimary;
      QStringList names;
      const auto info = FDb->GetRecordSet(QStringLiteral("pragma main.index_info(%1)").arg(QuoteRawIdentifier(index)));
      for (int k = 0; k < info->GetRecordCount(); ++k)
        names.append(info->GetValueByName(k, QStringLiteral("name")));
      facts.Indexes.append({index, options, names.join(u';')});
      facts.IndexColumns.append(names);
    }
    return facts;
  }

  QTemporaryDir FDir;
  std::unique_ptr<TDLSQLiteDatabase> FDb;
  QStringList FSchemaReads;
};

void ExpectSameFacts(const TTableFacts& Actual, const TTableFacts& Expected) {
  EXPECT_EQ(Actual.Columns, Expected.Columns);
  EXPECT_EQ(Actual.SelectColumns, Expected.SelectColumns);
  EXPECT_EQ(Actual.PrimaryKey, Expected.PrimaryKey);
  EXPECT_EQ(Actual.RowIDs, Expected.RowIDs);
  EXPECT_EQ(Actual.WithoutRowID, Expected.WithoutRowID);
  EXPECT_EQ(Actual.Strict, Expected.Strict);
  ASSERT_EQ(Actual.Indexes.size(), Expected.Indexes.size());
  for (qsizetype i = 0; i < Actual.Indexes.size(); ++i) {
    SCOPED_TRACE(qPrintable(Expected.Indexes.at(i).Name));
    EXPECT_EQ(Actual.Indexes.at(i).Name, Expected.Indexes.at(i).Name);
    EXPECT_EQ(Actual.Indexes.at(i).Options, Expected.Indexes.at(i).Options);
    EXPECT_EQ(Actual.Indexes.at(i).Fields, Expected.Indexes.at(i).Fields);
    EXPECT_EQ(Actual.IndexColumns.at(i), Expected.IndexColumns.at(i));
  }
}

// The facts of a table come from its stored texts; where the texts cannot tell exactly (the order of
// table constraints, REPLACE, PRIMARY KEY and UNIQUE on one column) the engine is asked. Either way
// they are what the engine reports.
TEST_F(SchemaSnapshotTest, TableFactsAreWhatTheEngineReports) {
  struct TCase {
    const char* Table;
    const char* SQL;
    bool FromText;
  };
  const TCase cases[] = {
      {"plain", "create table plain(id integer primary key, v text); create index plain_v on plain(v desc)", true},
      {"wr", "create table wr(k text primary key, v) without rowid", true},
      {"st", "create table st(id integer primary key, v text not null) strict", true},
      {"descending", "create table descending(id integer primary key desc, v)", true},
      {"twokey", "create table twokey(b text, a integer, primary key (A, b))", true},
      {"numbered",
       "create table numbered(a unique, b text primary key, c unique collate nocase); "
       "create index numbered_c on numbered(c); create unique index numbered_ab on numbered(a, b)",
       true},
      {"latekey", "create table latekey(id integer primary key, v unique) without rowid", true},
      {"same", "create table same(a, b, unique(a), unique(a collate nocase), unique(A))", true},
      {"gen", "create table gen(a text, b as (a || 'x'), c); create index gen_e on gen(a + c)", true},
      {"aliases", "create table aliases(rowid, \"_ROWID_\" integer primary key, v)", true},
      {"quoted",
       "create table quoted(\"x y\" integer primary key, [z] text unique); "
       "create index \"quoted i\" on quoted(\"x y\", z)",
       true},
      {"kinds", "create table kinds(a, b, c, primary key(a, b), unique(c))", false},
      {"replaced", "create table replaced(a unique on conflict replace, b unique)", false},
      {"both", "create table both(a text primary key unique, b)", false},
  };
  for (const TCase& c : cases)
    FDb->Execute(QString::fromLatin1(c.SQL));
  const QString hostile = QuoteRawIdentifier(cHostile);
  FDb->Execute(QStringLiteral("create table %1(%1 integer primary key, %2 text unique)")
                   .arg(hostile, QuoteRawIdentifier(QStringLiteral("c'); DROP TABLE t; --"))));
  FDb->Execute(QStringLiteral("create index %1 on %2(%3)")
                   .arg(QuoteRawIdentifier(cHostile + "i"), hostile,
                        QuoteRawIdentifier(QStringLiteral("c'); DROP TABLE t; --"))));

  auto check = [&](const QString& name, bool fromText) {
    SCOPED_TRACE(qPrintable(name));
    FDb->Snapshot().GetTableFacts(TQualifiedName(QString(), QStringLiteral("plain"))); // the snapshot is current
    FSchemaReads.clear();
    const TTableFacts facts = FDb->Snapshot().GetTableFacts(TQualifiedName(QString(), name));
    if (fromText) {
      EXPECT_TRUE(FSchemaReads.isEmpty()) << qPrintable(FSchemaReads.join(u'\n'));
    }
    EXPECT_TRUE(facts.Exists);
    EXPECT_FALSE(facts.IsView);
    EXPECT_EQ(facts.Table, TQualifiedName(QStringLiteral("main"), name));
    ExpectSameFacts(facts, EngineFacts(name));
  };
  for (const TCase& c : cases)
    check(QString::fromLatin1(c.Table), c.FromText);
  check(cHostile, true);

  // After the engine loaded the schema anew, from the file, as another connection does.
  FDb->SetConnected(false);
  FDb->SetConnected(true);
  for (const TCase& c : cases)
    check(QString::fromLatin1(c.Table), c.FromText);

  // Views and virtual tables: their columns come from the engine.
  FDb->Execute(QStringLiteral("create view v(x, y) as select id, v from plain; "
                              "create virtual table f using fts5(body, title)"));
  const TTableFacts view = FDb->Snapshot().GetTableFacts(TQualifiedName(QString(), QStringLiteral("V")));
  EXPECT_TRUE(view.IsView);
  EXPECT_FALSE(view.Exists);
  EXPECT_EQ(view.Columns, QStringList({"x", "y"}));
  EXPECT_TRUE(view.RowIDs.isEmpty());
  const TTableFacts fts = FDb->Snapshot().GetTableFacts(TQualifiedName(QStringLiteral("MAIN"), QStringLiteral("f")));
  EXPECT_TRUE(fts.Exists);
  EXPECT_TRUE(fts.IsVirtual);
  EXPECT_EQ(fts.Columns, QStringList({"body", "title"}));
  EXPECT_TRUE(fts.RowIDs.isEmpty());
  const TTableFacts none = FDb->Snapshot().GetTableFacts(TQualifiedName(QStringLiteral("nowhere"), QStringLiteral("plain")));
  EXPECT_FALSE(none.Exists || none.IsView);
  EXPECT_TRUE(none.Columns.isEmpty());
}

// Each open asked the connection about eight questions, two of them reading stored DDL: now every
// one is answered from the snapshot, read once per schema version.
TEST_F(SchemaSnapshotTest, OpeningTablesReadsTheSchemaOncePerSchemaVersion) {
  const QString hostile = QuoteRawIdentifier(cHostile);
  FDb->Execute(QStringLiteral("create table plain(a, b text); insert into plain values (1, 'one'), (2, 'two');"
                              "create table wr(k text primary key, v) without rowid; insert into wr values ('k', 1);"
                              "create table st(id integer primary key, v text) strict; insert into st values (1, 'x');"
                              "create table t(a); insert into t values (1);"
                              "create table %1(id integer primary key, v text); insert into %1(v) values ('h');")
                   .arg(hostile));
  struct TCase {
    QString Table;
    QStringList Fields;
    QString Key;
  };
  const QList<TCase> cases = {
      {QStringLiteral("plain"), {"rowid", "a", "b"}, QStringLiteral("[rowid]")},
      {QStringLiteral("wr"), {"k", "v"}, QStringLiteral("[k]")},
      {QStringLiteral("st"), {"rowid", "id", "v"}, QStringLiteral("[rowid]")},
      {hostile, {"rowid", "id", "v"}, QStringLiteral("[rowid]")},
  };
  const auto openAll = [&] {
    for (const TCase& c : cases) {
      SCOPED_TRACE(qPrintable(c.Table));
      TDLTable table;
      table.SetDatabase(FDb.get());
      table.SetTableName(c.Table);
      table.Open();
      QStringList fields;
      for (int i = 0; i < table.FieldCount(); ++i)
        fields.append(table.Fields(i)->FieldName());
      EXPECT_EQ(fields, c.Fields);
      EXPECT_EQ(table.RecordCount(), c.Table == QLatin1String("plain") ? 2 : 1);
      EXPECT_TRUE(table.CanModify());
      EXPECT_EQ(table.KeyFieldNames(), c.Key);
      EXPECT_EQ(table.IsWithoutRowID(), c.Table == QLatin1String("wr"));
      EXPECT_EQ(table.IsStrict(), c.Table == QLatin1String("st"));
    }
  };
  FSchemaReads.clear();
  openAll();
  EXPECT_LE(FSchemaReads.size(), 1) << qPrintable(FSchemaReads.join(u'\n'));
  FSchemaReads.clear();
  openAll();
  EXPECT_TRUE(FSchemaReads.isEmpty()) << qPrintable(FSchemaReads.join(u'\n'));

  // A new schema version: one read again.
  FDb->Execute(QStringLiteral("create index plain_b on plain(b)"));
  FSchemaReads.clear();
  openAll();
  EXPECT_EQ(FSchemaReads.size(), 1) << qPrintable(FSchemaReads.join(u'\n'));
  // The data changed, the schema did not: nothing is read.
  FDb->Execute(QStringLiteral("insert into t values (2)"));
  FSchemaReads.clear();
  openAll();
  EXPECT_TRUE(FSchemaReads.isEmpty()) << qPrintable(FSchemaReads.join(u'\n'));
}

TEST_F(SchemaSnapshotTest, ASchemaChangedByAnotherConnectionIsSeenAtTheNextOpen) {
  FDb->Execute(QStringLiteral("create table t(a, b); insert into t values (1, 2)"));
  TDLTable table;
  table.SetDatabase(FDb.get());
  table.SetTableName(QStringLiteral("t"));
  table.Open();
  EXPECT_EQ(table.FieldCount(), 3);
  table.Close();

  // This connection runs nothing meanwhile: neither its change check nor the engine's copy of the
  // schema has seen the changes.
  ByOther(QStringLiteral("alter table t add column c; update t set c = 3; create table u(x)"));
  EXPECT_TRUE(FDb->TableExists(QStringLiteral("u")));
  table.Open();
  ASSERT_NE(table.FindField(QStringLiteral("c")), nullptr);
  EXPECT_EQ(table.FieldByName(QStringLiteral("c"))->AsInteger(), 3);
  table.Close();

  ByOther(QStringLiteral("drop table t; create table t(k text primary key, v) without rowid; "
                         "insert into t values ('k', 'v')"));
  table.Open();
  EXPECT_TRUE(table.IsWithoutRowID());
  EXPECT_EQ(table.FindField(QStringLiteral("rowid")), nullptr);
  EXPECT_EQ(table.KeyFieldNames(), QStringLiteral("[k]"));
  EXPECT_EQ(table.FieldByName(QStringLiteral("v"))->AsString(), QStringLiteral("v"));
  table.Close();
  EXPECT_FALSE(FDb->Snapshot().GetTableFacts(TQualifiedName(QString(), QStringLiteral("t"))).Columns.contains("c"));
}

// What a snapshot holds of the schemas that other connections see too (temp aside): each row, with
// the indexes and triggers attached to it and its shadow marks.
QStringList Describe(const TDDLInternalCache& Snapshot) {
  QStringList lines;
  for (int i = 0; i < Snapshot.Count(); ++i) {
    const TDatabaseDDL* schema = Snapshot.Schema(i);
    if (schema->DatabaseName() == QLatin1String("temp"))
      continue;
    for (const auto& row : schema->Items()) {
      QString line =
          QStringList({schema->DatabaseName(), row->ItemType, row->RawName, row->RawTableName, row->SQL}).join(u'|');
      for (const TDDLItem* index : row->Indexes)
        line += QStringLiteral(" +index ") + index->RawName;
      for (const TDDLItem* trigger : row->Triggers)
        if (trigger->DatabaseName != QLatin1String("temp"))
          line += QStringLiteral(" +trigger ") + trigger->RawName;
      if (row->IsFtsShadow || row->IsRtreeShadow)
        line += QStringLiteral(" shadow");
      lines.append(line);
    }
  }
  lines.sort();
  return lines;
}

// The connection's own schema statements say which rows changed: only those are read again, and the
// snapshot is the one a full read gives.
TEST_F(SchemaSnapshotTest, OwnSchemaStatementsReadOnlyTheRowsTheyChanged) {
  FDb->Execute(QStringLiteral("create table keep(k)"));
  struct TStep {
    const char* SQL;
    // Only the rows of the statement's table are read (else the schema is read whole).
    bool Targeted;
  };
  const TStep steps[] = {
      {"create table a(x, y unique)", true},
      {"create index a_x on a(x)", true},
      {"create trigger a_t after insert on a begin select 1; end", true},
      {"create view v as select * from a", true},
      // The first temporary object makes the temp schema: it is read whole.
      {"create temp trigger tt after insert on main.a begin select 2; end", false},
      {"create temp trigger tu after delete on main.a begin select 3; end", true},
      {"create index A_y on A(y, x); drop index a_x", true},
      {"drop trigger a_t", true},
      {"create table b(z integer primary key autoincrement)", false},
      {"drop view v", true},
      {"create virtual table f using fts5(q)", false},
      {"drop table f", false},
      {"drop table a", true},
      {"alter table b rename to c", false},
  };
  TDLSQLiteDatabase reference;
  reference.SetSQLite3Driver(Engine());
  reference.SetFileName(FDb->GetFileName());
  reference.SetConnected(true);
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.SQL);
    FDb->Snapshot().SchemaSnapshot();
    FDb->Execute(QString::fromLatin1(step.SQL));
    FSchemaReads.clear();
    const QStringList own = Describe(*FDb->Snapshot().SchemaSnapshot());
    ASSERT_FALSE(FSchemaReads.isEmpty());
    if (step.Targeted) {
      for (const QString& read : FSchemaReads)
        EXPECT_TRUE(read.contains(QStringLiteral("where tbl_name = ?1"))) << qPrintable(read);
    }
    EXPECT_EQ(own, Describe(*reference.Snapshot().SchemaSnapshot()));
  }
  EXPECT_FALSE(FDb->Schema().IsTempTrigger(QStringLiteral("tt"))); // gone with its table

  // Another connection's change between two of this connection's: the schema is read whole.
  FDb->Snapshot().SchemaSnapshot();
  FDb->Execute(QStringLiteral("create table d(x)"));
  ByOther(QStringLiteral("create table e(y)"));
  FDb->Execute(QStringLiteral("create index d_x on d(x)"));
  FSchemaReads.clear();
  EXPECT_EQ(Describe(*FDb->Snapshot().SchemaSnapshot()), Describe(*reference.Snapshot().SchemaSnapshot()));
  EXPECT_TRUE(FDb->TableExists(QStringLiteral("e")));
  ASSERT_EQ(FSchemaReads.size(), 1);
  EXPECT_FALSE(FSchemaReads.first().contains(QStringLiteral("where")));
}

// "select * from t" reads the table the engine finds first (temp, then main); every other question
// about a name without a schema means main.
TEST_F(SchemaSnapshotTest, AnUnqualifiedSelectReadsTheTableTheEngineFindsFirst) {
  FDb->Execute(QStringLiteral("create table t(a, b); create temp table t(c)"));
  QStringList names;
  FDb->Schema().GetFieldNamesFromTable(QStringLiteral("t"), names);
  EXPECT_EQ(names, QStringList({"c"}));
  FDb->Schema().GetFieldNamesFromTable(QStringLiteral("main.t"), names);
  EXPECT_EQ(names, QStringList({"a", "b"}));
  QStringList stored;
  FDb->Schema().GetDataFieldNamesFromTable(QStringLiteral("t"), stored);
  EXPECT_EQ(stored, QStringList({"a", "b"}));
  EXPECT_THROW(FDb->Schema().GetFieldNamesFromTable(QStringLiteral("nowhere"), names), ESQLiteException);
}

// A rolled-back schema change takes the version back: another connection's change may then reach
// the number the rolled-back snapshot was read at.
TEST_F(SchemaSnapshotTest, WhatATransactionReadIsReadAgainAfterIt) {
  FDb->Execute(QStringLiteral("create table t(a)"));
  FDb->Execute(QStringLiteral("begin; create table gone(x)"));
  EXPECT_TRUE(FDb->TableExists(QStringLiteral("gone")));
  FDb->Execute(QStringLiteral("rollback"));
  ByOther(QStringLiteral("create table other(y)"));
  EXPECT_FALSE(FDb->TableExists(QStringLiteral("gone")));
  EXPECT_TRUE(FDb->TableExists(QStringLiteral("other")));
}

// Temporary and attached schemas each have their own version; only the one that moved is read.
TEST_F(SchemaSnapshotTest, OnlyTheSchemaThatMovedIsReadAgain) {
  FDb->Execute(QStringLiteral("create table t(a)"));
  {
    QTemporaryDir other;
    const QString file = other.filePath(QStringLiteral("aux.db"));
    TDLSQLiteDatabase maker;
    maker.SetSQLite3Driver(Engine());
    maker.SetFileName(file);
    maker.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
    maker.Execute(QStringLiteral("create table x(b)"));
    maker.SetConnected(false);
    FDb->Execute(QStringLiteral("attach database '%1' as aux").arg(file));
    FDb->Snapshot().GetTableFacts(TQualifiedName(QString(), QStringLiteral("t")));
    FDb->Execute(QStringLiteral("create temp table tmp(c)"));
    FSchemaReads.clear();
    EXPECT_EQ(FDb->Snapshot().GetTableFacts(TQualifiedName(QStringLiteral("temp"), QStringLiteral("tmp"))).Columns,
              QStringList({"c"}));
    EXPECT_EQ(FDb->Snapshot().GetTableFacts(TQualifiedName(QStringLiteral("aux"), QStringLiteral("x"))).Columns,
              QStringList({"b"}));
    ASSERT_EQ(FSchemaReads.size(), 1) << qPrintable(FSchemaReads.join(u'\n'));
    EXPECT_TRUE(FSchemaReads.first().contains(QStringLiteral("sqlite_temp_master")));
    // A temporary trigger on a table of the attached schema, which then goes.
    FDb->Execute(QStringLiteral("create temp trigger tr after insert on aux.x begin select 1; end"));
    FDb->Execute(QStringLiteral("detach aux"));
  }
  // The trigger's table is gone; the rest of the schema still reads.
  EXPECT_TRUE(FDb->TableExists(QStringLiteral("temp.tmp")));
  EXPECT_TRUE(FDb->Schema().IsTempTrigger(QStringLiteral("tr")));
}

} // namespace
