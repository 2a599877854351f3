#include "SQLite3.Editor.Base.h"

#include "SQLite3.SQLClasses.Tools.h"
#include "SysUtils.h"

QString DesignSavepointName() { return QStringLiteral("quenlor_apply_design_transaction"); }

QString ChangeStepText(const TChangeStep& Step, const QString& Comment) {
  if (Step.Kind == TChangeStepKind::Statement)
    return Step.SQL + u';' + sqlwriting::LineBreak();
  return QStringLiteral("-- ") + Comment + sqlwriting::LineBreak();
}

QString ChangeScriptText(const QStringList& List) {
  QString script;
  for (const QString& entry : List)
    script += entry + sqlwriting::LineBreak();
  return script;
}

void TSQLiteBaseEditor::SetModified(bool Value) {
  if (FModified == Value)
    return;
  FModified = Value;
  NotifyPropertyChanged(QStringLiteral("Modified"));
}

void TSQLiteBaseEditor::GetSQL(QStringList& List) {
  Q_UNUSED(List);
  throw EInvalidOperation(QStringLiteral("Abstract error"));
}
