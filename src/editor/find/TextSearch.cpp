#include "TextSearch.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

bool IsAscii(QStringView Text) {
  const char16_t* units = Text.utf16();
  char16_t any = 0;
  for (qsizetype i = 0; i < Text.size(); ++i)
    any |= units[i];
  return any < 0x80;
}

char16_t AsciiLower(char16_t C) { return C >= u'A' && C <= u'Z' ? char16_t(C + 32) : C; }

// QRegularExpression's maximum for the engine's compiled-code stack: it retries a match that ran out
// of the default stack with one of this size.
constexpr std::size_t cExpressionStackStart = 32 * 1024;
constexpr std::size_t cExpressionStackMax = 512 * 1024;

} // namespace

// QRegularExpression makes a match context, a match buffer and a result object for every match: for
// the many short values of a grid that took more time than the matching. The same engine is called
// here with the pattern options QRegularExpression gives it (UTF, and caseless when case is ignored),
// so the answers are the same; any outcome but a match or no match is left to QRegularExpression.
struct TTextSearcher::TCompiledExpression {
  pcre2_code_16* Code = nullptr;
  pcre2_match_data_16* MatchData = nullptr;
  pcre2_match_context_16* Context = nullptr;
  pcre2_jit_stack_16* Stack = nullptr;

  ~TCompiledExpression() {
    pcre2_jit_stack_free_16(Stack);
    pcre2_match_context_free_16(Context);
    pcre2_match_data_free_16(MatchData);
    pcre2_code_free_16(Code);
  }

  static std::unique_ptr<TCompiledExpression> Make(const QString& Pattern, bool CaseSensitive) {
    auto compiled = std::make_unique<TCompiledExpression>();
    int error = 0;
    PCRE2_SIZE offset = 0;
    compiled->Code = pcre2_compile_16(reinterpret_cast<PCRE2_SPTR16>(Pattern.utf16()), PCRE2_SIZE(Pattern.size()),
                                      PCRE2_UTF | (CaseSensitive ? 0 : PCRE2_CASELESS), &error, &offset, nullptr);
    if (!compiled->Code)
      return nullptr;
    pcre2_jit_compile_16(compiled->Code, PCRE2_JIT_COMPLETE);
    compiled->MatchData = pcre2_match_data_create_from_pattern_16(compiled->Code, nullptr);
    compiled->Context = pcre2_match_context_create_16(nullptr);
    compiled->Stack = pcre2_jit_stack_create_16(cExpressionStackStart, cExpressionStackMax, nullptr);
    if (!compiled->MatchData || !compiled->Context || !compiled->Stack)
      return nullptr;
    pcre2_jit_stack_assign_16(compiled->Context, nullptr, compiled->Stack);
    return compiled;
  }
};

bool IsSearchWordChar(QChar C) { return C.isLetterOrNumber() || C == QLatin1Char('_'); }

TTextSearcher::TTextSearcher(const QString& Pattern, TTextSearchOptions Options)
    : FPattern(Pattern), FOptions(Options),
      FMatcher(Pattern, Options.CaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) {
  if (!FOptions.Regex && !FOptions.CaseSensitive && IsAscii(Pattern)) {
    FAsciiFolded.resize(Pattern.size());
    for (qsizetype i = 0; i < Pattern.size(); ++i)
      FAsciiFolded[i] = QChar(AsciiLower(Pattern[i].unicode()));
  }
  if (!FOptions.Regex)
    return;
  QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption;
  if (!FOptions.CaseSensitive)
    options |= QRegularExpression::CaseInsensitiveOption;
  FRegex = QRegularExpression(Pattern, options);
  if (!FRegex.isValid())
    throw ETextSearchError(QStringLiteral("%1 at offset %2").arg(FRegex.errorString()).arg(FRegex.patternErrorOffset()));
  FRegex.optimize();
  FCompiled = TCompiledExpression::Make(Pattern, FOptions.CaseSensitive);
}

TTextSearcher::~TTextSearcher() = default;

qsizetype TTextSearcher::IndexOfPlain(QStringView Text, qsizetype From) const {
  // Case-blind, QStringMatcher folds every unit through the Unicode tables. Over ASCII alone folding is
  // A to Z into lower case, so while the units passed over are ASCII they are compared here; any other
  // unit (a few fold into ASCII letters) leaves the text to QStringMatcher. Units are looked at only up
  // to the match found, so that finding every match of a long text stays linear.
  const qsizetype length = FAsciiFolded.size();
  const qsizetype size = Text.size();
  if (length == 0 || From < 0 || From > size)
    return FMatcher.indexIn(Text, From);
  const char16_t* text = Text.utf16();
  const auto* pattern = reinterpret_cast<const char16_t*>(FAsciiFolded.constData());
  const char16_t first = pattern[0];
  const char16_t firstUpper = first >= u'a' && first <= u'z' ? char16_t(first - 32) : first;
  // A match starts before Starts; its units after the first compare equal to ASCII, so are ASCII.
  const qsizetype starts = size - length + 1;
  const auto matchesAt = [&](qsizetype at) {
    qsizetype i = 1;
    while (i < length && AsciiLower(text[at + i]) == pattern[i])
      ++i;
    return i == length;
  };
  qsizetype at = From;
#ifdef __SSE2__
  const __m128i a = _mm_set1_epi16(short(first));
  const __m128i b = _mm_set1_epi16(short(firstUpper));
  const __m128i nonAscii = _mm_set1_epi16(short(0xFF80));
  for (; at + 8 <= size; at += 8) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, nonAscii), _mm_setzero_si128())) != 0xFFFF)
      return FMatcher.indexIn(Text, From);
    if (at >= starts)
      continue;
    unsigned mask = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(units, a), _mm_cmpeq_epi16(units, b))));
    while (mask != 0) {
      const qsizetype candidate = at + (__builtin_ctz(mask) >> 1);
      if (candidate >= starts)
        break;
      if (matchesAt(candidate))
        return candidate;
      mask &= mask - 1;
      mask &= mask - 1;
    }
  }
