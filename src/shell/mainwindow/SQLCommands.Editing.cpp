// The text commands of the focused editor: the code editor, a plain memo, a rich-text editor.

#include "SQLCommands.h"

#include "CommandContext.h"
#include "MetadataList.h"

#include "SQLEditor.h"
#include "System.ScopeGuard.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// The editor kinds the text commands serve; each call runs the operation of the one that has focus.
template <class Code, class Plain, class Rich> void OnFocusedEditor(Code CodeOp, Plain PlainOp, Rich RichOp) {
  QWidget* focused = QApplication::focusWidget();
  if (auto* code = qobject_cast<QsciScintilla*>(focused))
    CodeOp(code);
  else if (auto* plain = qobject_cast<QPlainTextEdit*>(focused))
    PlainOp(plain);
  else if (auto* rich = qobject_cast<QTextEdit*>(focused))
    RichOp(rich);
}

constexpr auto cNone = [](auto*) {};

void ToggleLineComment(QsciScintilla* Editor) {
  if (Editor->isReadOnly())
    return;
  int lineFrom = 0;
  int indexFrom = 0;
  int lineTo = 0;
  int indexTo = 0;
  Editor->getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
  if (lineFrom < 0) {
    Editor->getCursorPosition(&lineFrom, &indexFrom);
    lineTo = lineFrom;
  } else if (lineTo > lineFrom && indexTo == 0) {
    // A selection that ends at the start of a line does not take that line.
    --lineTo;
  }
  const QLatin1String mark("--");
  const bool remove = Editor->text(lineFrom).trimmed().startsWith(mark);
  Editor->beginUndoAction();
  auto endUndo = ScopeExit([Editor] { Editor->endUndoAction(); });
  for (int line = lineFrom; line <= lineTo; ++line) {
    const QString text = Editor->text(line);
    if (!remove) {
      Editor->insertAt(mark, line, 0);
      continue;
    }
    qsizetype at = 0;
    while (at < text.size() && (text[at] == u' ' || text[at] == u'\t'))
      ++at;
    if (text.mid(at, 2) == mark) {
      // Positions in the editor count bytes of UTF-8; white space before the mark is one byte each.
      Editor->setSelection(line, static_cast<int>(at), line, static_cast<int>(at) + 2);
      Editor->removeSelectedText();
    }
  }
}

} // namespace

void TQuenlorSQLCommands::acClearTextExecute(QObject* /*Sender*/) {
  OnFocusedEditor(
      [](QsciScintilla* e) {
        if (!e->isReadOnly()) {
          e->selectAll();
          e->removeSelectedText();
        }
      },
      cNone, cNone);
}

void TQuenlorSQLCommands::acCutTextExecute(QObject* /*Sender*/) {
  OnFocusedEditor([](QsciScintilla* e) { e->cut(); }, [](QPlainTextEdit* e) { e->cut(); },
                  [](QTextEdit* e) { e->cut(); });
}

void TQuenlorSQLCommands::acCopyTextExecute(QObject* /*Sender*/) {
  OnFocusedEditor([](QsciScintilla* e) { e->copy(); }, [](QPlainTextEdit* e) { e->copy(); },
                  [](QTextEdit* e) { e->copy(); });
}

void TQuenlorSQLCommands::acPasteTextExecute(QObject* /*Sender*/) {
  OnFocusedEditor([](QsciScintilla* e) { e->paste(); }, [](QPlainTextEdit* e) { e->paste(); },
                  [](QTextEdit* e) { e->paste(); });
}

void TQuenlorSQLCommands::acSelectAllTextExecute(QObject* /*Sender*/) {
  OnFocusedEditor([](QsciScintilla* e) { e->selectAll(); }, [](QPlainTextEdit* e) { e->selectAll(); },
                  [](QTextEdit* e) { e->selectAll(); });
}

void TQuenlorSQLCommands::acDeleteTextExecute(QObject* /*Sender*/) {
  OnFocusedEditor(
      [](QsciScintilla* e) {
        if (!e->isReadOnly())
          e->removeSelectedText();
      },
      [](QPlainTextEdit* e) {
        if (!e->isReadOnly())
          e->textCursor().removeSelectedText();
      },
      [](QTextEdit* e) {
        if (!e->isReadOnly())
          e->textCursor().removeSelectedText();
      });
}

void TQuenlorSQLCommands::acCommentTextExecute(QObject* /*Sender*/) {
  if (auto* editor = qobject_cast<QsciScintilla*>(FContext.ActiveControl()))
    ToggleLineComment(editor);
}
