#pragma once
// Code templates: a template name typed in an SQL editor (ssf) and Ctrl+J become the template's text,
// with the caret where the template marks it with "|". One expander serves every SQL editor; its
// templates follow the settings.
//
// The template list: entries separated by an empty line; an entry is a header line
// "[" name " | " description "]" and its body lines; the first "|" of a body marks the caret.

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

#include "SQLEditor.h"
class TCompletionPopup;

struct TCodeTemplateEntry {
  QString Name; // trimmed
  QString Description;
  QString Body; // lines joined by "\n", the caret mark still in it
};

// The templates of a list text. Text before the first header, and lines that only look like a header
// (an unclosed "["), give no template.
std::vector<TCodeTemplateEntry> ParseCodeTemplates(const QString& Text);

class TAutoComplete : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
  Q_PROPERTY(QString Text READ Text WRITE SetText)

public:
  explicit TAutoComplete(QObject* Parent = nullptr);
  ~TAutoComplete() override;

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  QString Text() const { return FText; }
  void SetText(const QString& Value);
  // The templates in use: those of Text while enabled, none otherwise.
  void ApplyTemplates();
  const std::vector<TCodeTemplateEntry>& Templates() const { return FTemplates; }

  // Ctrl+J in the editor expands the template name before the caret.
  void AddEditor(TDroqSQLEditor* Editor);
  void RemoveEditor(TDroqSQLEditor* Editor);
  // The word before the caret replaced by its template; with several of that name the user chooses.
  void Execute(TDroqSQLEditor* Editor);
  // The list that offers a choice of templates (null until one was needed).
  TCompletionPopup* Popup() const { return FPopup.get(); }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void Expand(TDroqSQLEditor* Editor, int WordStart, const TCodeTemplateEntry& Template);

  bool FEnabled = true;
  QString FText;
  std::vector<TCodeTemplateEntry> FTemplates;
  std::vector<QPointer<TDroqSQLEditor>> FEditors;
  std::unique_ptr<TCompletionPopup> FPopup;
  int FWordStart = 0;
};

// The one expander; made on first use (at the latest by CompletionModuleStart).
TAutoComplete* GetAutoComplete();
// Makes the one expander when there is none and fills it with the default templates.
void InitDefaultCodeTemplates();

// An SQL editor joins the completion and the templates, and leaves both (when they still exist).
void AddCompletionEditor(TDroqSQLEditor* Editor);
void RemoveCompletionEditor(TDroqSQLEditor* Editor);

// Makes the template expander with the default templates; the stop frees it and the completion.
void CompletionModuleStart();
void CompletionModuleStop();
