#include "SQLite3.SplitSQL.h"

#include "SQLite3.TinyParser.h"

#include <algorithm>
#include <deque>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <memory>

namespace {

constexpr qsizetype cSplitCacheTextLimit = 1048576;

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

// The first index I from From on where the characters I and I + 1 are the ASCII letters First and
// Second in either case; Last + 1 when I would pass Last. Scripts of many megabytes are searched on
// every split, so eight positions are tested at a time; a pair of letters is rare enough that few
// candidates reach the full comparison.
qsizetype FindLetterPair(const char16_t* s, qsizetype from, qsizetype last, char16_t first, char16_t second) {
  const char16_t lower1 = first | 0x20, lower2 = second | 0x20;
  qsizetype i = from;
#if defined(__SSE2__)
  const __m128i bit = _mm_set1_epi16(0x20);
  const __m128i wanted1 = _mm_set1_epi16(static_cast<short>(lower1));
  const __m128i wanted2 = _mm_set1_epi16(static_cast<short>(lower2));
  for (; i + 8 <= last; i += 8) { // s[i + 8] still lies in the text
    const __m128i c1 = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), bit);
    const __m128i c2 = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 1)), bit);
    const __m128i hit = _mm_and_si128(_mm_cmpeq_epi16(c1, wanted1), _mm_cmpeq_epi16(c2, wanted2));
    if (const int mask = _mm_movemask_epi8(hit))
      return i + __builtin_ctz(static_cast<unsigned>(mask)) / 2;
  }
#endif
  for (; i <= last; ++i)
    if ((s[i] | 0x20) == lower1 && (s[i + 1] | 0x20) == lower2)
      return i;
  return last + 1;
}

bool IsSplitSpecial(char16_t c) {
  return c == u'\'' || c == u'"' || c == u'`' || c == u'[' || c == u'-' || c == u'/' || c == u';';
}

// The index of the next character from From on that the character splitter acts on (a quote, the
// start of a comment, a semicolon); N when none. Eight characters are tested at a time.
qsizetype NextSplitSpecial(const char16_t* s, qsizetype from, qsizetype n) {
  qsizetype i = from;
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi16(u'\''), doubleQuote = _mm_set1_epi16(u'"'), backquote = _mm_set1_epi16(u'`'),
                bracket = _mm_set1_epi16(u'['), dash = _mm_set1_epi16(u'-'), slash = _mm_set1_epi16(u'/'),
                semicolon = _mm_set1_epi16(u';');
  for (; i + 8 <= n; i += 8) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(c, quote), _mm_cmpeq_epi16(c, doubleQuote)),
                     _mm_or_si128(_mm_cmpeq_epi16(c, backquote), _mm_cmpeq_epi16(c, bracket))),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(c, dash), _mm_cmpeq_epi16(c, slash)), _mm_cmpeq_epi16(c, semicolon)));
    if (const int mask = _mm_movemask_epi8(hit))
      return i + __builtin_ctz(static_cast<unsigned>(mask)) / 2;
  }
#endif
  for (; i < n; ++i)
    if (IsSplitSpecial(s[i]))
      return i;
  return n;
}

// Whether Text holds Word (upper-case ASCII, two letters at least) with ASCII letters compared
// case-insensitively, as in the ASCII upper-cased text; no other letter folds.
bool ContainsWord(const QString& Text, QLatin1StringView Word) {
  const auto* s = reinterpret_cast<const char16_t*>(Text.utf16());
  const qsizetype last = Text.size() - Word.size();
  const auto first = static_cast<char16_t>(Word[0].unicode()), second = static_cast<char16_t>(Word[1].unicode());
  for (qsizetype i = FindLetterPair(s, 0, last, first, second); i <= last;
       i = FindLetterPair(s, i + 1, last, first, second)) {
    qsizetype k = 2;
    for (; k < Word.size(); ++k) {
      const char16_t c = s[i + k];
      if ((c >= u'a' && c <= u'z' ? char16_t(c - 32) : c) != Word[k].unicode())
        break;
    }
    if (k == Word.size())
      return true;
  }
  return false;
}

// Trigger bodies hold ";" inside the statement: only the token splitter keeps them whole.
bool NeedsTokenSplit(const QString& Text) {
  return ContainsWord(Text, QLatin1StringView("TRIGGER")) && ContainsWord(Text, QLatin1StringView("CREATE"));
}

} // namespace

qsizetype SkipQuotedOrComment(QStringView Text, qsizetype Index, qsizetype From) {
  const qsizetype n = Text.size();
  if (Index < 0 || Index >= n)
    return Index;
  const char16_t c = Text[Index].unicode();
  const char16_t next = Index + 1 < n ? Text[Index + 1].unicode() : char16_t(0);
  switch (c) {
  case u'\'':
  case u'"':
  case u'`':
  case u'[': {
    const qsizetype close = Text.indexOf(QChar(c == u'[' ? u']' : c), std::max(Index + 1, From));
    return close < 0 ? n : close + 1;
  }
  case u'-':
    if (next != u'-')
      return Index;
    // The engine ends a line comment at a line feed only: a bare carriage return is inside it.
    {
      const qsizetype lineFeed = Text.indexOf(u'\n', std::max(Index + 2, From));
      return lineFeed < 0 ? n : lineFeed;
    }
  case u'/': {
    if (next != u'*')
      return Index;
    const qsizetype close = Text.indexOf(u"*/", std::max(Index + 2, From));
    return close < 0 ? n : close + 2;
  }
  default:
    return Index;
  }
}

