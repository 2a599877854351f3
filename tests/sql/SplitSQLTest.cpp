#include "QtPrinters.h"
#include "SQLite3.SplitSQL.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

QStringList Split(const QString& text) {
  QStringList list{u"stale"_qs};
  SplitSQL(text, list);
  // The ranges name the very same pieces.
  std::vector<TSQLRange> ranges{{0, 1}};
  SplitSQLRanges(text, ranges);
  QStringList fromRanges;
  for (const TSQLRange& range : ranges)
    fromRanges << text.mid(range.Start, range.Length);
  EXPECT_EQ(fromRanges, list);
  return list;
}

QStringList ByChars(const QString& text) {
  QStringList list;
  SplitSQLByChars(text, list);
  return list;
}

QStringList ByTokens(const QString& text) {
  QStringList list;
  SplitSQLByTokens(text, list);
  return list;
}

TEST(SplitSQLTest, PiecesOfScripts) {
  struct Case {
    QString text;
    QStringList pieces;
  };
  const Case cases[] = {
      {u"select 1;select 2"_qs, {"select 1;", "select 2"}},
      {u"select 1; select 2;"_qs, {"select 1;", " select 2;"}},
      {u"select 1; "_qs, {"select 1;", " "}},
      {u"select ';' ; select [a;b]"_qs, {"select ';' ;", " select [a;b]"}},
      {u"select \"a;b\", `c;d`, 'e'';f';select 2"_qs, {"select \"a;b\", `c;d`, 'e'';f';", "select 2"}},
      {u"select 1 -- x;\ty\n;select 2"_qs, {"select 1 -- x;\ty\n;", "select 2"}},
      {u"select 1 /* x; */;select 2"_qs, {"select 1 /* x; */;", "select 2"}},
      {u"select 1 /**/;select 2"_qs, {"select 1 /**/;", "select 2"}},
      {u"select 'a'-'b'; select 2"_qs, {"select 'a'-'b';", " select 2"}},
      {u"select 4/2; select 5-1;"_qs, {"select 4/2;", " select 5-1;"}},
      // "//" is no comment for the engine: the ";" behind it ends the statement.
      {u"select 1 // x; select 2"_qs, {"select 1 // x;", " select 2"}},
      {u"-- only a comment; really"_qs, {"-- only a comment; really"}},
      {u";;"_qs, {";", ";"}},
      // Unterminated forms run to the end of the text and keep it all.
      {u"select 1; select 'abc; select 2"_qs, {"select 1;", " select 'abc; select 2"}},
      {u"select 1; select \"abc; select 2"_qs, {"select 1;", " select \"abc; select 2"}},
      {u"select 1; select [abc; select 2"_qs, {"select 1;", " select [abc; select 2"}},
      {u"select 1; select `abc; select 2"_qs, {"select 1;", " select `abc; select 2"}},
      {u"select 1; /* abc; select 2"_qs, {"select 1;", " /* abc; select 2"}},
      {u"select 1; -- abc; select 2"_qs, {"select 1;", " -- abc; select 2"}},
      // A line comment ends at a line feed only, as in the engine: a bare carriage return is inside it.
      {u"-- make the tables\rcreate table a(x);\rcreate table b(x);\ncreate table c(x);"_qs,
       {"-- make the tables\rcreate table a(x);\rcreate table b(x);\ncreate table c(x);"}},
      {u"select 1; -- c\rselect 2;\r\nselect 3;"_qs, {"select 1;", " -- c\rselect 2;\r\nselect 3;"}},
      {u"select 1 -- c\r\n;select 2"_qs, {"select 1 -- c\r\n;", "select 2"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Split(c.text), c.pieces) << c.text.toStdString();
    EXPECT_EQ(ByChars(c.text), c.pieces) << c.text.toStdString();
  }
  EXPECT_TRUE(Split(QString()).isEmpty());
}

TEST(SplitSQLTest, TriggerBodiesStayWhole) {
  struct Case {
    QString text;
    QStringList pieces;
  };
  const Case cases[] = {
      {u"CREATE TRIGGER tr AFTER INSERT ON t BEGIN UPDATE t SET a = CASE WHEN b THEN 1 END; DELETE FROM u; END; "
       "SELECT 1;"_qs,
       {"CREATE TRIGGER tr AFTER INSERT ON t BEGIN UPDATE t SET a = CASE WHEN b THEN 1 END; DELETE FROM u; END;",
        "SELECT 1;"}},
      {u"create temp trigger tr before delete on t begin select case when 1 then case 2 when 2 then 3 end end; "
       "end -- c\n; select 2"_qs,
       {"create temp trigger tr before delete on t begin select case when 1 then case 2 when 2 then 3 end end; "
        "end -- c\n;",
        "select 2"}},
      {u"  create temporary trigger \"t;r\" after insert on [x;y] begin select 'end;'; end;"_qs,
       {"  create temporary trigger \"t;r\" after insert on [x;y] begin select 'end;'; end;"}},
      // CREATE and TRIGGER only in a comment: split by tokens, at every ";" outside a trigger; the text
      // between statements belongs to no piece, the tail after the last one does.
      {u"-- create trigger\nselect 1;  select 2 ; /* end */ "_qs,
       {"-- create trigger\nselect 1;", "select 2 ;", " /* end */ "}},
      // A trigger left open keeps the rest of the script.
      {u"create trigger tr after insert on t begin select 1; select 'x"_qs,
       {"create trigger tr after insert on t begin select 1; select 'x"}},
      {u"select 1; create trigger tr after insert on t begin select 1; end /* open"_qs,
       {"select 1;", "create trigger tr after insert on t begin select 1; end", " /* open"}},
      // Comments as the engine reads them: "--" up to a line feed, "//" none at all.
      {u"create trigger tr after insert on t begin select 1; end; -- c\rselect 2;\nselect 3;"_qs,
       {"create trigger tr after insert on t begin select 1; end;", "select 3;"}},
      {u"select 1 // 2; create trigger tr after insert on t begin select 1; end;"_qs,
       {"select 1 // 2;", "create trigger tr after insert on t begin select 1; end;"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Split(c.text), c.pieces) << c.text.toStdString();
    EXPECT_EQ(ByTokens(c.text), c.pieces) << c.text.toStdString();
  }
  EXPECT_EQ(ByTokens(u"/* only */"_qs), QStringList{u"/* only */"_qs});
}

TEST(SplitSQLTest, CacheKeepsTheLast64TextsExactly) {
  const QString first = u"select 'cache-first';"_qs;
  Split(first);
  EXPECT_EQ(SplitCacheLookup(first), QStringList{first}); // a hit: the split is remembered
  for (int i = 1; i < 64; ++i)
    Split(u"select 'cache-%1';"_qs.arg(i));
  EXPECT_FALSE(SplitCacheLookup(first).isEmpty()); // 64 entries: still there, though oldest
  Split(u"select 'cache-64';"_qs);                 // the 65th removes it, however recently used
  EXPECT_TRUE(SplitCacheLookup(first).isEmpty());

  // Texts that a locale-aware comparison would take for equal get pieces of their own.
  const QString composed = u"select '\u00e9';select 1"_qs;
  const QString decomposed = u"select 'e\u0301';select 1"_qs;
  EXPECT_EQ(Split(composed).first(), u"select '\u00e9';"_qs);
  EXPECT_EQ(Split(decomposed).first(), u"select 'e\u0301';"_qs);
  EXPECT_EQ(Split(u"SELECT 1;SELECT 2"_qs).first(), u"SELECT 1;"_qs);
  EXPECT_EQ(Split(u"select 1;select 2"_qs).first(), u"select 1;"_qs);

  // A script of more than 1 Mi characters is split, but neither it nor its pieces stay behind.
  const QString large = u"select 1;"_qs.repeated(120000);
  EXPECT_EQ(Split(large).size(), 120000);
  EXPECT_TRUE(SplitCacheLookup(large).isEmpty());
}

TEST(SplitSQLTest, CompactSQL) {
  EXPECT_EQ(CompactSQL(u"select  a . b  from t -- c"_qs), u"select a.b from t"_qs);
  EXPECT_EQ(CompactSQL(u"\n  select\t1 /* x */ ;\r\n"_qs), u"select 1 ;"_qs);
  EXPECT_EQ(CompactSQL(u"-- nothing"_qs), QString());

  QStringList words;
  for (int i = 1; i <= 30; ++i)
    words << u"w%1"_qs.arg(i);
  const QString compact = CompactSQL(words.join(u"  "_qs));
  EXPECT_EQ(compact, words.mid(0, 21).join(u' ') + u'\n' + words.mid(21).join(u' '));
}

// ---------------------------------------------------------------------------------------------------
// The sample scripts of the shared corpus, with the statements the engine's own completeness test
// cuts from them.

QString ReadUtf8(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    return QString();
  return QString::fromUtf8(file.readAll());
}

// The chunks of a corpus file, each followed by a separator line; the header chunk is dropped.
QStringList Chunks(const QString& text) {
  QStringList chunks, lines;
  for (const QString& line : text.split(u'\n')) {
    if (line == u"-- ----"_qs) {
      chunks << lines.join(u'\n');
      lines.clear();
    } else {
      lines << line;
    }
  }
  return chunks.mid(1);
}

// As the corpus trims a statement: leading blanks and comments and trailing blanks go.
QString Trimmed(const QString& piece) {
  qsizetype i = 0;
  for (;;) {
    while (i < piece.size() && piece[i].isSpace())
      ++i;
    if (piece.mid(i, 2) == u"--"_qs) {
      const qsizetype end = piece.indexOf(u'\n', i);
      i = end < 0 ? piece.size() : end;
    } else if (piece.mid(i, 2) == u"/*"_qs) {
      const qsizetype end = piece.indexOf(u"*/"_qs, i + 2);
      i = end < 0 ? piece.size() : end + 2;
    } else {
      break;
    }
  }
  qsizetype end = piece.size();
  while (end > i && piece[end - 1].isSpace())
    --end;
  return piece.mid(i, end - i);
}

TEST(SplitSQLTest, CorpusScripts) {
  const QDir dir(SharedDir() + u"/corpus/scripts"_qs);
  const QStringList scripts = dir.entryList({u"*.sql"_qs}, QDir::Files, QDir::Name);
  ASSERT_GE(scripts.size(), 7) << dir.path().toStdString();
  for (const QString& name : scripts) {
    SCOPED_TRACE(name.toStdString());
    const QString text = ReadUtf8(dir.filePath(name));
    const QString base = dir.filePath(name.chopped(4));
    const QStringList expected = Chunks(ReadUtf8(base + u".expected"_qs));
    const QStringList expectedRaw = Chunks(ReadUtf8(base + u".expected-raw"_qs));
    ASSERT_FALSE(text.isEmpty());
    ASSERT_FALSE(expected.isEmpty());
    ASSERT_FALSE(expectedRaw.isEmpty());

    const QStringList pieces = Split(text);
    QStringList statements;
    for (const QString& piece : pieces) {
      const QString statement = Trimmed(piece);
      if (!statement.isEmpty() && statement != u";"_qs)
        statements << statement;
    }
    EXPECT_EQ(statements, expected);

    // Without triggers the character splitter runs, and its pieces are exactly the engine's.
    const bool byTokens =
        text.contains(u"TRIGGER"_qs, Qt::CaseInsensitive) && text.contains(u"CREATE"_qs, Qt::CaseInsensitive);
    if (!byTokens) {
      EXPECT_EQ(pieces, expectedRaw);
    }
    EXPECT_EQ(ByChars(text).join(QString()), text);
  }
}

TEST(SplitSQLTest, CharacterPiecesGiveBackTheCorpus) {
  for (const QString& name : {u"public/sql-valid.txt"_qs, u"public/sql-invalid.txt"_qs}) {
    const QString text = ReadUtf8(SharedDir() + u"/corpus/"_qs + name);
    ASSERT_FALSE(text.isEmpty()) << name.toStdString();
    const QStringList pieces = ByChars(text);
    EXPECT_FALSE(pieces.isEmpty());
    EXPECT_EQ(pieces.join(QString()), text) << name.toStdString();
  }
}

} // namespace
