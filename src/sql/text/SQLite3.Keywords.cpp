/*
 * Keeps one process-wide word list sorted so that lookups can bisect it. Words enter through Add,
 * which asks Find for the place that preserves the order, and SetCommaText feeds Add one word at a
 * time. The shared list is built on the first SQLiteKeywords() call, refilled in place by
 * ResetKeywords and freed by the module's stop.
 */
#include "SQLite3.Keywords.h"

#include <algorithm>
#include <memory>

const char DefaultSQLiteKeywords[] =
    "ABORT,ACTION,ADD,AFTER,ALL,ALTER,ALWAYS,ANALYZE,AND,AS,ASC,ATTACH,AUTOINCREMENT,BEFORE,BEGIN,BETWEEN,BY,"
    "CASCADE,CASE,CAST,CHECK,COLLATE,COLUMN,COMMIT,CONFLICT,CONSTRAINT,CREATE,CROSS,CURRENT,CURRENT_DATE,"
    "CURRENT_TIME,CURRENT_TIMESTAMP,DATABASE,DEFAULT,DEFERRABLE,DEFERRED,DELETE,DESC,DETACH,DISTINCT,DO,DROP,"
    "EACH,ELSE,END,ESCAPE,EXCEPT,EXCLUDE,EXCLUSIVE,EXISTS,EXPLAIN,FAIL,FILTER,FIRST,FOLLOWING,FOR,FOREIGN,FROM,"
    "FULL,GENERATED,GLOB,GROUP,GROUPS,HAVING,IF,IGNORE,IMMEDIATE,IN,INDEX,INDEXED,INITIALLY,INNER,INSERT,"
    "INSTEAD,INTERSECT,INTO,IS,ISNULL,JOIN,KEY,LAST,LEFT,LIKE,LIMIT,MATCH,MATERIALIZED,NATURAL,NO,NOT,NOTHING,"
    "NOTNULL,NULL,NULLS,OF,OFFSET,ON,OR,ORDER,OTHERS,OUTER,OVER,PARTITION,PLAN,PRAGMA,PRECEDING,PRIMARY,QUERY,"
    "RAISE,RANGE,RECURSIVE,REFERENCES,REGEXP,REINDEX,RELEASE,RENAME,REPLACE,RESTRICT,RETURNING,RIGHT,ROLLBACK,"
    "ROW,ROWS,SAVEPOINT,SELECT,SET,TABLE,TEMP,TEMPORARY,THEN,TIES,TO,TRANSACTION,TRIGGER,UNBOUNDED,UNION,"
    "UNIQUE,UPDATE,USING,VACUUM,VALUES,VIEW,VIRTUAL,WHEN,WHERE,WINDOW,WITH,WITHOUT";

namespace {

// Not destroyed with the other statics at exit: an engine still loaded then resets the list while it
// unloads, and statics of different libraries die in no fixed order. The module's stop frees it.
TKeywordList* GKeywords = nullptr;

bool LessText(const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; }

} // namespace

void TKeywordList::Add(const QString& word) {
  int index = 0;
  if (!Find(word, &index))
    FItems.insert(index, word);
}

bool TKeywordList::Find(const QString& word, int* index) const {
  // Stops at the first entry not less than the word: among ABORT, ADD, ALL, "action" gives 1,
  // which is where Add inserts it. LessText has to fold case as the equality test below does, or
  // the two would disagree on what is present.
  const auto it = std::lower_bound(FItems.cbegin(), FItems.cend(), word, LessText);
  if (index)
    *index = static_cast<int>(it - FItems.cbegin());
  return it != FItems.cend() && QString::compare(*it, word, Qt::CaseInsensitive) == 0;
}

QString TKeywordList::CommaText() const { return FItems.join(QLatin1Char(',')); }

void TKeywordList::SetCommaText(const QString& text) {
  Clear();
  for (const QString& word : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    // Blanks go before the lookup, so " add ,,ADD" leaves the single entry "add": the first
    // spelling is kept.
    const QString trimmed = word.trimmed();
    if (!trimmed.isEmpty())
      Add(trimmed);
  }
}

TKeywordList& SQLiteKeywords() {
  if (!GKeywords) {
    GKeywords = new TKeywordList();
    GKeywords->SetCommaText(QLatin1String(DefaultSQLiteKeywords));
  }
  return *GKeywords;
}

// The list object stays the same, so references to it remain valid after a reset.
void ResetKeywords() { SQLiteKeywords().SetCommaText(QLatin1String(DefaultSQLiteKeywords)); }

bool IsKeyword(const QString& word) { return !word.isEmpty() && SQLiteKeywords().Find(word); }

void SQLiteKeywordsModuleStart() { ResetKeywords(); }

void SQLiteKeywordsModuleStop() {
  delete GKeywords;
  // Null makes a later SQLiteKeywords() call build a new list instead of using the freed one.
  GKeywords = nullptr;
}
