// The statement productions beyond queries: the objects and fields that CREATE, INSERT, UPDATE,
// DELETE and the other statements are read into, and what they refuse.

#include "SQLite3.BaseParser.h"

#include <gtest/gtest.h>

namespace {

class GrammarStatementsTest : public ::testing::Test {
protected:
  bool Parse(const QString& text) {
    FParser.SourceStream() = text;
    FParser.Execute();
    return FParser.Successful();
  }
  // The one statement of a text that must parse.
  template <class T> T* Statement(const QString& text) {
    EXPECT_TRUE(Parse(text)) << text.toStdString() << "\n" << FParser.ListStream().toStdString();
    if (FParser.SQLList().Count() != 1)
      return nullptr;
    auto* result = dynamic_cast<T*>(FParser.SQLList().First());
    EXPECT_NE(result, nullptr) << text.toStdString();
    return result;
  }
  int FirstError() const { return FParser.ErrorList().empty() ? -1 : FParser.ErrorList().front().ErrorCode; }

  TSQLiteBaseParser FParser;
};

TEST_F(GrammarStatementsTest, CreateTableColumnsAndOptions) {
  auto* t = Statement<TCreateTableStmt>(
      QStringLiteral("CREATE TABLE IF NOT EXISTS main.t (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL "
                     "DEFAULT '', v REAL CHECK (v > 0)) STRICT, WITHOUT ROWID"));
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->IfNotExists());
  EXPECT_EQ(t->DatabaseName(), QStringLiteral("main"));
  EXPECT_EQ(t->TableName(), QStringLiteral("t"));
  ASSERT_EQ(t->ColumnDefs().Count(), 3);
  EXPECT_TRUE(t->ColumnDefs()[0]->PrimaryKey());
  EXPECT_TRUE(t->ColumnDefs()[0]->PrimaryKeyAutoincrement());
  EXPECT_TRUE(t->ColumnDefs()[1]->NotNull());
  EXPECT_FALSE(t->ColumnDefs()[1]->Null());
  EXPECT_EQ(t->ColumnDefs()[1]->DefaultValue(), QVariant(QStringLiteral("''")));
  EXPECT_EQ(t->ColumnDefs()[2]->CheckConstraints().Count(), 1);
  EXPECT_TRUE(t->Strict());
  EXPECT_TRUE(t->WithoutRowid());

  auto* as = Statement<TCreateTableStmt>(QStringLiteral("CREATE TABLE t AS SELECT * FROM s"));
  ASSERT_NE(as, nullptr);
  EXPECT_NE(dynamic_cast<TSelectStmt*>(as->AsSelectStmt()), nullptr);
  EXPECT_EQ(as->ColumnDefs().Count(), 0);

  auto* temp = Statement<TCreateTableStmt>(QStringLiteral("CREATE TEMPORARY TABLE t (a)"));
  ASSERT_NE(temp, nullptr);
  EXPECT_TRUE(temp->Temporary());
  EXPECT_FALSE(temp->Temp());
}

