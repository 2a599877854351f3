#pragma once
// The base of the designers' editors: each compares a stored object with the copy the user edits
// and writes the script that turns the one into the other.

#include "System.NotifyProperty.h"

#include <QStringList>
#include <vector>

// One step of a change script. A check is not a statement: the apply runs its query at that point
// and stops (rolling back) when the query answers a row. CopyRows marks where the apply copies the
// old rows of a virtual table into the new one.
enum class TChangeStepKind { Statement, RowCountCheck, ForeignKeyCheck, CopyRows };

struct TChangeStep {
  TChangeStepKind Kind = TChangeStepKind::Statement;
  // The statement without ";", or the check's query; empty for CopyRows.
  QString SQL;
};

// The name of the savepoint every change script runs in.
QString DesignSavepointName();
// The script text of one step: a statement ended by ";" and a line break, anything else a comment
// line (Comment) with its own line break.
QString ChangeStepText(const TChangeStep& Step, const QString& Comment);
// The text a designer shows: every entry followed by a line break, so statements stand apart.
QString ChangeScriptText(const QStringList& List);

class TSQLiteBaseEditor : public TNotifyPropertyChanged {
  Q_OBJECT
  Q_PROPERTY(bool Modified READ Modified WRITE SetModified)

public:
  Q_INVOKABLE explicit TSQLiteBaseEditor(QObject* parent = nullptr) : TNotifyPropertyChanged(parent) {}

  // The edited copy differs from the stored object.
  bool Modified() const { return FModified; }
  void SetModified(bool Value);

  // Appends the change script, one statement an entry, each ended by ";" and a line break.
  virtual void GetSQL(QStringList& List);

private:
  bool FModified = false;
};
