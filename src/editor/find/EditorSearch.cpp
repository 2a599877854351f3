/*
 * Runs find and replace over a code editor's text with options kept between runs. The dialog step
 * copies the kept options into a dialog and, on OK, back out, then starts a run. The run builds a
 * searcher, picks the range of text to look at, and either selects one match or walks a list of
 * matches with a question for each. Searching works on a snapshot in character positions while the
 * editor's edit messages take UTF-8 byte positions, so matches are converted before the first
 * edit. The confirmation dialog is shared by the questions of one run and destroyed at its end.
 */
#include "EditorSearch.h"

#include "MessageDlg.h"
#include "SearchDialogs.h"
#include "SQLEditor.h"
#include "System.ScopeGuard.h"
#include "TextSearch.h"

#include <QApplication>
#include <memory>

namespace {

// The editor's selection as character positions.
struct TSelection {
  int Start = 0;
  int End = 0;
};

TSelection EditorSelection(TDroqSQLEditor* Editor) {
  const int start = Editor->SelStart();
  return {start, start + Editor->SelLength()};
}

// Selects [Start, End) with the caret at Caret (one of the two).
void SelectChars(TDroqSQLEditor* Editor, int Start, int End, bool CaretAtStart) {
  // With the caret at the start the anchor goes to End: [3, 8) is then sent as the byte positions
  // of anchor 8 and caret 3, which leaves the caret at the match's leading edge for a backward
  // search.
  const long anchor = Editor->CharToBytePos(CaretAtStart ? End : Start);
  const long caret = Editor->CharToBytePos(CaretAtStart ? Start : End);
  Editor->SendScintilla(QsciScintillaBase::SCI_SETSEL, anchor, caret);
}

// Replaces the bytes [Start, End) of the editor's text; answers the length of what went in.
qsizetype ReplaceBytes(TDroqSQLEditor* Editor, qsizetype Start, qsizetype End, const QString& Text) {
  const QByteArray bytes = Text.toUtf8();
  Editor->SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE, long(Start), long(End));
  // The length sent is the UTF-8 byte count, not the character count, since the target range and
  // the offsets the caller adds up are in bytes.
  Editor->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, bytes.size(), bytes.constData());
  return bytes.size();
}

void SetCaretByte(TDroqSQLEditor* Editor, qsizetype Position) {
  Editor->SendScintilla(QsciScintillaBase::SCI_SETSEL, long(Position), long(Position));
}

// The UTF-8 length of the characters [From, To): the editor counts bytes, and turning many character
// positions of a long text into bytes one by one would scan the text each time.
qsizetype Utf8Length(const QString& Text, qsizetype From, qsizetype To) {
  qsizetype bytes = 0;
  const QChar* data = Text.constData();
  for (qsizetype i = From; i < To; ++i) {
    const char16_t c = data[i].unicode();
    // A surrogate pair encodes to four bytes: the high half counts 4 and the low half nothing. So
    // "é" adds 2, "€" adds 3 and an emoji outside the basic plane adds 4.
    if (c < 0x80)
      bytes += 1;
    else if (c < 0x800)
      bytes += 2;
    else if (QChar::isHighSurrogate(c))
      bytes += 4;
    else if (!QChar::isLowSurrogate(c))
      bytes += 3;
  }
  return bytes;
}

// Each occurrence's place in bytes, found in one pass over the text.
struct TByteRange {
  qsizetype Start = 0;
  qsizetype End = 0;
};
// Matches must be in ascending order without overlap, because each step counts on from the end of
// the previous match. In "éa éa" the two "a" at characters 1 and 4 give the byte ranges [2, 3) and
// [6, 7).
QList<TByteRange> ByteRanges(const QString& Text, const QList<TTextMatch>& Matches) {
  QList<TByteRange> ranges;
  ranges.reserve(Matches.size());
  qsizetype chars = 0;
  qsizetype bytes = 0;
  for (const TTextMatch& m : Matches) {
    bytes += Utf8Length(Text, chars, m.Start);
    const qsizetype end = bytes + Utf8Length(Text, m.Start, m.End());
    ranges.append({bytes, end});
    bytes = end;
    chars = m.End();
  }
  return ranges;
}

void ShowNotFound(TDroqSQLEditor* Editor, bool Backwards) {
  QApplication::beep();
  MessageDlg(QStringLiteral("Text not found"), mtWarning, {mbOK});
  // Read after the message box closes. A selection from 10 to 15 collapses to 10 backward and to
  // 15 forward, the same edges a search from the caret starts at.
  const TSelection selection = EditorSelection(Editor);
  const int at = Backwards ? selection.Start : selection.End;
  SelectChars(Editor, at, at, false);
}

} // namespace

