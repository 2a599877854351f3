/*
 * Keeps SQLite schema objects in memory as observable items and keeps a script text for tables,
 * views and virtual tables in step with them. A setter that really changes a value raises a
 * property notification. In those three types the notification rebuilds the script at once, is
 * only counted while an update lock is held, or is left for the next read while the script is
 * deferred. Child lists reach their owner through observers, which turn list edits into the same
 * notifications. BeginUpdate and EndUpdate nest and must be paired, and larger edits such as Clear
 * or dropping a column run inside such a pair.
 */
#include "SQLite3.Metadata.Items.h"

#include "Data.QuoteTools.h"
#include "SQLite3.SQLGen.h"
#include "System.Rtti.h"
#include "System.ScopeGuard.h"
#include "System.Unicode.Tools.h"

namespace {

// The gate behind the setters: an equal value answers false and the caller stays silent. Without
// it, storing the same value again would notify listeners and rebuild the script for nothing.
template <class T> bool Change(T& Field, const T& Value) {
  if (Field == Value)
    return false;
  Field = Value;
  return true;
}

// SetGeneratedSQL notifies under this name and AfterNotification compares against it, so both have
// to use the same constant.
const QString GeneratedSQLName = QStringLiteral("GeneratedSQL");

// The begin and end marks of a batch alter nothing in the list. Observers filter them out here, so
// that an empty batch does not count as a change.
bool ChangesContent(TDroqCollectionNotification Action) { return Action != vnBeginUpdate && Action != vnEndUpdate; }

// Lines of a name list quoted only where needed, joined by ", ".
QString DisplayOf(const QStringList& Names) { return JoinIdentifierList(Names, false); }

// The list with every line naming OldName (as an identifier) replaced by NewName; answers whether
// anything changed.
bool RenameLines(QStringList& Lines, const QString& OldName, const QString& NewName) {
  // The exact comparison beside SameIdentifier matters when only the spelling changes. Renaming id
  // to ID replaces a line "id", while a line that already reads "ID" is left alone and does not
  // count as changed.
  bool changed = false;
  for (QString& line : Lines)
    if (SameIdentifier(line, OldName) && line != NewName) {
      line = NewName;
      changed = true;
    }
  return changed;
}

} // namespace

// ---- Columns and key columns -------------------------------------------------------------------

