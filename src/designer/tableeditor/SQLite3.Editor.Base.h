#pragma once
// The base of the designers' editors: each compares a stored object with the copy the user edits
// and writes the script that turns the one into the other.

#include "DbCommon.BaseMetadata.h"
#include "System.NotifyProperty.h"
#include "System.Rtti.h"
#include "System.SmartReferences.h"

#include <QStringList>
#include <memory>
#include <vector>

class IAsync;

// One step of a change script. A check is not a statement: the apply runs its query at that point
// and stops (rolling back) when the query answers a row. CopyRows marks where the apply copies the
// old rows of a virtual table into the new one.
// DroppedColumnCheck answers the objects that still name a column the script drops: the dropped
// column's name, the object's type and name, and 1 when the object is the table itself.
enum class TChangeStepKind { Statement, RowCountCheck, ForeignKeyCheck, CopyRows, DroppedColumnCheck };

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

// The base also follows the two items of an editor: the stored one (the source) and the edited copy
// (the destination). Neither is owned; the destroy observer forgets each when it dies. The destination's notices
// schedule the recomputation of the script once the edit has settled.
class TSQLiteBaseEditor : public TNotifyPropertyChanged {
  Q_OBJECT
  Q_PROPERTY(bool Modified READ Modified WRITE SetModified)

public:
  Q_INVOKABLE explicit TSQLiteBaseEditor(QObject* parent = nullptr);
  ~TSQLiteBaseEditor() override;

  // The edited copy differs from the stored object.
  bool Modified() const { return FModified; }
  void SetModified(bool Value);

  // Appends the change script, one statement an entry, each ended by ";" and a line break.
  virtual void GetSQL(QStringList& List);
  // The change script; when none can be made, a comment that says why, and Error the reason (else
  // Error is empty).
  QStringList GetSQLOrError(QString& Error);
  // Recomputes the destination's script and Modified; runs through the editor's scheduler.
  virtual void UpdateChangeScript() {}

  // The destroy observer, called with every tracked object about to die: a dying source or
  // destination is forgotten, never called (its own parts may be gone already).
  void ObjectDestroyed(QObject* Sender);

protected:
  // Forgets Sender where the editor holds it as one of its items.
  virtual void ForgetItem(QObject* Sender) { Q_UNUSED(Sender); }
  template <class T> static void ForgetIf(QObject* Sender, T*& Item) {
    if (Item && Sender == static_cast<QObject*>(Item))
      Item = nullptr;
  }

  // The editor's own scheduler: work put off to the main loop, a call already pending not queued again.
  IAsync* Async() const { return FAsync.get(); }
  void ScheduleChangeScript();

  // Makes Value the source and notifies PropertyName when it is another item; answers whether it was.
  template <class T> bool SetSourceItem(T*& Source, T* Value, const QString& PropertyName) {
    if (Source == Value)
      return false;
    Source = Value;
    TrackObject(Value);
    NotifyPropertyChanged(PropertyName);
    return true;
  }
  // Makes Value the destination. When it is another item the editor stops hearing the old one, hears
  // the new one, runs Attached (the editor's own hooks) and notifies PropertyName. In every case
  // Modified follows the new pair at once and the script is scheduled.
  template <class T, class F>
  void SetDestItem(T*& Dest, T* Value, const T* Source, const QString& PropertyName, F Attached) {
    if (Dest != Value) {
      Follow(Value);
      Dest = Value;
      Attached();
      NotifyPropertyChanged(PropertyName);
    }
    // A fresh copy equals its item at once; waiting for the script would leave the previous copy's
    // state standing meanwhile.
    SetModified(Dest && !SameObjectProperties(Source, Dest));
    ScheduleChangeScript();
  }
  template <class T> void SetDestItem(T*& Dest, T* Value, const T* Source, const QString& PropertyName) {
    SetDestItem(Dest, Value, Source, PropertyName, [] {});
  }

private:
  // Moves the property observer from the destination heard so far to Item.
  void Follow(TMetadataBaseItem* Item);
  void DestPropertyChanged(QObject* Sender, const QString& PropertyName);

  bool FModified = false;
  std::shared_ptr<IAsync> FAsync;
  TMetadataBaseItem* FFollowed = nullptr;
};
