#include "QueryBuilderQuery.h"

#include "BaseSettings.h"
#include "EditorTestSettings.h"
#include "MetadataList.h"
#include "QueryBuilderProviders.h"
#include "QueryBuilderViewModel.h"
#include "SQLite3.Database.h"
#include "ServiceScope.h"
#include "TestEngine.h"
#include "TestSupport.h"
#include "UI.OpenDialog.Intf.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A legal column name that itself starts and ends with a double quote. Written into a statement
// without proper quoting it would read as SQL that empties t, which is why the test using it
// counts the rows of t afterwards.
const QString cWeird = QStringLiteral("\"x\" = 0; DELETE FROM t; --\"");

// Gives each test a new database file with known rows and a provider connected to it. The driver
// and the file name are set before the database is created, and the tables exist before the
// provider is connected.
class QueryBuilderQueryTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    Db.SetSQLite3Driver(ProcessEngine());
    Db.SetFileName(FDir.filePath(QStringLiteral("qb.db")));
    Db.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
    // Each t2 row refers to a t1 row through t1_id: t1 rows 1 and 2 are referred to once, row 3
    // twice, by 'b' and 'd'. The last two tables have names that need quoting and match on the
    // value 20.
    Db.Execute(QStringLiteral("create table t1(id integer primary key, x);"
                              "create table t2(id integer primary key, t1_id, y);"
                              "insert into t1 values(1, 0), (2, 5), (3, 7);"
                              "insert into t2 values(1, 1, 'a'), (2, 2, 'c'), (3, 3, 'b'), (4, 3, 'd');"
                              "create table t(v); insert into t values(1), (2);"
                              "create table \"a\"\"b]\"(\"order\", [\"x\" = 0; DELETE FROM t; --\"]);"
                              "insert into \"a\"\"b]\" values(10, 20);"
                              "create table \"order\"(\"a\"\"b]\", k); insert into \"order\" values(20, 'ok');"));
    Provider.SetConnection(&Db);
  }

  // FromSQL asks this function for the columns of each table, since a statement names just the
  // columns it uses. The lambda holds the fixture's this pointer, so it must not be kept beyond
  // the test.
  TQueryBuilderQuery::TColumnLookup Lookup() {
    return [this](const TQualifiedName& name) { return Provider.Columns(name); };
  }

  // The first column of the statement's rows.
  QStringList Values(const QString& sql) {
    QStringList values;
    QString text = sql.trimmed();
    // Built statements end in a semicolon and blank lines. Trimming comes first so that the
    // semicolon is the last character, and just one is removed.
    if (text.endsWith(u';'))
      text.chop(1);
    Db.GetValues(text, values);
    return values;
  }

  // Members are destroyed in reverse order: the provider goes before the database it is connected
  // to, and the folder is removed last, when the database object is gone.
  QTemporaryDir FDir;
  TDLSQLiteDatabase Db;
  TDroqSQLiteMetadataProvider Provider;
};

const QString cCheckStatement =
    QStringLiteral("SELECT a.x, b.y FROM t1 a JOIN t2 b ON a.id = b.t1_id WHERE a.x > 1 ORDER BY b.y");

