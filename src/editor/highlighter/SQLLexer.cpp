/*
 * Connects the SQL scanner to a Scintilla editor. styleText scans whole lines, writes one style
 * byte per text byte and stores the range each line ends in as its line state, from which the
 * following line starts. Modified records the span touched by edits and how far the old styles
 * reached, so that styleText can stop as soon as a line past the edit ends as it did before.
 * UpdateStyles copies the highlighter's attributes into the lexer's styles, where style 0 is the
 * default and style n stands for token kind n - 1.
 */
#include "SQLLexer.h"

#include <Qsci/qsciscintilla.h>

#include <algorithm>

namespace {

// Scintilla's modification flags.
constexpr int cInsertText = 0x1;
constexpr int cDeleteText = 0x2;
constexpr int cBeforeInsert = 0x400;
constexpr int cBeforeDelete = 0x800;
// Bytes of styles written to the editor at once.
constexpr size_t cStyleBatch = 64 * 1024;

// Either of the two special values means that the attribute has no colour of its own.
QColor Resolve(TColor Value, TColor Fallback) {
  return ColorToQColor(Value == cHighlighterNoColor || Value == 0x20000000 ? Fallback : Value);
}

} // namespace

TDroqSQLLexer::TDroqSQLLexer(QObject* parent)
    : QsciLexerCustom(parent), FHighlighter(new TDroqSQLiteHighlighter(this)), FBaseFont(QsciLexer::defaultFont()) {
  // Changed words can change the tokens, so the text is scanned again; changed attributes leave
  // the tokens alone and need only new colours and fonts.
  connect(FHighlighter, &TDroqSQLHighlighter::WordsChanged, this, &TDroqSQLLexer::RestyleAll);
  connect(FHighlighter, &TDroqSyntaxHighlighter::AttributesChanged, this, &TDroqSQLLexer::UpdateStyles);
  UpdateStyles();
}

// Needs an attached editor; RestyleAll and styleText test for one before they get here.
long TDroqSQLLexer::Send(unsigned int Message, unsigned long WParam, long LParam) const {
  return editor()->SendScintilla(Message, WParam, LParam);
}

QString TDroqSQLLexer::description(int style) const {
  if (style == 0)
    return QStringLiteral("Default");
  // Style 6, for instance, is kind 5, tkIdentifier. Beyond the last style the empty string tells
  // QScintilla that the style does not exist.
  if (style <= cTokenKindCount) {
    if (const THighlighterAttributes* attribute = FHighlighter->KindAttribute(TtkTokenKind(style - 1)))
      return style - 1 == tkUnknown ? QStringLiteral("Unknown") : attribute->FriendlyName();
    return QStringLiteral("Null");
  }
  return QString();
}

QFont TDroqSQLLexer::defaultFont(int style) const {
  // Family and size come from the base font, while the attribute decides bold, italic, underline
  // and strike-out. Style 0 and the null kind keep the base font unchanged.
  QFont font = FBaseFont;
  const THighlighterAttributes* attribute =
      style > 0 && style <= cTokenKindCount ? FHighlighter->KindAttribute(TtkTokenKind(style - 1)) : nullptr;
  if (attribute) {
    font.setBold(attribute->Style().testFlag(TFont::fsBold));
    font.setItalic(attribute->Style().testFlag(TFont::fsItalic));
    font.setUnderline(attribute->Style().testFlag(TFont::fsUnderline));
    font.setStrikeOut(attribute->Style().testFlag(TFont::fsStrikeOut));
  }
  return font;
}

void TDroqSQLLexer::setFont(const QFont& f, int style) {
  // A negative style means all styles. The font then becomes the new base and each style is
  // derived from it, which keeps keywords bold. A font set for a single style lasts until the next
  // UpdateStyles.
  if (style >= 0) {
    QsciLexerCustom::setFont(f, style);
    return;
  }
  FBaseFont = f;
  for (int s = 0; s <= cTokenKindCount; ++s)
    QsciLexerCustom::setFont(defaultFont(s), s);
}