TEST_F(GrammarStatementsTest, TableConstraintsAndForeignKeys) {
  auto* t = Statement<TCreateTableStmt>(QStringLiteral(
      "CREATE TABLE t (a, b, PRIMARY KEY (a, b) ON CONFLICT REPLACE, UNIQUE (b) FOREIGN KEY (a) REFERENCES p (x) "
      "ON DELETE CASCADE ON UPDATE SET NULL DEFERRABLE INITIALLY DEFERRED)"));
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->ColumnDefs().Count(), 2);
  EXPECT_TRUE(t->ColumnDefs()[0]->TypeName().Names().isEmpty());
  EXPECT_EQ(t->PrimaryKeyColumns().Count(), 2);
  EXPECT_EQ(t->PrimaryKeyConflictClause(), QStringLiteral("REPLACE"));
  EXPECT_EQ(t->UniqueConstraints().Count(), 1);
  ASSERT_EQ(t->ForeignKeys().Count(), 1);
  const TForeignKeyClause* fk = t->ForeignKeys()[0]->ForeignKeyClause();
  EXPECT_EQ(fk->ParentTable(), QStringLiteral("p"));
  EXPECT_EQ(fk->ParentColumns(), QStringList{QStringLiteral("x")});
  EXPECT_EQ(fk->OnDeleteAction(), QStringLiteral("CASCADE"));
  EXPECT_EQ(fk->OnUpdateAction(), QStringLiteral("SET NULL"));
  EXPECT_EQ(fk->Deferrable(), QStringLiteral("DEFERRABLE"));
  EXPECT_EQ(fk->Initially(), QStringLiteral("DEFERRED"));

  auto* m = Statement<TCreateTableStmt>(
      QStringLiteral("CREATE TABLE t (a INT REFERENCES p MATCH SIMPLE ON DELETE no action not deferrable)"));
  ASSERT_NE(m, nullptr);
  const TForeignKeyClause* c = m->ColumnDefs()[0]->ForeignKeys()[0]->ForeignKeyClause();
  EXPECT_TRUE(c->ParentColumns().isEmpty());
  EXPECT_EQ(c->MatchIdentifier(), QStringLiteral("SIMPLE"));
  EXPECT_EQ(c->OnDeleteAction(), QStringLiteral("NO ACTION"));
  EXPECT_EQ(c->Deferrable(), QStringLiteral("NOT DEFERRABLE"));
}

TEST_F(GrammarStatementsTest, ColumnTypesAndConstraints) {
  auto column = [&](const char* def) -> TColumnDef* {
    auto* t = Statement<TCreateTableStmt>(QStringLiteral("CREATE TABLE t (%1)").arg(QLatin1String(def)));
    return t && t->ColumnDefs().Count() == 1 ? t->ColumnDefs()[0] : nullptr;
  };
  TColumnDef* c = column("x VARCHAR(10)");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->TypeName().Size(), QStringLiteral("10"));
  EXPECT_EQ(c->TypeName().Precision(), QStringLiteral("10"));
  ASSERT_NE(c = column("x DECIMAL(10, -2)"), nullptr);
  EXPECT_EQ(c->TypeName().Scale(), QStringLiteral("-2"));
  ASSERT_NE(c = column("x UNSIGNED BIG INT"), nullptr);
  EXPECT_EQ(c->TypeName().Names().size(), 3);
  ASSERT_NE(c = column("x INT CONSTRAINT nn NOT NULL ON CONFLICT ABORT"), nullptr);
  EXPECT_TRUE(c->NotNull());
  EXPECT_EQ(c->NotNullConstraintName(), QStringLiteral("nn"));
  EXPECT_EQ(c->NotNullConflictClause(), QStringLiteral("ABORT"));
  ASSERT_NE(c = column("x INT NULL"), nullptr);
  EXPECT_TRUE(c->Null());
  ASSERT_NE(c = column("x TEXT COLLATE NOCASE"), nullptr);
  EXPECT_EQ(c->CollateValue(), QStringLiteral("NOCASE"));
  ASSERT_NE(c = column("x AS (a * 2) STORED"), nullptr);
  EXPECT_FALSE(c->GeneratedExpr().isEmpty());
  EXPECT_EQ(c->GeneratedStorage(), QStringLiteral("STORED"));
  ASSERT_NE(c = column("x GENERATED ALWAYS AS (a * 2) VIRTUAL"), nullptr);
  EXPECT_EQ(c->GeneratedStorage(), QStringLiteral("VIRTUAL"));

  const struct {
    const char* Def;
    QVariant Default;
  } defaults[] = {
      {"x DEFAULT -1", QStringLiteral("-1")},
      {"x DEFAULT TRUE", true},
      {"x DEFAULT CURRENT_TIMESTAMP", QStringLiteral("CURRENT_TIMESTAMP")},
      {"x DEFAULT abc", QStringLiteral("abc")},
      {"x DEFAULT -'x'", QStringLiteral("-'x'")},
  };
  for (const auto& d : defaults) {
    ASSERT_NE(c = column(d.Def), nullptr) << d.Def;
    EXPECT_EQ(c->DefaultValue(), d.Default) << d.Def;
  }
  ASSERT_NE(c = column("x DEFAULT (1 + 2)"), nullptr);
  EXPECT_TRUE(c->DefaultValue().toString().startsWith(QLatin1Char('(')));
  EXPECT_TRUE(c->DefaultValue().toString().endsWith(QLatin1Char(')')));

  // Forms the engine reads besides: a constraint name alone, a deferral after NOT NULL.
  EXPECT_TRUE(Parse(QStringLiteral("CREATE TABLE t (a CONSTRAINT one, b, CHECK (b > 0) ON CONFLICT IGNORE)")));
  EXPECT_TRUE(Parse(QStringLiteral("CREATE TABLE t6(a NOT NULL NOT DEFERRABLE INITIALLY IMMEDIATE)")));
}

