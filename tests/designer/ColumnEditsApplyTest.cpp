// Column renames and drops through the table designer on real files, and a virtual table designed
// under the triggers that keep it: two columns left with one name, a rename onto a held name undone by
// a drop, a drop that something still names, an external-content index's triggers and rowids. Each
// result is read back through a connection of the test's own. Beside them, random edit sequences
// compared with the engine's own ALTER TABLE on a copy of the file.

#include "DesignViewModel.h"

#include "Data.QuoteTools.h"
#include "DesignFixtures.h"
#include "MapFields.Intf.h"
#include "SQLite3.Database.h"
#include "SQLite3.Metadata.h"
#include "SQLite3.SQLClasses.Tools.h"
#include "ServiceScope.h"
#include "System.Async.h"
#include "System.Rtti.h"
#include "System.Services.h"
#include "System.TaskPool.h"
#include "TestEngine.h"
#include "TestSupport.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

inline void PrintTo(const QString& Value, std::ostream* Out) { *Out << '"' << Value.toStdString() << '"'; }
inline void PrintTo(const QStringList& Value, std::ostream* Out) {
  *Out << "{";
  for (const QString& item : Value)
    *Out << "\n  \"" << item.toStdString() << '"';
  *Out << "\n}";
}

namespace {

// Accepts the proposed column pairs as they come.
class TAcceptMapFields : public IMapFields {
public:
  bool DataMapFields(TDataSet*, TDataSet*, QStringList&, QStringList&, const QString&) override { return true; }
};

class TAcceptMapFieldsFactory : public TServiceFactoryOf<TAcceptMapFields, IMapFields> {
public:
  std::shared_ptr<TAcceptMapFields> CreateService() const override {
    static TAcceptMapFields instance;
    return Singleton(&instance);
  }
};

class ColumnEditsApplyTest : public DesignTest {
protected:
  void SetUp() override { RegisterServiceFactory<TAcceptMapFieldsFactory>(); }

  // Applies the table designer's copy; the failure's message, empty on success.
  QString ApplyTable() {
    TQuenlorTableDesignViewModel* designer = Design->TableDesignViewModel();
    try {
      designer->EditorApply(designer, designer->Source(), designer->Target());
    } catch (...) {
      return ExceptionMessage(std::current_exception());
    }
    return QString();
  }

  QStringList Read(const QString& SQL) const { return FileColumn(File->FileName(), SQL); }