TEST_F(QueryBuilderQueryTest, TheJoinedStatementShowsTwoBoxesOneJoinItsColumnsCriterionAndSortAndGivesTheSameRows) {
  const TQueryBuilderQuery query = TQueryBuilderQuery::FromSQL(cCheckStatement, Lookup());
  ASSERT_EQ(query.Sources.size(), 2);
  EXPECT_EQ(query.Sources[0].Table.Name, u"t1");
  EXPECT_EQ(query.Sources[0].Alias, u"a");
  EXPECT_EQ(query.Sources[1].Columns, (QStringList{"id", "t1_id", "y"}));
  ASSERT_EQ(query.Joins.size(), 1);
  // A join names its two sources by their index in Sources, so 0 is t1 under the alias a and 1 is
  // t2 under b.
  EXPECT_EQ(query.Joins[0], (TQBJoin{0, "id", 1, "t1_id", qbjInner}));
  EXPECT_TRUE(query.IsColumnOutput(0, "x"));
  EXPECT_TRUE(query.IsColumnOutput(1, "y"));
  // The WHERE and ORDER BY terms use columns that are already in the output, so they land in those
  // two rows instead of adding more. The criterion keeps just what follows the column: a.x > 1
  // becomes "> 1".
  ASSERT_EQ(query.Rows.size(), 2);
  EXPECT_EQ(query.Rows[0].Criteria, u"> 1");
  EXPECT_EQ(query.Rows[1].SortType, qbsAscending);
  // Boxes do not overlap.
  EXPECT_NE(query.Sources[0].Position, query.Sources[1].Position);

  const QString built = query.SQL(TQBWriteStyle());
  EXPECT_EQ(Values(built), Values(cCheckStatement)) << qPrintable(built);
  // x > 1 leaves t1 rows 2 (x 5) and 3 (x 7). Their t2 partners sorted by y are b, c and d, which
  // belong to rows 3, 2 and 3, hence 7, 5, 7.
  EXPECT_EQ(Values(built), (QStringList{"7", "5", "7"}));
  // Read back, the built statement gives the same diagram.
  EXPECT_EQ(TQueryBuilderQuery::FromSQL(built, Lookup()), query) << qPrintable(built);
}

TEST_F(QueryBuilderQueryTest, TickedColumnsAndAJoinWriteNamesInTheChosenQuotesAndKeywordsInTheChosenCase) {
  TQueryBuilderQuery query;
  query.AddSource({QString(), "t1"}, Provider.Columns({QString(), "t1"}), {});
  query.AddSource({QString(), "t2"}, Provider.Columns({QString(), "t2"}), {});
  query.SetColumnOutput(0, "x", true);
  query.SetColumnOutput(1, "y", true);
  // AddJoin reports whether the join was added. Swapping the two ends does not make a new join, so
  // the second call returns false.
  ASSERT_TRUE(query.AddJoin({0, "id", 1, "t1_id", qbjInner}));
  EXPECT_FALSE(query.AddJoin({1, "t1_id", 0, "id", qbjInner})) << "the same join, drawn the other way";

  // Pairs a write style, made of the quote characters and the keyword case, with the full text
  // expected from the same query.
  struct TCase {
    TQBWriteStyle Style;
    const char* Expected;
  } cases[] = {
      {{QStringLiteral("[]"), lcUpperCase},
       "SELECT \n       [t1].[x], \n       [t2].[y]\nFROM   [t1]\n       INNER JOIN [t2] ON [t1].[id] = "
       "[t2].[t1_id];\n\n"},
      {{QStringLiteral("\"\""), lcUpperCase},
       "SELECT \n       \"t1\".\"x\", \n       \"t2\".\"y\"\nFROM   \"t1\"\n       INNER JOIN \"t2\" ON \"t1\".\"id\" "
       "= \"t2\".\"t1_id\";\n\n"},
      {{QStringLiteral("[]"), lcLowerCase},
       "select \n       [t1].[x], \n       [t2].[y]\nfrom   [t1]\n       inner join [t2] on [t1].[id] = "
       "[t2].[t1_id];\n\n"},
  };
  for (const TCase& c : cases) {
    const QString sql = query.SQL(c.Style);
    EXPECT_EQ(sql, QString::fromUtf8(c.Expected));
    // There is no criterion, and each of the four t2 rows has its partner in t1, so the join gives
    // four rows in each style.
    EXPECT_EQ(Values(sql).size(), 4) << qPrintable(sql);
  }
  // The process-wide case is not touched by a builder writing lower case.
  EXPECT_EQ(TSQLBuilder::GetAsKeyword(QStringLiteral("select")), u"SELECT");
}

