/*
 * Builds the completion list for the word at an editor's caret, shows it in a popup and writes the
 * chosen text into the editor. Ctrl+Space, or a pause after a typed ".", leads to Invoke, which
 * finds the word and has the context determine the allowed token roles. These roles become fixed
 * words or names fetched through the OnGet events, then are sorted and passed to the popup. While
 * the popup is open, each key or caret move narrows it or closes it. FWordStart ties these steps
 * together: Invoke sets it, narrowing and inserting rely on it.
 */
#include "CompletionProposal.h"

#include "Data.QuoteTools.h"
#include "Graphics.h"
#include "SQLEditor.h"
#include "System.ScopeGuard.h"

#include <QApplication>
#include <QCollator>
#include <QKeyEvent>
#include <algorithm>

using namespace TinyParser;

// WordStart stops at these characters and at some more of its own, so a change here also changes
// which part of the text is replaced on accept.
const QString TCompletionProposal::cEndOfWordChars = QStringLiteral("()[]. ");

namespace {

// One token role with the texts offered for it; each text becomes an item of its own.
struct TKindTexts {
  TSQLTokenType Kind;
  std::initializer_list<const char*> Texts;
};

// Searched before the other tables, so a role listed here is always offered as a command. Roles
// with a temporary form have two texts.
const TKindTexts cCommands[] = {
    {stAlterTable, {"ALTER TABLE"}},
    {stAnalyze, {"ANALYZE"}},
    {stAttach, {"ATTACH DATABASE"}},
    {stBegin, {"BEGIN"}},
    {stCommit, {"COMMIT"}},
    {stCreateIndex, {"CREATE INDEX"}},
    {stCreateTable, {"CREATE TABLE", "CREATE TEMPORARY TABLE"}},
    {stCreateTrigger, {"CREATE TRIGGER", "CREATE TEMPORARY TRIGGER"}},
    {stCreateView, {"CREATE VIEW", "CREATE TEMPORARY VIEW"}},
    {stCreateVirtualTable, {"CREATE VIRTUAL TABLE"}},
    {stDelete, {"DELETE"}},
    {stDetach, {"DETACH DATABASE"}},
    {stDropIndex, {"DROP INDEX"}},
    {stDropTable, {"DROP TABLE"}},
    {stDropTrigger, {"DROP TRIGGER"}},
    {stDropView, {"DROP VIEW"}},
    {stEnd, {"END"}},
    {stExplain, {"EXPLAIN"}},
    {stInsert, {"INSERT"}},
    {stPragma, {"PRAGMA"}},
    {stReindex, {"REINDEX"}},
    {stRelease, {"RELEASE"}},
    {stReplace, {"REPLACE"}},
    {stRollback, {"ROLLBACK"}},
    {stSavepoint, {"SAVEPOINT"}},
    {stSelect, {"SELECT"}},
    {stUpdate, {"UPDATE"}},
    {stVacuum, {"VACUUM"}},
    {stWith, {"WITH"}},
};

// Keywords whose text is not their role's name.
const TKindTexts cOwnKeywords[] = {
    {stAscending, {"ASC"}},
    {stDescending, {"DESC"}},
    {stComma, {","}},
    {stDot, {"."}},
    {stLoadExtension, {"LOAD_EXTENSION"}},
    {stValue, {"NULL"}},
    {stOnConflictClause, {"ROLLBACK", "ABORT", "FAIL", "IGNORE", "REPLACE"}},
    {stOnDeleteAction, {"SET NULL", "SET DEFAULT", "CASCADE", "RESTRICT", "NO ACTION"}},
    {stOnUpdateAction, {"SET NULL", "SET DEFAULT", "CASCADE", "RESTRICT", "NO ACTION"}},
};

// Suggestions only: SQLite accepts other type names as well.
const char* const cFieldTypes[] = {"AUTOINC",
                                   "BIGINT",
                                   "BINARY",
                                   "BLOB",
                                   "BLOB_TEXT",
                                   "BOOL",
                                   "BOOLEAN",
                                   "CHAR",
                                   "CLOB",
                                   "CURRENCY",
                                   "DATE",
                                   "DATETEXT",
                                   "DATETIME",
                                   "DEC",
                                   "DECIMAL",
                                   "DOUBLE",
                                   "DOUBLE PRECISION",
                                   "FLOAT",
                                   "GRAPHIC",
                                   "GUID",
                                   "INT",
                                   "INT64",
                                   "INTEGER",
                                   "LARGEINT",
                                   "MEMO",
                                   "MONEY",
                                   "NCHAR",
                                   "NTEXT",
                                   "NUMBER",
                                   "NUMERIC",
                                   "NVARCHAR",
                                   "NVARCHAR2",
                                   "RAW",
                                   "REAL",
                                   "SMALLINT",
                                   "SMALLMONEY",
                                   "TEXT",
                                   "TIME",
                                   "TIMESTAMP",
                                   "TINYINT",
                                   "VARBINARY",
                                   "VARCHAR",
                                   "VARCHAR2",
                                   "WORD"};

const char* const cPragmaNames[] = {"auto_vacuum",
                                    "cache_size",
                                    "case_sensitive_like",
                                    "collation_list",
                                    "count_changes",
                                    "empty_result_callbacks",
                                    "encoding",
                                    "foreign_keys",
                                    "freelist_count",
                                    "full_column_names",
                                    "fullfsync",
                                    "journal_mode",
                                    "journal_size_limit",
                                    "legacy_file_format",
                                    "locking_mode",
                                    "max_page_count",
                                    "page_count",
                                    "page_size",
                                    "read_uncommitted",
                                    "recursive_triggers",
                                    "reverse_unordered_selects",
                                    "schema_version",
                                    "short_column_names",
                                    "synchronous",
                                    "temp_store",
                                    "temp_store_directory",
                                    "user_version"};

// Roles that stand for no word of their own.
const TSQLTokenTypes cSilentKinds = MakeKinds({stUnknown,
                                               stAction,
                                               stCheckExpr,
                                               stCloseParen,
                                               stConstraintName,
                                               stDefaultValue,
                                               stExpression,
                                               stFieldAlias,
                                               stFieldScale,
                                               stFieldSize,
                                               stFileName,
                                               stLiteral,
                                               stMatchIdentifier,
                                               stModuleName,
                                               stModuleArgument,
                                               stNumber,
                                               stOpenParen,
                                               stOperator,
                                               stOver,
                                               stParam,
                                               stPartition,
                                               stPredicate,
                                               stPrimaryKeyFieldName,
                                               stRange,
                                               stSemicolon,
                                               stTableAlias,
                                               stUniqueFieldName,
                                               stStrict});

// Roles answered by a lookup instead of a fixed word. A role added here also needs a case in
// AddProposals, since the default branch there treats it as a field.
const TSQLTokenTypes cNameKinds =
    MakeKinds({stDatabaseName, stTableName, stParentTableName, stViewName, stTriggerName, stIndexName, stFieldName,
               stChildFieldName, stParentFieldName, stSavepointName, stCollateOption});

const TSQLTokenTypes cOtherKinds = MakeKinds({stFieldType, stPragmaName, stAllFields, stEntryPoint});

// "stIsNotNull" gives "IS NOT NULL"; a name written in capitals stays ("stCURRENT_DATE").
QString KeywordText(TSQLTokenType Kind) {
  // Drops the "st" that the role names begin with.
  const QString name = QString::fromLatin1(SQLTokenTypeName(Kind)).mid(2);
  if (name == name.toUpper())
    return name;
  QString result;
  for (QChar c : name) {
    // Each capital except the first starts a new word: "IsNotNull" becomes "IS", then "IS NOT",
    // then "IS NOT NULL".
    if (c.isUpper() && !result.isEmpty())
      result += QLatin1Char(' ');
    result += c.toUpper();
  }
  return result;
}

// Linear search; the result points into the static table, or is null when the role has no entry.
const TKindTexts* FindTexts(std::span<const TKindTexts> Table, TSQLTokenType Kind) {
  for (const TKindTexts& entry : Table)
    if (entry.Kind == Kind)
      return &entry;
  return nullptr;
}

// Equal when only the case of the letters A to Z differs.
bool SameAsciiFolded(const QString& A, const QString& B) {
  if (A.size() != B.size())
    return false;
  // 'a' (97) becomes 'A' (65), while a letter such as 'ä' stays as it is and so differs from 'Ä'.
  // SQLite compares names in the same way.
  auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
  for (qsizetype i = 0; i < A.size(); ++i)
    if (fold(A.at(i).unicode()) != fold(B.at(i).unicode()))
      return false;
  return true;
}

// Sorted by priority, kind word, display and insert text, letter case ignored; of items equal but
// for case the first added stays.
void SortProposals(TProposalList& List) {
  // The key is made of the folded text: not every collation backend honours a case-insensitive setting.
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  struct TKeyed {
    QCollatorSortKey Key;
    std::size_t Index;
  };
  // Keys are made once per item, because a collation key is costly to build and sorting compares
  // each item several times.
  std::vector<TKeyed> keyed;
  keyed.reserve(List.size());
  for (std::size_t i = 0; i < List.size(); ++i) {
    const TProposalItem& item = List[i];
    // The priority leads the text as one digit, which FormatItem ensures by its clamp, so text
    // order equals number order. The tabs keep the end of one part from running into the next.
    const QString text =
        QString::number(item.Priority) + item.Kind + QLatin1Char('\t') + item.Display + QLatin1Char('\t') + item.Insert;
    keyed.push_back({collator.sortKey(text.toCaseFolded()), i});
  }
  // The stable sort keeps items with equal keys in the order they were added, which is what lets
  // the loop below keep the first of them.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const TKeyed& a, const TKeyed& b) { return a.Key.compare(b.Key) < 0; });
  TProposalList sorted;
  sorted.reserve(List.size());
  // Equal keys are neighbours now, so comparing with the one before finds every duplicate. Only
  // the items are moved out of List; the keys stay valid for the next comparison.
  for (std::size_t i = 0; i < keyed.size(); ++i)
    if (i == 0 || keyed[i].Key.compare(keyed[i - 1].Key) != 0)
      sorted.push_back(std::move(List[keyed[i].Index]));
  List = std::move(sorted);
}

} // namespace