void TDroqSQLLexer::UpdateStyles() {
  const THighlighterAttributes* space = FHighlighter->SpaceAttri();
  const THighlighterAttributes* identifier = FHighlighter->IdentifierAttri();
  // The space background and the identifier foreground stand in for every attribute that has no
  // colour of its own, so the text keeps one common background.
  const TColor paper = space->Background() != cHighlighterNoColor ? space->Background() : clWindow;
  const TColor ink = identifier->Foreground() != cHighlighterNoColor ? identifier->Foreground() : clWindowText;
  for (int s = 0; s <= cTokenKindCount; ++s) {
    const THighlighterAttributes* attribute = s > 0 ? FHighlighter->KindAttribute(TtkTokenKind(s - 1)) : nullptr;
    setColor(Resolve(attribute ? attribute->Foreground() : ink, ink), s);
    setPaper(Resolve(attribute ? attribute->Background() : paper, paper), s);
    QsciLexerCustom::setFont(defaultFont(s), s);
  }
  setDefaultColor(Resolve(ink, clWindowText));
  setDefaultPaper(Resolve(paper, clWindow));
}

void TDroqSQLLexer::setEditor(QsciScintilla* editor) {
  // Without this, edits in the former editor would still be recorded as edits of the new one.
  if (QsciScintilla* old = this->editor())
    disconnect(old, &QsciScintillaBase::SCN_MODIFIED, this, nullptr);
  QsciLexerCustom::setEditor(editor);
  // A negative FDirtyEnd means that no edit is pending; positions from another document would be
  // meaningless here.
  FDirtyEnd = -1;
  if (editor)
    connect(editor, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char*, int length, int linesAdded, int, int, int, int, int) {
              Modified(position, type, length, linesAdded);
            });
}

void TDroqSQLLexer::Modified(int Position, int ModificationType, int Length, int LinesAdded) {
  if (!(ModificationType & (cInsertText | cDeleteText | cBeforeInsert | cBeforeDelete)))
    return;
  const long position = Position;
  const long length = Length;
  if (ModificationType & (cBeforeInsert | cBeforeDelete)) {
    if (FDirtyEnd < 0) {
      // Has to be read before the edit, because Scintilla pulls the end of the styled text back to
      // the place of the change. Further edits before the next styling keep this first value and
      // only adjust it.
      FValidEnd = Send(QsciScintillaBase::SCI_GETENDSTYLED);
      FDirtyStart = position;
      FDirtyEnd = position;
    }
    // The line whose end survives the edit: it keeps the range it ended in.
    const long survivor = ModificationType & cBeforeDelete ? position + length : position;
    FSavedState = int(Send(QsciScintillaBase::SCI_GETLINESTATE, Send(QsciScintillaBase::SCI_LINEFROMPOSITION, survivor)));
    return;
  }
  if (FDirtyEnd < 0) {
    // No notice came before the edit: nothing after it is known to be styled.
    FValidEnd = 0;
    FDirtyStart = position;
    FDirtyEnd = position;
  }
  const long line = Send(QsciScintillaBase::SCI_LINEFROMPOSITION, position);
  if (ModificationType & cInsertText) {
    if (LinesAdded > 0)
      Send(QsciScintillaBase::SCI_SETLINESTATE, line + LinesAdded, FSavedState);
    if (FValidEnd > position)
      FValidEnd += length;
    if (FDirtyEnd > position)
      FDirtyEnd += length;
    FDirtyEnd = std::max(FDirtyEnd, position + length);
  } else {
    if (LinesAdded < 0)
      Send(QsciScintillaBase::SCI_SETLINESTATE, line, FSavedState);
    // Moves the end back with the text, but not before the edit: with 500 valid, deleting 20 bytes
    // at 490 gives 490, not 480.
    if (FValidEnd > position)
      FValidEnd = std::max(position, FValidEnd - length);
    if (FDirtyEnd > position)
      FDirtyEnd = std::max(position, FDirtyEnd - length);
    FDirtyEnd = std::max(FDirtyEnd, position);
  }
  FDirtyStart = std::min(FDirtyStart, position);
}