TEST_F(QueryBuilderQueryTest, HostileNamesReachTheEngineAsExactlyThoseNames) {
  TQueryBuilderQuery query;
  // AddSource returns the index of the new source, which the calls below use to address its
  // columns and joins.
  const int weird = query.AddSource({QString(), "a\"b]"}, Provider.Columns({QString(), "a\"b]"}), {});
  const int order = query.AddSource({QString(), "order"}, Provider.Columns({QString(), "order"}), {});
  ASSERT_EQ(query.Sources[weird].Columns, (QStringList{"order", cWeird}));
  query.SetColumnOutput(weird, cWeird, true);
  query.SetColumnOutput(order, "k", true);
  ASSERT_TRUE(query.AddJoin({weird, cWeird, order, "a\"b]", qbjInner}));
  // SQLite has no way to write a closing bracket inside a bracketed name, so a"b] needs other
  // quotes even when the style asks for brackets.
  for (const QString& pair : {QStringLiteral("[]"), QStringLiteral("\"\"")}) {
    const QString sql = query.SQL({pair, lcUpperCase});
    EXPECT_EQ(Values(sql), QStringList{"20"}) << qPrintable(sql);
    // Values reads just the first column, so the statement is wrapped in a subquery to reach k.
    // The semicolon has to be cut off first, as it may not stand inside the parentheses.
    EXPECT_EQ(Values(QStringLiteral("select k from (") + sql.trimmed().chopped(1) + u')'), QStringList{"ok"});
    EXPECT_EQ(Values(QStringLiteral("select count(*) from t")), QStringList{"2"});
    EXPECT_EQ(TQueryBuilderQuery::FromSQL(sql, Lookup()).Joins, query.Joins) << qPrintable(sql);
  }
}

TEST_F(QueryBuilderQueryTest, ACriterionThatIsNotOneExpressionIsRefused) {
  TQueryBuilderQuery query;
  query.AddSource({QString(), "t"}, {"v"}, {});
  query.SetColumnOutput(0, "v", true);
  // The texts try a second statement, a FROM clause, an alias, and parentheses that would balance
  // only once the text is wrapped in a pair. Both RowCondition and SQL have to refuse each of
  // them.
  for (const char* criterion : {"1; DROP TABLE t", "1 FROM t", "= 1 AS w", "1) OR (1"}) {
    query.Rows[0].Criteria = QString::fromUtf8(criterion);
    EXPECT_THROW((void)query.RowCondition(0, TQBWriteStyle()), EQueryBuilderRefused) << criterion;
    EXPECT_THROW((void)query.SQL(TQBWriteStyle()), EQueryBuilderRefused) << criterion;
  }
  // A bare value is compared for equality, so 2 becomes [t].[v] = 2, while a text that starts with
  // an operator keeps it. Keywords come out in the chosen case, as IN does here.
  for (const auto& [criterion, expected] : {std::pair{"2", "[t].[v] = 2"}, std::pair{">= 2", "[t].[v] >= 2"},
                                            std::pair{"in (1, 2)", "[t].[v] IN (1, 2)"}}) {
    query.Rows[0].Criteria = QString::fromUtf8(criterion);
    EXPECT_EQ(query.RowCondition(0, TQBWriteStyle()), QString::fromUtf8(expected));
  }
  EXPECT_EQ(Values(QStringLiteral("select count(*) from t")), QStringList{"2"});
}

TEST_F(QueryBuilderQueryTest, WhatTheDiagramCannotShowIsRefused) {
  // Beside valid queries with parts the diagram has no place for, such as UNION, subqueries,
  // DISTINCT or LIMIT, the list holds a DELETE, two statements in one text and a statement that
  // breaks off after FROM.
  for (const char* sql : {"select x from t1 union select y from t2", "select x from t1 where x in (select 1)",
                          "with c as (select 1) select * from c", "select x from (select x from t1)",
                          "select x from t1 a join t2 b using (id)", "select distinct x from t1",
                          "select x from t1 limit 1", "delete from t1", "select 1; select 2", "select x from"}) {
    EXPECT_THROW(TQueryBuilderQuery::FromSQL(QString::fromUtf8(sql), Lookup()), EQueryBuilderRefused) << sql;
  }
}

