#pragma once
// The code completion of the SQL editors: one instance per process. Invoked with Ctrl+Space, or after
// "." and a pause, it asks the context which kinds of words may come at the caret and lists them:
// statement beginnings, keywords, types, pragmas and the current database's names, which come
// through eight events that the main view model answers.

#include "CompletionContext.h"
#include "CompletionPopup.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "Graphics.h"
#include "SQLEditor.h"

// The handler fills Values; an event without a handler leaves it empty.
using TStringsEvent = std::function<void(QObject* Sender, QStringList& Values)>;
// TableName is SQL text (quoted where needed, schema-qualified when one was written).
using TGetFieldNamesEvent = std::function<void(QObject* Sender, const QString& TableName, QStringList& FieldNames)>;

struct TProposalItem {
  int Priority = 5; // 0 schemas, 1 tables and the like, 3 fields, 4 savepoints, 5 the rest
  QString Kind;     // the kind word: "command", "keyword", "table", ...
  QString Display;
  QString Insert;
};
using TProposalList = std::vector<TProposalItem>;

class TCompletionProposal : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
  Q_PROPERTY(bool AutoInvoke READ AutoInvoke WRITE SetAutoInvoke)
  Q_PROPERTY(int TimerInterval READ TimerInterval WRITE SetTimerInterval)
  Q_PROPERTY(TFont* Font READ Font WRITE SetFont)

public:
  // Characters that end the word being typed.
  static const QString cEndOfWordChars;

  explicit TCompletionProposal(QObject* Parent = nullptr);
  ~TCompletionProposal() override;

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  // "." starts the timer that opens the list.
  bool AutoInvoke() const { return FAutoInvoke; }
  void SetAutoInvoke(bool Value);
  int TimerInterval() const { return FTimer.interval(); }
  void SetTimerInterval(int Value) { FTimer.setInterval(Value); }
  TFont* Font() const { return FFont; }
  void SetFont(TFont* Value);

  TStringsEvent OnGetDatabases;
  TStringsEvent OnGetSavepoints;
  TStringsEvent OnGetCollations;
  TStringsEvent OnGetTableNames;
  TStringsEvent OnGetViewNames;
  TGetFieldNamesEvent OnGetFieldNames;
  TStringsEvent OnGetIndexNames;
  TStringsEvent OnGetTriggerNames;
  void ClearEvents();

  // Builds the list for Text with the caret at CaretPos and the word CurrentInput being typed there.
  // Disabled, or when a lookup fails, the list is empty (no popup).
  void CompletionProposalExecute(const QString& Text, int CaretPos, const QString& CurrentInput);
  // The list of the last build, sorted and without case-only duplicates.
  const TProposalList& Items() const { return FItems; }

  // The kinds allowed at the caret; sets the context fields.
  TSQLTokenTypes GetCaretContext(const QString& Text, int CaretPos);
  const TCompletionContext& Context() const { return FContext; }

  void AddProposals(TProposalList& List, const TSQLTokenTypes& Kinds);
  static void FormatItem(TProposalList& List, const QString& Kind, const QString& Display, const QString& Insert,
                         int Priority);
  void AddObjectProposals(const TStringsEvent& Event, const QString& Kind, TProposalList& List);
  void AddFieldProposals(TProposalList& List);
  void AddDatabaseProposals(TProposalList& List);
  void AddSavepointProposals(TProposalList& List);
  void AddCollationProposals(TProposalList& List);
  // The popup's colours from the application's palette.
  void ApplySkinColors();

  // Registers an SQL editor: Ctrl+Space and "." open the list there.
  void AddEditor(TDroqSQLEditor* Editor);
  void RemoveEditor(TDroqSQLEditor* Editor);
  // Opens the list at the editor's caret (nothing happens when it would be empty).
  void Invoke(TDroqSQLEditor* Editor);
  TCompletionPopup* Popup() const { return FPopup.get(); }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void TimerExpired();
  void CaretMoved();
  void Insert(TDroqSQLEditor* Editor, const TPopupItem& Item);
  // Runs Event once per build: several kinds reach the same lookup.
  QStringList Lookup(const TStringsEvent& Event);

  bool FEnabled = true;
  bool FAutoInvoke = true;
  TFont* FFont = nullptr;
  TCompletionContext FContext;
  TProposalList FItems;
  std::unique_ptr<TCompletionPopup> FPopup;
  QTimer FTimer;
  QPointer<TDroqSQLEditor> FTimerEditor;
  int FWordStart = 0;
  bool FForwarding = false; // a key is being handed to the editor ahead of its turn
  std::vector<QPointer<TDroqSQLEditor>> FEditors;
  std::vector<std::pair<const TStringsEvent*, QStringList>> FLookups;
};

// The one instance, made on first use.
TCompletionProposal* GetCompletionProposal();
// The instance when it was made, else null.
TCompletionProposal* CompletionProposalIfAny();
// Frees the one instance (before the application object goes).
void CompletionProposalFree();
