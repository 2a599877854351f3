/*
 * Builds the SQL that replaces a stored view with its edited copy, all inside one savepoint. The
 * setters pass both views to the base editor, and UpdateChangeScript later stores the script in
 * the copy and the reason for a failure in ScriptError. GetScript holds the order of the steps;
 * GetSQL only turns them into text.
 */
#include "SQLite3.Editor.View.h"

#include "Data.QuoteTools.h"
#include "SQLite3.SQLClasses.Tools.h"
#include "SQLite3.SQLGen.h"
#include "SysUtils.h"
#include "System.Rtti.h"

TSQLiteViewEditor::TSQLiteViewEditor(QObject* parent) : TSQLiteBaseEditor(parent) {}

TSQLiteViewEditor::~TSQLiteViewEditor() = default;

void TSQLiteViewEditor::SetSourceViewInfo(TSQLiteViewInfo* Value) {
  SetSourceItem(FSourceViewInfo, Value, QStringLiteral("SourceViewInfo"));
}

void TSQLiteViewEditor::SetDestViewInfo(TSQLiteViewInfo* Value) {
  SetDestItem(FDestViewInfo, Value, FSourceViewInfo, QStringLiteral("DestViewInfo"));
}

void TSQLiteViewEditor::SetScriptError(const QString& Value) {
  if (FScriptError == Value)
    return;
  FScriptError = Value;
  NotifyPropertyChanged(QStringLiteral("ScriptError"));
}

bool TSQLiteViewEditor::IsChanged() const {
  if (!FDestViewInfo)
    return false;
  if (!FSourceViewInfo)
    return true;
  QStringList names;
  GetChangedProperties(FSourceViewInfo, FDestViewInfo, names);
  // Only these names lead to a script; a difference under another property name leaves it empty.
  static const QStringList scripted = {QStringLiteral("ViewName"), QStringLiteral("IsTemporary"),
                                       QStringLiteral("Triggers"), QStringLiteral("AsClause"),
                                       QStringLiteral("Columns")};
  for (const QString& name : names)
    if (scripted.contains(name))
      return true;
  return false;
}

std::vector<TChangeStep> TSQLiteViewEditor::GetScript() const {
  std::vector<TChangeStep> steps;
  if (!IsChanged())
    return steps;
  const TSQLiteViewInfo* dest = FDestViewInfo;
  // The old view's triggers go with it: a trigger the copy cannot write would be lost.
  const TSQLiteTriggerInfoList* triggers = dest->Triggers();
  // Checked before a step is written, so a copy with a bodiless trigger raises and yields no
  // partial script.
  for (int i = 0; i < triggers->Count(); ++i)
    if (sqlwriting::TrimBlanks(triggers->Items(i)->TriggerBody()).isEmpty())
      throw EInvalidOperation(QStringLiteral("Trigger %1 has no body")
                                  .arg(QuoteRawIdentifier(UnquoteIdentifier(triggers->Items(i)->TriggerName()))));
  if (FSourceViewInfo)
    FSourceViewInfo->CheckComplete();
  const auto statement = [&steps](const QString& SQL) { steps.push_back({TChangeStepKind::Statement, SQL}); };
  // Renaming v to w gives SAVEPOINT, DROP VIEW v, CREATE VIEW w, the triggers of w, RELEASE. The
  // drop is written from the source and so uses the old name; the triggers need the new view to
  // exist. A new view has no drop.
  statement(GetSavepointSQL(DesignSavepointName()));
  if (FSourceViewInfo)
    statement(GetDropViewSQL(FSourceViewInfo));
  statement(GetCreateViewSQL(dest));
  for (int i = 0; i < triggers->Count(); ++i)
    statement(GetViewTriggerSQL(dest, triggers->Items(i)));
  statement(GetReleaseSQL(DesignSavepointName()));
  return steps;
}

void TSQLiteViewEditor::GetSQL(QStringList& List) {
  for (const TChangeStep& step : GetScript())
    List.append(ChangeStepText(step, QString()));
}

void TSQLiteViewEditor::UpdateChangeScript() {
  if (FDestViewInfo) {
    QString error;
    FDestViewInfo->SetChangeScript(ChangeScriptText(GetSQLOrError(error)));
    // Set even when error is empty, so that the message of an earlier failure goes away.
    SetScriptError(error);
  }
  SetModified(!SameObjectProperties(FSourceViewInfo, FDestViewInfo));
}
