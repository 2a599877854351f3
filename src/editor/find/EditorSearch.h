#pragma once
// The search of the code editors: one object for the whole run keeps the options, the last texts and
// their histories, so a dialog opens as the last one closed and Find next repeats the last search.
// The search itself is TTextSearcher over the editor's text; the editor only shows what it found.

#include <QString>

class QObject;
class TDroqSQLEditor;

struct TEditorSearchOptions {
  bool gbSearchBackwards = false;
  bool gbSearchCaseSensitive = false;
  bool gbSearchFromCaret = false;
  bool gbSearchSelectionOnly = false;
  bool gbSearchWholeWords = false;
  bool gbSearchRegex = false;
  QString gsSearchText;
  QString gsSearchTextHistory;
  QString gsReplaceText;
  QString gsReplaceTextHistory;
};

// What to do with one occurrence of a replace run.
enum TReplaceAction { raCancel, raSkip, raReplace, raReplaceAll };

class TEditorSearch {
public:
  TEditorSearchOptions SearchOptions;

  // The find dialog, or with Replace the replace dialog, seeded from the kept options; on OK they are
  // kept and the search runs; from then on the search starts at the caret.
  void ShowSearchReplaceDialog(TDroqSQLEditor* Editor, bool Replace);
  // One search, or one replace run over every occurrence with a question for each, as one undo step.
  // Answers the occurrences found; none: a beep, "Text not found" and the selection collapsed toward
  // the direction. An expression the engine refuses shows the engine's message and changes nothing.
  int DoSearchReplaceText(TDroqSQLEditor* Editor, bool Replace, bool Backwards);
  // The question for one occurrence, the editor's bytes [Start, End): skip unasked when the found
  // text equals the replacement, else the confirmation dialog beside it.
  TReplaceAction EditorReplaceText(TDroqSQLEditor* Editor, const QString& Search, const QString& Replace,
                                         int Start, int End);
};
