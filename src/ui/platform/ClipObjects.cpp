/*
 * Turns a TClipObjects into UTF-8 component text and parses such text back, and offers copy, query
 * and paste calls that pass the registered format number on to the general clipboard functions.
 * Writing assembles one string from quoted literals; reading drives a small cursor-based tokenizer
 * that raises EReadError at the first token that does not fit. The format number is shared by the
 * clipboard calls and stays 0 until ClipObjectsModuleStart has run, which must happen before
 * copying or querying.
 */
#include "ClipObjects.h"

#include "ClipTools.h"
#include "System.Rtti.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

// 0 means not registered yet; ClipObjectsModuleStart also uses that value to tell its first call
// from later ones.
uint GClipObjectsFormat = 0;

const QString ClassName = QStringLiteral("TClipObjects");

// A text as a string expression of form files: printable ASCII between apostrophes (an apostrophe
// doubled), every other UTF-16 unit as #code.
QString StringLiteral(const QString& Value) {
  // The flag quoted tells whether an apostrophe is open, so a change between printable and coded
  // characters closes or reopens the quotes: a, tab, b becomes 'a'#9'b'. A character outside the
  // BMP is written as its two surrogates, so U+1F600 gives #55357#56832.
  QString result;
  bool quoted = false;
  for (const QChar c : Value) {
    const char16_t u = c.unicode();
    if (u >= 0x20 && u < 0x7F) {
      if (!quoted) {
        result += QLatin1Char('\'');
        quoted = true;
      }
      result += c;
      if (u == '\'')
        result += c;
    } else {
      if (quoted) {
        result += QLatin1Char('\'');
        quoted = false;
      }
      result += QLatin1Char('#') + QString::number(u);
    }
  }
  if (quoted)
    result += QLatin1Char('\'');
  // Only an empty Value gets here with nothing written. The explicit pair of apostrophes is needed
  // because TTextReader::String refuses a value that starts with neither an apostrophe nor #.
  if (result.isEmpty())
    result = QStringLiteral("''");
  return result;
}

[[noreturn]] void InvalidFormat() { throw EReadError(QStringLiteral("Invalid stream format")); }

// Reads the text form token by token; the form has no nesting, so no recursion either.
class TTextReader {
public:
  explicit TTextReader(const QString& Text) : FText(Text) {}

  // Line breaks count as blanks, so the layout between tokens carries no meaning.
  void SkipBlanks() {
    while (FPos < FText.size() && FText[FPos].isSpace())
      ++FPos;
  }
  bool AtEnd() {
    SkipBlanks();
    return FPos >= FText.size();
  }
  bool PeekChar(QChar C) {
    SkipBlanks();
    return FPos < FText.size() && FText[FPos] == C;
  }
  void Expect(QChar C) {
    if (!PeekChar(C))
      InvalidFormat();
    ++FPos;
  }
  // A name, dots included ("Items.Strings").
  QString Ident() {
    SkipBlanks();
    const qsizetype start = FPos;
    while (FPos < FText.size() &&
           (FText[FPos].isLetterOrNumber() || FText[FPos] == QLatin1Char('_') || FText[FPos] == QLatin1Char('.')))
      ++FPos;
    // An empty name also covers the end of the text, so input cut off before "end" raises an error
    // instead of keeping the caller's loop running.
    if (FPos == start)
      InvalidFormat();
    return FText.mid(start, FPos - start);
  }
  bool PeekString() {
    SkipBlanks();
    return FPos < FText.size() && (FText[FPos] == QLatin1Char('\'') || FText[FPos] == QLatin1Char('#'));
  }
  // Quoted parts and #codes, run together or joined by "+".
  QString String() {
    if (!PeekString())
      InvalidFormat();
    QString result;
    // The tests for an apostrophe and # do not skip blanks, so only parts that touch are joined:
    // 'a'#9 is one string, while 'a' 'b' is two list items. Only "+" may have blanks around it.
    for (;;) {
      if (FPos < FText.size() && FText[FPos] == QLatin1Char('\'')) {
        ++FPos;
        for (;;) {
          // A quoted part must close on its own line; a line break inside a value has to come as
          // #13 or #10.
          if (FPos >= FText.size() || FText[FPos] == QLatin1Char('\n') || FText[FPos] == QLatin1Char('\r'))
            InvalidFormat();
          if (FText[FPos] == QLatin1Char('\'')) {
            // Two apostrophes in a row stand for one character and keep the part open; a single
            // one closes it.
            if (FPos + 1 < FText.size() && FText[FPos + 1] == QLatin1Char('\'')) {
              result += QLatin1Char('\'');
              FPos += 2;
              continue;
            }
            ++FPos;
            break;
          }
          result += FText[FPos++];
        }
      } else if (FPos < FText.size() && FText[FPos] == QLatin1Char('#')) {
        ++FPos;
        const qsizetype start = FPos;
        // isDigit also accepts digits of other scripts, hence the extra limit to ASCII.
        while (FPos < FText.size() && FText[FPos].isDigit() && FText[FPos].unicode() < 0x80)
          ++FPos;
        bool ok = false;
        const uint code = FText.mid(start, FPos - start).toUInt(&ok);
        // The conversion fails for # without digits and for numbers too large for uint; anything
        // above 65535 would not fit one UTF-16 unit.
        if (!ok || code > 0xFFFF)
          InvalidFormat();
        result += QChar(static_cast<char16_t>(code));
      } else if (PeekChar(QLatin1Char('+'))) {
        ++FPos;
        if (!PeekString())
          InvalidFormat();
      } else {
        return result;
      }
    }
  }

private:
  const QString FText;
  qsizetype FPos = 0;
};

} // namespace