TEST_F(QueryBuilderQueryTest, GroupingAggregatesHavingAndJoinsFromWhereReadAndWriteBack) {
  const QString sql = QStringLiteral("select a.id, count(b.y) as n from t1 a, t2 b where a.id = b.t1_id and b.y <> 'z' "
                                     "group by a.id having count(b.y) > 1 order by n desc");
  const TQueryBuilderQuery query = TQueryBuilderQuery::FromSQL(sql, Lookup());
  // The equality between columns of two tables is taken out of WHERE and becomes a join, just as
  // if it had been written with JOIN.
  ASSERT_EQ(query.Joins.size(), 1);
  // The third row exists just for the condition on b.y, which is not an output column itself. The
  // HAVING condition and the sort by the alias n both go to the count row.
  ASSERT_EQ(query.Rows.size(), 3);
  EXPECT_TRUE(query.Rows[0].Grouping);
  EXPECT_EQ(query.Rows[1].Aggregate, u"Count");
  EXPECT_EQ(query.Rows[1].Alias, u"n");
  EXPECT_EQ(query.Rows[1].SortType, qbsDescending);
  EXPECT_EQ(query.Rows[1].CriteriaFor, qbcGroups);
  EXPECT_EQ(query.Rows[2].Criteria, u"<> 'z'");
  const QString built = query.SQL(TQBWriteStyle());
  EXPECT_EQ(Values(built), Values(sql)) << qPrintable(built);
  // Just t1 row 3 has more than one t2 row, so the single group left is id 3 with a count of 2.
  // The next check reads that count through a subquery because it is the second column.
  EXPECT_EQ(Values(built), QStringList{"3"});
  EXPECT_EQ(Values(QStringLiteral("select n from (") + built.trimmed().chopped(1) + u')'), QStringList{"2"});
}

// What the builder writes, read back and written again, is the same statement: a condition it put in
// parentheses is not wrapped once more on every round trip.
TEST_F(QueryBuilderQueryTest, ABuiltStatementReadBackBuildsTheSameStatement) {
  for (const char* sql :
       {"select x from t1 where x > 1 and id < 3", "select x from t1 where (x > 1 or x = 0) and id < 3",
        "select x from t1 where ((x > 1)) and (id + 1) * 2 < 9",
        "select t1_id, count(y) from t2 group by t1_id having count(y) > 0 and t1_id < 9"}) {
    SCOPED_TRACE(sql);
    // The first round may change the wording of the source text, so the comparison is between the
    // first built statement and the second. The rows are still compared with the source: the
    // second statement, for example, gives x 0 and 5, for ids 1 and 2.
    const QString built = TQueryBuilderQuery::FromSQL(QString::fromLatin1(sql), Lookup()).SQL(TQBWriteStyle());
    const QString again = TQueryBuilderQuery::FromSQL(built, Lookup()).SQL(TQBWriteStyle());
    EXPECT_EQ(again, built);
    EXPECT_EQ(Values(built), Values(QString::fromLatin1(sql))) << qPrintable(built);
  }
}

