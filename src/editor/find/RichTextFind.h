#pragma once
// The find of rich-text editors: down from the selection or up from the caret, with letter case and
// whole words; no expressions.

#include <QString>

class QTextEdit;

struct TRichTextFindOptions {
  QString Text;
  bool Down = true;
  bool MatchCase = false;
  bool WholeWord = false;
};

// The find dialog without the code editor's options; true on OK with the options as chosen.
bool ShowRichTextFindDialog(TRichTextFindOptions& Options);
// Selects the next match and focuses the editor; none: "Text not found" (information).
bool RichTextFind(QTextEdit* Edit, const TRichTextFindOptions& Options);
