#pragma once
// The view editor: compares the stored view (the source) with the copy the view designer edits (the
// destination) and keeps the destination's ChangeScript current. A view has no rename path: any
// change drops it and creates it again with the copy's triggers. See docs/change-scripts.md.

#include "SQLite3.Editor.Base.h"
#include "SQLite3.Metadata.Items.h"

class TSQLiteViewEditor : public TSQLiteBaseEditor {
  Q_OBJECT
  Q_PROPERTY(TSQLiteViewInfo* DestViewInfo READ DestViewInfo WRITE SetDestViewInfo)
  Q_PROPERTY(TSQLiteViewInfo* SourceViewInfo READ SourceViewInfo WRITE SetSourceViewInfo)
  Q_PROPERTY(QString ScriptError READ ScriptError)

public:
  Q_INVOKABLE explicit TSQLiteViewEditor(QObject* parent = nullptr);
  ~TSQLiteViewEditor() override;

  // The edited copy (not owned); setting it schedules one recomputation.
  TSQLiteViewInfo* DestViewInfo() const { return FDestViewInfo; }
  void SetDestViewInfo(TSQLiteViewInfo* Value);
  // The stored view (not owned); null while a new view is designed.
  TSQLiteViewInfo* SourceViewInfo() const { return FSourceViewInfo; }
  void SetSourceViewInfo(TSQLiteViewInfo* Value);
  // Why no script can be made; empty when it can.
  QString ScriptError() const { return FScriptError; }

  // The copy differs from the source in what the script writes: name, TEMP, columns, query, triggers.
  bool IsChanged() const;
  // The script as steps; empty when unchanged; raises when no script can be made.
  std::vector<TChangeStep> GetScript() const;
  void GetSQL(QStringList& List) override;
  // Recomputes ChangeScript, ScriptError and Modified; runs through the editor's scheduler.
  void UpdateChangeScript() override;

protected:
  void ForgetItem(QObject* Sender) override {
    ForgetIf(Sender, FSourceViewInfo);
    ForgetIf(Sender, FDestViewInfo);
  }

private:
  void SetScriptError(const QString& Value);

  TSQLiteViewInfo* FDestViewInfo = nullptr;
  TSQLiteViewInfo* FSourceViewInfo = nullptr;
  QString FScriptError;
};
