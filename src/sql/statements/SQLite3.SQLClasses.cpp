/*
 * Turns the statement objects back into SQL text. Each Text() writes its own words and asks its
 * children for theirs, mostly through a TSQLBuilder, whose running column lets a child of several
 * lines be lined up under the place where it starts. Letter case and quoting are settled at
 * writing time from the shared settings, so one tree can give different texts. Recursive parts
 * hold a TWriteLevel while they write, which ends a too deep nesting with an exception. Writing an
 * expression also flattens it in place, and TExpr::SetText goes the opposite way, parsing text
 * into items.
 */
#include "SQLite3.SQLClasses.h"

#include "Data.QuoteTools.h"
#include "SQLite3.BaseParser.h"
#include "SQLite3.HelperParser.h"
#include "SQLite3.Keywords.h"
#include "SQLite3.SQLClasses.Tools.h"
#include "SQLite3.SplitSQL.h"
#include "System.ScopeGuard.h"
#include "System.Unicode.Tools.h"

// These settings are shared by all threads and read afresh for every word or name written, so a
// change shows in the next Text() without rebuilding the tree. They are plain variables without a
// lock: set them before other threads write, and use TSQLKeywordCaseScope for a keyword case that
// concerns one thread only.
TSQLLetterCase SQLKeywordCase = lcUpperCase;
TSQLLetterCase SQLFunctionCase = lcUpperCase;
TSQLIdentifierQuoting SQLIdentifierQuoting = iqAlwaysQuote;
int SQLIndentWidth = 2;

namespace {
// The case a TSQLKeywordCaseScope set on this thread; -1 without one.
thread_local int tKeywordCase = -1;
} // namespace

// The previous value is kept so that scopes can nest: an inner scope hands back the outer one's
// case, and the outermost hands back -1. This holds only when scopes end in reverse order on the
// thread that opened them.
TSQLKeywordCaseScope::TSQLKeywordCaseScope(TSQLLetterCase keywordCase) : FPrevious(tKeywordCase) {
  tKeywordCase = keywordCase;
}

TSQLKeywordCaseScope::~TSQLKeywordCaseScope() { tKeywordCase = FPrevious; }
int SQLMaxLineWidth = 80;

namespace {

const QString cLineBreak = QStringLiteral("\n");

// Only a-z and A-Z change: the result must not depend on the locale or on Unicode case tables.
QString InLetterCase(const QString& value, TSQLLetterCase letterCase) {
  QString result = value;
  for (QChar& c : result) {
    const char16_t u = c.unicode();
    // The two cases of an ASCII letter lie 32 apart, so 'a' (97) becomes 'A' (65). A letterCase
    // that is neither of the two tested values leaves the text unchanged.
    if (letterCase == lcUpperCase && u >= u'a' && u <= u'z')
      c = QChar(char16_t(u - 32));
    else if (letterCase == lcLowerCase && u >= u'A' && u <= u'Z')
      c = QChar(char16_t(u + 32));
  }
  return result;
}

// A raw name part, quoted only when it is a keyword or not a plain identifier.
QString QuoteRawPartIfNeeded(const QString& name) {
  return IsKeyword(name) ? QuoteRawIdentifier(name) : QuoteRawIdentifierIfNeeded(name);
}

// A null child writes nothing, which lets the Text() methods below pass optional parts without
// testing them first.
QString TextOf(const TSQLBase* object) { return object ? object->Text() : QString(); }

// The child's text lined up under the writer's current column.
void AppendAligned(TSQLBuilder& sb, const QString& text) { sb.Append(IndentText(text, sb.CurrentCol(), false)); }

void AppendQualifier(TSQLBuilder& sb, const QString& name) {
  if (!name.isEmpty()) {
    sb.AppendIdentifier(name);
    sb.Append(QStringLiteral("."));
  }
}

// With quoted set the alias follows the identifier quoting setting, as table and result column
// aliases do. Otherwise a single name token keeps its stored spelling, as for the aliases of
// subselects and table functions.
void AppendAlias(TSQLBuilder& sb, const QString& alias, bool useAs, bool quoted) {
  if (alias.isEmpty())
    return;
  sb.Append(QStringLiteral(" "));
  if (useAs)
    sb.AppendKeyword(QStringLiteral("AS "));
  if (quoted)
    sb.AppendIdentifier(alias);
  else
    sqlwriting::AppendStoredName(sb, alias);
}

// The two forms are tested independently, while SQLite accepts only one of them after a table
// name, so the caller must set at most one.
void AppendIndexing(TSQLBuilder& sb, const QString& indexedBy, bool notIndexed) {
  if (!indexedBy.isEmpty()) {
    sb.AppendKeyword(QStringLiteral(" INDEXED BY "));
    sqlwriting::AppendStoredName(sb, indexedBy);
  }
  if (notIndexed)
    sb.AppendKeyword(QStringLiteral(" NOT INDEXED "));
}

// No names would give "()", so both callers test for an empty list first.
void AppendIdentifierList(TSQLBuilder& sb, const QStringList& names) {
  sb.Append(QStringLiteral("("));
  for (qsizetype i = 0; i < names.size(); ++i) {
    if (i > 0)
      sb.Append(QStringLiteral(", "));
    sb.AppendIdentifier(names.at(i));
  }
  sb.Append(QStringLiteral(")"));
}

// A clause whose terms share a line when there is one and stand on lines of their own otherwise.
template <class T> void AppendTerms(TSQLBuilder& sb, const TSQLObjectList<T>& terms, const QString& separator) {
  // "ORDER  BY" and "GROUP  BY" are nine characters each, so ten blanks put every term where a
  // single one would start after its blank. An empty list writes nothing and would leave the
  // keyword alone; callers test for that.
  if (terms.Count() == 1) {
    sb.Append(QStringLiteral(" ") + terms.First()->Text());
    return;
  }
  for (int i = 0; i < terms.Count(); ++i) {
    if (i > 0)
      sb.Append(separator);
    sb.Append(cLineBreak + Blanks(10) + terms[i]->Text());
  }
}

} // namespace