// ---- Life --------------------------------------------------------------------------------------------

TCompletionProposal::TCompletionProposal(QObject* Parent) : QObject(Parent) {
  // Fires once, a second after the last start; starting it again begins the second anew.
  FTimer.setSingleShot(true);
  FTimer.setInterval(1000);
  connect(&FTimer, &QTimer::timeout, this, [this] { TimerExpired(); });
}

TCompletionProposal::~TCompletionProposal() {
  // Editors destroyed earlier have become null in the list and are passed over.
  for (const QPointer<TDroqSQLEditor>& editor : FEditors)
    if (editor)
      editor->removeEventFilter(this);
}

void TCompletionProposal::SetEnabled(bool Value) {
  FEnabled = Value;
  if (!Value) {
    // Switching off also cancels a pending invocation and closes an open list; switching on opens
    // nothing by itself.
    FTimer.stop();
    if (FPopup)
      FPopup->Close();
  }
}

void TCompletionProposal::SetAutoInvoke(bool Value) {
  FAutoInvoke = Value;
  // Only the invocation after "." ends; Ctrl+Space goes on working.
  if (!Value)
    FTimer.stop();
}

void TCompletionProposal::SetFont(TFont* Value) {
  // Null leaves the font as it is.
  if (!Value)
    return;
  if (!FFont)
    FFont = new TFont(this);
  FFont->Assign(Value);
  // A popup that does not exist yet gets the font from Invoke when it is made.
  if (FPopup)
    FPopup->SetListFont(FFont->Font());
}