#define DROQ_SETTER(Class, Name, Type)                                                                                 \
  void Class::Set##Name(Type Value) {                                                                                  \
    if (Change(F##Name, Value))                                                                                        \
      NotifyPropertyChanged(QStringLiteral(#Name));                                                                    \
  }

// Each use of the macro writes the field named F plus the second argument and notifies under the
// bare argument, so that argument has to match both the field and the property name.
DROQ_SETTER(TSQLiteFieldInfo, NotNullConstraintName, const QString&)
DROQ_SETTER(TSQLiteFieldInfo, NotNullConflictClause, const QString&)
DROQ_SETTER(TSQLiteFieldInfo, Unique, bool)
DROQ_SETTER(TSQLiteFieldInfo, UniqueConstraintName, const QString&)
DROQ_SETTER(TSQLiteFieldInfo, UniqueConflictClause, const QString&)
DROQ_SETTER(TSQLiteFieldInfo, CollateConstraintName, const QString&)
DROQ_SETTER(TSQLiteFieldInfo, CollateValue, const QString&)
DROQ_SETTER(TSQLiteFieldInfo, DefaultConstraintName, const QString&)
DROQ_SETTER(TSQLiteFieldInfo, GeneratedConstraintName, const QString&)
DROQ_SETTER(TSQLiteFieldInfo, GeneratedExpr, const QString&)
DROQ_SETTER(TSQLiteFieldInfo, GeneratedStorage, const QString&)

void TSQLiteIndexFieldInfo::SetFieldName(const QString& Value) {
  // A key column is given either by name or by expression. Setting the name "c" on a column with
  // the expression "a+b" stores "c" and empties the expression. Setting the name it already has
  // returns here and leaves the expression untouched.
  if (Value == FieldName())
    return;
  TBaseIndexFieldInfo::SetFieldName(Value);
  // An empty name must not clear the expression: SetExpression passes one here right after storing
  // its own value, which would otherwise be lost.
  if (!Value.isEmpty() && Change(FExpression, QString()))
    NotifyPropertyChanged(QStringLiteral("Expression"));
}

DROQ_SETTER(TSQLiteIndexFieldInfo, Collate, const QString&)

void TSQLiteIndexFieldInfo::SetExpression(const QString& Value) {
  // The counterpart of SetFieldName. With the name "a" in place, setting "lower(b)" stores it,
  // notifies, and then empties the name; the empty name does not come back to clear the
  // expression. A listener called for Expression still finds the old name at that moment. Clearing
  // the expression does not bring a name back.
  if (!Change(FExpression, Value))
    return;
  NotifyPropertyChanged(QStringLiteral("Expression"));
  if (!Value.isEmpty())
    SetFieldName(QString());
}

DROQ_SETTER(TSQLitePrimaryKeyFieldInfo, Autoincrement, bool)
DROQ_SETTER(TSQLiteCheckConstraintInfo, Expression, const QString&)

// ---- UNIQUE constraint -------------------------------------------------------------------------

TSQLiteUniqueConstraintInfo::TSQLiteUniqueConstraintInfo(QObject* parent)
    : TBaseConstraintInfo(parent), FFields(std::make_unique<TSQLiteIndexFieldInfoList>()) {
  // The observer is identified by this object and method, so the destructor has to build the same
  // pair to take it off again.
  FFields->AddObserver(TDroqCollectionNotifyEvent(this, &TSQLiteUniqueConstraintInfo::FieldsChanged));
}

// The observer comes off before the list is destroyed, so nothing the list reports while it goes
// away can call into an object that is itself being torn down.
TSQLiteUniqueConstraintInfo::~TSQLiteUniqueConstraintInfo() {
  FFields->RemoveObserver(TDroqCollectionNotifyEvent(this, &TSQLiteUniqueConstraintInfo::FieldsChanged));
  FFields.reset();
}

// Copies the contents into the owned list and does not take over the pointer, so the caller keeps
// its own list. Null is ignored, and so is the owned list itself, which would otherwise be copied
// onto itself.
void TSQLiteUniqueConstraintInfo::SetFields(TSQLiteIndexFieldInfoList* Value) {
  if (Value && Value != FFields.get())
    FFields->CopyFrom(Value);
}

// SQLite accepts only plain columns in a UNIQUE constraint, no expressions, so the field names
// alone make up this text.
QString TSQLiteUniqueConstraintInfo::FieldsDisplay() const {
  QStringList names;
  for (int i = 0; i < FFields->Count(); ++i)
    names.append(QuoteIdentifierIfNeeded(FFields->Items(i)->FieldName()));
  return names.join(QStringLiteral(", "));
}

DROQ_SETTER(TSQLiteUniqueConstraintInfo, ConflictClause, const QString&)

void TSQLiteUniqueConstraintInfo::FieldsChanged(QObject*, QObject* Item, TDroqCollectionNotification Action) {
  // Gets every action, batch marks included, and therefore stands before the filter.
  FollowList(this, Item, Action);
  if (!ChangesContent(Action))
    return;
  // FieldsDisplay is computed from the list on each call and has no setter of its own, so its
  // notification has to be sent along with that of Fields.
  NotifyPropertyChanged(QStringLiteral("Fields"));
  NotifyPropertyChanged(QStringLiteral("FieldsDisplay"));
}

// ---- Foreign keys ------------------------------------------------------------------------------

void TSQLiteForeignKeyInfo::SetParentTableName(const QString& Value) {
  // The parent columns belong to the old parent table, so a new table name empties them. Code that
  // fills a key has to set ParentTableName first and ParentKey after it. The comparison is exact,
  // so changing "Users" to "users" empties the key too.
  if (!Change(FParentTableName, Value))
    return;
  NotifyPropertyChanged(QStringLiteral("ParentTableName"));
  SetParentKey(QStringList());
}

// ChildKeyDisplay is derived from this list, hence the second notification; SetParentKey does the
// same for its own display text.
void TSQLiteForeignKeyInfo::SetChildKey(const QStringList& Value) {
  if (!Change(FChildKey, Value))
    return;
  NotifyPropertyChanged(QStringLiteral("ChildKey"));
  NotifyPropertyChanged(QStringLiteral("ChildKeyDisplay"));
}

void TSQLiteForeignKeyInfo::SetParentKey(const QStringList& Value) {
  if (!Change(FParentKey, Value))
    return;
  NotifyPropertyChanged(QStringLiteral("ParentKey"));
  NotifyPropertyChanged(QStringLiteral("ParentKeyDisplay"));
}

QString TSQLiteForeignKeyInfo::ChildKeyDisplay() const { return DisplayOf(FChildKey); }
QString TSQLiteForeignKeyInfo::ParentKeyDisplay() const { return DisplayOf(FParentKey); }

DROQ_SETTER(TSQLiteForeignKeyInfo, OnDeleteAction, const QString&)
DROQ_SETTER(TSQLiteForeignKeyInfo, OnUpdateAction, const QString&)
DROQ_SETTER(TSQLiteForeignKeyInfo, MatchIdentifier, const QString&)
DROQ_SETTER(TSQLiteForeignKeyInfo, Deferrable, const QString&)
DROQ_SETTER(TSQLiteForeignKeyInfo, Initially, const QString&)

DROQ_SETTER(TSQLiteColumnForeignKeyInfo, ParentTableName, const QString&)
DROQ_SETTER(TSQLiteColumnForeignKeyInfo, ParentColumn, const QString&)
DROQ_SETTER(TSQLiteColumnForeignKeyInfo, OnDeleteAction, const QString&)
DROQ_SETTER(TSQLiteColumnForeignKeyInfo, OnUpdateAction, const QString&)
DROQ_SETTER(TSQLiteColumnForeignKeyInfo, MatchIdentifier, const QString&)
DROQ_SETTER(TSQLiteColumnForeignKeyInfo, Deferrable, const QString&)
DROQ_SETTER(TSQLiteColumnForeignKeyInfo, Initially, const QString&)

// ---- Index -------------------------------------------------------------------------------------

TSQLiteIndexInfo::TSQLiteIndexInfo(QObject* parent) : TBaseIndexInfo(parent) {
  // Names the item class of the inherited list. It has to agree with the type CreateIndexFieldInfo
  // returns, or the list would mix two kinds of column.
  IndexFields()->SetItemClass(&TSQLiteIndexFieldInfo::staticMetaObject);
}

// Uniqueness has no field of its own but is one flag in the options. Changing a copy and handing
// it to SetOptions leaves the other flags as they were.
void TSQLiteIndexInfo::SetUnique(bool Value) {
  TIndexOptions options = Options();
  options.setFlag(ixUnique, Value);
  SetOptions(options);
}

DROQ_SETTER(TSQLiteIndexInfo, Where, const QString&)

QString TSQLiteIndexInfo::IndexFieldsDisplay() const {
  QStringList columns;
  for (int i = 0; i < IndexFields()->Count(); ++i) {
    const TBaseIndexFieldInfo* column = IndexFields()->Items(i);
    // The cast gives null for a column that is not of the SQLite type. The test below sends such a
    // column to the name branch, so the expression is read only through a valid pointer. A column
    // named a followed by the expression lower(b) gives "a, lower(b)".
    const auto* sqliteColumn = qobject_cast<const TSQLiteIndexFieldInfo*>(column);
    if (!column->FieldName().isEmpty() || !sqliteColumn)
      columns.append(QuoteIdentifierIfNeeded(column->FieldName()));
    else
      columns.append(sqliteColumn->Expression());
  }
  return columns.join(QStringLiteral(", "));
}

std::unique_ptr<TBaseIndexFieldInfo> TSQLiteIndexInfo::CreateIndexFieldInfo() const {
  return std::make_unique<TSQLiteIndexFieldInfo>();
}

// ---- Trigger -----------------------------------------------------------------------------------

void TSQLiteTriggerInfo::SetColumns(const QStringList& Value) {
  if (!Change(FColumns, Value))
    return;
  NotifyPropertyChanged(QStringLiteral("Columns"));
  NotifyPropertyChanged(QStringLiteral("ColumnsDisplay"));
}

QString TSQLiteTriggerInfo::ColumnsDisplay() const { return DisplayOf(FColumns); }

DROQ_SETTER(TSQLiteTriggerInfo, TriggerBody, const QString&)
DROQ_SETTER(TSQLiteTriggerInfo, WhenClause, const QString&)

void TSQLiteTriggerInfo::SetDatabaseEvent(const QString& Value) {
  // Only UPDATE OF carries a column list. Going from "UPDATE OF" to "DELETE" empties Columns,
  // while going to "UPDATE OF" keeps what is there. Columns set before a different event are
  // therefore lost, so set the event first.
  if (!Change(FDatabaseEvent, Value))
    return;
  NotifyPropertyChanged(QStringLiteral("DatabaseEvent"));
  if (!SameTextAscii(Value, QStringLiteral("UPDATE OF")))
    SetColumns(QStringList());
}

DROQ_SETTER(TSQLiteTriggerInfo, TriggerAction, const QString&)
DROQ_SETTER(TSQLiteTriggerInfo, WhenExpression, const QString&)

// ---- GeneratedSQL upkeep -----------------------------------------------------------------------

namespace {

// The rebuild rule shared by tables, views and virtual tables; Build answers the script.
template <class F> void AfterNotification(TGeneratedSQLLock& Update, const QString& PropertyName, F Build) {
  // Under a lock only the number of changes is kept, not which property changed. EndLock needs no
  // more than whether it is zero.
  if (Update.Lock > 0) {
    ++Update.Changes;
    return;
  }
  // A build ends in SetGeneratedSQL, whose own notification arrives here again; the name test
  // keeps it from starting another build. While the script is deferred, changes build nothing, as
  // the next read will do it.
  if (PropertyName != GeneratedSQLName && !Update.Deferred)
    Build();
}

// The read of a deferred script builds it. A script that cannot be built stays as it was: the read
// cannot raise, and the next change builds it again and raises then.
template <class F> void BuildDeferred(TGeneratedSQLLock& Update, QString& Script, F Build) {
  // Works for a const read, so it writes the script straight to the field and sends no
  // notification.
  if (!Update.Deferred)
    return;
  // Cleared before the build, so a build that reads the script again does not start a second one.
  // It also stays cleared after a failure, and from then on changes build at once.
  Update.Deferred = false;
  try {
    // The assignment happens only after Build has returned, which is why an exception leaves the
    // old text in place.
    Script = Build();
  } catch (const Exception&) {
  }
}

// Only the outermost begin resets the count. An inner begin that did so would forget changes
// already made under the outer lock.
void BeginLock(TGeneratedSQLLock& Update) {
  if (Update.Lock == 0)
    Update.Changes = 0;
  ++Update.Lock;
}

// Answers whether the script must be built now.
bool EndLock(TGeneratedSQLLock& Update) {
  // An end without a begin is ignored, so the counter cannot go below zero and spoil the next
  // pair.
  if (Update.Lock <= 0)
    return false;
  // Begin, one change, begin, end, end takes the lock through 1, 2, 1, 0 with Changes at 1. The
  // first end answers false and the second true, so the script is built once.
  --Update.Lock;
  if (Update.Lock > 0 || Update.Changes == 0)
    return false;
  Update.Changes = 0;
  return true;
}

// Whatever rebuilds an object from its item would drop what was never read into it.
void CheckRead(bool Incomplete, const QString& Kind, const QString& Name) {
  // Reached through the CheckComplete methods. The flag is raised with SetIncomplete(true) and
  // taken back by Clear.
  if (Incomplete)
    throw Exception(QStringLiteral("%1 \"%2\" was not read completely from the database and cannot be rebuilt "
                                   "from its design.")
                        .arg(Kind, Name));
}

} // namespace

// ---- View --------------------------------------------------------------------------------------

TSQLiteViewInfo::TSQLiteViewInfo(QObject* parent)
    : TBaseViewInfo(parent), FTriggers(std::make_unique<TSQLiteTriggerInfoList>()) {
  // Edits to the trigger list reach the view through this observer and show up as a change of its
  // Triggers property.
  FTriggers->AddObserver(TDroqCollectionNotifyEvent(this, &TSQLiteViewInfo::TriggersChanged));
}

TSQLiteViewInfo::~TSQLiteViewInfo() {
  FTriggers->RemoveObserver(TDroqCollectionNotifyEvent(this, &TSQLiteViewInfo::TriggersChanged));
  FTriggers.reset();
}

// The setters arrive here through the override. The base class handles the notification first and
// the script is rebuilt after it, so a handler called from the base still finds the old script; if
// the text differs, a notification for GeneratedSQL follows.
void TSQLiteViewInfo::NotifyPropertyChanged(const QString& PropertyName) {
  TBaseViewInfo::NotifyPropertyChanged(PropertyName);
  AfterNotification(FUpdate, PropertyName, [this] { SetGeneratedSQL(GetViewGeneratedSQL(this)); });
}

void TSQLiteViewInfo::BeginUpdate() { BeginLock(FUpdate); }

void TSQLiteViewInfo::EndUpdate() {
  // EndLock has to stand first because it also lowers the counter. With the operands swapped, a
  // deferred script would skip the call and the lock would never be released.
  if (EndLock(FUpdate) && !FUpdate.Deferred)
    SetGeneratedSQL(GetViewGeneratedSQL(this));
}

// A read can change state: a deferred script is built here, at the first request.
QString TSQLiteViewInfo::GeneratedSQL() const {
  BuildDeferred(FUpdate, FGeneratedSQL, [this] { return GetViewGeneratedSQL(this); });
  return FGeneratedSQL;
}

// Takes a batch in a child list as a lock on the view, so many list edits lead to one build. Each
// true must be followed by a false, or the view stays locked and its script goes stale.
void TSQLiteViewInfo::ChildListUpdate(bool Begin) {
  if (Begin)
    BeginUpdate();
  else
    EndUpdate();
}

void TSQLiteViewInfo::SetColumns(const QStringList& Value) {
  if (!Change(FColumns, Value))
    return;
  NotifyPropertyChanged(QStringLiteral("Columns"));
  NotifyPropertyChanged(QStringLiteral("ColumnsDisplay"));
}

QString TSQLiteViewInfo::ColumnsDisplay() const { return DisplayOf(FColumns); }

DROQ_SETTER(TSQLiteViewInfo, AsClause, const QString&)
DROQ_SETTER(TSQLiteViewInfo, ChangeScript, const QString&)
DROQ_SETTER(TSQLiteViewInfo, Incomplete, bool)

void TSQLiteViewInfo::CheckComplete() const { CheckRead(FIncomplete, QStringLiteral("View"), ViewName()); }

void TSQLiteViewInfo::SetTriggers(TSQLiteTriggerInfoList* Value) {
  if (Value && Value != FTriggers.get())
    FTriggers->CopyFrom(Value);
}

// A build that gives the same text ends here without a notification.
void TSQLiteViewInfo::SetGeneratedSQL(const QString& Value) {
  if (Change(FGeneratedSQL, Value))
    NotifyPropertyChanged(GeneratedSQLName);
}

void TSQLiteViewInfo::TriggersChanged(QObject*, QObject* Item, TDroqCollectionNotification Action) {
  // Sees all actions, while the notification below is only for real changes to the list.
  KeepOwner(Item, Action);
  if (ChangesContent(Action))
    NotifyPropertyChanged(QStringLiteral("Triggers"));
}

// Uses the stored SQL of the view and its triggers, not GeneratedSQL. Each statement ends in a
// semicolon and a line break, and the break in front of each trigger leaves a blank line between
// statements.
QString TSQLiteViewInfo::GetDDLText() const {
  QString result = SQL() + QStringLiteral(";\n");
  for (int i = 0; i < FTriggers->Count(); ++i)
    result += u'\n' + FTriggers->Items(i)->SQL() + QStringLiteral(";\n");
  return result;
}

void TSQLiteViewInfo::Clear() {
  // Each reset below notifies, so the lock turns them into one build at the end. The scope guard
  // releases it when a call throws as well; otherwise the view would stay locked.
  BeginUpdate();
  auto endUpdate = ScopeExit([this] { EndUpdate(); });
  TBaseViewInfo::Clear();
  SetAsClause(QString());
  SetIncomplete(false);
  FTriggers->Clear();
}

// ---- Table -------------------------------------------------------------------------------------

TSQLiteTableInfo::TSQLiteTableInfo(QObject* parent)
    : TBaseTableInfo(parent), FForeignKeys(std::make_unique<TSQLiteForeignKeyInfoList>()),
      FUniqueConstraints(std::make_unique<TSQLiteUniqueConstraintInfoList>()),
      FCheckConstraints(std::make_unique<TSQLiteCheckConstraintInfoList>()),
      FPrimaryKeyColumns(std::make_unique<TSQLitePrimaryKeyFieldInfoList>()) {
  // The three inherited lists are told to hold SQLite items. These classes have to match what the
  // Create methods further down return.
  Fields()->SetItemClass(&TSQLiteFieldInfo::staticMetaObject);
  Indexes()->SetItemClass(&TSQLiteIndexInfo::staticMetaObject);
  Triggers()->SetItemClass(&TSQLiteTriggerInfo::staticMetaObject);
  // One handler serves all four lists and tells them apart by the sender.
  const TDroqCollectionNotifyEvent observer(this, &TSQLiteTableInfo::ConstraintListChanged);
  FForeignKeys->AddObserver(observer);
  FUniqueConstraints->AddObserver(observer);
  FCheckConstraints->AddObserver(observer);
  FPrimaryKeyColumns->AddObserver(observer);
}

TSQLiteTableInfo::~TSQLiteTableInfo() {
  // All four observers come off before the first list is destroyed, because the handler compares
  // the sender with the list pointers held here.
  const TDroqCollectionNotifyEvent observer(this, &TSQLiteTableInfo::ConstraintListChanged);
  FForeignKeys->RemoveObserver(observer);
  FUniqueConstraints->RemoveObserver(observer);
  FCheckConstraints->RemoveObserver(observer);
  FPrimaryKeyColumns->RemoveObserver(observer);
  FPrimaryKeyColumns.reset();
  FCheckConstraints.reset();
  FUniqueConstraints.reset();
  FForeignKeys.reset();
}

void TSQLiteTableInfo::NotifyPropertyChanged(const QString& PropertyName) {
  TBaseTableInfo::NotifyPropertyChanged(PropertyName);
  AfterNotification(FUpdate, PropertyName, [this] { SetGeneratedSQL(GetTableGeneratedSQL(this)); });
}

void TSQLiteTableInfo::BeginUpdate() { BeginLock(FUpdate); }

void TSQLiteTableInfo::EndUpdate() {
  // As in the view, EndLock is called first so that the counter goes down even when the script is
  // deferred.
  if (EndLock(FUpdate) && !FUpdate.Deferred)
    SetGeneratedSQL(GetTableGeneratedSQL(this));
}

QString TSQLiteTableInfo::GeneratedSQL() const {
  BuildDeferred(FUpdate, FGeneratedSQL, [this] { return GetTableGeneratedSQL(this); });
  return FGeneratedSQL;
}

void TSQLiteTableInfo::ChildListUpdate(bool Begin) {
  if (Begin)
    BeginUpdate();
  else
    EndUpdate();
}

// Like the three list setters after it, this copies into the owned list and ignores null and the
// list itself. The list object stays the same, so its observer remains attached.
void TSQLiteTableInfo::SetForeignKeys(TSQLiteForeignKeyInfoList* Value) {
  if (Value && Value != FForeignKeys.get())
    FForeignKeys->CopyFrom(Value);
}

void TSQLiteTableInfo::SetUniqueConstraints(TSQLiteUniqueConstraintInfoList* Value) {
  if (Value && Value != FUniqueConstraints.get())
    FUniqueConstraints->CopyFrom(Value);
}

void TSQLiteTableInfo::SetCheckConstraints(TSQLiteCheckConstraintInfoList* Value) {
  if (Value && Value != FCheckConstraints.get())
    FCheckConstraints->CopyFrom(Value);
}

void TSQLiteTableInfo::SetPrimaryKeyColumns(TSQLitePrimaryKeyFieldInfoList* Value) {
  if (Value && Value != FPrimaryKeyColumns.get())
    FPrimaryKeyColumns->CopyFrom(Value);
}

// The rebuild rule does not ask whether a property appears in the script. A change to any of these
// leads to a build, and SetGeneratedSQL stays silent if the text comes out the same.
DROQ_SETTER(TSQLiteTableInfo, PrimaryKeyConstraintName, const QString&)
DROQ_SETTER(TSQLiteTableInfo, PrimaryKeyConflictClause, const QString&)
DROQ_SETTER(TSQLiteTableInfo, ChangeScript, const QString&)
DROQ_SETTER(TSQLiteTableInfo, WithoutRowID, bool)
DROQ_SETTER(TSQLiteTableInfo, Strict, bool)
DROQ_SETTER(TSQLiteTableInfo, IsShadow, bool)
DROQ_SETTER(TSQLiteTableInfo, Incomplete, bool)

void TSQLiteTableInfo::CheckComplete() const { CheckRead(FIncomplete, QStringLiteral("Table"), TableName()); }

void TSQLiteTableInfo::SetGeneratedSQL(const QString& Value) {
  if (Change(FGeneratedSQL, Value))
    NotifyPropertyChanged(GeneratedSQLName);
}

void TSQLiteTableInfo::ConstraintListChanged(QObject* Sender, QObject* Item, TDroqCollectionNotification Action) {
  KeepOwner(Item, Action);
  if (!ChangesContent(Action))
    return;
  // The handler gets no property name, so the list that sent the change decides which one is
  // reported.
  if (Sender == FForeignKeys.get())
    NotifyPropertyChanged(QStringLiteral("ForeignKeys"));
  else if (Sender == FUniqueConstraints.get())
    NotifyPropertyChanged(QStringLiteral("UniqueConstraints"));
  else if (Sender == FCheckConstraints.get())
    NotifyPropertyChanged(QStringLiteral("CheckConstraints"));
  else if (Sender == FPrimaryKeyColumns.get())
    NotifyPropertyChanged(QStringLiteral("PrimaryKeyColumns"));
}

QString TSQLiteTableInfo::GetDDLText() const {
  // Made for every table a refresh reads: sized once, not grown text by text.
  qsizetype size = SQL().size() + 2;
  // The table adds 2 characters for its ";\n"; each index or trigger adds 3, for the line break in
  // front and the same ending. Texts of 40, 30 and 50 characters reserve 42 + 33 + 53 = 128. A
  // change to the layout below has to be repeated here.
  for (int i = 0; i < Indexes()->Count(); ++i)
    size += Indexes()->Items(i)->SQL().size() + 3;
  for (int i = 0; i < Triggers()->Count(); ++i)
    size += Triggers()->Items(i)->SQL().size() + 3;
  QString result;
  result.reserve(size);
  result += SQL();
  result += QLatin1StringView(";\n");
  // Indexes and triggers follow the table text because their statements need the table to exist.
  for (int i = 0; i < Indexes()->Count(); ++i) {
    result += u'\n';
    result += Indexes()->Items(i)->SQL();
    result += QLatin1StringView(";\n");
  }
  for (int i = 0; i < Triggers()->Count(); ++i) {
    result += u'\n';
    result += Triggers()->Items(i)->SQL();
    result += QLatin1StringView(";\n");
  }
  return result;
}

void TSQLiteTableInfo::Clear() {
  // Holds the lock over the base class reset as well, so emptying the properties and all the lists
  // gives at most one build.
  BeginUpdate();
  auto endUpdate = ScopeExit([this] { EndUpdate(); });
  TBaseTableInfo::Clear();
  SetIsShadow(false);
  SetIncomplete(false);
  SetPrimaryKeyConflictClause(QString());
  SetPrimaryKeyConstraintName(QString());
  FForeignKeys->Clear();
  FUniqueConstraints->Clear();
  FCheckConstraints->Clear();
  FPrimaryKeyColumns->Clear();
}

// This and the next two methods supply the SQLite types where the base class asks for a new item.
std::unique_ptr<TBaseIndexInfo> TSQLiteTableInfo::CreateIndexInfo() const {
  return std::make_unique<TSQLiteIndexInfo>();
}

std::unique_ptr<TBaseFieldInfo> TSQLiteTableInfo::CreateFieldInfo() const {
  return std::make_unique<TSQLiteFieldInfo>();
}

std::unique_ptr<TBaseTriggerInfo> TSQLiteTableInfo::CreateTriggerInfo() const {
  return std::make_unique<TSQLiteTriggerInfo>();
}

void TSQLiteTableInfo::FieldRenamed(QObject* Sender, const QString& OldName, const QString& NewName) {
  // Whatever the base handler changes for the rename is gathered under one lock, so no script is
  // built from a half-renamed table.
  BeginUpdate();
  auto endUpdate = ScopeExit([this] { EndUpdate(); });
  TBaseTableInfo::FieldRenamed(Sender, OldName, NewName);
}

void TSQLiteTableInfo::RenameFieldReferences(const QString& OldName, const QString& NewName) {
  // Takes no lock itself: called outside one, each setter below would build the script separately.
  // This override renames entries in column lists and leaves expression texts and trigger bodies
  // as they are.
  TBaseTableInfo::RenameFieldReferences(OldName, NewName);
  for (int i = 0; i < FUniqueConstraints->Count(); ++i) {
    TSQLiteIndexFieldInfoList* columns = FUniqueConstraints->Items(i)->Fields();
    // An empty field name means the entry names no column, so it is passed over.
    for (int j = 0; j < columns->Count(); ++j)
      if (!columns->Items(j)->FieldName().isEmpty() && SameIdentifier(columns->Items(j)->FieldName(), OldName))
        columns->Items(j)->SetFieldName(NewName);
  }
  // ParentTableName is compared with the bare table name, so the schema part has to come off
  // first: main.orders is matched as orders.
  QString schema, name;
  SplitQualifiedName(TableName(), schema, name);
  for (int i = 0; i < FForeignKeys->Count(); ++i) {
    TSQLiteForeignKeyInfo* key = FForeignKeys->Items(i);
    // The rename works on a copy. Only a list that differs from the stored one gets through the
    // setter and raises its notification.
    QStringList childKey = key->ChildKey();
    if (RenameLines(childKey, OldName, NewName))
      key->SetChildKey(childKey);
    // A key of the table to itself names its parent columns among the table's own.
    QStringList parentKey = key->ParentKey();
    // The table test comes first, so parent columns of another table keep their names even if they
    // are spelled alike. With ChildKey boss_id and ParentKey id in a table that refers to itself,
    // renaming id changes only the parent list.
    if (SameIdentifier(key->ParentTableName(), name) && RenameLines(parentKey, OldName, NewName))
      key->SetParentKey(parentKey);
  }
  for (int i = 0; i < FPrimaryKeyColumns->Count(); ++i) {
    TSQLitePrimaryKeyFieldInfo* column = FPrimaryKeyColumns->Items(i);
    if (!column->FieldName().isEmpty() && SameIdentifier(column->FieldName(), OldName))
      column->SetFieldName(NewName);
  }
  for (int i = 0; i < Triggers()->Count(); ++i) {
    auto* trigger = qobject_cast<TSQLiteTriggerInfo*>(Triggers()->Items(i));
    if (!trigger)
      continue;
    QStringList columns = trigger->Columns();
    if (RenameLines(columns, OldName, NewName))
      trigger->SetColumns(columns);
  }
}

void TSQLiteTableInfo::FieldDeleted(const QString& FieldName) {
  BeginUpdate();
  auto endUpdate = ScopeExit([this] { EndUpdate(); });
  TBaseTableInfo::FieldDeleted(FieldName);
  // Runs backwards, as do the other loops that delete, because a deletion shifts the later items
  // down and a forward loop would skip one.
  for (int i = FUniqueConstraints->Count() - 1; i >= 0; --i) {
    TSQLiteIndexFieldInfoList* columns = FUniqueConstraints->Items(i)->Fields();
    // Keeps apart a constraint that has just lost its last column and one that had none before;
    // only the first is deleted.
    bool removed = false;
    for (int j = columns->Count() - 1; j >= 0; --j)
      if (!columns->Items(j)->FieldName().isEmpty() && SameIdentifier(columns->Items(j)->FieldName(), FieldName)) {
        columns->Delete(j);
        removed = true;
      }
    // UNIQUE() is not SQL: a constraint that lost its last column goes with it.
    if (removed && columns->Count() == 0)
      FUniqueConstraints->Delete(i);
  }
  for (int i = FForeignKeys->Count() - 1; i >= 0; --i) {
    TSQLiteForeignKeyInfo* key = FForeignKeys->Items(i);
    QStringList childKey = key->ChildKey();
    QStringList parentKey = key->ParentKey();
    // ChildKey[j] refers to ParentKey[j]: a removed child column takes its parent column along, so
    // that the two lists still pair up.
    const bool paired = parentKey.size() == childKey.size();
    // Deleting a from ChildKey a, b with ParentKey x, y leaves b and y. If the lists differ in
    // length, for example when ParentKey is empty, only the child list shrinks. The pairing is
    // settled before the loop because removals could make unequal lists equal in length.
    bool removed = false;
    for (qsizetype j = childKey.size() - 1; j >= 0; --j)
      if (SameIdentifier(childKey.at(j), FieldName)) {
        childKey.removeAt(j);
        if (paired)
          parentKey.removeAt(j);
        removed = true;
      }
    if (!removed)
      continue;
    // A foreign key without child columns cannot be written, so the key goes as a whole. The
    // pointer must not be used after the deletion, hence the continue.
    if (childKey.isEmpty()) {
      FForeignKeys->Delete(i);
      continue;
    }
    key->SetChildKey(childKey);
    key->SetParentKey(parentKey);
  }
  // Entries without a field name do not name a column and stay.
  for (int i = FPrimaryKeyColumns->Count() - 1; i >= 0; --i) {
    const QString name = FPrimaryKeyColumns->Items(i)->FieldName();
    if (!name.isEmpty() && SameIdentifier(name, FieldName))
      FPrimaryKeyColumns->Delete(i);
  }
  for (int i = 0; i < Triggers()->Count(); ++i) {
    auto* trigger = qobject_cast<TSQLiteTriggerInfo*>(Triggers()->Items(i));
    if (!trigger)
      continue;
    QStringList columns = trigger->Columns();
    // The loop only removes entries, so a different size is enough to tell that the trigger has to
    // be updated.
    const qsizetype before = columns.size();
    for (qsizetype j = columns.size() - 1; j >= 0; --j)
      if (SameIdentifier(columns.at(j), FieldName))
        columns.removeAt(j);
    if (columns.size() != before)
      trigger->SetColumns(columns);
  }
}

// ---- Virtual table -----------------------------------------------------------------------------

TSQLiteVirtualTableInfo::TSQLiteVirtualTableInfo(QObject* parent)
    : TMetadataBaseItem(parent), FFields(std::make_unique<TBaseFieldInfoList>()) {
  // The column list is owned here, since this type does not derive from the table base class; its
  // edits are reported as a change of Fields.
  FFields->AddObserver(TDroqCollectionNotifyEvent(this, &TSQLiteVirtualTableInfo::FieldsChanged));
}

TSQLiteVirtualTableInfo::~TSQLiteVirtualTableInfo() {
  FFields->RemoveObserver(TDroqCollectionNotifyEvent(this, &TSQLiteVirtualTableInfo::FieldsChanged));
  FFields.reset();
}

void TSQLiteVirtualTableInfo::NotifyPropertyChanged(const QString& PropertyName) {
  TMetadataBaseItem::NotifyPropertyChanged(PropertyName);
  // Follows the same rebuild rule as tables and views, with its own script builder.
  AfterNotification(FUpdate, PropertyName, [this] { SetGeneratedSQL(GetCreateVirtualTableSQL(this)); });
}

void TSQLiteVirtualTableInfo::BeginUpdate() { BeginLock(FUpdate); }

void TSQLiteVirtualTableInfo::EndUpdate() {
  // The order of the two tests matters here too: EndLock must run even for a deferred script.
  if (EndLock(FUpdate) && !FUpdate.Deferred)
    SetGeneratedSQL(GetCreateVirtualTableSQL(this));
}

QString TSQLiteVirtualTableInfo::GeneratedSQL() const {
  BuildDeferred(FUpdate, FGeneratedSQL, [this] { return GetCreateVirtualTableSQL(this); });
  return FGeneratedSQL;
}

void TSQLiteVirtualTableInfo::ChildListUpdate(bool Begin) {
  if (Begin)
    BeginUpdate();
  else
    EndUpdate();
}

DROQ_SETTER(TSQLiteVirtualTableInfo, TableName, const QString&)
DROQ_SETTER(TSQLiteVirtualTableInfo, ModuleName, const QString&)
DROQ_SETTER(TSQLiteVirtualTableInfo, ModuleArguments, const QString&)
DROQ_SETTER(TSQLiteVirtualTableInfo, ChangeScript, const QString&)
DROQ_SETTER(TSQLiteVirtualTableInfo, ChangeScript1, const QString&)
DROQ_SETTER(TSQLiteVirtualTableInfo, ChangeScript2, const QString&)
DROQ_SETTER(TSQLiteVirtualTableInfo, OldTableName, const QString&)
DROQ_SETTER(TSQLiteVirtualTableInfo, SQL, const QString&)
DROQ_SETTER(TSQLiteVirtualTableInfo, Incomplete, bool)

void TSQLiteVirtualTableInfo::CheckComplete() const {
  CheckRead(FIncomplete, QStringLiteral("Virtual table"), TableName());
}

void TSQLiteVirtualTableInfo::SetFields(TBaseFieldInfoList* Value) {
  if (Value && Value != FFields.get())
    FFields->CopyFrom(Value);
}

void TSQLiteVirtualTableInfo::SetGeneratedSQL(const QString& Value) {
  if (Change(FGeneratedSQL, Value))
    NotifyPropertyChanged(GeneratedSQLName);
}

void TSQLiteVirtualTableInfo::FieldsChanged(QObject*, QObject* Item, TDroqCollectionNotification Action) {
  KeepOwner(Item, Action);
  if (ChangesContent(Action))
    NotifyPropertyChanged(QStringLiteral("Fields"));
}

// SQLite allows neither indexes nor triggers on a virtual table, so its one statement is the whole
// text.
QString TSQLiteVirtualTableInfo::GetDDLText() const { return FSQL + QStringLiteral(";\n"); }

void TSQLiteVirtualTableInfo::Clear() {
  // One lock covers all the resets, and the guard releases it on an exception too.
  BeginUpdate();
  auto endUpdate = ScopeExit([this] { EndUpdate(); });
  TMetadataBaseItem::Clear();
  SetSQL(QString());
  SetTableName(QString());
  SetIncomplete(false);
  FFields->Clear();
  SetModuleArguments(QString());
  SetModuleName(QString());
}

void SQLiteMetadataItemsModuleStart() {
  // The base module starts first because the SQLite types build on its classes. An item or list
  // class added to this group needs a registration here as well.
  BaseMetadataModuleStart();
  RegisterClass<TSQLiteFieldInfo>();
  RegisterClass<TSQLiteIndexFieldInfo>();
  RegisterClass<TSQLiteIndexFieldInfoList>();
  RegisterClass<TSQLitePrimaryKeyFieldInfo>();
  RegisterClass<TSQLitePrimaryKeyFieldInfoList>();
  RegisterClass<TSQLiteCheckConstraintInfo>();
  RegisterClass<TSQLiteCheckConstraintInfoList>();
  RegisterClass<TSQLiteUniqueConstraintInfo>();
  RegisterClass<TSQLiteUniqueConstraintInfoList>();
  RegisterClass<TSQLiteForeignKeyInfo>();
  RegisterClass<TSQLiteForeignKeyInfoList>();
  RegisterClass<TSQLiteColumnForeignKeyInfo>();
  RegisterClass<TSQLiteIndexInfo>();
  RegisterClass<TSQLiteTriggerInfo>();
  RegisterClass<TSQLiteTriggerInfoList>();
  RegisterClass<TSQLiteViewInfo>();
  RegisterClass<TSQLiteTableInfo>();
  RegisterClass<TSQLiteTableInfoList>();
  RegisterClass<TSQLiteVirtualTableInfo>();
  RegisterClass<TSQLiteVirtualTableInfoList>();
}