// ---- Writer --------------------------------------------------------------------------------------

void TSQLBuilder::Append(const QString& value) {
  // The column counts UTF-16 units since the last line break: after "ab\ncde" it is 3.
  // AppendAligned relies on it, so text must not reach FStringBuilder without being counted here.
  FStringBuilder += value;
  for (QChar c : value) {
    if (c == u'\r' || c == u'\n')
      FCurrentCol = 0;
    else
      ++FCurrentCol;
  }
}

namespace {

// One level of the writer's recursion, counted per thread (TExpr::MaxWriteDepth).
class TWriteLevel {
public:
  TWriteLevel() {
    // The test comes before the increment because a constructor that throws gets no destructor
    // call; counting first would leave the thread's depth one too high for good.
    if (Depth() >= TExpr::MaxWriteDepth)
      throw Exception(QStringLiteral("Nesting too deep to write"));
    ++Depth();
  }
  ~TWriteLevel() { --Depth(); }
  TWriteLevel(const TWriteLevel&) = delete;
  TWriteLevel& operator=(const TWriteLevel&) = delete;

private:
  static int& Depth() {
    thread_local int depth = 0;
    return depth;
  }
};

// A name of SQL text as the unquoted mode writes it: as it stands, unless it is bare and the engine
// would not read it back as this name (a reserved word, a blank, an operator character); only then
// is it quoted.
QString NameAsWritten(const QString& value) {
  if (value.isEmpty() || IsQuotedIdentifier(value) || value.trimmed() == u"*")
    return value;
  // Both tests are needed, since a reserved word can be spelled with ordinary name characters
  // alone.
  if (IsPlainIdentifier(value) && !TSQLiteBaseParser::IsReservedWord(value))
    return value;
  return QuoteIdentifier(value);
}

// The schema and name parts of a qualified name of SQL text, split at the first dot outside quotes;
// each part keeps its quotes. No dot: the whole text is the name.
void SplitQualifiedText(const QString& value, QString& schema, QString& name) {
  // Quoted parts are stepped over whole, so "a.b".c is split at index 5 into "a.b" with its quotes
  // and c. Only the first dot splits: a.b.c gives the schema a and the name b.c.
  for (qsizetype i = 0; i < value.size();) {
    if (value.at(i) == u'.') {
      schema = value.left(i);
      name = value.mid(i + 1);
      return;
    }
    const qsizetype after = SkipQuotedOrComment(value, i);
    // When there is nothing to skip the position still moves by one, or the loop would never end.
    i = after > i ? after : i + 1;
  }
  schema.clear();
  name = value;
}

} // namespace