TEST_F(GrammarStatementsTest, CreateTableRefusals) {
  const struct {
    const char* Text;
    int Error;
  } cases[] = {
      {"CREATE TABLE t (a) WITHOUT", symROWID},      {"CREATE TABLE t (a) STRICT, FOO", errInvalidCreateTableOption},
      {"CREATE TABLE t", errInvalidCreateTableStmt}, {"CREATE TEMP INDEX i ON t (a)", errInvalidCreateTempStmt},
      {"CREATE SEQUENCE s", errInvalidCreateStmt},   {"CREATE TABLE t (CONSTRAINT c CHECK (a))", symIdent},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(Parse(QString::fromLatin1(c.Text))) << c.Text;
    EXPECT_EQ(FirstError(), c.Error) << c.Text;
  }
}

TEST_F(GrammarStatementsTest, InsertForms) {
  auto* i = Statement<TInsertStmt>(QStringLiteral("INSERT INTO t DEFAULT VALUES"));
  ASSERT_NE(i, nullptr);
  EXPECT_TRUE(i->DefaultValues());
  EXPECT_EQ(i->SelectStmt(), nullptr);

  ASSERT_NE(i = Statement<TInsertStmt>(QStringLiteral("REPLACE INTO t SELECT * FROM s")), nullptr);
  EXPECT_EQ(i->InsertKind(), QStringLiteral("REPLACE"));
  EXPECT_NE(dynamic_cast<TSelectStmt*>(i->SelectStmt()), nullptr);

  ASSERT_NE(i = Statement<TInsertStmt>(QStringLiteral("insert or replace INTO main.t AS x (a, b) VALUES (1, 2)")),
            nullptr);
  EXPECT_EQ(i->InsertKind(), QStringLiteral("insert or replace"));
  EXPECT_EQ(i->DatabaseName(), QStringLiteral("main"));
  EXPECT_EQ(i->Alias(), QStringLiteral("x"));
  EXPECT_EQ(i->Columns().size(), 2);

  ASSERT_NE(i = Statement<TInsertStmt>(QStringLiteral(
                "INSERT INTO t VALUES (1) ON CONFLICT (a) WHERE a > 0 DO UPDATE SET b = excluded.b WHERE b < 5 "
                "ON CONFLICT DO NOTHING RETURNING *")),
            nullptr);
  ASSERT_EQ(i->UpsertClauses().Count(), 2);
  const TUpsertClause* u = i->UpsertClauses()[0];
  ASSERT_NE(u->IndexedColumns(), nullptr);
  EXPECT_EQ(u->IndexedColumns()->Count(), 1);
  EXPECT_NE(u->ConflictWhereExpr(), nullptr);
  ASSERT_NE(u->UpdateList(), nullptr);
  EXPECT_EQ(u->UpdateList()->Count(), 1);
  EXPECT_NE(u->UpdateWhereExpr(), nullptr);
  EXPECT_TRUE(i->UpsertClauses()[1]->Nothing());
  EXPECT_EQ(i->UpsertClauses()[1]->IndexedColumns(), nullptr);
  ASSERT_NE(i->ReturningClause(), nullptr);
  EXPECT_TRUE(i->ReturningClause()->ReturningTerms()[0]->All());

  // ON after a query's FROM clause starts the upsert clause, not a join constraint.
  ASSERT_NE(i = Statement<TInsertStmt>(QStringLiteral("INSERT INTO t SELECT * FROM s ON CONFLICT DO NOTHING")),
            nullptr);
  EXPECT_EQ(i->UpsertClauses().Count(), 1);

  ASSERT_NE(i = Statement<TInsertStmt>(QStringLiteral("INSERT INTO t VALUES (1) RETURNING a, b AS y, c z")), nullptr);
  const auto& terms = i->ReturningClause()->ReturningTerms();
  ASSERT_EQ(terms.Count(), 3);
  EXPECT_TRUE(terms[0]->ColumnAlias().isEmpty());
  EXPECT_TRUE(terms[1]->UseAs());
  EXPECT_EQ(terms[1]->ColumnAlias(), QStringLiteral("y"));
  EXPECT_FALSE(terms[2]->UseAs());
  EXPECT_EQ(terms[2]->ColumnAlias(), QStringLiteral("z"));
}

