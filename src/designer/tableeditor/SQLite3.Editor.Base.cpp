/*
 * Carries what the designers' editors share: following the edited item, scheduling the script and
 * turning it into text. A GeneratedSQL notice from the followed item queues UpdateChangeScript,
 * which an editor overrides; GetSQLOrError wraps the editor's own GetSQL so that a failure becomes
 * readable text.
 */
#include "SQLite3.Editor.Base.h"

#include "SQLite3.SQLClasses.Tools.h"
#include "SysUtils.h"
#include "System.Async.h"

QString DesignSavepointName() { return QStringLiteral("quenlor_apply_design_transaction"); }

QString ChangeStepText(const TChangeStep& Step, const QString& Comment) {
  if (Step.Kind == TChangeStepKind::Statement)
    return Step.SQL + u';' + sqlwriting::LineBreak();
  return QStringLiteral("-- ") + Comment + sqlwriting::LineBreak();
}

QString ChangeScriptText(const QStringList& List) {
  QString script;
  // GetSQL's entries already end in a line break, so the one added here leaves a blank line
  // between them.
  for (const QString& entry : List)
    script += entry + sqlwriting::LineBreak();
  return script;
}

TSQLiteBaseEditor::TSQLiteBaseEditor(QObject* parent) : TNotifyPropertyChanged(parent), FAsync(CreateAsync()) {
  AddDestroyObserver(TNotifyEvent(this, &TSQLiteBaseEditor::ObjectDestroyed));
}

TSQLiteBaseEditor::~TSQLiteBaseEditor() {
  // Stops the destination's notices first; a living item would otherwise go on calling an editor
  // that is gone.
  Follow(nullptr);
  RemoveDestroyObserver(TNotifyEvent(this, &TSQLiteBaseEditor::ObjectDestroyed));
  FAsync.reset();
}

void TSQLiteBaseEditor::ObjectDestroyed(QObject* Sender) {
  // Compares addresses only, as the dying object must not be called. Clearing FFollowed keeps a
  // later Follow from removing an observer from it.
  if (FFollowed && Sender == static_cast<QObject*>(FFollowed))
    FFollowed = nullptr;
  ForgetItem(Sender);
}

void TSQLiteBaseEditor::Follow(TMetadataBaseItem* Item) {
  if (FFollowed) {
    try {
      FFollowed->RemoveObserver(TPropertyChangedEvent(this, &TSQLiteBaseEditor::DestPropertyChanged));
    } catch (...) {
      // The new destination is attached all the same.
    }
  }
  FFollowed = Item;
  if (Item) {
    TrackObject(Item);
    Item->AddObserver(TPropertyChangedEvent(this, &TSQLiteBaseEditor::DestPropertyChanged));
  }
}

void TSQLiteBaseEditor::ScheduleChangeScript() {
  FAsync->DoLater(TThreadMethod(this, &TSQLiteBaseEditor::UpdateChangeScript), toIfNotQueued);
}

void TSQLiteBaseEditor::DestPropertyChanged(QObject*, const QString& PropertyName) {
  // The item rebuilds GeneratedSQL after each of its other changes: waiting for it means the script
  // is made once the edit has settled.
  if (PropertyName == QLatin1String("GeneratedSQL"))
    ScheduleChangeScript();
}

void TSQLiteBaseEditor::SetModified(bool Value) {
  if (FModified == Value)
    return;
  FModified = Value;
  NotifyPropertyChanged(QStringLiteral("Modified"));
}

QStringList TSQLiteBaseEditor::GetSQLOrError(QString& Error) {
  Error.clear();
  QStringList list;
  try {
    GetSQL(list);
  } catch (...) {
    Error = ExceptionMessage(std::current_exception());
    // Replaces whatever GetSQL had appended before it failed, so no half script is shown. Each
    // further line of the message gets its own "-- ": "a" and "b" on two lines become "-- a" and
    // "-- b". The copy keeps Error itself free of these marks.
    list = {QStringLiteral("-- ") + QString(Error).replace(u'\n', QStringLiteral("\n-- ")) + sqlwriting::LineBreak()};
  }
  return list;
}

void TSQLiteBaseEditor::GetSQL(QStringList& List) {
  Q_UNUSED(List);
  throw EInvalidOperation(QStringLiteral("Abstract error"));
}
