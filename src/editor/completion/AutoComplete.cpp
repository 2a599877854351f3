/*
 * Expands short template names in the SQL editors when Ctrl+J is pressed. The template text is
 * parsed into entries whenever it or the enabled state changes; an event filter on each registered
 * editor catches the key, Execute looks up the word before the caret, and Expand puts the body in
 * its place. A popup steps in when several templates match. One shared instance, made on first
 * use, serves the editors until CompletionModuleStop.
 */
#include "AutoComplete.h"

#include "BaseSettings.h"
#include "CompletionPopup.h"
#include "CompletionProposal.h"
#include "SQLEditor.h"

#include <QKeyEvent>

namespace {

bool IsHeader(const QString& Line) {
  return Line.startsWith(QLatin1Char('[')) && Line.endsWith(QLatin1Char(']')) && Line.contains(QLatin1Char('|'));
}

bool IsNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

} // namespace

std::vector<TCodeTemplateEntry> ParseCodeTemplates(const QString& Text) {
  std::vector<TCodeTemplateEntry> result;
  QStringList lines = Text.split(QLatin1Char('\n'));
  // Text with Windows line ends keeps a carriage return after the split, and a header would then
  // no longer end with its bracket.
  for (QString& line : lines)
    if (line.endsWith(QLatin1Char('\r')))
      line.chop(1);
  QStringList body;
  auto finish = [&] {
    if (result.empty())
      return;
    // The empty line before the next header separates; empty lines inside a body stay.
    if (!body.isEmpty() && body.last().isEmpty())
      body.removeLast();
    result.back().Body = body.join(QLatin1Char('\n'));
    body.clear();
  };
  for (const QString& line : lines) {
    if (IsHeader(line)) {
      finish();
      // Split at the first bar: [sel | rows | all] gives the name "sel" and the description "rows
      // | all".
      const QString inside = line.mid(1, line.size() - 2);
      const qsizetype bar = inside.indexOf(QLatin1Char('|'));
      result.push_back({inside.left(bar).trimmed(), inside.mid(bar + 1).trimmed(), QString()});
    } else if (!result.empty()) {
      body.append(line);
    }
  }
  finish();
  // Removed only now, so that the body under a nameless header such as [|x] is not added to the
  // template before it.
  std::erase_if(result, [](const TCodeTemplateEntry& t) { return t.Name.isEmpty(); });
  return result;
}

TAutoComplete::TAutoComplete(QObject* Parent) : QObject(Parent) {}

TAutoComplete::~TAutoComplete() {
  // The editors are not owned; the guarded pointer is null for one that has already been
  // destroyed.
  for (const QPointer<TDroqSQLEditor>& editor : FEditors)
    if (editor)
      editor->removeEventFilter(this);
}

void TAutoComplete::SetEnabled(bool Value) {
  FEnabled = Value;
  ApplyTemplates();
}

void TAutoComplete::SetText(const QString& Value) {
  FText = Value;
  ApplyTemplates();
}

void TAutoComplete::ApplyTemplates() {
  if (FEnabled)
    FTemplates = ParseCodeTemplates(FText);
  else
    FTemplates.clear();
}

void TAutoComplete::AddEditor(TDroqSQLEditor* Editor) {
  if (!Editor || std::find(FEditors.begin(), FEditors.end(), Editor) != FEditors.end())
    return;
  // Entries of destroyed editors are cleared out here, so the list does not grow as editors come
  // and go.
  std::erase_if(FEditors, [](const QPointer<TDroqSQLEditor>& e) { return e.isNull(); });
  FEditors.emplace_back(Editor);
  Editor->installEventFilter(this);
}

void TAutoComplete::RemoveEditor(TDroqSQLEditor* Editor) {
  if (!Editor)
    return;
  Editor->removeEventFilter(this);
  std::erase_if(FEditors, [Editor](const QPointer<TDroqSQLEditor>& e) { return e.isNull() || e == Editor; });
  // An open popup would otherwise go on working for an editor that has left.
  if (FPopup && FPopup->Editor() == Editor)
    FPopup->Close();
}

bool TAutoComplete::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(Event);
    // The keypad flag is ignored, but another modifier such as Shift stops the match. The key is
    // consumed even when no template fits, so the editor never sees it.
    if (key->key() == Qt::Key_J && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier)
      if (auto* editor = qobject_cast<TDroqSQLEditor*>(Watched)) {
        Execute(editor);
        return true;
      }
  }
  return QObject::eventFilter(Watched, Event);
}

