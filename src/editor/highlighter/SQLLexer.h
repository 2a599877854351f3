#pragma once
// The SQL highlighter as the code editor's lexer. Scintilla keeps one state per line: the range in
// which the line ends. Restyling starts at the first changed line and stops at the first line after
// the change that ends in the range it ended in before; the lines after it keep their styles. When the
// range did change, styling goes on only as far as the editor asks (the visible lines).
//
// Each token kind has its own style (kind + 1; style 0 is text not yet styled), painted with the
// colours and font style of the kind's attribute.

#include "SQLHighlighter.h"

#include <Qsci/qscilexercustom.h>

#include <QFont>
#include <vector>

class TDroqSQLLexer : public QsciLexerCustom {
  Q_OBJECT

public:
  explicit TDroqSQLLexer(QObject* parent = nullptr);

  static constexpr int StyleOf(TtkTokenKind Kind) { return int(Kind) + 1; }

  TDroqSQLiteHighlighter* Highlighter() const { return FHighlighter; }
  // Takes the highlighter's colours and font styles into the editor's styles.
  void UpdateStyles();
  // Lines styled since the counter was last reset.
  int LinesStyled() const { return FLinesStyled; }
  void ResetLinesStyled() { FLinesStyled = 0; }

  const char* language() const override { return "SQL"; }
  QString description(int style) const override;
  void styleText(int start, int end) override;
  void setEditor(QsciScintilla* editor) override;
  // Style -1 is the base font: every style takes it with its attribute's bold and italic.
  void setFont(const QFont& f, int style = -1) override;
  QFont defaultFont(int style) const override;

private:
  void Modified(int Position, int ModificationType, int Length, int LinesAdded);
  void RestyleAll();
  long Send(unsigned int Message, unsigned long WParam = 0, long LParam = 0) const;

  TDroqSQLiteHighlighter* FHighlighter;
  QFont FBaseFont;
  std::vector<char> FStyles;
  int FLinesStyled = 0;
  // Edits since the last styling: the end of the changed text (-1: none), the first changed byte,
  // and how far the styles were valid before them.
  long FDirtyEnd = -1;
  long FDirtyStart = 0;
  long FValidEnd = 0;
  // The state of the line whose end survives an edit, moved to the line it ends now.
  int FSavedState = 0;
};