TEST_F(GrammarStatementsTest, UpdateAndDelete) {
  auto* u = Statement<TUpdateStmt>(QStringLiteral("UPDATE OR ROLLBACK t SET (a, b) = (1, 2)"));
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->UpdateKind(), QStringLiteral("UPDATE OR ROLLBACK"));
  ASSERT_EQ(u->UpdateList().Count(), 1);
  EXPECT_TRUE(u->UpdateList()[0]->UseColumnList());

  ASSERT_NE(u = Statement<TUpdateStmt>(
                QStringLiteral("UPDATE t SET a = 1 FROM s WHERE t.id = s.id RETURNING a ORDER BY a LIMIT 1")),
            nullptr);
  EXPECT_NE(u->JoinSource(), nullptr);
  EXPECT_NE(u->WhereExpression(), nullptr);
  EXPECT_NE(u->ReturningClause(), nullptr);
  EXPECT_TRUE(u->ReturningClause()->ReturningTerms()[0]->ColumnAlias().isEmpty());
  EXPECT_EQ(u->OrderingTerms().Count(), 1);

  ASSERT_NE(u = Statement<TUpdateStmt>(QStringLiteral("UPDATE t NOT INDEXED SET a = 1")), nullptr);
  EXPECT_TRUE(u->QualifiedTableName()->NotIndexed());
  EXPECT_TRUE(u->QualifiedTableName()->IndexedBy().isEmpty());

  auto* d = Statement<TDeleteStmt>(QStringLiteral("DELETE FROM t INDEXED BY i WHERE a = 1"));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->QualifiedTableName()->IndexedBy(), QStringLiteral("i"));
  EXPECT_FALSE(d->QualifiedTableName()->NotIndexed());

  ASSERT_NE(d = Statement<TDeleteStmt>(QStringLiteral("DELETE FROM t LIMIT 5, 10")), nullptr);
  EXPECT_EQ(d->Limit(), QStringLiteral("LIMIT"));
  EXPECT_EQ(d->Offset(), QStringLiteral(","));
  ASSERT_NE(d = Statement<TDeleteStmt>(QStringLiteral("DELETE FROM t ORDER BY a LIMIT 10 OFFSET 5")), nullptr);
  EXPECT_EQ(d->Offset(), QStringLiteral("OFFSET"));

  EXPECT_FALSE(Parse(QStringLiteral("DELETE t")));
  EXPECT_EQ(FirstError(), symFROM);
  EXPECT_FALSE(Parse(QStringLiteral("UPDATE t x SET a = 1")));
  // RETURNING is never a table alias.
  auto* i = Statement<TInsertStmt>(QStringLiteral("INSERT INTO t SELECT * FROM u RETURNING *"));
  ASSERT_NE(i, nullptr);
  EXPECT_NE(i->ReturningClause(), nullptr);
}