TEST_F(QueryBuilderQueryTest, TheLayoutReadsBackAndAForeignOrBrokenTextIsRefused) {
  TQueryBuilderQuery query = TQueryBuilderQuery::FromSQL(cCheckStatement, Lookup());
  query.Sources[1].Position = QPointF(300.5, 40);
  TQueryBuilderQuery read;
  QString error;
  ASSERT_TRUE(TQueryBuilderQuery::FromLayout(query.ToLayout(), read, error)) << qPrintable(error);
  EXPECT_EQ(read, query);
  // An empty text is accepted and gives an empty query; it does not count as broken.
  ASSERT_TRUE(TQueryBuilderQuery::FromLayout(QString(), read, error));
  EXPECT_TRUE(read.IsEmpty());

  // The output starts out filled so that a refused text which cleared or half overwrote it would
  // be noticed.
  read = query;
  // In order: a foreign root element, another version, no XML, a join to source 5 where there are
  // no sources, a position that is not a number, and a root element that is never closed.
  for (const char* text :
       {"<SQL><Query/></SQL>", "<QueryBuilderLayout version=\"2\"/>", "not xml at all",
        "<QueryBuilderLayout version=\"1\"><Join left=\"0\" right=\"5\"/></QueryBuilderLayout>",
        "<QueryBuilderLayout version=\"1\"><Source table=\"t\" x=\"a\" y=\"0\"/></QueryBuilderLayout>",
        "<QueryBuilderLayout version=\"1\"><Source table=\"t\" x=\"0\" y=\"0\">"}) {
    EXPECT_FALSE(TQueryBuilderQuery::FromLayout(QString::fromUtf8(text), read, error)) << text;
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(read, query) << "a refused text leaves the query";
  }
}

TEST_F(QueryBuilderQueryTest, ALayoutWithAnyCharacterInItsTextsReadsBack) {
  // Every control character, the two non-characters, both halves of a surrogate pair alone, a pair,
  // and a backslash escape written by hand.
  QString odd;
  for (char16_t c = 0; c < 0x20; ++c)
    odd += QChar(c);
  odd += QChar(char16_t(0xFFFE));
  odd += QChar(char16_t(0xFFFF));
  odd += QChar(char16_t(0xD800));
  // The x keeps the two surrogate halves apart; side by side they would form a valid pair and no
  // longer test a lone half.
  odd += u"x"_qs;
  odd += QChar(char16_t(0xDC00));
  // The text spells out a backslash, u0041 and a final backslash. It must come back as those
  // characters and not as the letter A, so the layout has to tell it from any escape of its own.
  odd += u"😀\\u0041\\"_qs;
  TQueryBuilderQuery query;
  // The odd text goes into the schema, the table and a column name here, then into aliases, a
  // criterion and an expression, so that each of these texts makes the round trip.
  const int source = query.AddSource(TQualifiedName(odd, u"t"_qs + odd), {odd, u"plain"_qs}, QPointF(1, 2));
  query.Sources[source].Alias = odd + u"a"_qs;
  query.SetColumnOutput(source, odd, true);
  ASSERT_FALSE(query.Rows.isEmpty());
  query.Rows[0].Alias = odd;
  query.Rows[0].Criteria = u"= '"_qs + odd + u"'"_qs;
  query.Rows.append(query.Rows[0]);
  // The second row starts as a copy of the first and then swaps its column for an expression, so
  // both kinds of row pass through the layout.
  query.Rows[1].Column.clear();
  query.Rows[1].Expression = odd;
  const QString layout = query.ToLayout();
  TQueryBuilderQuery read;
  QString error;
  ASSERT_TRUE(TQueryBuilderQuery::FromLayout(layout, read, error)) << qPrintable(error);
  EXPECT_EQ(read, query);
  // A text XML holds keeps its plain attribute.
  EXPECT_TRUE(layout.contains(u"name=\"plain\""_qs)) << qPrintable(layout);
}

