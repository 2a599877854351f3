#include "DataMigration.ScriptText.h"

#include "SQLScript.h"
#include "SQLite3.SplitSQL.h"

#include <QIODevice>
#include <vector>

const TEncoding& ScriptAsciiEncoding() {
  static const TEncoding ascii = [] {
    std::optional<TEncoding> found = TEncoding::GetEncoding(QStringLiteral("US-ASCII"));
    Q_ASSERT(found.has_value());
    return *found;
  }();
  return ascii;
}

QList<const TEncoding*> ScriptEncodings() {
  return {&TEncoding::UTF8(), &TEncoding::Unicode(), &TEncoding::BigEndianUnicode(), &ScriptAsciiEncoding(),
          &TEncoding::Default()};
}

bool AppendEncodedText(const TEncoding& Encoding, QStringView Text, QByteArray& Bytes) {
  switch (Encoding.Kind()) {
  case TEncoding::TKind::Utf8:
    Bytes += Text.toUtf8();
    return true;
  case TEncoding::TKind::Utf16LE:
  case TEncoding::TKind::Utf16BE: {
    const qsizetype at = Bytes.size();
    Bytes.resize(at + Text.size() * 2);
    char* out = Bytes.data() + at;
    const bool little = Encoding.Kind() == TEncoding::TKind::Utf16LE;
    for (const QChar c : Text) {
      const char16_t u = c.unicode();
      *out++ = char(little ? u & 0xFF : u >> 8);
      *out++ = char(little ? u >> 8 : u & 0xFF);
    }
    return true;
  }
  default:
    break;
  }
  if (&Encoding == &ScriptAsciiEncoding() || Encoding == ScriptAsciiEncoding()) {
    const qsizetype at = Bytes.size();
    Bytes.resize(at + Text.size());
    char* out = Bytes.data() + at;
    for (const QChar c : Text) {
      if (c.unicode() > 0x7F) {
        Bytes.truncate(at);
        return false;
      }
      *out++ = char(c.unicode());
    }
    return true;
  }
  const QString text = Text.toString();
  const QByteArray bytes = Encoding.GetBytes(text);
  if (Encoding.GetString(bytes) != text)
    return false;
  Bytes += bytes;
  return true;
}

TEncoding ScriptReadEncoding(const QByteArray& Head, const TEncoding& Chosen) {
  // The longer mark first: FF FE also starts the UTF-32 little-endian mark, which no script uses.
  for (const TEncoding* encoding : {&TEncoding::UTF8(), &TEncoding::Unicode(), &TEncoding::BigEndianUnicode()})
    if (Head.startsWith(encoding->GetPreamble()))
      return *encoding;
  return Chosen;
}

TEncoding ScriptReadEncoding(QIODevice* Stream, const TEncoding& Chosen) {
  return ScriptReadEncoding(Stream->peek(4), Chosen);
}

bool IsBlankSQL(QStringView Text) {
  const qsizetype n = Text.size();
  for (qsizetype i = 0; i < n;) {
    const QChar c = Text[i];
    if (c.isSpace()) {
      ++i;
      continue;
    }
    if (c != u'-' && c != u'/')
      return false;
    const qsizetype after = SkipQuotedOrComment(Text, i);
    if (after == i)
      return false;
    i = after;
  }
  return true;
}

// ---- TScriptStatementReader ---------------------------------------------------------------------

void TScriptStatementReader::Append(QStringView Text) {
  if (FStart > 0) {
    // Once per piece, not once per statement: the text before the unfinished statement goes.
    FText.remove(0, FStart);
    FScan -= FStart;
    if (FOpen >= 0)
      FOpen -= FStart;
    FStart = 0;
  }
  FText.append(Text);
}

namespace {

bool IsSplitSpecial(char16_t c) {
  return c == u';' || c == u'\'' || c == u'"' || c == u'`' || c == u'[' || c == u'-' || c == u'/';
}

// Whether the literal or comment opened at Open and skipped up to After is closed: After is the end
// of the text both for one closed by its last characters and for one still open.
bool ClosedAt(QStringView Text, qsizetype Open, qsizetype After) {
  if (After < Text.size())
    return true;
  const char16_t c = Text[Open].unicode();
  switch (c) {
  case u'-': // a line comment ends before its line break, never at the end of the text
    return false;
  case u'/':
    return After - Open >= 4 && Text[After - 2] == u'*' && Text[After - 1] == u'/';
  default:
    return After - Open >= 2 && Text[After - 1] == (c == u'[' ? u']' : c);
  }
}

} // namespace

bool TScriptStatementReader::Scan(bool Final, qsizetype& End) {
  const QStringView text(FText);
  const qsizetype n = text.size();
  const char16_t* s = reinterpret_cast<const char16_t*>(FText.utf16());
  qsizetype i = FScan;
  if (FOpen >= 0) {
    const qsizetype after = SkipQuotedOrComment(text, FOpen, FScan);
    if (!ClosedAt(text, FOpen, after)) {
      // "*/" may be cut between two pieces: its first character is searched again.
      FScan = std::max(FOpen + 1, n - 1);
      return false;
    }
    FOpen = -1;
    i = after;
  }
  for (; i < n; ++i) {
    const char16_t c = s[i];
    if (!IsSplitSpecial(c))
      continue;
    if (c == u';') {
      if (TriggerComplete(i + 1)) {
        End = i + 1;
        FScan = End;
        return true;
      }
      continue;
    }
    if ((c == u'-' || c == u'/') && i + 1 == n && !Final) {
      // The second character of a comment opener may come with the next piece.
      FScan = i;
      return false;
    }
    const qsizetype after = SkipQuotedOrComment(text, i);
    if (after == i)
      continue;
    if (!ClosedAt(text, i, after)) {
      FOpen = i;
      FScan = std::max(i + 1, n - 1);
      return false;
    }
    i = after - 1;
  }
  FScan = n;
  return false;
}

bool TScriptStatementReader::TriggerComplete(qsizetype End) const {
  const QStringView statement = QStringView(FText).mid(FStart, End - FStart);
  if (LeadingWord(statement).compare(QLatin1StringView("CREATE"), Qt::CaseInsensitive) != 0 ||
      !statement.contains(QLatin1StringView("TRIGGER"), Qt::CaseInsensitive))
    return true;
  // The splitter decides where a trigger ends: a statement that it ends at this ";" leaves a ";"
  // added after it as a piece of its own.
  const QString probe = statement.toString() + QStringLiteral("\n;");
  std::vector<TSQLRange> ranges;
  SplitSQLRanges(probe, ranges);
  return ranges.size() >= 2;
}

bool TScriptStatementReader::Next(QString& Statement) {
  qsizetype end = 0;
  while (Scan(false, end)) {
    const QStringView piece = QStringView(FText).mid(FStart, end - FStart);
    FStart = end;
    if (!IsBlankSQL(piece)) {
      Statement = piece.toString();
      return true;
    }
  }
  return false;
}

bool TScriptStatementReader::Finish(QString& Statement) {
  qsizetype end = 0;
  while (Scan(true, end)) {
    const QStringView piece = QStringView(FText).mid(FStart, end - FStart);
    FStart = end;
    if (!IsBlankSQL(piece)) {
      Statement = piece.toString();
      return true;
    }
  }
  const QStringView rest = QStringView(FText).mid(FStart);
  FStart = FText.size();
  FScan = FStart;
  FOpen = -1;
  if (IsBlankSQL(rest))
    return false;
  Statement = rest.toString();
  return true;
}
