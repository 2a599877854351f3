/*
 * Finds text in a rich-text editor, with options the caller owns and passes to both steps. The
 * dialog step reuses the code editors' find dialog and changes the options on OK; the find step
 * turns them into document flags and moves the editor's selection to the match.
 */
#include "RichTextFind.h"

#include "CheckBox.h"
#include "MessageDlg.h"
#include "SearchDialogs.h"
#include "System.ScopeGuard.h"
#include "UI.Progress.h"

#include <QTextEdit>

bool ShowRichTextFindDialog(TRichTextFindOptions& Options) {
  TfrmTextSearchDialog dialog;
  for (TDroqCheckBox* box :
       {dialog.FSearchFromCursorCheckBox, dialog.FSearchSelectedOnlyCheckBox, dialog.FRegularExpressionCheckBox})
    box->hide();
  dialog.SetSearchText(Options.Text);
  dialog.SetSearchBackwards(!Options.Down);
  dialog.SetSearchCaseSensitive(Options.MatchCase);
  dialog.SetSearchWholeWords(Options.WholeWord);
  if (dialog.ShowModal() != mrOk)
    return false;
  Options.Text = dialog.SearchText();
  Options.Down = !dialog.SearchBackwards();
  Options.MatchCase = dialog.SearchCaseSensitive();
  Options.WholeWord = dialog.SearchWholeWords();
  return true;
}

bool RichTextFind(QTextEdit* Edit, const TRichTextFindOptions& Options) {
  QTextDocument::FindFlags flags;
  if (!Options.Down)
    flags |= QTextDocument::FindBackward;
  if (Options.MatchCase)
    flags |= QTextDocument::FindCaseSensitively;
  if (Options.WholeWord)
    flags |= QTextDocument::FindWholeWords;
  // With 10 to 15 selected, down starts at 15 and up at 10, so the current match is not found
  // again.
  const QTextCursor cursor = Edit->textCursor();
  QTextCursor found;
  {
    // The inner block ends the busy cursor before the message box below can open.
    BeginBusyCursor();
    auto endBusy = ScopeExit([] { EndBusyCursor(); });
    found = Edit->document()->find(Options.Text, Options.Down ? cursor.selectionEnd() : cursor.selectionStart(), flags);
  }
  if (found.isNull()) {
    MessageDlg(QStringLiteral("Text not found"), mtInformation, {mbOK});
    return false;
  }
  Edit->setFocus();
  Edit->setTextCursor(found);
  return true;
}