void TEditorSearch::ShowSearchReplaceDialog(TDroqSQLEditor* Editor, bool Replace) {
  std::unique_ptr<TfrmTextSearchDialog> dialog =
      Replace ? std::make_unique<TfrmTextReplaceDialog>() : std::make_unique<TfrmTextSearchDialog>();
  // Null for the plain find dialog, so a find leaves the kept replacement text and its history
  // alone.
  auto* replaceDialog = qobject_cast<TfrmTextReplaceDialog*>(dialog.get());
  TEditorSearchOptions& o = SearchOptions;
  dialog->SetSearchBackwards(o.gbSearchBackwards);
  dialog->SetSearchCaseSensitive(o.gbSearchCaseSensitive);
  dialog->SetSearchFromCursor(o.gbSearchFromCaret);
  dialog->SetSearchInSelectionOnly(o.gbSearchSelectionOnly);
  dialog->SetSearchTextHistory(o.gsSearchTextHistory);
  dialog->SetSearchText(o.gsSearchText);
  if (replaceDialog) {
    replaceDialog->SetReplaceTextHistory(o.gsReplaceTextHistory);
    replaceDialog->SetReplaceText(o.gsReplaceText);
  }
  dialog->SetSearchWholeWords(o.gbSearchWholeWords);
  dialog->SetSearchRegularExpression(o.gbSearchRegex);
  if (dialog->ShowModal() != mrOk)
    return;
  o.gbSearchBackwards = dialog->SearchBackwards();
  o.gbSearchCaseSensitive = dialog->SearchCaseSensitive();
  o.gbSearchFromCaret = dialog->SearchFromCursor();
  o.gbSearchSelectionOnly = dialog->SearchInSelectionOnly();
  o.gbSearchWholeWords = dialog->SearchWholeWords();
  o.gbSearchRegex = dialog->SearchRegularExpression();
  o.gsSearchText = dialog->SearchText();
  o.gsSearchTextHistory = dialog->SearchTextHistory();
  if (replaceDialog) {
    o.gsReplaceText = replaceDialog->ReplaceText();
    o.gsReplaceTextHistory = replaceDialog->ReplaceTextHistory();
  }
  // The dialog goes before the run starts, as the run opens message boxes and confirmations of its
  // own.
  dialog.reset();
  // An empty search text keeps the new options but starts no run. The run still sees the
  // from-cursor box as chosen; the option is switched on afterwards, found or not, so that a
  // repeated find goes on past the last match instead of finding it again.
  if (!o.gsSearchText.isEmpty()) {
    DoSearchReplaceText(Editor, Replace, o.gbSearchBackwards);
    o.gbSearchFromCaret = true;
  }
}