void TCompletionProposal::ClearEvents() {
  OnGetDatabases = nullptr;
  OnGetSavepoints = nullptr;
  OnGetCollations = nullptr;
  OnGetTableNames = nullptr;
  OnGetViewNames = nullptr;
  OnGetFieldNames = nullptr;
  OnGetIndexNames = nullptr;
  OnGetTriggerNames = nullptr;
}

// ---- Building the list -------------------------------------------------------------------------------

TSQLTokenTypes TCompletionProposal::GetCaretContext(const QString& Text, int CaretPos) {
  // The typed word is taken from the context's own field, so FCurrentInput must be set before this
  // call, as CompletionProposalExecute does.
  return FContext.GetCaretContext(Text, CaretPos, FContext.FCurrentInput);
}

void TCompletionProposal::CompletionProposalExecute(const QString& Text, int CaretPos, const QString& CurrentInput) {
  // Cleared before the test, so that a disabled completion leaves no items of an earlier call.
  FItems.clear();
  if (!FEnabled)
    return;
  try {
    ApplySkinColors();
    FContext.FCurrentInput = CurrentInput;
    const TSQLTokenTypes kinds = GetCaretContext(Text, CaretPos);
    TProposalList list;
    // Remembered names hold for one build only. Clearing before and after makes the next
    // invocation ask the database again and see tables created meanwhile.
    FLookups.clear();
    AddProposals(list, kinds);
    FLookups.clear();
    SortProposals(list);
    // FItems is filled only once the whole list is complete, so a failure on the way never leaves
    // half a list.
    FItems = std::move(list);
  } catch (...) {
    // A lookup that fails (a name before "." that is no table) means there is nothing to offer.
    FLookups.clear();
    FItems.clear();
  }
}