QString TSQLBuilder::GetAsIdentifier(const QString& value) {
  switch (SQLIdentifierQuoting) {
  case iqNoQuoting:
    return NameAsWritten(value);
  case iqQuoteIfNeeded:
    // The keyword test of the next step sees the text with its quotes and would not recognise a
    // quoted keyword, so that case is settled here, where the quotes stay.
    if (IsQuotedIdentifier(value) && IsKeyword(UnquoteIdentifier(value)))
      return value;
    return IsKeyword(value) ? QuoteIdentifier(value) : QuoteIdentifierIfNeeded(value);
  case iqAlwaysQuote:
    break;
  }
  // Full quoting stands after the switch, so a setting outside the listed values also ends in the
  // quoted form.
  return QuoteIdentifier(value);
}

// The modes split differently on purpose. SplitQualifiedText leaves the quotes on its parts,
// because NameAsWritten expects SQL text; the parts from SplitQualifiedName go on as raw names.
// Mixing the pairs would quote a name twice or take its quotes for part of it.
QString TSQLBuilder::GetAsObject(const QString& value) {
  switch (SQLIdentifierQuoting) {
  case iqNoQuoting: {
    QString schema, name;
    SplitQualifiedText(value, schema, name);
    return schema.isEmpty() ? NameAsWritten(name) : NameAsWritten(schema) + u'.' + NameAsWritten(name);
  }
  case iqQuoteIfNeeded: {
    QString schema, objectName;
    SplitQualifiedName(value, schema, objectName);
    const QString name = QuoteRawPartIfNeeded(objectName);
    return schema.isEmpty() ? name : QuoteRawPartIfNeeded(schema) + u'.' + name;
  }
  case iqAlwaysQuote:
    break;
  }
  return NormalizeQualifiedName(value);
}

QString TSQLBuilder::GetAsKeyword(const QString& value) {
  // A case set by a scope on this thread wins over the shared setting; a negative value means that
  // no scope is active.
  return InLetterCase(value, tKeywordCase < 0 ? SQLKeywordCase : static_cast<TSQLLetterCase>(tKeywordCase));
}

QString TSQLBuilder::GetAsFunction(const QString& value) { return InLetterCase(value, SQLFunctionCase); }

// A raw name may hold anything, so even the unquoted mode quotes it where the engine would misread it.
QString TSQLBuilder::GetAsRawIdentifier(const QString& name) {
  switch (SQLIdentifierQuoting) {
  case iqNoQuoting:
    return QuoteRawIdentifierIfNeeded(name);
  case iqQuoteIfNeeded:
    return QuoteRawPartIfNeeded(name);
  case iqAlwaysQuote:
    break;
  }
  return QuoteRawIdentifier(name);
}

// Schema and name arrive apart and are quoted apart, so a dot inside the name stays part of it,
// whereas GetAsObject would split there.
QString TSQLBuilder::GetAsRawObject(const QString& schema, const QString& name) {
  const QString quotedName = GetAsRawIdentifier(name);
  return schema.isEmpty() ? quotedName : GetAsRawIdentifier(schema) + u'.' + quotedName;
}

// Breaks of the SQL text come out as "\n" whatever they were, and one at the very end is dropped:
// "a\r\nb\n" with indent 2 and no first-line indent gives "a\n  b". Empty text stays empty even
// when the first line is to be indented, and an empty line in the middle still receives the
// blanks.
QString IndentText(const QString& text, int indent, bool indentFirstLine) {
  QStringList lines;
  QString line;
  // A line break inside a quoted literal or name, or inside a block comment, is part of it and stays
  // as it is; only the lines of the SQL text itself are indented. A line comment ends before its
  // line break, which stays a break of the text.
  for (qsizetype i = 0; i < text.size(); ++i) {
    const qsizetype after = SkipQuotedOrComment(text, i);
    if (after > i) {
      line += QStringView(text).mid(i, after - i);
      // One less than the end of the skipped stretch, because the loop's own increment follows.
      i = after - 1;
      continue;
    }
    const QChar c = text.at(i);
    if (c != u'\r' && c != u'\n') {
      line += c;
      continue;
    }
    // CR and LF together are one break; counted separately they would put an empty line between
    // the two.
    if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
      ++i;
    lines.append(line);
    line.clear();
  }
  // Takes in a last line that no break closed. After a final break the line is empty and nothing
  // is added.
  if (!line.isEmpty())
    lines.append(line);

  const QString blanks = Blanks(indent);
  QString result;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (i > 0)
      result += cLineBreak;
    if (i > 0 || indentFirstLine)
      result += blanks;
    result += lines.at(i);
  }
  return result;
}

// A negative count is treated like zero, giving an empty string.
QString Blanks(int count) { return count > 0 ? QString(count, u' ') : QString(); }