QString ClipObjectsMimeType() { return GClipObjectsFormat ? ClipboardFormatMimeType(GClipObjectsFormat) : QString(); }

uint ClipObjectsClipboardFormat() { return GClipObjectsFormat; }

void ClipObjectsModuleStart() {
  if (GClipObjectsFormat != 0)
    return;
  GClipObjectsFormat = RegisterClipboardFormat(QStringLiteral("clip objects"));
  RegisterClass<TClipObjects>();
}

// An empty alias or list is left out, and the reader then keeps the new object's empty default, so
// the round trip still holds. An object with neither becomes just the "object" and "end" lines.
QByteArray ClipObjectsToTextBytes(const TClipObjects& Objects) {
  QString text = QStringLiteral("object ") + ClassName + QLatin1Char('\n');
  if (!Objects.DatabaseAlias().isEmpty())
    text += QStringLiteral("  DatabaseAlias = ") + StringLiteral(Objects.DatabaseAlias()) + QLatin1Char('\n');
  if (!Objects.Items().isEmpty()) {
    text += QStringLiteral("  Items.Strings = (");
    for (const QString& item : Objects.Items())
      text += QStringLiteral("\n    ") + StringLiteral(item);
    text += QStringLiteral(")\n");
  }
  text += QStringLiteral("end\n");
  return text.toUtf8();
}

std::unique_ptr<TClipObjects> TextBytesToClipObjects(const QByteArray& Bytes) {
  if (Bytes.isEmpty())
    return nullptr;
  TTextReader reader(QString::fromUtf8(Bytes));
  if (reader.Ident() != QLatin1String("object"))
    InvalidFormat();
  // Form text may also put an instance name before the class, as in "object Name: TClipObjects";
  // the name is read and dropped.
  QString className = reader.Ident();
  if (reader.PeekChar(QLatin1Char(':'))) {
    reader.Expect(QLatin1Char(':'));
    className = reader.Ident();
  }
  if (className != ClassName)
    throw EReadError(QStringLiteral("Clipboard data is not a %1: found class %2").arg(ClassName, className));
  auto result = std::make_unique<TClipObjects>();
  // Properties may come in either order, and a repeated one replaces the earlier value. Names are
  // compared case-sensitively.
  for (;;) {
    const QString name = reader.Ident();
    if (name == QLatin1String("end"))
      break;
    reader.Expect(QLatin1Char('='));
    if (name == QLatin1String("DatabaseAlias")) {
      result->SetDatabaseAlias(reader.String());
    } else if (name == QLatin1String("Items.Strings")) {
      reader.Expect(QLatin1Char('('));
      QStringList items;
      // If the closing parenthesis is missing, String raises an error at the first token that is
      // not a string, or at the end of the text, so the loop cannot run on.
      while (!reader.PeekChar(QLatin1Char(')')))
        items.append(reader.String());
      reader.Expect(QLatin1Char(')'));
      result->SetItems(items);
    } else {
      throw EReadError(QStringLiteral("Error reading %1.%2: Property %2 does not exist").arg(ClassName, name));
    }
  }
  // Blanks after "end" are accepted, further tokens are not.
  if (!reader.AtEnd())
    InvalidFormat();
  return result;
}

void CopyClipObjectsToClipboard(const TClipObjects& Objects) {
  Assert(GClipObjectsFormat != 0, QStringLiteral("Clip objects format not registered"));
  CopyComponentToClipboard(GClipObjectsFormat, Objects);
}

bool ClipboardHasClipObjects() {
  Assert(GClipObjectsFormat != 0, QStringLiteral("Clip objects format not registered"));
  return ClipboardHasFormat(GClipObjectsFormat);
}

// Needs no registered format: number 0 has no MIME type, so the lookup fails and result stays
// null.
std::unique_ptr<TClipObjects> PasteClipObjectsFromClipboard() {
  std::unique_ptr<TClipObjects> result;
  PasteComponentFromClipboard(GClipObjectsFormat, result);
  return result;
}