void TCompletionProposal::FormatItem(TProposalList& List, const QString& Kind, const QString& Display,
                                     const QString& Insert, int Priority) {
  // An empty Insert means the shown text is also what gets inserted: "DELETE" with no insert text
  // inserts "DELETE". The clamp to 0..5 is needed by SortProposals, which sorts the priority as a
  // single character.
  List.push_back({std::clamp(Priority, 0, 5), Kind, Display, Insert.isEmpty() ? Display : Insert});
}

void TCompletionProposal::AddProposals(TProposalList& List, const TSQLTokenTypes& Kinds) {
  const QString keyword = QStringLiteral("keyword");
  // Several roles lead to the same names; these flags let the table names and the field names be
  // added once per list.
  bool tables = false, fields = false;
  for (int k = 0; k < cSQLTokenTypeCount; ++k) {
    if (!Kinds.test(static_cast<std::size_t>(k)))
      continue;
    const auto kind = static_cast<TSQLTokenType>(k);
    // The tables are tried in a fixed order and the first that knows the role decides; a role that
    // none of them knows becomes a keyword made from its own name. One word can still appear twice
    // under different kinds: REPLACE is a command through stReplace and a keyword through
    // stOnConflictClause.
    if (const TKindTexts* command = FindTexts(cCommands, kind)) {
      for (const char* text : command->Texts)
        FormatItem(List, QStringLiteral("command"), QString::fromLatin1(text), {}, 5);
    } else if (const TKindTexts* own = FindTexts(cOwnKeywords, kind)) {
      for (const char* text : own->Texts)
        FormatItem(List, keyword, QString::fromLatin1(text), {}, 5);
    } else if (cSilentKinds.test(k)) {
      continue;
    } else if (cNameKinds.test(k)) {
      switch (kind) {
      case stDatabaseName:
        AddDatabaseProposals(List);
        break;
      case stTableName:
      case stParentTableName:
        // exchange returns the old value and sets the flag, so the second of the two table roles
        // adds nothing.
        if (!std::exchange(tables, true))
          AddObjectProposals(OnGetTableNames, QStringLiteral("table"), List);
        break;
      case stViewName:
        AddObjectProposals(OnGetViewNames, QStringLiteral("view"), List);
        break;
      case stTriggerName:
        AddObjectProposals(OnGetTriggerNames, QStringLiteral("trigger"), List);
        break;
      case stIndexName:
        AddObjectProposals(OnGetIndexNames, QStringLiteral("index"), List);
        break;
      case stSavepointName:
        AddSavepointProposals(List);
        break;
      case stCollateOption:
        AddCollationProposals(List);
        break;
      default: // the three field kinds
        // The child, parent and plain field roles share one search, since the table is found from
        // the tokens and not from the role.
        if (!std::exchange(fields, true))
          AddFieldProposals(List);
        break;
      }
    } else if (kind == stFieldType) {
      for (const char* text : cFieldTypes)
        FormatItem(List, QStringLiteral("type"), QString::fromLatin1(text), {}, 5);
    } else if (kind == stPragmaName) {
      for (const char* text : cPragmaNames)
        FormatItem(List, QStringLiteral("pragma"), QString::fromLatin1(text), {}, 5);
    } else if (kind == stAllFields) {
      FormatItem(List, QStringLiteral("field"), QStringLiteral("*"), {}, 5);
    } else if (kind == stEntryPoint) {
      FormatItem(List, QStringLiteral("entry point"), QStringLiteral("'sqlite3_extension_init'"), {}, 5);
    } else {
      FormatItem(List, keyword, KeywordText(kind), {}, 5);
    }
  }
}