TEST_F(GrammarStatementsTest, TriggerAndItsBody) {
  auto* t = Statement<TCreateTriggerStmt>(
      QStringLiteral("CREATE TRIGGER tr AFTER UPDATE OF a, b ON t FOR EACH ROW WHEN new.a > 0 BEGIN UPDATE t SET "
                     "c = 1; INSERT INTO log VALUES (1); END"));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->WhenClause(), QStringLiteral("AFTER"));
  EXPECT_EQ(t->DatabaseEvent(), QStringLiteral("UPDATE OF"));
  EXPECT_EQ(t->Columns(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
  EXPECT_EQ(t->TriggerAction(), QStringLiteral("FOR EACH ROW"));
  EXPECT_FALSE(t->WhenExpression()->Items().IsEmpty());
  EXPECT_EQ(t->Statements().Count(), 2);

  ASSERT_NE(
      t = Statement<TCreateTriggerStmt>(QStringLiteral("CREATE TRIGGER tr INSTEAD OF DELETE ON v BEGIN SELECT 1; END")),
      nullptr);
  EXPECT_EQ(t->WhenClause(), QStringLiteral("INSTEAD OF"));
  ASSERT_NE(t = Statement<TCreateTriggerStmt>(QStringLiteral("CREATE TRIGGER tr ON t BEGIN END")), nullptr);
  EXPECT_TRUE(t->WhenClause().isEmpty());
  EXPECT_TRUE(t->DatabaseEvent().isEmpty());
  EXPECT_EQ(t->Statements().Count(), 0);

  // A TEMP trigger on a table of another schema: the schema goes with the table.
  ASSERT_NE(t = Statement<TCreateTriggerStmt>(
                QStringLiteral("CREATE TEMP TRIGGER tr AFTER INSERT ON main.t4 BEGIN SELECT 1; END")),
            nullptr);
  EXPECT_EQ(t->DatabaseName(), QStringLiteral("main"));
  EXPECT_TRUE(t->Temporary());

  // What the engine refuses inside a trigger body.
  for (const char* body : {"UPDATE main.t SET a = 1", "UPDATE t INDEXED BY i SET a = 1", "DELETE FROM t NOT INDEXED",
                           "DELETE FROM t LIMIT 1", "INSERT INTO t DEFAULT VALUES",
                           "INSERT INTO t VALUES (1) RETURNING a", "INSERT INTO aux.t VALUES (1)"}) {
    EXPECT_FALSE(Parse(QStringLiteral("CREATE TRIGGER tr AFTER INSERT ON t BEGIN %1; END").arg(QLatin1String(body))))
        << body;
    EXPECT_EQ(FirstError(), errNotInTrigger) << body;
  }
  EXPECT_TRUE(Parse(QStringLiteral("UPDATE main.t SET a = 1 RETURNING a")));
}

TEST_F(GrammarStatementsTest, IndexViewAndVirtualTable) {
  auto* i = Statement<TCreateIndexStmt>(
      QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS main.i ON t (a COLLATE nocase DESC, b) WHERE a > 0"));
  ASSERT_NE(i, nullptr);
  EXPECT_TRUE(i->Unique());
  EXPECT_TRUE(i->IfNotExists());
  EXPECT_EQ(i->DatabaseName(), QStringLiteral("main"));
  ASSERT_EQ(i->Columns().Count(), 2);
  EXPECT_EQ(i->Columns()[0]->ColumnName(), QStringLiteral("a"));
  EXPECT_EQ(i->Columns()[0]->Collation(), QStringLiteral("nocase"));
  EXPECT_EQ(i->Columns()[0]->OrderDir(), QStringLiteral("DESC"));
  EXPECT_FALSE(i->Where()->Items().IsEmpty());

  auto* v = Statement<TCreateViewStmt>(QStringLiteral("CREATE TEMP VIEW v (x) AS SELECT 1"));
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(v->Temp());
  EXPECT_EQ(v->Columns(), QStringList{QStringLiteral("x")});

  // Each top-level argument keeps its source text exactly; a comma inside parentheses does not split.
  auto* vt = Statement<TCreateVirtualTableStmt>(
      QStringLiteral("CREATE VIRTUAL TABLE f USING fts5(a, b UNINDEXED, tokenize = 'porter ascii', "
                     "filename=data.csv, x(1, 2))"));
  ASSERT_NE(vt, nullptr);
  EXPECT_EQ(vt->ModuleName(), QStringLiteral("fts5"));
  EXPECT_EQ(vt->Arguments(), (QStringList{QStringLiteral("a"), QStringLiteral("b UNINDEXED"),
                                          QStringLiteral("tokenize = 'porter ascii'"),
                                          QStringLiteral("filename=data.csv"), QStringLiteral("x(1, 2)")}));
  ASSERT_NE(vt = Statement<TCreateVirtualTableStmt>(QStringLiteral("CREATE VIRTUAL TABLE f USING m")), nullptr);
  EXPECT_TRUE(vt->Arguments().isEmpty());
  ASSERT_NE(vt = Statement<TCreateVirtualTableStmt>(QStringLiteral("CREATE VIRTUAL TABLE f USING m()")), nullptr);
  EXPECT_EQ(vt->Arguments(), QStringList{QString()});
  EXPECT_FALSE(Parse(QStringLiteral("CREATE VIRTUAL TABLE f USING m(a, b")));
  EXPECT_EQ(FirstError(), symCloseParen);
  EXPECT_FALSE(Parse(QStringLiteral("CREATE VIRTUAL TABLE x3 USING dbstat(123corp)")));
}

TEST_F(GrammarStatementsTest, DropAndAlter) {
  auto* d = Statement<TDropTableStmt>(QStringLiteral("DROP TABLE IF EXISTS s.t"));
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->IfExists());
  EXPECT_EQ(d->DatabaseName(), QStringLiteral("s"));
  EXPECT_EQ(d->TableName(), QStringLiteral("t"));
  EXPECT_NE(Statement<TDropIndexStmt>(QStringLiteral("DROP INDEX i")), nullptr);
  EXPECT_NE(Statement<TDropTriggerStmt>(QStringLiteral("DROP TRIGGER tr")), nullptr);
  EXPECT_NE(Statement<TDropViewStmt>(QStringLiteral("DROP VIEW v")), nullptr);
  EXPECT_FALSE(Parse(QStringLiteral("DROP SEQUENCE x")));
  EXPECT_EQ(FirstError(), errInvalidDropStmt);

  auto* a = Statement<TAlterTableStmt>(QStringLiteral("ALTER TABLE t RENAME TO u"));
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->IsRename());
  EXPECT_EQ(a->NewTableName(), QStringLiteral("u"));
  ASSERT_NE(a = Statement<TAlterTableStmt>(QStringLiteral("ALTER TABLE t RENAME COLUMN a TO b")), nullptr);
  EXPECT_TRUE(a->UseColumn());
  EXPECT_EQ(a->OldColumnName(), QStringLiteral("a"));
  EXPECT_EQ(a->NewColumnName(), QStringLiteral("b"));
  ASSERT_NE(a = Statement<TAlterTableStmt>(QStringLiteral("ALTER TABLE t RENAME a TO b")), nullptr);
  EXPECT_FALSE(a->UseColumn());
  ASSERT_NE(a = Statement<TAlterTableStmt>(QStringLiteral("ALTER TABLE t ADD COLUMN c INT DEFAULT 0")), nullptr);
  EXPECT_TRUE(a->IsAddColumn());
  ASSERT_NE(a->ColumnDef(), nullptr);
  EXPECT_EQ(a->ColumnDef()->ColumnName(), QStringLiteral("c"));
  ASSERT_NE(a = Statement<TAlterTableStmt>(QStringLiteral("ALTER TABLE t DROP c")), nullptr);
  EXPECT_TRUE(a->IsDropColumn());
  EXPECT_EQ(a->ColumnName(), QStringLiteral("c"));
  EXPECT_FALSE(Parse(QStringLiteral("ALTER TABLE t MODIFY c")));
  EXPECT_EQ(FirstError(), errInvalidAlterTableStmt);
}