// ---- Statement list and names --------------------------------------------------------------------

QString TSQLStmtList::Text() const {
  // Every statement is closed by a semicolon and a line break, the last one included.
  QString result;
  for (const auto& stmt : *this)
    result += stmt->Text() + u';' + cLineBreak;
  return result;
}

namespace {

bool IsLineBreak(QChar c) { return c == u'\r' || c == u'\n'; }

// Characters a bare name may hold besides letters and digits.
bool IsBareNameChar(char16_t c) {
  // Everything from 0x7F up counts as a name character, without a look at its Unicode category.
  if (c >= 0x7F)
    return true;
  if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
    return true;
  return QStringView(u"!#$@[]\\^_{}~").contains(QChar(c));
}

// The inside of a quoted form: no quote character, except that a doubled closing character stands
// for itself where the pair is one character twice ("a""b" names a"b). A quoted name may hold line
// breaks, as the engine reads it; an apostrophe-quoted text that holds one stays a string literal.
bool IsQuotedNameInside(QStringView inside, QChar open, QChar close) {
  for (qsizetype i = 0; i < inside.size(); ++i) {
    const QChar c = inside.at(i);
    // A character above 0xFF can be neither a quote character nor CR or LF, so it needs none of
    // the tests below.
    if (c.unicode() > 0xFF)
      continue;
    if (IsLineBreak(c) && open == u'\'')
      return false;
    // Brackets have no doubled form, so any bracket inside ends the matter: [a]b] is not one name.
    if (open != close) {
      if (c == open || c == close)
        return false;
    } else if (c == close) {
      // A closing character without a twin would end the name early, also when it is the last one
      // inside. A pair is consumed together by the extra increment, so three in a row fail on the
      // third.
      if (i + 1 >= inside.size() || inside.at(i + 1) != close)
        return false;
      ++i;
    }
  }
  return true;
}

} // namespace

bool IsNameToken(const QString& text) {
  if (text.isEmpty())
    return false;
  const QChar first = text.front();
  // Brackets are in the bare name set, so a lone one would pass the last loop without this test. A
  // lone backtick is missing here because that loop refuses it anyway.
  if (text.size() == 1 && QStringView(u"\"'[]").contains(first))
    return false;
  if (text.size() >= 2) {
    const QChar last = text.back();
    static const char16_t pairs[][2] = {{u'[', u']'}, {u'"', u'"'}, {u'`', u'`'}, {u'\'', u'\''}};
    // A matching pair decides the result for good. Falling through to the bare test would accept
    // [a]b], whose characters are all allowed in a bare name.
    for (const auto& pair : pairs)
      if (first == pair[0] && last == pair[1])
        return IsQuotedNameInside(QStringView(text).mid(1, text.size() - 2), pair[0], pair[1]);
  }
  // Only bare names are refused for a leading digit, since the quoted forms have returned by now:
  // 1a fails, a1 and "1a" pass.
  if (first >= u'0' && first <= u'9')
    return false;
  for (QChar c : text)
    if (!IsBareNameChar(c.unicode()))
      return false;
  return true;
}

// ---- Expressions ---------------------------------------------------------------------------------

QString TSQLItem::Text() const {
  switch (FSQLToken) {
  case stKeyword:
    return TSQLBuilder::GetAsKeyword(FValue);
  case stIdentifier:
  case stCollateOption:
    return TSQLBuilder::GetAsIdentifier(FValue);
  case stFunction:
    return TSQLBuilder::GetAsFunction(FValue);
  // Tokens of the other kinds are written exactly as stored.
  default:
    return FValue;
  }
}