// The direction is the caller's argument, not the kept option, so one run can go the other way
// without changing what the dialog shows next time.
int TEditorSearch::DoSearchReplaceText(TDroqSQLEditor* Editor, bool Replace, bool Backwards) {
  const TEditorSearchOptions& o = SearchOptions;
  std::unique_ptr<TTextSearcher> searcher;
  try {
    searcher = std::make_unique<TTextSearcher>(
        o.gsSearchText, TTextSearchOptions{o.gbSearchCaseSensitive, o.gbSearchWholeWords, o.gbSearchRegex});
  } catch (const ETextSearchError& e) {
    MessageDlg(e.Message(), mtError, {mbOK});
    return 0;
  }
  const QString text = Editor->Text();
  const TSelection selection = EditorSelection(Editor);
  // The part of the text searched: the selection, else from the caret on (or back), else all.
  qsizetype from = 0;
  qsizetype to = text.size();
  // "Selection only" with nothing selected falls through to the other cases. From the caret, with
  // 10 to 15 selected in 100 characters, forward searches [15, 100) and backward [0, 10), so the
  // selected match itself is left out.
  if (o.gbSearchSelectionOnly && selection.End > selection.Start) {
    from = selection.Start;
    to = selection.End;
  } else if (o.gbSearchFromCaret) {
    if (Backwards)
      to = selection.Start;
    else
      from = selection.End;
  }

  // An expression the engine gives up on is no answer: said so, never taken for "not found".
  if (!Replace) {
    TTextMatch match;
    try {
      match = searcher->Find(text, from, to, Backwards);
    } catch (const ETextSearchError& e) {
      MessageDlg(e.Message(), mtWarning, {mbOK});
      return 0;
    }
    if (!match.Found()) {
      ShowNotFound(Editor, Backwards);
      return 0;
    }
    SelectChars(Editor, int(match.Start), int(match.End()), Backwards);
    return 1;
  }

  QList<TTextMatch> matches;
  try {
    // The matches are fixed before the first edit, so inserted text is not searched again:
    // replacing "a" by "aa" comes to an end.
    matches = searcher->FindAll(text, from, to);
  } catch (const ETextSearchError& e) {
    MessageDlg(e.Message(), mtWarning, {mbOK});
    return 0;
  }
  if (matches.isEmpty()) {
    ShowNotFound(Editor, Backwards);
    return 0;
  }
  const QString& replacement = o.gsReplaceText;
  const QList<TByteRange> bytes = ByteRanges(text, matches);
  Editor->SendScintilla(QsciScintillaBase::SCI_BEGINUNDOACTION);
  // Runs on every way out of the loop, cancel included, so the undo group is closed and the dialog
  // shared by the questions does not outlive the run.
  auto endUndo = ScopeExit([&] {
    Editor->SendScintilla(QsciScintillaBase::SCI_ENDUNDOACTION);
    delete ConfirmReplaceDialog();
  });
  // Forward, a replacement shifts what follows by Delta bytes; backward, nothing before it moves.
  qsizetype delta = 0;
  int found = 0;
  const qsizetype count = matches.size();
  for (qsizetype k = 0; k < count; ++k) {
    const qsizetype i = Backwards ? count - 1 - k : k;
    const TTextMatch& m = matches.at(i);
    // Counted before the question, so skipped and cancelled occurrences are included: cancelling
    // at the third of five answers 3.
    ++found;
    const QString foundText = text.mid(m.Start, m.Length);
    // Putting "horse" in place of "cat" makes delta 2, so a match that was at byte 20 is now at
    // 22. A skipped match leaves delta as it is.
    const qsizetype at = Backwards ? bytes.at(i).Start : bytes.at(i).Start + delta;
    const qsizetype atEnd = at + bytes.at(i).End - bytes.at(i).Start;
    const QString replacing = searcher->Replacement(text, m, replacement);
    const TReplaceAction action = EditorReplaceText(Editor, foundText, replacing, int(at), int(atEnd));
    if (action == raCancel)
      break;
    if (action == raSkip)
      continue;
    if (action == raReplace) {
      const qsizetype length = ReplaceBytes(Editor, at, atEnd, replacing);
      delta += length - (atEnd - at);
      SetCaretByte(Editor, at + length);
      continue;
    }
    // Yes to all: the rest in one replacement of the span they cover, built from the text at hand.
    const qsizetype first = Backwards ? 0 : i;
    // Both bounds are inclusive and include the match just asked about. The span runs from the
    // first match to the end of the last, with the text between matches copied unchanged: "a-a-a"
    // with "bb" for "a" becomes "bb-bb-bb".
    const qsizetype last = Backwards ? i : count - 1;
    QString span;
    span.reserve(matches.at(last).End() - matches.at(first).Start + (last - first + 1) * replacement.size());
    qsizetype copied = matches.at(first).Start;
    for (qsizetype j = first; j <= last; ++j) {
      span.append(QStringView(text).mid(copied, matches.at(j).Start - copied));
      span.append(searcher->Replacement(text, matches.at(j), replacement));
      copied = matches.at(j).End();
    }
    const qsizetype shift = Backwards ? 0 : delta;
    const qsizetype spanStart = bytes.at(first).Start + shift;
    const qsizetype length = ReplaceBytes(Editor, spanStart, bytes.at(last).End + shift, span);
    // The current match is already counted, so only the others are added: "Yes to all" at the
    // second of five gives 2 + 3 = 5.
    found += int(last - first);
    SetCaretByte(Editor, Backwards ? spanStart : spanStart + length);
    break;
  }
  return found;
}

TReplaceAction TEditorSearch::EditorReplaceText(TDroqSQLEditor* Editor, const QString& Search,
                                                   const QString& Replace, int Start, int End) {
  // The caller still counts such an occurrence as found, though the text stays untouched.
  if (Search == Replace)
    return raSkip;
  // Shown selected, so the user sees what the question is about.
  Editor->SendScintilla(QsciScintillaBase::SCI_SETSEL, long(Start), long(End));
  // Asked after the selection is set, since that can scroll the view. The point is the top left of
  // the match relative to the viewport, so it is mapped to screen coordinates for the dialog.
  const int x = int(Editor->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, long(Start)));
  const int y = int(Editor->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, long(Start)));
  const int line = int(Editor->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, long(Start)));
  const int lineHeight = int(Editor->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, line));
  QWidget* viewport = Editor->viewport();
  const QPoint topLeft = viewport->mapToGlobal(QPoint(x, y));
  const QRect editorRect(viewport->mapToGlobal(QPoint(0, 0)), viewport->size());
  // The first question creates the dialog and later ones reuse it; its constructor registers it
  // for this lookup.
  TConfirmReplaceDialog* dialog = ConfirmReplaceDialog();
  if (!dialog)
    dialog = new TConfirmReplaceDialog();
  dialog->PrepareShow(editorRect, topLeft.x(), topLeft.y(), topLeft.y() + lineHeight, Search);
  switch (dialog->ShowModal()) {
  case mrYes:
    return raReplace;
  case mrNo:
    return raSkip;
  case mrYesToAll:
    return raReplaceAll;
  // Cancel and any other way of closing the dialog end the run; replacements already made stay.
  default:
    return raCancel;
  }
}