QStringList TCompletionProposal::Lookup(const TStringsEvent& Event) {
  // The address of the event identifies it, so Event must be a member that lives through the build
  // and not a temporary.
  for (const auto& [event, names] : FLookups)
    if (event == &Event)
      return names;
  QStringList names;
  if (Event)
    Event(this, names);
  // An empty answer is remembered too, also that of an event without a handler. An event that
  // throws leaves nothing behind.
  FLookups.emplace_back(&Event, names);
  return names;
}

void TCompletionProposal::AddObjectProposals(const TStringsEvent& Event, const QString& Kind, TProposalList& List) {
  const TSQLTokenItemArray& tokens = FContext.FTokensBefore;
  QString typedSchema;
  // FTokensBefore lacks the word being typed, so "from aux." and "from aux.ta" both end in the
  // database name and the dot here.
  if (tokens.size() >= 2 && tokens[tokens.size() - 2].FSQLToken == stDatabaseName && tokens.back().FSQLToken == stDot)
    typedSchema = UnquoteIdentifier(tokens[tokens.size() - 2].FValue);
  // The kind word tells a view from a table in the list: both may come after FROM.
  const QString& kind = Kind;
  for (const QString& entry : Lookup(Event)) {
    QString schema, name;
    SplitQualifiedName(entry, schema, name);
    // The names are names, never SQL: the insert text is made from the raw name so that the engine
    // reads back exactly it, whatever quote characters it holds.
    if (!typedSchema.isEmpty()) {
      // After "aux." only entries of aux are offered, with the bare name, because the schema
      // already stands in the text. An entry without a schema counts as belonging to main.
      if (SameIdentifier(typedSchema, schema) ||
          (schema.isEmpty() && SameIdentifier(typedSchema, QStringLiteral("main"))))
        FormatItem(List, kind, name, QuoteRawIdentifierIfNeeded(name), 1);
    } else {
      // An entry "main.t1" gives two items, "main.t1" and "t1". One of another attached database,
      // such as "aux.t1", is offered only with its schema.
      FormatItem(List, kind, entry, QuoteRawQualifiedNameIfNeeded(schema, name), 1);
      if (!schema.isEmpty() && SameIdentifier(schema, QStringLiteral("main")))
        FormatItem(List, kind, name, QuoteRawIdentifierIfNeeded(name), 1);
    }
  }
}

