#include "SQLite3.Editor.View.h"

#include "Data.QuoteTools.h"
#include "SQLite3.SQLClasses.Tools.h"
#include "SQLite3.SQLGen.h"
#include "SysUtils.h"
#include "System.Async.h"
#include "System.Rtti.h"
#include "System.SmartReferences.h"

TSQLiteViewEditor::TSQLiteViewEditor(QObject* parent) : TSQLiteBaseEditor(parent), FAsync(CreateAsync()) {
  AddDestroyObserver(TNotifyEvent(this, &TSQLiteViewEditor::ObjectDestroyed));
}

TSQLiteViewEditor::~TSQLiteViewEditor() {
  RemoveDestroyObserver(TNotifyEvent(this, &TSQLiteViewEditor::ObjectDestroyed));
  FAsync.reset();
  Detach();
}

void TSQLiteViewEditor::Detach() {
  if (!FDestViewInfo)
    return;
  try {
    FDestViewInfo->RemoveObserver(TPropertyChangedEvent(this, &TSQLiteViewEditor::DestPropertyChanged));
  } catch (...) {
    // The new destination is attached all the same.
  }
}

void TSQLiteViewEditor::ObjectDestroyed(QObject* Sender) {
  // Called from the dying object's QObject destructor: it is only forgotten, never called.
  if (FSourceViewInfo && Sender == static_cast<QObject*>(FSourceViewInfo))
    FSourceViewInfo = nullptr;
  if (FDestViewInfo && Sender == static_cast<QObject*>(FDestViewInfo))
    FDestViewInfo = nullptr;
}

void TSQLiteViewEditor::SetSourceViewInfo(TSQLiteViewInfo* Value) {
  if (FSourceViewInfo == Value)
    return;
  FSourceViewInfo = Value;
  TrackObject(Value);
  NotifyPropertyChanged(QStringLiteral("SourceViewInfo"));
}

void TSQLiteViewEditor::SetDestViewInfo(TSQLiteViewInfo* Value) {
  if (FDestViewInfo != Value) {
    Detach();
    FDestViewInfo = Value;
    if (Value) {
      TrackObject(Value);
      Value->AddObserver(TPropertyChangedEvent(this, &TSQLiteViewEditor::DestPropertyChanged));
    }
    NotifyPropertyChanged(QStringLiteral("DestViewInfo"));
  }
  // A fresh copy equals its item at once; waiting for the script would leave the previous copy's
  // state standing meanwhile.
  SetModified(FDestViewInfo && !SameObjectProperties(FSourceViewInfo, FDestViewInfo));
  FAsync->DoLater(TThreadMethod(this, &TSQLiteViewEditor::UpdateChangeScript), toIfNotQueued);
}

void TSQLiteViewEditor::DestPropertyChanged(QObject*, const QString& PropertyName) {
  if (PropertyName == QLatin1String("GeneratedSQL"))
    FAsync->DoLater(TThreadMethod(this, &TSQLiteViewEditor::UpdateChangeScript), toIfNotQueued);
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
  for (int i = 0; i < triggers->Count(); ++i)
    if (sqlwriting::TrimBlanks(triggers->Items(i)->TriggerBody()).isEmpty())
      throw EInvalidOperation(QStringLiteral("Trigger %1 has no body")
                                  .arg(QuoteRawIdentifier(UnquoteIdentifier(triggers->Items(i)->TriggerName()))));
  if (FSourceViewInfo)
    FSourceViewInfo->CheckComplete();
  const auto statement = [&steps](const QString& SQL) { steps.push_back({TChangeStepKind::Statement, SQL}); };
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
    QStringList list;
    QString error;
    try {
      GetSQL(list);
    } catch (...) {
      error = ExceptionMessage(std::current_exception());
      list = {QStringLiteral("-- ") + QString(error).replace(u'\n', QStringLiteral("\n-- ")) + sqlwriting::LineBreak()};
    }
    FDestViewInfo->SetChangeScript(ChangeScriptText(list));
    SetScriptError(error);
  }
  SetModified(!SameObjectProperties(FSourceViewInfo, FDestViewInfo));
}
