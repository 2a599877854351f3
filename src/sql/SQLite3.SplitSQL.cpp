#include "SQLite3.SplitSQL.h"

#include "SQLite3.TinyParser.h"

#include <deque>
#include <memory>

namespace {

struct TSplitCacheEntry {
  QString Text;
  QStringList Pieces;
};

class TSplitCache {
public:
  static constexpr std::size_t Capacity = 64;

  QStringList& Lookup(const QString& Text) {
    // Exact comparison: two texts that differ in any character never share their pieces.
    for (TSplitCacheEntry& entry : FEntries)
      if (entry.Text.size() == Text.size() && entry.Text == Text)
        return entry.Pieces;
    FEntries.push_back(TSplitCacheEntry{Text, {}});
    if (FEntries.size() > Capacity)
      FEntries.pop_front();
    return FEntries.back().Pieces;
  }

private:
  std::deque<TSplitCacheEntry> FEntries; // oldest first
};

TSplitCache& SplitCache() {
  static TSplitCache cache;
  return cache;
}

// Whether Text holds Word (upper-case ASCII) with ASCII letters compared case-insensitively.
bool ContainsWord(const QString& Text, QLatin1StringView Word) {
  const auto* s = reinterpret_cast<const char16_t*>(Text.utf16());
  const qsizetype n = Text.size() - Word.size();
  const char16_t first = static_cast<char16_t>(Word[0].unicode());
  for (qsizetype i = 0; i <= n; ++i) {
    if ((s[i] & ~char16_t(0x20)) != first || s[i] >= 0x80)
      continue;
    qsizetype k = 1;
    for (; k < Word.size(); ++k) {
      const char16_t c = s[i + k];
      const char16_t upper = c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
      if (upper != Word[k].unicode())
        break;
    }
    if (k == Word.size())
      return true;
  }
  return false;
}

} // namespace

QStringList& SplitCacheLookup(const QString& Text) { return SplitCache().Lookup(Text); }

void SplitSQL(const QString& Text, QStringList& List) {
  List.clear();
  if (Text.isEmpty())
    return;
  QStringList& pieces = SplitCacheLookup(Text);
  if (pieces.isEmpty()) {
    if (ContainsWord(Text, QLatin1StringView("TRIGGER")) && ContainsWord(Text, QLatin1StringView("CREATE")))
      SplitSQLByTokens(Text, pieces);
    else
      SplitSQLByChars(Text, pieces);
  }
  List = pieces;
}

void SplitSQLByChars(const QString& Text, QStringList& List) {
  List.clear();
  const auto* s = reinterpret_cast<const char16_t*>(Text.utf16());
  const qsizetype n = Text.size();
  qsizetype start = 0;
  char16_t close = 0; // the character that ends the quote in force, 0 outside quotes
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = s[i];
    if (close) {
      if (c == close)
        close = 0;
      continue;
    }
    switch (c) {
    case u'\'':
    case u'"':
    case u'`':
      close = c;
      break;
    case u'[':
      close = u']';
      break;
    case u'-':
      if (i + 1 < n && s[i + 1] == u'-') {
        i += 2;
        while (i < n && s[i] != u'\n' && s[i] != u'\r')
          ++i;
        --i; // the line end is examined normally
      }
      break;
    case u'/':
      if (i + 1 < n && s[i + 1] == u'*') {
        i += 2;
        while (i < n && !(s[i] == u'*' && i + 1 < n && s[i + 1] == u'/'))
          ++i;
        i = i < n ? i + 1 : n; // on the closing slash, or at the end
      }
      break;
    case u';':
      List.append(Text.mid(start, i + 1 - start));
      start = i + 1;
      break;
    default:
      break;
    }
  }
  if (start < n)
    List.append(Text.mid(start));
}

void SplitSQLByTokens(const QString& Text, QStringList& List) {
  List.clear();
  enum { Normal, TriggerHeader, TriggerBody } state = Normal;
  // Only the last two tokens and the first one of the current statement are ever looked at.
  TTokenSpan back1{}, back2{};
  QStringView back1Value, back2Value;
  qsizetype index = -1;     // the current token's
  qsizetype start = 0;      // the index of the first token of the current statement
  int startPos = 0;         // ... and its position in the text
  int caseDepth = 0;
  int lastEnd = 0;          // where the last piece ended
  bool anyPiece = false;
  TTokenSpan last{};

  auto cut = [&](const TTokenSpan& token) {
    const int from = anyPiece ? startPos : 0;
    const int to = token.Start + token.Size;
    List.append(Text.mid(from, to - from));
    lastEnd = to;
    anyPiece = true;
    state = Normal;
  };

  ScanTokens(Text, [&](const TTokenSpan& token) {
    ++index;
    const QStringView value = QStringView(Text).mid(token.Start, token.Size);
    if (index == start)
      startPos = token.Start;
    if (index <= start + 2 && SameWord(value, "TRIGGER") &&
        ((index >= 1 && SameWord(back1Value, "CREATE")) ||
         (index >= 2 && SameWord(back2Value, "CREATE") &&
          (SameWord(back1Value, "TEMPORARY") || SameWord(back1Value, "TEMP")))))
      state = TriggerHeader;
    switch (state) {
    case Normal:
      if (token.Kind == ttSemicolon) {
        cut(token);
        start = index + 1;
      }
      break;
    case TriggerHeader:
      if (SameWord(value, "BEGIN"))
        state = TriggerBody;
      break;
    case TriggerBody:
      if (SameWord(value, "CASE"))
        ++caseDepth;
      if (index >= 1 && SameWord(back1Value, "END")) {
        // An END that closes a CASE is followed by anything but the ";" ending the trigger.
        if (token.Kind == ttSemicolon && caseDepth == 0) {
          cut(token);
          start = index + 1;
        }
        if (caseDepth > 0)
          --caseDepth;
      }
      break;
    }
    back2 = back1;
    back2Value = back1Value;
    back1 = token;
    back1Value = value;
    last = token;
  });

  if (index >= 0 && start <= index)
    cut(last);
  if (lastEnd < Text.size())
    List.append(Text.mid(lastEnd));
}

QString CompactSQL(const QString& Text) {
  QString result;
  result.reserve(Text.size());
  bool pending = false; // a token waits for its separator until the next one is known
  TTokenSpan previous{};
  int sinceBreak = 0;
  auto separate = [&](bool nextIsDot) {
    if (previous.Kind == ttDot || nextIsDot)
      return;
    if (sinceBreak > 20) {
      result += QLatin1Char('\n');
      sinceBreak = 0;
    } else {
      result += QLatin1Char(' ');
    }
  };
  ScanTokens(Text, [&](const TTokenSpan& token) {
    if (pending)
      separate(token.Kind == ttDot);
    result += QStringView(Text).mid(token.Start, token.Size);
    ++sinceBreak;
    previous = token;
    pending = true;
  });
  if (pending)
    separate(false);
  qsizetype from = 0, to = result.size();
  auto isBreakOrBlank = [](QChar c) { return c == u' ' || c == u'\n' || c == u'\r'; };
  while (from < to && isBreakOrBlank(result[from]))
    ++from;
  while (to > from && isBreakOrBlank(result[to - 1]))
    --to;
  return result.mid(from, to - from);
}