void TCompletionProposal::AddFieldProposals(TProposalList& List) {
  // The columns come from one table: the last one named before the caret, or the table behind it
  // when that name is an alias in a SELECT.
  const TSQLTokenItemArray& tokens = FContext.FTokensBefore;
  if (tokens.empty())
    return;
  const auto count = static_cast<int>(tokens.size());
  if (tokens.front().FSQLToken == stCreateTable) {
    // Inside CREATE TABLE only the column list after REFERENCES names existing columns.
    int depth = 0;
    TSQLTokenType stop = stUnknown;
    // Walks back from the caret and counts parentheses; depth 1 is the level just outside the one
    // that encloses the caret. In "create table c(a, foreign key(a) references p(" the last "("
    // gives depth 1, then p is passed and REFERENCES stops the walk. In "create table c(" it stops
    // at CREATE TABLE instead.
    for (int i = count - 1; i >= 0 && stop == stUnknown; --i) {
      const TSQLTokenType role = tokens[static_cast<std::size_t>(i)].FSQLToken;
      if (role == stCloseParen)
        --depth;
      else if (role == stOpenParen)
        ++depth;
      else if (depth == 1 &&
               (role == stConstraint || role == stCreateTable || role == stReferences || role == stUnique))
        stop = role;
    }
    // A walk that finds no stop ends here as well: the caret then stands where new columns are
    // declared, and existing ones would be wrong.
    if (stop != stReferences)
      return;
  }
  auto role = [&](int i) { return tokens[static_cast<std::size_t>(i)].FSQLToken; };
  auto text = [&](int i) { return tokens[static_cast<std::size_t>(i)].FValue; };
  QString table, schema;
  // Searching backwards makes the name nearest to the caret win.
  for (int i = count - 1; i >= 0; --i)
    if (role(i) == stTableName || role(i) == stParentTableName) {
      table = text(i);
      // Token 0 is the statement's own word, so a schema two places before the table has at least
      // index 1, hence i >= 3.
      if (i >= 3 && role(i - 2) == stDatabaseName && role(i - 1) == stDot)
        schema = text(i - 2);
      break;
    }
  // An alias is never written with a schema, so a qualified name needs no search.
  if (tokens.front().FSQLToken == stSelect && schema.isEmpty()) {
    // The name may be an alias of a table of the statement; a name stands in at the caret so that
    // the statement reads as it will.
    const QString statement = FContext.FCurrentInput.isEmpty()
                                  ? FContext.FSQLBefore + QLatin1Char('x') + FContext.FSQLAfter
                                  : FContext.FSQLBefore + FContext.FSQLAfter;
    const TSQLTokenItemArray all = TokenizeRoles(statement);
    // Starts at 1, since an alias needs a token before it.
    for (std::size_t i = 1; i < all.size(); ++i) {
      const TSQLTokenItem& alias = all[i];
      if (alias.FSQLToken != stTableAlias || (alias.FSection != stFrom && alias.FSection != stJoin) ||
          !SameAsciiFolded(alias.FValue, table))
        continue;
      // Steps back from the alias to its table. In "from main.orders as o" the token before o is
      // AS, the one before that is orders, and the dot and main before it give the schema.
      std::size_t t = i - 1;
      if (all[t].FSQLToken == stAs) {
        if (t == 0)
          continue;
        --t;
      }
      // An alias of something else, such as a subquery, has no table name in front; the search
      // goes on.
      if (all[t].FSQLToken != stTableName)
        continue;
      table = all[t].FValue;
      if (t >= 2 && all[t - 2].FSQLToken == stDatabaseName && all[t - 1].FSQLToken == stDot)
        schema = all[t - 2].FValue;
      break;
    }
  }
  // No table is named before the caret, so there is nothing to ask for.
  if (table.isEmpty())
    return;
  QStringList names;
  // Called directly and not through Lookup, whose remembered answers have no place for a table
  // name. An exception from the handler ends the whole build, and CompletionProposalExecute then
  // offers nothing.
  if (OnGetFieldNames)
    OnGetFieldNames(this, QuoteQualifiedName(schema, table), names);
  for (const QString& name : names)
    FormatItem(List, QStringLiteral("field"), name, QuoteRawIdentifierIfNeeded(name), 3);
}

void TCompletionProposal::AddDatabaseProposals(TProposalList& List) {
  // Priority 0 puts databases at the top, ahead of tables, views, triggers and indexes with 1 and
  // fields with 3.
  for (const QString& name : Lookup(OnGetDatabases))
    FormatItem(List, QStringLiteral("database"), name, QuoteRawIdentifierIfNeeded(name), 0);
}

void TCompletionProposal::AddSavepointProposals(TProposalList& List) {
  // Priority 4 places savepoints after the other names but before the commands and keywords.
  for (const QString& name : Lookup(OnGetSavepoints))
    FormatItem(List, QStringLiteral("savepoint"), name, QuoteRawIdentifierIfNeeded(name), 4);
}

void TCompletionProposal::AddCollationProposals(TProposalList& List) {
  for (const QString& name : Lookup(OnGetCollations))
    FormatItem(List, QStringLiteral("collation"), name, QuoteRawIdentifierIfNeeded(name), 5);
}

void TCompletionProposal::ApplySkinColors() {
  if (!FPopup)
    return;
  // Colours are copied from the application at every build, so a changed colour scheme shows with
  // the next invocation.
  const QPalette source = QApplication::palette();
  QPalette palette = FPopup->palette();
  for (QPalette::ColorRole role : {QPalette::HighlightedText, QPalette::Highlight, QPalette::WindowText, QPalette::Text,
                                   QPalette::Window, QPalette::Base})
    palette.setColor(role, source.color(role));
  FPopup->setPalette(palette);
}

// ---- The editors -------------------------------------------------------------------------------------