// Backquotes inside strings and comments stay, and so does the spacing. A name with a closing
// bracket gets double quotes instead, and a doubled backquote stands for one: `a``b` becomes
// [a`b].
TEST(ConvertBackquotesTest, BackquotedNamesBecomeBracketedTheRestStaysInPlace) {
  const struct {
    const char* In;
    const char* Out;
  } cases[] = {
      {"select  a ,\n b -- `c`\nfrom t", "select  a ,\n b -- `c`\nfrom t"},
      {"select `a b`, `x`.`y` from `t` -- end\n", "select [a b], [x].[y] from [t] -- end\n"},
      {"select `a]b`, `a``b` from t", "select \"a]b\", [a`b] from t"},
      {"select '`s`' from t", "select '`s`' from t"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ConvertBackquotes(QString::fromUtf8(c.In)), QString::fromUtf8(c.Out)) << c.In;
}

// The file dialog: notes how it was set up and answers with the queued name (none: cancel).
class TLayoutFileDialog : public IOpenDialog {
public:
  // These fields are static because the code under test obtains the dialog itself and the test
  // never holds the object. They keep their values from one dialog to the next, so a test must set
  // or clear what it depends on.
  static inline QString Answer;
  static inline QString InitialDir;
  static inline bool Save = false;
  static inline TOpenOptions Options{};
  static inline QString DefaultExt;
  QString GetDefaultExt() override { return DefaultExt; }
  TDroqFileName GetFileName() override { return FFileName; }
  QString GetFilter() override { return QString(); }
  QString GetInitialDir() override { return InitialDir; }
  TOpenOptions GetOptions() override { return Options; }
  QString GetTitle() override { return QString(); }
  void SetDefaultExt(const QString& Value) override { DefaultExt = Value; }
  void SetFileName(const TDroqFileName& Value) override { FFileName = Value; }
  void SetFilter(const QString&) override {}
  void SetInitialDir(const QString& Value) override { InitialDir = Value; }
  void SetOptions(TOpenOptions Value) override { Options = Value; }
  void SetTitle(const QString&) override {}
  bool GetIsSaveDialog() override { return Save; }
  void SetIsSaveDialog(bool Value) override { Save = Value; }
  TOpenOptionsEx GetOptionsEx() override { return {}; }
  void SetOptionsEx(TOpenOptionsEx) override {}
  // An empty Answer acts as the cancel button and leaves the file name as it was; any other value
  // becomes the chosen file.
  bool Execute() override {
    if (Answer.isEmpty())
      return false;
    FFileName = Answer;
    return true;
  }

private:
  QString FFileName;
};

// Makes a new dialog for each request, so FFileName starts empty each time while the static fields
// carry over.
class TLayoutFileDialogFactory : public TServiceFactoryOf<TLayoutFileDialog, IOpenDialog> {
public:
  std::shared_ptr<TLayoutFileDialog> CreateService() const override { return std::make_shared<TLayoutFileDialog>(); }
};

// ---- The view model --------------------------------------------------------------------------------

class QueryBuilderViewModelTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    ProcessEngine();
    // The settings object is put in place and given its defaults before the metadata list is
    // created and opens databases.
    GEditorTestSettings = &Settings;
    Settings.SetDefaults();
    List = std::make_unique<TMetadataList>();
    // Creates two empty files, one.db and two.db, and opens each in the list under an alias equal
    // to its base name.
    for (const char* name : {"one", "two"}) {
      TDLSQLiteDatabase maker;
      maker.SetSQLite3Driver(ProcessEngine());
      maker.SetFileName(File(name));
      maker.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
      List->OpenDatabase(File(name), QString::fromUtf8(name), false, QByteArray());
    }
  }
  void TearDown() override {
    // The model goes first because its current database is one that came from the list. The
    // settings pointer is cleared last, when neither of them exists any more.
    Model.reset();
    List.reset();
    GEditorTestSettings = nullptr;
  }
  QString File(const char* name) const { return FDir.filePath(QString::fromUtf8(name) + QStringLiteral(".db")); }
  // Looks the alias up on each call, so it finds whichever database holds that alias now, not the
  // one that held it earlier.
  TDLSQLiteMetadata* Database(const char* alias) const { return List->FindAlias(QString::fromUtf8(alias)); }

  QTemporaryDir FDir;
  TQuenlorBaseSettings Settings;
  std::unique_ptr<TMetadataList> List;
  // This initialiser runs when the fixture is constructed, before SetUp has pointed
  // GEditorTestSettings at Settings.
  std::unique_ptr<TQuenlorQueryBuilderViewModel> Model = std::make_unique<TQuenlorQueryBuilderViewModel>();
};