#endif
  for (; at < size; ++at) {
    const char16_t unit = text[at];
    if (unit >= 0x80)
      return FMatcher.indexIn(Text, From);
    if (at < starts && (unit == first || unit == firstUpper) && matchesAt(at))
      return at;
  }
  return -1;
}

TTextMatch TTextSearcher::MatchExpression(QStringView Text, qsizetype From) const {
  // Whether the engine stopped at a limit of its own (rather than at text it cannot read).
  bool limit = false;
  if (FCompiled) {
    const int result =
        pcre2_match_16(FCompiled->Code, reinterpret_cast<PCRE2_SPTR16>(Text.utf16()), PCRE2_SIZE(Text.size()),
                       PCRE2_SIZE(From), 0, FCompiled->MatchData, FCompiled->Context);
    if (result == PCRE2_ERROR_NOMATCH)
      return {};
    if (result > 0) {
      const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer_16(FCompiled->MatchData);
      return {qsizetype(offsets[0]), qsizetype(offsets[1] - offsets[0])};
    }
    limit = result == PCRE2_ERROR_MATCHLIMIT || result == PCRE2_ERROR_DEPTHLIMIT || result == PCRE2_ERROR_HEAPLIMIT ||
            result == PCRE2_ERROR_JIT_STACKLIMIT;
  }
  const QRegularExpressionMatch m = FRegex.match(Text, From);
  // A match stopped by a limit is no answer, and taken for "no match" it would read as "not found".
  if (!m.isValid() && limit)
    throw ETextSearchError(cPatternTooComplex);
  if (!m.hasMatch())
    return {};
  return {m.capturedStart(), m.capturedLength()};
}

bool TTextSearcher::IsWholeWord(QStringView Text, qsizetype Start, qsizetype End) const {
  if (!FOptions.WholeWords)
    return true;
  if (Start > 0 && IsSearchWordChar(Text.at(Start - 1)))
    return false;
  return End >= Text.size() || !IsSearchWordChar(Text.at(End));
}

TTextMatch TTextSearcher::Next(QStringView Text, qsizetype From, qsizetype To) const {
  if (FPattern.isEmpty())
    return {};
  qsizetype at = From;
  while (at < To) {
    qsizetype start = -1;
    qsizetype length = 0;
    if (FOptions.Regex) {
      const TTextMatch m = MatchExpression(Text, at);
      if (!m.Found())
        return {};
      start = m.Start;
      length = m.Length;
      if (length == 0) {
        // An empty match counts for nothing; look again one character on.
        at = start + 1;
        continue;
      }
    } else {
      start = IndexOfPlain(Text, at);
      if (start < 0)
        return {};
      length = FPattern.size();
    }
    if (start + length > To)
      return {};
    if (IsWholeWord(Text, start, start + length))
      return {start, length};
    at = start + 1;
  }
  return {};
}

TTextMatch TTextSearcher::Find(const QString& Text, qsizetype From, qsizetype To, bool Backwards) const {
  From = std::clamp<qsizetype>(From, 0, Text.size());
  To = std::clamp<qsizetype>(To, From, Text.size());
  if (!Backwards)
    return Next(Text, From, To);
  if (!FOptions.Regex) {
    // A plain text can be looked for from the end directly.
    const Qt::CaseSensitivity cs = FOptions.CaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    qsizetype at = To - FPattern.size();
    while (!FPattern.isEmpty() && at >= From) {
      const qsizetype start = Text.lastIndexOf(FPattern, at, cs);
      if (start < From)
        break;
      if (IsWholeWord(Text, start, start + FPattern.size()))
        return {start, FPattern.size()};
      at = start - 1;
    }
    return {};
  }
  TTextMatch last;
  for (TTextMatch m = Next(Text, From, To); m.Found(); m = Next(Text, m.End(), To))
    last = m;
  return last;
}

QString TTextSearcher::Replacement(const QString& Text, const TTextMatch& Match, const QString& Template) const {
  if (!FOptions.Regex || !Match.Found())
    return Template;
  // The same match again, now with its groups: anchored where it was found, the text before it seen
  // as before (look-behinds).
  const QRegularExpressionMatch m =
      FRegex.match(Text, Match.Start, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
  QString result;
  result.reserve(Template.size());
  for (qsizetype i = 0; i < Template.size(); ++i) {
    const QChar c = Template.at(i);
    const bool escape = c == u'\\' || c == u'$';
    if (!escape || i + 1 >= Template.size()) {
      result += c;
      continue;
    }
    const QChar next = Template.at(i + 1);
    if (next == c) {
      result += c;
      ++i;
    } else if (next.isDigit() && next.unicode() < 0x80) {
      if (m.hasMatch())
        result += m.captured(next.digitValue());
      ++i;
    } else {
      result += c;
    }
  }
  return result;
}

QList<TTextMatch> TTextSearcher::FindAll(const QString& Text, qsizetype From, qsizetype To) const {
  From = std::clamp<qsizetype>(From, 0, Text.size());
  To = std::clamp<qsizetype>(To, From, Text.size());
  QList<TTextMatch> matches;
  for (TTextMatch m = Next(Text, From, To); m.Found(); m = Next(Text, m.End(), To))
    matches.append(m);
  return matches;
}

bool TTextSearcher::Contains(QStringView Text) const { return Next(Text, 0, Text.size()).Found(); }