  // Every object's text and every row of the user's tables, read through a connection of our own.
  static QStringList Snapshot(const QString& FileName) {
    QStringList result = FileColumn(
        FileName, QStringLiteral("select type || ' ' || name || ' ' || ifnull(sql, '') from sqlite_master order by name"));
    for (const QString& table : FileColumn(FileName, QStringLiteral("select name from sqlite_master where type = "
                                                                   "'table' and name not like 'sqlite%' order by 1"))) {
      QStringList quoted;
      for (const QString& column :
           FileColumn(FileName, QStringLiteral("select name from pragma_table_xinfo(%1)").arg(sqlwriting::StringLiteral(table))))
        quoted.append(QStringLiteral("quote(%1)").arg(QuoteRawIdentifier(column)));
      result += FileColumn(FileName, QStringLiteral("select quote(rowid) || ':' || %1 from %2 order by rowid")
                                         .arg(quoted.join(QStringLiteral(" || ',' || ")), QuoteRawIdentifier(table)));
    }
    return result;
  }
};

// ---- Two columns of one name ---------------------------------------------------------------------

TEST_F(ColumnEditsApplyTest, RenamesThatLeaveTwoColumnsOfOneNameAreRefusedBeforeAnyScript) {
  struct TCase {
    const char* Name;
    std::function<void(TSQLiteTableInfo*)> Edit;
    QString Message;
  };
  const std::vector<TCase> cases = {
      {"two renames onto one name, then the third column onto the freed one",
       [](TSQLiteTableInfo* T) {
         T->Fields()->Items(0)->SetFieldName(QStringLiteral("u"));
         T->Fields()->Items(2)->SetFieldName(QStringLiteral("u"));
         T->Fields()->Items(1)->SetFieldName(QStringLiteral("w"));
       },
       QStringLiteral("Columns 1 and 3 are both named [u].")},
      {"a rename onto a neighbour's name in other letter case",
       [](TSQLiteTableInfo* T) { T->Fields()->Items(2)->SetFieldName(QStringLiteral("V")); },
       QStringLiteral("Columns 1 and 3 are both named [v].")},
      {"a column added under a held name",
       [](TSQLiteTableInfo* T) { AddField(T, QStringLiteral("w")); },
       QStringLiteral("Columns 3 and 4 are both named [w].")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Open(QStringLiteral("create table p(v, u, w); insert into p values (1, 2, 3), (4, 5, 6);"));
    const QStringList before = Snapshot(File->FileName());
    auto* copy = Edit<TSQLiteTableInfo>(QStringLiteral("p"));
    c.Edit(copy);
    // The script is recomputed after the burst: it answers with the reason instead of looping.
    ASSERT_TRUE(WaitFor([&] { return copy->ChangeScript().contains(c.Message); })) << qPrintable(copy->ChangeScript());
    EXPECT_TRUE(ApplyTable().contains(c.Message));
    EXPECT_EQ(Snapshot(File->FileName()), before);
    EXPECT_FALSE(Db->GetInTransaction());
  }
}

TEST_F(ColumnEditsApplyTest, TwoColumnsOfOneNameNamedApartAgainApplyWithTheirOwnValues) {
  Open(QStringLiteral("create table p(v, u, w); insert into p values (1, 2, 3);"
                      "create index p_u on p(u);"));
  auto* copy = Edit<TSQLiteTableInfo>(QStringLiteral("p"));
  copy->Fields()->Items(0)->SetFieldName(QStringLiteral("u"));
  copy->Fields()->Items(2)->SetFieldName(QStringLiteral("u"));
  copy->Fields()->Items(1)->SetFieldName(QStringLiteral("w"));
  ASSERT_TRUE(WaitFor([&] { return copy->ChangeScript().contains(QStringLiteral("both named")); }));
  // The third column takes a name of its own: a rotation v -> u -> w -> x.
  copy->Fields()->Items(2)->SetFieldName(QStringLiteral("x"));
  ASSERT_TRUE(WaitFor([&] { return copy->ChangeScript().contains(QStringLiteral("RENAME COLUMN"), Qt::CaseInsensitive); }))
      << qPrintable(copy->ChangeScript());
  EXPECT_EQ(ApplyTable(), QString());
  EXPECT_EQ(Read(QStringLiteral("select name from pragma_table_info('p') order by cid")), QStringList({"u", "w", "x"}));
  EXPECT_EQ(Read(QStringLiteral("select u || w || x from p")), QStringList({"123"}));
  // The index stays on the column it was made for, now named w.
  EXPECT_EQ(Read(QStringLiteral("select name from pragma_index_info('p_u')")), QStringList({"w"}));
  EXPECT_FALSE(copy->GeneratedSQL().contains(QChar(1)));
}

// ---- A rename onto a held name, then a drop ------------------------------------------------------

TEST_F(ColumnEditsApplyTest, ARenameOntoAHeldNameUndoneByADropGivesTheReferencesBack) {
  struct TCase {
    const char* Name;
    QString Schema;
    QString Check; // run on the file afterwards; its rows are Expected
    QStringList Expected;
  };
  const std::vector<TCase> cases = {
      {"a trigger's column list", QStringLiteral("create trigger t after update of a on p begin insert into log values (new.a); end;"),
       QStringLiteral("update p set a = 7; select x from log"), {"7"}},
      {"an index", QStringLiteral("create index p_a on p(a);"), QStringLiteral("select name from pragma_index_info('p_a')"),
       {"a"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Open(QStringLiteral("create table p(a, b); create table log(x); insert into p values (1, 2);") + c.Schema);
    auto* copy = Edit<TSQLiteTableInfo>(QStringLiteral("p"));
    TBaseFieldInfo* b = copy->Fields()->Items(1);
    b->SetFieldName(QStringLiteral("a"));
    copy->Fields()->Delete(1);
    ASSERT_TRUE(WaitFor([&] { return copy->ChangeScript().contains(QStringLiteral("CREATE TABLE"), Qt::CaseInsensitive); }))
        << qPrintable(copy->ChangeScript());
    EXPECT_FALSE(copy->GeneratedSQL().contains(QChar(1))) << qPrintable(copy->GeneratedSQL());
    EXPECT_FALSE(copy->ChangeScript().contains(QChar(1)));
    EXPECT_EQ(ApplyTable(), QString());
    EXPECT_EQ(Read(QStringLiteral("select count(*) from sqlite_master where instr(sql, char(1)) > 0")), QStringList({"0"}));
    EXPECT_EQ(Read(QStringLiteral("select name from pragma_table_info('p')")), QStringList({"a"}));
    EXPECT_EQ(Read(c.Check), c.Expected);
  }
}

// ---- A dropped column that something still names -------------------------------------------------

TEST_F(ColumnEditsApplyTest, ADropThatSomethingStillNamesIsRefusedWithWhatUsesIt) {
  struct TCase {
    const char* Name;
    QString Schema;
    QString User;
  };
  const std::vector<TCase> cases = {
      {"a generated column", QStringLiteral("create table p(a, b, g as (\"a\" || b));"),
       QStringLiteral("a generated column or a CHECK constraint of the table")},
      {"a CHECK", QStringLiteral("create table p(a, b, check (\"a\" <> 'zz'));"),
       QStringLiteral("a generated column or a CHECK constraint of the table")},
      {"a view", QStringLiteral("create table p(a, b); create view v as select \"a\" from p;"), QStringLiteral("view [v]")},
      {"a trigger of the table", QStringLiteral("create table p(a, b); create table log(x);"
                                                "create trigger t after update on p begin insert into log values (new.a); end;"),
       QStringLiteral("trigger [t]")},
      {"a trigger of another table",
       QStringLiteral("create table p(a, b); create table q(y);"
                      "create trigger tq after insert on q begin update p set a = new.y; end;"),
       QStringLiteral("trigger [tq]")},
      {"a partial index", QStringLiteral("create table p(a, b); create index pb on p(b) where a > 0;"),
       QStringLiteral("index [pb]")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Open(c.Schema + QStringLiteral("insert into p(a, b) values ('x', 'y');"));
    const QStringList before = Snapshot(File->FileName());
    auto* copy = Edit<TSQLiteTableInfo>(QStringLiteral("p"));
    copy->Fields()->Delete(0);
    ASSERT_TRUE(WaitFor([&] { return copy->ChangeScript().contains(QStringLiteral("DROP COLUMN"), Qt::CaseInsensitive); }))
        << qPrintable(copy->ChangeScript());
    const QString message = ApplyTable();
    EXPECT_TRUE(message.contains(QStringLiteral("Column [a] cannot be dropped: ") + c.User)) << qPrintable(message);
    EXPECT_EQ(Snapshot(File->FileName()), before);
    EXPECT_FALSE(Db->GetInTransaction());
    EXPECT_EQ(Db->GetStringValue(QStringLiteral("pragma legacy_alter_table")), QStringLiteral("0"));
  }
}

TEST_F(ColumnEditsApplyTest, ADropNothingNamesKeepsTheOtherColumnsAndAHeldNameCanBeTakenAgain) {
  Open(QStringLiteral("create table p(a, b, c, g as (b || c), check (b <> 'zz'));"
                      "create view v as select b, g from p;"
                      "insert into p(a, b, c) values (1, 'x', 'y'), (2, 'z', 'w');"));
  auto* copy = Edit<TSQLiteTableInfo>(QStringLiteral("p"));
  copy->Fields()->Delete(0);
  // A new column takes the dropped one's name: it starts empty, and nothing of the old one stays.
  AddField(copy, QStringLiteral("a"));
  ASSERT_TRUE(WaitFor([&] { return copy->ChangeScript().contains(QStringLiteral("DROP COLUMN"), Qt::CaseInsensitive); }));
  EXPECT_EQ(ApplyTable(), QString());
  EXPECT_EQ(Read(QStringLiteral("select name from pragma_table_info('p') order by cid")), QStringList({"b", "c", "a"}));
  EXPECT_EQ(Read(QStringLiteral("select rowid || b || c || g || quote(a) from p order by rowid")),
            QStringList({"1xyxyNULL", "2zwzwNULL"}));
  EXPECT_EQ(Read(QStringLiteral("select b || g from v order by b")), QStringList({"xxy", "zzw"}));
  EXPECT_EQ(Read(QStringLiteral("select count(*) from sqlite_master where name like '%quenlor%' or sql like '%quenlor%'")),
            QStringList({"0"}));
}

// ---- The virtual-table designer -------------------------------------------------------------------

TEST_F(ColumnEditsApplyTest, AnExternalContentIndexKeepsItsTriggersAndRowidsWhenRedesigned) {
  // The view and the delete trigger stay with the arguments only: renaming a virtual table that they
  // name by its hidden column (MATCH, the 'delete' command) is the engine's to refuse or break.
  const QString deleteTrigger = QStringLiteral(
      "create trigger notes_ad after delete on notes begin insert into notes_fts(notes_fts, rowid, body) "
      "values ('delete', old.id, old.body); end;"
      "create view hits as select rowid as id from notes_fts where notes_fts match 'run';");
  struct TCase {
    const char* Name;
    QString NewName;
    QString More;
    int Triggers;
  };
  for (const TCase& c : std::vector<TCase>{{"arguments only", QStringLiteral("notes_fts"), deleteTrigger, 2},
                                           {"arguments and name", QStringLiteral("notes_index"), QString(), 1}}) {
    SCOPED_TRACE(c.Name);
    Open(QStringLiteral(
             "create table notes(id integer primary key, body text);"
             "create virtual table notes_fts using fts5(body, content=notes, content_rowid=id);"
             "create trigger notes_ai after insert on notes begin insert into notes_fts(rowid, body) values (new.id, new.body); end;"
             "insert into notes values (10, 'running fox'), (20, 'blue whale'), (35, 'runs daily');") +
         c.More);
    auto* table = Edit<TSQLiteVirtualTableInfo>(QStringLiteral("notes_fts"));
    table->SetTableName(c.NewName);
    table->SetModuleArguments(QStringLiteral("body\ncontent=notes\ncontent_rowid=id\ntokenize='porter'"));
    ASSERT_TRUE(WaitFor([&] { return !table->ChangeScript2().isEmpty(); }));
    TQuenlorVirtualTableDesignViewModel* designer = Design->VirtualTableDesignViewModel();
    designer->EditorApply(designer, designer->Source(), table);
    EXPECT_EQ(Db->GetStringValue(QStringLiteral("pragma legacy_alter_table")), QStringLiteral("0"));
    Close();
    EXPECT_EQ(Read(QStringLiteral("select count(*) from sqlite_master where sql like '%quenlor%'")), QStringList({"0"}));
    EXPECT_EQ(Read(QStringLiteral("select count(*) from sqlite_master where type = 'trigger' and instr(sql, '%1') > 0")
                       .arg(c.NewName)),
              QStringList({QString::number(c.Triggers)}));
    // The rows keep their numbers: the index points at the content rows, and the stemmer is in force.
    EXPECT_EQ(Read(QStringLiteral("select rowid from %1 where %1 match 'run' order by rowid").arg(c.NewName)),
              QStringList({"10", "35"}));
    if (!c.More.isEmpty())
      EXPECT_EQ(Read(QStringLiteral("select id from hits order by id")), QStringList({"10", "35"}));
    // Later writes to the content table pass through the triggers into the index.
    File->Exec(QStringLiteral("insert into notes values (40, 'running late');"));
    if (!c.More.isEmpty())
      File->Exec(QStringLiteral("delete from notes where id = 10;"));
    EXPECT_EQ(Read(QStringLiteral("select rowid from %1 where %1 match 'run' order by rowid").arg(c.NewName)),
              c.More.isEmpty() ? QStringList({"10", "35", "40"}) : QStringList({"35", "40"}));
    File->Exec(QStringLiteral("insert into %1(%1) values ('integrity-check')").arg(c.NewName));
    EXPECT_EQ(Read(QStringLiteral("pragma integrity_check")), QStringList({"ok"}));
  }
}

// ---- Random edit sequences against the engine's own ALTER TABLE -----------------------------------

// The engine's ALTER TABLE on a copy of the file is the measure: the same edit made there gives the
// same columns and values, and where the engine refuses a drop, the designer refuses the apply.
TEST_F(ColumnEditsApplyTest, RandomColumnEditsMatchTheEnginesOwnAlterTable) {
  QRandomGenerator random(20261218);
  QTemporaryDir dir;
  constexpr int cSequences = 60;
  int refused = 0;
  int applied = 0;
  for (int sequence = 0; sequence < cSequences; ++sequence) {
    SCOPED_TRACE(sequence);
    // Four columns and, by chance, a generated column, a CHECK, a view and a trigger naming some.
    const auto column = [&random] { return QStringLiteral("c%1").arg(random.bounded(4)); };
    QString schema = QStringLiteral("create table p(c0, c1, c2, c3");
    if (random.bounded(2))
      schema += QStringLiteral(", g as (\"%1\" || 'k')").arg(column());
    if (random.bounded(2))
      schema += QStringLiteral(", check (%1 is not 'zz')").arg(column());
    schema += QStringLiteral("); create table log(x);");
    if (random.bounded(2))
      schema += QStringLiteral("create view v as select %1 as x from p;").arg(column());
    if (random.bounded(2))
      schema += QStringLiteral("create trigger t after update on p begin insert into log values (new.%1); end;").arg(column());
    schema += QStringLiteral("insert into p(c0, c1, c2, c3) values (1, 'a', 2.5, x'01'), (2, null, 'b', 3), (3, 4, 5, 6);");
    SCOPED_TRACE(qPrintable(schema));
    Open(schema);
    const QStringList before = Snapshot(File->FileName());
    const QString oracle = dir.filePath(QStringLiteral("oracle%1.db").arg(sequence));
    ASSERT_TRUE(QFile::copy(File->FileName(), oracle));

    // The edits, made on the designer's copy and followed in a list: each column's source (-1 for
    // an added one) and its name now.
    auto* copy = Edit<TSQLiteTableInfo>(QStringLiteral("p"));
    struct TColumn {
      int Source;
      QString Name;
    };
    std::vector<TColumn> columns;
    QStringList sourceNames;
    for (int i = 0; i < copy->Fields()->Count(); ++i) {
      columns.push_back({i, copy->Fields()->Items(i)->FieldName()});
      sourceNames.append(copy->Fields()->Items(i)->FieldName());
    }
    QStringList log;
    int fresh = 0;
    const int edits = 1 + random.bounded(5);
    for (int e = 0; e < edits && !columns.empty(); ++e) {
      const int at = random.bounded(int(columns.size()));
      const int kind = random.bounded(10);
      if (kind < 6) {
        // A rename: onto another column's name (a swap or a cycle on the way), another letter case,
        // or a fresh name.
        QString name;
        const int to = random.bounded(3);
        if (to == 0)
          name = columns[size_t(random.bounded(int(columns.size())))].Name;
        else if (to == 1)
          name = columns[size_t(at)].Name.toUpper();
        else
          name = QStringLiteral("n%1").arg(fresh++);
        if (name == columns[size_t(at)].Name)
          continue;
        log.append(QStringLiteral("rename %1 to %2").arg(columns[size_t(at)].Name, name));
        copy->Fields()->Items(at)->SetFieldName(name);
        columns[size_t(at)].Name = name;
      } else if (kind < 8 && columns.size() > 1) {
        log.append(QStringLiteral("drop %1").arg(columns[size_t(at)].Name));
        copy->Fields()->Delete(at);
        columns.erase(columns.begin() + at);
      } else {
        const QString name = QStringLiteral("n%1").arg(fresh++);
        log.append(QStringLiteral("add %1").arg(name));
        AddField(copy, name);
        columns.push_back({-1, name});
      }
    }
    // Most sequences end with names apart; a column still sharing its name is renamed away.
    const auto duplicateAt = [&columns]() -> int {
      for (size_t i = 0; i < columns.size(); ++i)
        for (size_t j = 0; j < i; ++j)
          if (SameIdentifier(columns[i].Name, columns[j].Name))
            return int(i);
      return -1;
    };
    if (random.bounded(4) != 0)
      for (int at = duplicateAt(); at >= 0; at = duplicateAt()) {
        const QString name = QStringLiteral("n%1").arg(fresh++);
        log.append(QStringLiteral("rename %1 to %2").arg(columns[size_t(at)].Name, name));
        copy->Fields()->Items(at)->SetFieldName(name);
        columns[size_t(at)].Name = name;
      }
    SCOPED_TRACE(qPrintable(log.join(QStringLiteral("; "))));
    const QString message = ApplyTable();
    Close();

    // The same edit by the engine: drops (in an order the engine accepts, when there is one),
    // renames through names of their own, then the added columns.
    bool engineRefuses = duplicateAt() >= 0;
    if (!engineRefuses) {
      QStringList drops;
      for (qsizetype i = 0; i < sourceNames.size(); ++i)
        if (std::none_of(columns.begin(), columns.end(), [i](const TColumn& C) { return C.Source == i; }))
          drops.append(sourceNames.at(i));
      for (bool progress = true; progress && !drops.isEmpty();) {
        progress = false;
        for (qsizetype i = drops.size() - 1; i >= 0; --i)
          try {
            FileColumn(oracle, QStringLiteral("alter table p drop column %1").arg(QuoteRawIdentifier(drops.at(i))));
            drops.removeAt(i);
            progress = true;
          } catch (const std::runtime_error&) {
          }
      }
      engineRefuses = !drops.isEmpty();
    }
    if (engineRefuses) {
      ++refused;
      EXPECT_FALSE(message.isEmpty());
      EXPECT_FALSE(message.contains(QChar(1)));
      EXPECT_EQ(Snapshot(File->FileName()), before);
      continue;
    }
    ++applied;
    ASSERT_EQ(message, QString());
    for (size_t i = 0; i < columns.size(); ++i)
      if (columns[i].Source >= 0 && columns[i].Name != sourceNames.at(columns[i].Source))
        FileColumn(oracle, QStringLiteral("alter table p rename column %1 to %2")
                               .arg(QuoteRawIdentifier(sourceNames.at(columns[i].Source)),
                                    QuoteRawIdentifier(QStringLiteral("_oracle_%1").arg(i))));
    for (size_t i = 0; i < columns.size(); ++i) {
      if (columns[i].Source >= 0 && columns[i].Name != sourceNames.at(columns[i].Source))
        FileColumn(oracle, QStringLiteral("alter table p rename column %1 to %2")
                               .arg(QuoteRawIdentifier(QStringLiteral("_oracle_%1").arg(i)), QuoteRawIdentifier(columns[i].Name)));
      if (columns[i].Source < 0)
        FileColumn(oracle, QStringLiteral("alter table p add column %1").arg(QuoteRawIdentifier(columns[i].Name)));
    }
    const QString names = QStringLiteral("select name from pragma_table_xinfo('p') order by cid");
    ASSERT_EQ(Read(names), FileColumn(oracle, names));
    QStringList quoted;
    for (const QString& name : Read(names))
      quoted.append(QStringLiteral("quote(%1)").arg(QuoteRawIdentifier(name)));
    const QString rows =
        QStringLiteral("select rowid || ':' || %1 from p order by rowid").arg(quoted.join(QStringLiteral(" || ',' || ")));
    EXPECT_EQ(Read(rows), FileColumn(oracle, rows));
    const QString view = QStringLiteral("select quote(x) from v order by 1");
    if (!Read(QStringLiteral("select name from sqlite_master where name = 'v'")).isEmpty())
      EXPECT_EQ(Read(view), FileColumn(oracle, view));
    // The trigger still fires the same way on both.
    const QString fire = QStringLiteral("update p set %1 = %1; select quote(x) from log order by rowid")
                             .arg(QuoteRawIdentifier(Read(names).first()));
    EXPECT_EQ(Read(fire), FileColumn(oracle, fire));
    EXPECT_EQ(Read(QStringLiteral("pragma integrity_check")), QStringList({"ok"}));
  }
  // The seed gives both outcomes.
  EXPECT_GT(refused, 0);
  EXPECT_GT(applied, 0);
}

} // namespace
