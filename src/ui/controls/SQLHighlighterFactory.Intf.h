#pragma once
// What the code editors need of the highlighters, which live in a library above this one: a lexer for
// a syntax, and the editor theme applied to a lexer's highlighter. The SQL editor's module registers
// the service when it starts; without it the editors show plain text.

#include <Qsci/qscilexer.h>

#include <QObject>
#include <QString>

class ISQLHighlighterFactory {
public:
  virtual ~ISQLHighlighterFactory() = default;
  // A new lexer owned by Owner; null for a syntax without one ("SQL" has one).
  virtual QsciLexer* CreateLexer(const QString& Syntax, QObject* Owner) = 0;
  // The current theme's background and the scheme of its darkness onto the lexer's highlighter.
  virtual void ApplyEditorThemeToLexer(QsciLexer* Lexer) = 0;
};
Q_DECLARE_INTERFACE(ISQLHighlighterFactory, "{5E0B7C2A-41D3-4F6B-9A27-8C1D3E5F7A90}")