void TDroqSQLLexer::RestyleAll() {
  UpdateStyles();
  if (!editor())
    return;
  // A pending edit would let styleText stop at the first line whose end state is unchanged,
  // leaving old word colours below it.
  FDirtyEnd = -1;
  // Marks the whole text as unstyled; the repaint then makes Scintilla ask for styles again.
  startStyling(0);
  editor()->viewport()->update();
}

void TDroqSQLLexer::styleText(int start, int end) {
  if (!editor())
    return;
  using B = QsciScintillaBase;
  // Styles reset by anything but an edit leave nothing after the edit known to be styled.
  if (FDirtyEnd >= 0 && Send(B::SCI_GETENDSTYLED) < std::min(FDirtyStart, FValidEnd))
    FDirtyEnd = -1;
  const long length = Send(B::SCI_GETLENGTH);
  const long lineCount = Send(B::SCI_GETLINECOUNT);
  // Goes back to the start of the line, since the scanner's state is known only at line ends.
  long line = Send(B::SCI_LINEFROMPOSITION, start);
  long pos = Send(B::SCI_POSITIONFROMLINE, line);
  auto range = TRangeState(line > 0 ? Send(B::SCI_GETLINESTATE, line - 1) : rsUnknown);
  startStyling(int(pos));
  // Styles go to the editor in batches of lines: each write makes Scintilla look at every line it
  // keeps laid out, which with word wrap is every line of the document.
  FStyles.clear();
  // Each write continues where the last one stopped, so the batches must be sent in order and
  // without gaps.
  const auto flush = [this] {
    if (!FStyles.empty())
      Send(B::SCI_SETSTYLINGEX, FStyles.size(), reinterpret_cast<long>(FStyles.data()));
    FStyles.clear();
  };
  while (pos < end && pos < length) {
    const long next = line + 1 < lineCount ? Send(B::SCI_POSITIONFROMLINE, line + 1) : length;
    const long size = next - pos;
    // The pointer is used for this line only and fetched anew for the next, as the scanner merely
    // keeps a view of the bytes.
    const auto* text = reinterpret_cast<const char*>(Send(B::SCI_GETRANGEPOINTER, pos, size));
    const size_t first = FStyles.size();
    FStyles.resize(first + size_t(size));
    FHighlighter->SetRange(range);
    FHighlighter->SetLine(QByteArrayView(text, size));
    // The last round gives an empty token at the line's end, for which the fill writes nothing.
    while (!FHighlighter->GetEol()) {
      FHighlighter->Next();
      std::fill(FStyles.begin() + first + FHighlighter->GetTokenPos(), FStyles.begin() + first + FHighlighter->GetTokenEnd(),
                char(StyleOf(FHighlighter->GetTokenKind())));
    }
    if (FStyles.size() >= cStyleBatch)
      flush();
    range = FHighlighter->GetRange();
    // The old state must be read before the next statement overwrites it, or the comparison below
    // would always succeed.
    const auto before = TRangeState(Send(B::SCI_GETLINESTATE, line));
    Send(B::SCI_SETLINESTATE, line, range);
    ++FLinesStyled;
    pos = next;
    ++line;
    // Past the edit, a line that ends as it did leaves what follows with the styles it had.
    if (FDirtyEnd >= 0 && pos > FDirtyEnd && range == before) {
      // Pending styles go out first, because startStyling moves the position at which they would
      // be written.
      flush();
      FDirtyEnd = -1;
      // Declares the old styles up to FValidEnd good again. If the scan stops at 300 and 5000 was
      // valid, styling resumes at 5000 and the text between is not scanned.
      if (FValidEnd > pos)
        startStyling(int(std::min(FValidEnd, length)));
      return;
    }
  }
  flush();
  // Styled as far as asked: what lies beyond is styled again when it is needed.
  if (FDirtyEnd >= 0 && (pos > FDirtyEnd || pos >= length))
    FDirtyEnd = -1;
}