QStringList& SplitCacheLookup(const QString& Text) { return SplitCache().Lookup(Text); }

void SplitSQL(const QString& Text, QStringList& List) {
  List.clear();
  if (Text.isEmpty())
    return;
  // A large script is split once by whoever runs it: kept in the cache it would hold its text and a
  // copy in pieces long after the run.
  if (Text.size() > cSplitCacheTextLimit) {
    if (NeedsTokenSplit(Text))
      SplitSQLByTokens(Text, List);
    else
      SplitSQLByChars(Text, List);
    return;
  }
  QStringList& pieces = SplitCacheLookup(Text);
  if (pieces.isEmpty()) {
    if (NeedsTokenSplit(Text))
      SplitSQLByTokens(Text, pieces);
    else
      SplitSQLByChars(Text, pieces);
  }
  List = pieces;
}

namespace {

template <class TSink> void ScanSplitByChars(const QString& Text, TSink&& Cut) {
  const auto* s = reinterpret_cast<const char16_t*>(Text.utf16());
  const qsizetype n = Text.size();
  qsizetype start = 0;
  for (qsizetype i = NextSplitSpecial(s, 0, n); i < n; i = NextSplitSpecial(s, i + 1, n)) {
    if (s[i] == u';') {
      Cut(start, i + 1 - start);
      start = i + 1;
      continue;
    }
    // Everything up to the closing character is inside a quote or comment; unterminated, the rest is.
    const qsizetype after = SkipQuotedOrComment(Text, i);
    if (after > i)
      i = after - 1;
  }
  if (start < n)
    Cut(start, n - start);
}

template <class TSink> void ScanSplitByTokens(const QString& Text, TSink&& Cut) {
  enum { Normal, TriggerHeader, TriggerBody } state = Normal;
  // Only the last two tokens and the first one of the current statement are ever looked at.
  QStringView back1, back2;
  qsizetype index = -1; // the current token's
  qsizetype start = 0;  // the index of the first token of the current statement
  int startPos = 0;     // ... and its position in the text
  int caseDepth = 0;
  int lastEnd = 0;  // where the last piece ended
  int tokenEnd = 0; // where the current token ends
  bool anyPiece = false;

  auto cut = [&]() {
    const int from = anyPiece ? startPos : 0;
    Cut(from, tokenEnd - from);
    lastEnd = tokenEnd;
    anyPiece = true;
    state = Normal;
  };

  // Called for every token of scripts of many megabytes: inlined into the scan. Comments are read as
  // the engine reads them, so a piece ends where the engine's statement ends.
  ScanTokens<tcEngine>(
      Text, [&](const TTokenSpan& token) __attribute__((always_inline)) {
        ++index;
        const QStringView value = QStringView(Text).mid(token.Start, token.Size);
        tokenEnd = token.Start + token.Size;
        if (index == start)
          startPos = token.Start;
        if (index <= start + 2 && SameWord(value, "TRIGGER") &&
            ((index >= 1 && SameWord(back1, "CREATE")) ||
             (index >= 2 && SameWord(back2, "CREATE") && (SameWord(back1, "TEMPORARY") || SameWord(back1, "TEMP")))))
          state = TriggerHeader;
        switch (state) {
        case Normal:
          if (token.Kind == ttSemicolon) {
            cut();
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
          if (index >= 1 && SameWord(back1, "END")) {
            // An END that closes a CASE is followed by anything but the ";" ending the trigger.
            if (token.Kind == ttSemicolon && caseDepth == 0) {
              cut();
              start = index + 1;
            }
            if (caseDepth > 0)
              --caseDepth;
          }
          break;
        }
        back2 = back1;
        back1 = value;
      });

  if (index >= 0 && start <= index)
    cut();
  if (lastEnd < Text.size())
    Cut(lastEnd, Text.size() - lastEnd);
}

} // namespace

void SplitSQLByChars(const QString& Text, QStringList& List) {
  List.clear();
  ScanSplitByChars(Text, [&](qsizetype start, qsizetype length) { List.append(Text.mid(start, length)); });
}

void SplitSQLByTokens(const QString& Text, QStringList& List) {
  List.clear();
  ScanSplitByTokens(Text, [&](qsizetype start, qsizetype length) { List.append(Text.mid(start, length)); });
}

void SplitSQLRanges(const QString& Text, std::vector<TSQLRange>& Ranges) {
  Ranges.clear();
  if (Text.isEmpty())
    return;
  auto add = [&](qsizetype start, qsizetype length) { Ranges.push_back({start, length}); };
  if (NeedsTokenSplit(Text))
    ScanSplitByTokens(Text, add);
  else
    ScanSplitByChars(Text, add);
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
