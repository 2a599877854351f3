#include "SQLite3.Editor.Base.h"

#include "SysUtils.h"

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