void TCompletionProposal::AddEditor(TDroqSQLEditor* Editor) {
  // An editor that is already known is left alone; a second connection would handle each of its
  // caret moves twice.
  if (!Editor || std::find(FEditors.begin(), FEditors.end(), Editor) != FEditors.end())
    return;
  // Entries of destroyed editors are dropped here, which keeps the list from growing as editors
  // come and go.
  std::erase_if(FEditors, [](const QPointer<TDroqSQLEditor>& e) { return e.isNull(); });
  FEditors.emplace_back(Editor);
  Editor->installEventFilter(this);
  // The popup may be serving another editor, so the signal counts only when it comes from the one
  // the list is open for.
  connect(Editor, &QsciScintilla::cursorPositionChanged, this, [this, Editor] {
    if (FPopup && FPopup->IsOpen() && FPopup->Editor() == Editor)
      CaretMoved();
  });
}

void TCompletionProposal::RemoveEditor(TDroqSQLEditor* Editor) {
  if (!Editor)
    return;
  Editor->removeEventFilter(this);
  // Naming this as the receiver also removes the connection to the lambda, since this is its
  // context object.
  disconnect(Editor, nullptr, this, nullptr);
  std::erase_if(FEditors, [Editor](const QPointer<TDroqSQLEditor>& e) { return e.isNull() || e == Editor; });
  if (FPopup && FPopup->Editor() == Editor)
    FPopup->Close();
  // A pending invocation for another editor keeps running.
  if (FTimerEditor == Editor)
    FTimer.stop();
}

namespace {

// The start of the word that ends at Pos.
int WordStart(const QString& Text, int Pos) {
  // Pos must not exceed the length of Text. Example: in "select a.na" with the caret at 11 the
  // walk passes "na" and stops at the ".", giving 9. When a separator stands directly before Pos,
  // the result is Pos itself and the word is empty.
  int start = Pos;
  while (start > 0) {
    const QChar c = Text.at(start - 1);
    if (c.isSpace() || TCompletionProposal::cEndOfWordChars.contains(c) || QStringLiteral(",;'\"`=<>+-*/|").contains(c))
      break;
    --start;
  }
  return start;
}

} // namespace

void TCompletionProposal::Invoke(TDroqSQLEditor* Editor) {
  // An invocation by key makes a pending one superfluous.
  FTimer.stop();
  if (!Editor)
    return;
  if (!FEnabled) {
    FItems.clear();
    if (FPopup)
      FPopup->Close();
    return;
  }
  if (!FPopup) {
    // Made only when first needed, and before the list is built, so that ApplySkinColors already
    // finds it.
    FPopup = std::make_unique<TCompletionPopup>();
    FPopup->SetColumnTexts(QStringLiteral("entry point "), QStringLiteral("CREATE VIRTUAL TABLE"));
    if (FFont)
      FPopup->SetListFont(FFont->Font());
    FPopup->SetOnAccept([this](TDroqSQLEditor* editor, const TPopupItem& item) { Insert(editor, item); });
  }
  const QString text = Editor->Text();
  const int caret = Editor->CaretPos();
  // Holds as long as the text before the word stays unchanged; CaretMoved and Insert both count
  // from it.
  FWordStart = WordStart(text, caret);
  const QString word = text.mid(FWordStart, caret - FWordStart);
  CompletionProposalExecute(text, caret, word);
  if (FItems.empty()) {
    FPopup->Close();
    return;
  }
  std::vector<TPopupItem> items;
  items.reserve(FItems.size());
  for (const TProposalItem& item : FItems) {
    // A quoted name is found by the name itself: what the user types is the name, not its quotes.
    QString schema, name;
    // Items below 5 are names. Fixed words have 5 and are not split, as the keyword "." would
    // otherwise be taken for a separator.
    if (item.Priority < 5)
      SplitQualifiedName(item.Insert, schema, name);
    // For "main.t1" the bare name is "t1", so typing "t1" finds the qualified entry too.
    items.push_back({item.Kind, item.Display, item.Insert, name != item.Insert ? name : QString()});
  }
  FPopup->Popup(Editor, items, word);
}

void TCompletionProposal::CaretMoved() {
  TDroqSQLEditor* editor = FPopup->Editor();
  // Callers have checked that the popup exists and is open for a live editor.
  const int caret = editor->CaretPos();
  const QString text = editor->Text();
  // With a word starting at 9, a space typed at 11 makes WordStart return 12, so the list closes.
  // Moving the caret to the left of 9 closes it as well.
  if (caret < FWordStart || WordStart(text, caret) != FWordStart) {
    FPopup->Close();
    return;
  }
  FPopup->Narrow(text.mid(FWordStart, caret - FWordStart));
}