namespace {

// Joins the item texts by looking at neighbouring pairs, and breaks lines only before AND and OR.
// Words are compared without regard to case because keywords arrive in whatever case the settings
// gave them.
QString LayOutItems(const QStringList& texts, bool breakLines) {
  if (texts.isEmpty())
    return QString();
  const QString breakBefore = cLineBreak + QStringLiteral("  ");
  QString result = texts.first();
  bool betweenPending = false;
  for (qsizetype i = 0; i + 1 < texts.size(); ++i) {
    const QString& current = texts.at(i);
    const QString& next = texts.at(i + 1);
    if (SameTextAscii(next, QStringLiteral("BETWEEN")))
      betweenPending = true;
    // The blank is dropped after "(" and "." and before ")", "," and ".", but not before "(": the
    // texts f ( a , b ) become "f (a, b)".
    QString separator = QStringLiteral(" ");
    if (SameTextAscii(next, QStringLiteral("AND"))) {
      // The first AND after BETWEEN belongs to it and stays on the line, clearing the flag. In x
      // BETWEEN 1 AND 5 AND y only the second AND starts a new line.
      if (breakLines && !betweenPending)
        separator = breakBefore;
      else
        betweenPending = false;
    } else if (SameTextAscii(next, QStringLiteral("OR"))) {
      if (breakLines)
        separator = breakBefore;
    } else if (current == u"(" || current == u"." || next == u")" || next == u"," || next == u".")
      separator.clear();
    result += separator + next;
  }
  return result;
}

// One line, or the line-breaking layout when the line would be 60 characters or more.
QString LayOut(const QStringList& texts) {
  // The single line is built first because its length decides the layout. Items that hold line
  // breaks of their own count with their full text.
  const QString line = LayOutItems(texts, false);
  return line.size() >= 60 ? LayOutItems(texts, true) : line;
}

// A null object or one of another class gives false, so callers may cast to TSQLItem after a true
// result.
bool IsItem(const TSQLBase* object, TSQLToken token) {
  const auto* item = dynamic_cast<const TSQLItem*>(object);
  return item && item->SQLToken() == token;
}

// The texts of the items. The engine takes window names exactly as written, never unquoted, so a
// window name (after OVER, or the base window of a definition) keeps its written form.
QStringList ItemTexts(const TSQLBaseItemList& items, bool windowDefinition) {
  QStringList texts;
  texts.reserve(items.Count());
  for (int i = 0; i < items.Count(); ++i) {
    const TSQLBase* item = items[i];
    // Two places hold a window name: right after the keyword OVER, and, in a window definition
    // only, right after the opening parenthesis, as in (base ORDER BY x). Both have to match the
    // spelling that TSelectCore::Text writes in the WINDOW clause.
    const bool windowName =
        IsItem(item, stIdentifier) &&
        ((i > 0 && IsItem(items[i - 1], stKeyword) &&
          SameTextAscii(static_cast<const TSQLItem*>(items[i - 1])->Value(), QStringLiteral("OVER"))) ||
         (windowDefinition && i == 1 && IsItem(items[0], stOpenParen)));
    texts.append(windowName ? static_cast<const TSQLItem*>(item)->Value() : item->Text());
  }
  return texts;
}

} // namespace

QString TSQLBaseItemList::Text() const { return LayOut(ItemTexts(*this, false)); }

QString TWindowDefn::Text() const {
  // Window definitions can hold expressions that lead back to further writing, so they count as a
  // level.
  const TWriteLevel level;
  return LayOut(ItemTexts(Items(), true));
}

TSQLItem* TSQLList::Add(TSQLToken sqlToken, const QString& value) {
  return FItems->Add(std::make_unique<TSQLItem>(sqlToken, value));
}

// Although const, this rewrites the item list: items of nested expressions move up in reading
// order and the emptied TExpr objects are destroyed. Items a, E(b, E(c)), d become a, b, c, d,
// with no parentheses added. Pointers to nested expressions are invalid afterwards, and two
// threads must not write the same expression at once.
void TExpr::Flatten() const {
  TSQLBaseItemList& items = Items();
  // Once flat, an expression leaves here, so repeated Text() calls cost only this scan.
  if (std::none_of(items.begin(), items.end(), [](const auto& item) { return dynamic_cast<TExpr*>(item.get()); }))
    return;
  // One pass with a stack of the lists being walked: linear in the items and no recursion however
  // deep the nesting.
  struct TPending {
    TSQLBaseItemList::TItems List;
    std::size_t Next = 0;
  };
  TSQLBaseItemList::TItems flat;
  std::vector<TPending> stack;
  stack.push_back({items.TakeItems(), 0});
  while (!stack.empty()) {
    TPending& top = stack.back();
    if (top.Next == top.List.size()) {
      stack.pop_back();
      continue;
    }
    // Next moves on before a nested list is pushed, because push_back may relocate the stack and
    // leave top dangling; top must not be used after that.
    std::unique_ptr<TSQLBase> item = std::move(top.List[top.Next++]);
    if (auto* nested = dynamic_cast<TExpr*>(item.get()))
      stack.push_back({nested->Items().TakeItems(), 0});
    else
      flat.push_back(std::move(item));
  }
  items.SetItems(std::move(flat));
}

QString TExpr::Text() const {
  // Nested expressions are flattened, not recursed into: the levels are those of what they hold.
  Flatten();
  return Items().Text();
}