TEST_F(GrammarStatementsTest, ShortStatements) {
  auto* an = Statement<TAnalyzeStmt>(QStringLiteral("ANALYZE s.t"));
  ASSERT_NE(an, nullptr);
  EXPECT_EQ(an->DatabaseName(), QStringLiteral("s"));
  EXPECT_EQ(an->TableName(), QStringLiteral("t"));
  ASSERT_NE(an = Statement<TAnalyzeStmt>(QStringLiteral("ANALYZE t")), nullptr);
  EXPECT_EQ(an->DatabaseName(), QStringLiteral("t"));
  // The engine takes ANALYZE and REINDEX without a name.
  EXPECT_NE(Statement<TAnalyzeStmt>(QStringLiteral("ANALYZE")), nullptr);
  EXPECT_NE(Statement<TReindexStmt>(QStringLiteral("REINDEX")), nullptr);

  auto* at = Statement<TAttachStmt>(QStringLiteral("ATTACH DATABASE 'x.db' AS aux KEY 'secret'"));
  ASSERT_NE(at, nullptr);
  EXPECT_TRUE(at->FullForm());
  EXPECT_EQ(at->FileName(), QStringLiteral("'x.db'"));
  EXPECT_EQ(at->DatabaseName(), QStringLiteral("aux"));
  EXPECT_EQ(at->EncryptionKey(), QByteArray("secret"));
  EXPECT_FALSE(Parse(QStringLiteral("ATTACH 'x.db' AS aux KEY 12")));
  EXPECT_EQ(FirstError(), errInvalidAttachStmt);

  EXPECT_NE(Statement<TBeginStmt>(QStringLiteral("BEGIN IMMEDIATE TRANSACTION")), nullptr);
  auto* end = Statement<TCommitStmt>(QStringLiteral("END TRANSACTION"));
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->SQLCommand(), scEnd);
  auto* rb = Statement<TRollbackStmt>(QStringLiteral("ROLLBACK TO SAVEPOINT sp"));
  ASSERT_NE(rb, nullptr);
  EXPECT_TRUE(rb->FullSavepoint());
  EXPECT_EQ(rb->SavepointName(), QStringLiteral("sp"));
  EXPECT_NE(Statement<TSavepointStmt>(QStringLiteral("SAVEPOINT sp")), nullptr);
  EXPECT_NE(Statement<TReleaseStmt>(QStringLiteral("RELEASE sp")), nullptr);
  EXPECT_NE(Statement<TDetachStmt>(QStringLiteral("DETACH DATABASE aux")), nullptr);

  const struct {
    const char* Text;
    const char* Schema;
    const char* Value;
    bool UseParen;
  } pragmas[] = {
      {"PRAGMA main.journal_mode = WAL", "main", "WAL", false},
      {"PRAGMA table_info(t)", "", "t", true},
      {"PRAGMA x = 'a'", "", "'a'", false},
      {"PRAGMA cache_size = -2000", "", "-2000", false},
      {"PRAGMA page_size", "", "", false},
  };
  for (const auto& p : pragmas) {
    auto* pragma = Statement<TPragmaStmt>(QString::fromLatin1(p.Text));
    ASSERT_NE(pragma, nullptr) << p.Text;
    EXPECT_EQ(pragma->DatabaseName(), QString::fromLatin1(p.Schema)) << p.Text;
    EXPECT_EQ(pragma->Value(), QString::fromLatin1(p.Value)) << p.Text;
    EXPECT_EQ(pragma->UseParen(), p.UseParen) << p.Text;
  }

  EXPECT_NE(Statement<TVacuumStmt>(QStringLiteral("VACUUM")), nullptr);
  auto* vac = Statement<TVacuumStmt>(QStringLiteral("VACUUM main INTO 'copy.db'"));
  ASSERT_NE(vac, nullptr);
  EXPECT_EQ(vac->SchemaName(), QStringLiteral("main"));
  EXPECT_EQ(vac->FileName(), QStringLiteral("'copy.db'"));
}

TEST_F(GrammarStatementsTest, QueriesAsTheEngineReadsThem) {
  // ORDER BY and LIMIT follow a SELECT core, never VALUES.
  EXPECT_FALSE(Parse(QStringLiteral("VALUES (1), (2) ORDER BY 1")));
  EXPECT_TRUE(Parse(QStringLiteral("SELECT 1 UNION SELECT 2 ORDER BY 1")));
  // OVER and FILTER are words of a call only where a window or a filter follows.
  EXPECT_TRUE(Parse(QStringLiteral("SELECT sum(x) over FROM over")));
  EXPECT_TRUE(Parse(QStringLiteral("SELECT sum(x) OVER w FROM t WINDOW w AS (ORDER BY x)")));
  // Numbers run on into names are no symbols; named parameters may start with a digit.
  EXPECT_FALSE(Parse(QStringLiteral("SELECT 123abc")));
  EXPECT_TRUE(Parse(QStringLiteral("SELECT :1, @2, $a::b(c), #x")));
}

} // namespace