void TCompletionProposal::Insert(TDroqSQLEditor* Editor, const TPopupItem& Item) {
  const int caret = Editor->CaretPos();
  // With the caret before the word the length to replace would be negative, so nothing is
  // inserted.
  if (caret < FWordStart)
    return;
  // An opening quote the user typed before the word is the one the quoted name brings: it is replaced,
  // not doubled.
  int start = FWordStart;
  // After "[has" the word starts behind the bracket. The insert text "[has space]" brings its own,
  // so the replacement begins one character earlier and the result is not "[[has space]".
  if (start > 0 && !Item.Insert.isEmpty() && QStringLiteral("[\"`").contains(Item.Insert.front()) &&
      Editor->Text().at(start - 1) == Item.Insert.front())
    --start;
  // Removing the typed word and inserting the new text become one undo step.
  Editor->beginUndoAction();
  Editor->SetSel(start, caret - start);
  Editor->replaceSelectedText(Item.Insert);
  Editor->endUndoAction();
  // The caret ends up behind the inserted text: start 9 and "name" give 13.
  Editor->SetCaretPos(start + static_cast<int>(Item.Insert.size()));
}

void TCompletionProposal::TimerExpired() {
  // Everything is tested again, because the settings or the editor may have changed during the
  // wait.
  if (FTimerEditor && FEnabled && FAutoInvoke)
    Invoke(FTimerEditor.data());
}

bool TCompletionProposal::eventFilter(QObject* Watched, QEvent* Event) {
  auto* editor = qobject_cast<TDroqSQLEditor*>(Watched);
  // While FForwarding is set, the key sent below passes through this filter for the second time
  // and must go on to the editor; otherwise it would be forwarded without end.
  if (Event->type() != QEvent::KeyPress || !editor || FForwarding)
    return QObject::eventFilter(Watched, Event);
  auto* key = static_cast<QKeyEvent*>(Event);
  // The keypad flag is ignored, but any further modifier, such as Shift, makes it a different key.
  if (key->key() == Qt::Key_Space && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
    Invoke(editor);
    // While completion is off, the key is not consumed and the editor gets it.
    return FEnabled;
  }
  bool handled = false;
  if (FPopup && FPopup->IsOpen() && FPopup->Editor() == editor) {
    // The editor takes the key first and the list then follows the word as it now stands: the
    // editor itself reports caret moves only when it repaints.
    FForwarding = true;
    // The flag is reset however the block is left, also by an exception; were it to stay set, no
    // later key would be looked at.
    auto done = ScopeExit([this] { FForwarding = false; });
    QCoreApplication::sendEvent(editor, Event);
    // Tested again, as handling the key may have closed the list already.
    if (FPopup->IsOpen() && FPopup->Editor() == editor)
      CaretMoved();
    // The editor has had the key, so it must not be delivered once more.
    handled = true;
  }
  // Comes after the forwarding, so a "." typed into an open list counts too: it ends the word,
  // CaretMoved closes the list, and the timer starts for the new position.
  if (key->text() == QLatin1String(".") && FEnabled && FAutoInvoke) {
    FTimerEditor = editor;
    // Keys that produce no text, such as a bare Shift, neither start nor stop the timer.
    FTimer.start();
  } else if (!key->text().isEmpty()) {
    // Typing on after the "." is no pause.
    FTimer.stop();
  }
  return handled;
}

// ---- The one instance --------------------------------------------------------------------------------

namespace {
std::unique_ptr<TCompletionProposal>& Instance() {
  // Holds the pointer, not the object: it starts out null and can become null again after
  // CompletionProposalFree.
  static std::unique_ptr<TCompletionProposal> instance;
  return instance;
}
} // namespace

TCompletionProposal* GetCompletionProposal() {
  auto& instance = Instance();
  // Also makes a new instance after the old one was freed; that one starts without editors and
  // handlers.
  if (!instance)
    instance = std::make_unique<TCompletionProposal>();
  return instance.get();
}

// Never creates an instance, so code that only leaves or cleans up does not bring one to life; the
// result may be null.
TCompletionProposal* CompletionProposalIfAny() { return Instance().get(); }

// The destructor takes the event filters off the editors. Pointers obtained from
// GetCompletionProposal are invalid afterwards.
void CompletionProposalFree() { Instance().reset(); }