void TExpr::SetText(const QString& value) {
  // The old items go before the new text is parsed, so when parsing raises, the expression is left
  // empty rather than unchanged.
  Items().Clear();
  if (value.isEmpty())
    return;
  // The text is parsed as the result column of a SELECT, so the statement parser serves for
  // expressions as well.
  std::unique_ptr<TSQLStmt> parsed = ParseOneStatement(QStringLiteral("SELECT ") + value);
  const auto* select = dynamic_cast<const TSelectStmt*>(parsed.get());
  const TSelectCore* core = select ? select->SelectCore() : nullptr;
  // Text such as a, b gives two columns and is refused, as is a column that holds no expression
  // object.
  if (!core || core->Columns().Count() != 1 || !core->Columns().First()->Expr())
    throw Exception(QStringLiteral("Could not parse expression"));
  // The parsed statement is thrown away on return, so its items can be moved out instead of
  // copied.
  Items().SetItems(core->Columns().First()->Expr()->Items().TakeItems());
}

QString TRaise::Text() const {
  TSQLBuilder sb;
  sb.Append(QStringLiteral("RAISE("));
  sb.AppendKeyword(FRaiseKind);
  // IGNORE is the one kind without a message. For the others the message is written as stored, so
  // it must already be SQL text with its quotes.
  if (!SameTextAscii(FRaiseKind, QStringLiteral("IGNORE")))
    sb.Append(QStringLiteral(", ") + FErrorMessage);
  sb.Append(QStringLiteral(")"));
  return sb.ToString();
}

// ---- FROM clause sources -------------------------------------------------------------------------

QString TJoinConstraint::Text() const {
  TSQLBuilder sb;
  // Any kind other than ON is written as USING with the column list, and the expression is then
  // ignored.
  if (SameTextAscii(FKind, QStringLiteral("ON"))) {
    sb.AppendKeyword(QStringLiteral("ON "));
    AppendAligned(sb, TextOf(FExpr.get()));
  } else {
    sb.AppendKeyword(QStringLiteral("USING"));
    if (!FColumns.isEmpty())
      AppendIdentifierList(sb, FColumns);
  }
  return sb.ToString();
}

TJoinItem::TJoinItem(const QString& joinOp, std::unique_ptr<TSingleSource> singleSource,
                     std::unique_ptr<TJoinConstraint> joinConstraint)
    : FJoinOp(joinOp), FJoinConstraint(std::move(joinConstraint)), FSingleSource(std::move(singleSource)) {}

// Each join opens with its own separator, a comma and break or a break and the operator, so
// TJoinSource can simply put the texts one after another behind the first source.
QString TJoinItem::Text() const {
  TSQLBuilder sb;
  if (FJoinOp == u",") {
    sb.Append(QStringLiteral(",") + cLineBreak);
  } else {
    sb.Append(cLineBreak);
    sb.AppendKeyword(FJoinOp);
    sb.Append(QStringLiteral(" "));
  }
  sb.Append(TextOf(FSingleSource.get()));
  if (FJoinConstraint)
    sb.Append(QStringLiteral(" ") + FJoinConstraint->Text());
  return sb.ToString();
}

QString TJoinSource::Text() const {
  const TWriteLevel level;
  QString result = TextOf(FSingleSource.get());
  for (const auto& join : *FJoins)
    result += join->Text();
  return result;
}

QString TSingleSourceTable::Text() const {
  TSQLBuilder sb;
  AppendQualifier(sb, FDatabaseName);
  sb.AppendIdentifier(FTableName);
  AppendAlias(sb, FTableAlias, FUseAs, true);
  AppendIndexing(sb, FIndexedBy, FNotIndexed);
  return sb.ToString();
}

QString TSingleSourceSelect::Text() const {
  TSQLBuilder sb;
  sb.Append(QStringLiteral("("));
  // A join source takes precedence over a select when both are set. Later lines move in by one to
  // stand behind the opening parenthesis; the enclosing clause shifts the whole block further.
  const QString inner = FJoinSource ? FJoinSource->Text() : TextOf(FSelectStmt.get());
  sb.Append(IndentText(inner, 1, false));
  sb.Append(QStringLiteral(")"));
  AppendAlias(sb, FSelectAlias, FUseAs, false);
  return sb.ToString();
}

QString TSingleSourceJoin::Text() const {
  return QStringLiteral("(") + TextOf(FJoinSource.get()) + QStringLiteral(")");
}