void TAutoComplete::Execute(TDroqSQLEditor* Editor) {
  if (!Editor || FTemplates.empty())
    return;
  const QString text = Editor->Text();
  const int caret = Editor->CaretPos();
  int start = caret;
  // Walks back over letters, digits and underscores: in "select sel" with the caret at 10, start
  // becomes 7 and the word "sel". A template whose name holds another character can therefore not
  // match.
  while (start > 0 && IsNameChar(text.at(start - 1)))
    --start;
  const QString word = text.mid(start, caret - start);
  if (word.isEmpty())
    return;
  std::vector<const TCodeTemplateEntry*> matches;
  for (const TCodeTemplateEntry& t : FTemplates)
    if (t.Name.compare(word, Qt::CaseInsensitive) == 0)
      matches.push_back(&t);
  if (matches.empty())
    return;
  if (matches.size() == 1) {
    Expand(Editor, start, *matches.front());
    return;
  }
  // Two templates of one name: the user picks, none is chosen silently.
  if (!FPopup) {
    FPopup = std::make_unique<TCompletionPopup>();
    // The popup is made once and reused, so the handler reads FWordStart when an item is accepted.
    // It searches the templates again by name and description, as the list may have been replaced
    // since; of two equal entries the first is taken.
    FPopup->SetOnAccept([this](TDroqSQLEditor* editor, const TPopupItem& item) {
      for (const TCodeTemplateEntry& t : FTemplates)
        if (t.Name == item.Insert && t.Description == item.Display) {
          Expand(editor, FWordStart, t);
          return;
        }
    });
  }
  FWordStart = start;
  std::vector<TPopupItem> items;
  for (const TCodeTemplateEntry* t : matches)
    items.push_back({t->Name, t->Description, t->Name});
  FPopup->Popup(Editor, items, QString());
}

void TAutoComplete::Expand(TDroqSQLEditor* Editor, int WordStart, const TCodeTemplateEntry& Template) {
  // Read afresh, so letters typed since the popup opened are replaced along with the word. A caret
  // that moved before the word cancels the expansion.
  const int caret = Editor->CaretPos();
  if (caret < WordStart)
    return;
  // The body takes the editor's line ends.
  const QString eol = Editor->eolMode() == QsciScintilla::EolWindows ? QStringLiteral("\r\n")
                      : Editor->eolMode() == QsciScintilla::EolMac   ? QStringLiteral("\r")
                                                                     : QStringLiteral("\n");
  QString body = Template.Body;
  body.replace(QLatin1Char('\n'), eol);
  // The first bar marks where the caret goes. It is searched after the line ends are changed, so
  // the offset counts them: BEGIN, a line of two spaces and the bar, then END gives 7 with LF and
  // 9 with CRLF, 5 letters, 2 for the line end and 2 spaces.
  const qsizetype mark = body.indexOf(QLatin1Char('|'));
  if (mark >= 0)
    body.remove(mark, 1);
  // Grouped, so that one undo brings back the typed word.
  Editor->beginUndoAction();
  Editor->SetSel(WordStart, caret - WordStart);
  Editor->replaceSelectedText(body);
  Editor->endUndoAction();
  Editor->SetCaretPos(WordStart + static_cast<int>(mark >= 0 ? mark : body.size()));
}

namespace {
std::unique_ptr<TAutoComplete>& Instance() {
  static std::unique_ptr<TAutoComplete> instance;
  return instance;
}
} // namespace

void InitDefaultCodeTemplates() {
  auto& instance = Instance();
  if (!instance) {
    instance = std::make_unique<TAutoComplete>();
    instance->SetText(DefaultCodeTemplates());
  }
}

TAutoComplete* GetAutoComplete() {
  // Makes the instance again if it was never made or has been stopped, so the result is not null.
  InitDefaultCodeTemplates();
  return Instance().get();
}

void AddCompletionEditor(TDroqSQLEditor* Editor) {
  GetCompletionProposal()->AddEditor(Editor);
  GetAutoComplete()->AddEditor(Editor);
}

void RemoveCompletionEditor(TDroqSQLEditor* Editor) {
  // Removal uses only what exists; going through the getters could create the objects again while
  // editors close during shutdown.
  if (TCompletionProposal* proposal = CompletionProposalIfAny())
    proposal->RemoveEditor(Editor);
  if (Instance())
    Instance()->RemoveEditor(Editor);
}

void CompletionModuleStart() { InitDefaultCodeTemplates(); }

void CompletionModuleStop() {
  Instance().reset();
  CompletionProposalFree();
}