TEST_F(QueryBuilderViewModelTest, EachDatabaseKeepsItsLayoutAndAnAliasTakenLaterStartsEmpty) {
  EXPECT_EQ(Model->Title(), u"SQL builder");
  int metadataChanges = 0;
  QObject::connect(Model.get(), &TQuenlorQueryBuilderViewModel::OnMetadataChange, [&] { ++metadataChanges; });
  Model->SetCurrentMetadata(Database("one"));
  Model->SetLayout(QStringLiteral("layout of one"));
  Model->SetCurrentMetadata(Database("two"));
  EXPECT_EQ(Model->Layout(), QString());
  Model->SetLayout(QStringLiteral("layout of two"));
  Model->SetCurrentMetadata(Database("one"));
  EXPECT_EQ(Model->Layout(), u"layout of one");
  Model->SetCurrentMetadata(nullptr);
  EXPECT_EQ(Model->Layout(), QString());
  // The four changes are to one, two, one again and none; setting a layout does not count as a
  // change of database.
  EXPECT_EQ(metadataChanges, 4);
  // The list stores the layout under its alias, so it can be read there while the model has no
  // database selected.
  EXPECT_EQ(List->GetLayout(QStringLiteral("two")), u"layout of two");

  // Another file that takes the alias of a closed database does not get its layout.
  Model->SetCurrentMetadata(Database("one"));
  // CloseCurrentDatabase acts on the list's own current database, which is separate from the
  // model's, so the list has to be pointed at it first.
  List->SetCurrentMetadata(Database("one"));
  List->CloseCurrentDatabase();
  // Moves the model off the closed database to whatever the list now has as current.
  Model->SetCurrentMetadata(List->CurrentMetadata());
  {
    TDLSQLiteDatabase maker;
    maker.SetSQLite3Driver(ProcessEngine());
    maker.SetFileName(File("three"));
    maker.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
  }
  // The alias one now belongs to three.db, so a layout kept by alias alone would wrongly turn up
  // here.
  List->OpenDatabase(File("three"), QStringLiteral("one"), false, QByteArray());
  Model->SetCurrentMetadata(Database("one"));
  EXPECT_EQ(Model->Layout(), QString());
}

TEST_F(QueryBuilderViewModelTest, SavingMakesTheFolderLoadingMarksSavedAndTheNextChangeUnsaved) {
  Model->SetLayout(QStringLiteral("<QueryBuilderLayout version=\"1\"/>"));
  // Neither deep nor deep/er exists yet, so Save has to make both levels.
  const QString file = FDir.filePath(QStringLiteral("deep/er/layout.xml"));
  EXPECT_TRUE(Model->Save(file));
  QFile written(file);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  // The file begins with the UTF-8 byte order mark, EF BB BF. Loading must drop it again, as the
  // layout read back below starts directly with the element.
  EXPECT_EQ(written.readAll(), QByteArray("\xEF\xBB\xBF<QueryBuilderLayout version=\"1\"/>"));

  TQuenlorQueryBuilderViewModel other;
  other.Load(file);
  EXPECT_EQ(other.Layout(), u"<QueryBuilderLayout version=\"1\"/>");
  EXPECT_TRUE(other.Saved());
  other.SetLayout(QStringLiteral("changed"));
  EXPECT_FALSE(other.Saved());

  // A folder that cannot be made: the error names it and nothing changes.
  QFile blocker(FDir.filePath(QStringLiteral("plain")));
  // An ordinary file named plain takes the place where a folder would be needed, so plain/sub
  // cannot be created.
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  try {
    other.Save(FDir.filePath(QStringLiteral("plain/sub/x.xml")));
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().startsWith(u"Failed to create folder: ")) << qPrintable(e.Message());
  }
  EXPECT_FALSE(other.Saved());
  // The failed load must leave the layout in memory alone, so it still reads "changed" afterwards.
  EXPECT_THROW(other.Load(FDir.filePath(QStringLiteral("missing.xml"))), Exception);
  EXPECT_EQ(other.Layout(), u"changed");
}