QString TSingleSourceFunction::Text() const {
  TSQLBuilder sb;
  AppendQualifier(sb, FDatabaseName);
  AppendAligned(sb, TextOf(FExpr.get()));
  AppendAlias(sb, FFunctionAlias, FUseAs, false);
  return sb.ToString();
}

QString TQualifiedTableName::Text() const {
  TSQLBuilder sb;
  AppendQualifier(sb, FDatabaseName);
  sb.AppendIdentifier(FTableName);
  if (!FAlias.isEmpty()) {
    // AS is written even if the source lacked it, since SQLite's grammar requires it for an alias
    // on the target table of a change.
    sb.AppendKeyword(QStringLiteral(" AS "));
    sb.AppendIdentifier(FAlias);
  }
  AppendIndexing(sb, FIndexedBy, FNotIndexed);
  return sb.ToString();
}

// ---- SELECT and WITH -----------------------------------------------------------------------------

QString TResultColumn::Text() const {
  TSQLBuilder sb;
  if (FExpr) {
    // An indent of 0 adds no blanks but still brings the line breaks to one form and drops a final
    // one. An expression takes precedence over the name parts, which are then not written.
    sb.Append(IndentText(FExpr->Text(), 0, false));
  } else {
    AppendQualifier(sb, FDatabaseName);
    AppendQualifier(sb, FTableName);
    if (FAll)
      sb.Append(QStringLiteral("*"));
    else if (!FColumnName.isEmpty())
      sb.AppendIdentifier(FColumnName);
  }
  AppendAlias(sb, FColumnAlias, FUseAs, true);
  return sb.ToString();
}

QString TOrderingTerm::Text() const {
  TSQLBuilder sb;
  sb.Append(TextOf(FExpr.get()));
  if (!FCollate.isEmpty()) {
    sb.AppendKeyword(QStringLiteral(" COLLATE "));
    sb.AppendIdentifier(FCollate);
  }
  // The direction is written as stored and does not follow the keyword case setting.
  if (!FOrderDir.isEmpty())
    sb.Append(QStringLiteral(" ") + FOrderDir);
  return sb.ToString();
}

QString TSelectCore::ValuesText() const {
  TSQLBuilder sb;
  sb.AppendKeyword(QStringLiteral("VALUES "));
  for (int row = 0; row < FValues->Count(); ++row) {
    // Seven blanks are the width of "VALUES ", so the rows stand under each other.
    if (row > 0)
      sb.Append(QStringLiteral(", ") + cLineBreak + Blanks(7));
    QStringList texts;
    for (const auto& expr : *FValues->Items(row))
      texts.append(expr->Text());
    sb.Append(u'(' + texts.join(QStringLiteral(", ")) + u')');
  }
  return sb.ToString();
}

QString TSelectCore::Text() const {
  // A core with rows of values is written as VALUES alone; its columns and clauses are not looked
  // at.
  if (!FValues->IsEmpty())
    return ValuesText();
  TSQLBuilder sb;
  QString head = QStringLiteral("SELECT ");
  if (FAll)
    head += QStringLiteral("ALL ");
  if (FDistinct)
    head += QStringLiteral("DISTINCT ");
  sb.AppendKeyword(head);

  if (FColumns->Count() == 1) {
    sb.Append(FColumns->First()->Text());
  } else {
    for (int i = 0; i < FColumns->Count(); ++i) {
      if (i > 0)
        sb.Append(QStringLiteral(", "));
      // The blanks match the head actually written: 7 for "SELECT ", 16 for "SELECT DISTINCT ".
      // With several columns even the first starts on a new line.
      sb.Append(cLineBreak + Blanks(head.size()));
      AppendAligned(sb, FColumns->Items(i)->Text());
    }
  }
  if (FJoinSource) {
    sb.Append(cLineBreak);
    // This and the WHERE, HAVING and WINDOW words are padded to seven characters, so what follows
    // them starts in the same column as after a plain "SELECT ".
    sb.AppendKeyword(QStringLiteral("FROM   "));
    AppendAligned(sb, FJoinSource->Text());
  }
  if (FWhere) {
    sb.Append(cLineBreak);
    sb.AppendKeyword(QStringLiteral("WHERE  "));
    AppendAligned(sb, FWhere->Text());
  }
  if (!FGroupByTerms->IsEmpty()) {
    sb.Append(cLineBreak);
    sb.AppendKeyword(QStringLiteral("GROUP  BY"));
    AppendTerms(sb, *FGroupByTerms, QStringLiteral(", "));
  }
  // HAVING may stand without GROUP BY: the whole result is then one group.
  if (FHaving) {
    sb.Append(cLineBreak);
    sb.AppendKeyword(QStringLiteral("HAVING "));
    AppendAligned(sb, FHaving->Text());
  }
  if (!FWindowDefns->IsEmpty()) {
    sb.Append(cLineBreak);
    sb.AppendKeyword(QStringLiteral("WINDOW "));
    for (int i = 0; i < FWindowDefns->Count(); ++i) {
      if (i > 0)
        sb.Append(QStringLiteral(", ") + cLineBreak + Blanks(7));
      const TWindowDefn* defn = FWindowDefns->Items(i);
      // The name is written unchanged because ItemTexts also leaves the name after OVER unchanged;
      // quoting one side alone would break the reference.
      sb.Append(defn->Name());
      sb.AppendKeyword(QStringLiteral(" AS "));
      sb.Append(defn->Text());
    }
  }
  return sb.ToString();
}