TEST_F(QueryBuilderViewModelTest, TheProviderListsTablesVirtualTablesAndViewsEachSortedAndForgetsAFreedConnection) {
  TDLSQLiteMetadata* one = Database("one");
  one->Database()->Execute(
      QStringLiteral("create table b(x); create table A(x); create view vb as select 1; create view Va as select 1;"
                     "create virtual table zv using fts5(c); create virtual table av using fts5(c);"));
  // The tables were created by direct SQL, so the metadata has to be refreshed before the provider
  // can list them.
  one->Refresh();
  TDroqSQLiteMetadataProvider provider;
  provider.SetMetadata(one);
  QList<TQBMetadataObject> objects;
  provider.LoadMetadataObjects(QString(), objects);
  QStringList names;
  // The star marks objects flagged as System, which here are the virtual tables. Each group is
  // sorted without regard to case, so A comes before b and Va before vb. The helper tables that
  // fts5 creates for each virtual table do not appear.
  for (const TQBMetadataObject& o : objects)
    names.append(o.Name.Name + (o.System ? QStringLiteral("*") : QString()));
  EXPECT_EQ(names, (QStringList{"A", "b", "av*", "zv*", "Va", "vb"}));
  EXPECT_TRUE(objects[0].Name.Schema.isEmpty());
  EXPECT_EQ(TDroqSQLiteMetadataProvider::GetConnectionDescription(), u"SQLite Connection");

  {
    // The connection is destroyed at the end of the inner block while the provider still exists.
    // CheckConnection must then report that none is assigned instead of using the old pointer.
    TDLSQLiteDatabase gone;
    provider.SetConnection(&gone);
  }
  try {
    provider.CheckConnection();
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Connection object is not specified (property Connection is not assigned)");
  }
}

TEST_F(QueryBuilderViewModelTest, TheFileDialogStartsInTheLastLayoutFolderAndKeepsTheChosenOne) {
  const TServiceScope scope;
  RegisterServiceFactory<TLayoutFileDialogFactory>();
  // Stored in the settings so that the first dialog has a folder to start in.
  Settings.SetValues(QStringLiteral("LastLayoutFolder"), FDir.path());
  Model->SetLayout(QStringLiteral("kept"));
  TLayoutFileDialog::Answer.clear();
  // Without a file name Save opens the dialog, and the empty Answer cancels it. The checks that
  // follow read how the dialog was set up before that.
  EXPECT_FALSE(Model->Save()) << "a cancelled dialog saves nothing";
  EXPECT_TRUE(TLayoutFileDialog::Save);
  EXPECT_TRUE(TLayoutFileDialog::Options.testFlag(ofOverwritePrompt));
  EXPECT_EQ(TLayoutFileDialog::DefaultExt, u"xml");
  EXPECT_EQ(TLayoutFileDialog::InitialDir, FDir.path());

  // The folder chosen does not exist yet; Save creates it and then remembers it as
  // LastLayoutFolder.
  TLayoutFileDialog::Answer = FDir.filePath(QStringLiteral("chosen/one.xml"));
  EXPECT_TRUE(Model->Save());
  EXPECT_TRUE(QFile::exists(TLayoutFileDialog::Answer));
  // Cleaning the path evens out differences such as a trailing slash before the comparison.
  EXPECT_EQ(QDir::cleanPath(Settings.GetValues(QStringLiteral("LastLayoutFolder"))),
            FDir.filePath(QStringLiteral("chosen")));

  // An existing file's own folder comes first.
  QString file = TLayoutFileDialog::Answer;
  // With Answer cleared the dialog is cancelled again; what counts is the folder it was given,
  // taken from the path in file.
  TLayoutFileDialog::Answer.clear();
  TLayoutFileDialog::Save = false;
  EXPECT_FALSE(TQuenlorQueryBuilderViewModel::ChooseLayoutFile(file, false));
  EXPECT_EQ(TLayoutFileDialog::InitialDir, FDir.filePath(QStringLiteral("chosen")));
  EXPECT_FALSE(TLayoutFileDialog::Save) << "an open dialog";
}

} // namespace