QString TCompoundSelectCore::Text() const {
  TSQLBuilder sb;
  sb.AppendKeyword(FCompoundOperator);
  sb.Append(cLineBreak);
  sb.Append(TextOf(FSelectCore.get()));
  return sb.ToString();
}

QString TSelectStmt::Text() const {
  const TWriteLevel level;
  TSQLBuilder sb;
  sb.Append(TextOf(FSelectCore.get()));
  for (const auto& part : *FCompoundSelectCores)
    sb.Append(cLineBreak + part->Text());
  // The ordering terms belong to the whole compound, so they follow the last of its parts.
  if (!FOrderingTerms->IsEmpty()) {
    sb.Append(cLineBreak);
    sb.AppendKeyword(QStringLiteral("ORDER  BY"));
    AppendTerms(sb, *FOrderingTerms, QStringLiteral(","));
  }
  // This break serves whichever of the two clauses comes first; the one after the limit expression
  // is added only when an offset follows it.
  if (!FLimit.isEmpty() || !FOffset.isEmpty())
    sb.Append(cLineBreak);
  if (!FLimit.isEmpty()) {
    // FLimit and FOffset hold the clause's word itself as well as marking its presence: an empty
    // one suppresses the clause even if its expression is set.
    sb.Append(FLimit + u' ');
    AppendAligned(sb, TextOf(FLimitExpr.get()));
    if (!FOffset.isEmpty())
      sb.Append(cLineBreak);
  }
  if (!FOffset.isEmpty()) {
    sb.Append(FOffset + u' ');
    AppendAligned(sb, TextOf(FOffsetExpr.get()));
  }
  return sb.ToString();
}

QString TCteTableName::Text() const {
  TSQLBuilder sb;
  sb.AppendIdentifier(FTableName);
  if (!FColumns.isEmpty())
    AppendIdentifierList(sb, FColumns);
  return sb.ToString();
}

QString TCte::Text() const {
  TSQLBuilder sb;
  sb.Append(TextOf(FCteTableName.get()));
  sb.AppendKeyword(QStringLiteral(" AS"));
  if (FMaterialized)
    sb.AppendKeyword(QStringLiteral(" MATERIALIZED"));
  if (FNotMaterialized)
    sb.AppendKeyword(QStringLiteral(" NOT MATERIALIZED"));
  sb.Append(QStringLiteral("(") + cLineBreak);
  // IndentText leaves breaks inside string literals and quoted names alone, so indenting the body
  // does not change their values.
  sb.Append(IndentText(TextOf(FSelectStmt.get()), SQLIndentWidth, true));
  sb.Append(cLineBreak + QStringLiteral(")"));
  return sb.ToString();
}

QString TWithStmt::Text() const {
  const TWriteLevel level;
  TSQLBuilder sb;
  sb.AppendKeyword(QStringLiteral("WITH"));
  if (FRecursive)
    sb.AppendKeyword(QStringLiteral(" RECURSIVE"));
  sb.Append(cLineBreak);
  for (int i = 0; i < FCtes->Count(); ++i) {
    if (i > 0)
      sb.Append(QStringLiteral(",") + cLineBreak);
    sb.Append(IndentText(FCtes->Items(i)->Text(), SQLIndentWidth, true));
  }
  // The main statement starts at the margin, unlike the common table expressions above it, which
  // are indented.
  sb.Append(cLineBreak + TextOf(FMainStmt.get()));
  return sb.ToString();
}
