/*
 * Implements the schema model: tables, views, columns, indexes and triggers whose simple setters
 * announce a property when its value really changed. Parents observe their lists from construction
 * on and stop before they free them; the observers set the Owner of an item that is added and
 * clear it when the item leaves. Renaming or deleting a column passes through its table, which
 * carries the change into the index columns. TBaseMetadata holds the tables and views, and sorts
 * the tables into a user and a system list that share the same objects.
 */
#include "DbCommon.BaseMetadata.h"

#include "Data.QuoteTools.h"
#include "System.Rtti.h"
#include "System.Services.h"

#include <typeinfo>

// ---- TCloneableItem ----------------------------------------------------------------------------

void TCloneableItem::SetOwner(QObject* Value) {
  if (FOwner.data() == Value)
    return;
  FOwner = Value;
  NotifyPropertyChanged(QStringLiteral("Owner"));
}

// Shared by the list observers. Items that are not a TCloneableItem are ignored, and so are the
// actions that neither add nor take out an item.
void TCloneableItem::FollowList(QObject* Owner, QObject* Item, TDroqCollectionNotification Action) {
  auto* item = qobject_cast<TCloneableItem*>(Item);
  if (!item)
    return;
  if (Action == vnAdded)
    item->SetOwner(Owner);
  else if (Action == vnRemoved || Action == vnExtracted)
    item->SetOwner(nullptr);
}

// Throws when Source is null or of another class, since the cast gives null in both cases. The
// owner is copied without a notification.
void TCloneableItem::CopyProperties(const QObject* Source) {
  const auto* source = qobject_cast<const TCloneableItem*>(Source);
  if (!source)
    throw EInvalidCast(QStringLiteral("Invalid class typecast"));
  FOwner = source->FOwner;
}

// ---- TMetadataBaseItem -------------------------------------------------------------------------

TMetadataBaseItem::TMetadataBaseItem(QObject* parent)
    : TCloneableItem(parent), FReferences(std::make_unique<TCloneableItemList>(false)) {
  FReferences->AddObserver(TDroqCollectionNotifyEvent(this, &TMetadataBaseItem::ReferencesChanged));
}

TMetadataBaseItem::~TMetadataBaseItem() {
  // The observer goes first, so that nothing the list tells while it is being freed reaches an
  // object that is already being destroyed.
  FReferences->RemoveObserver(TDroqCollectionNotifyEvent(this, &TMetadataBaseItem::ReferencesChanged));
  FReferences.reset();
}

void TMetadataBaseItem::SetReferences(TCloneableItemList* Value) {
  // Takes over the contents and keeps the list object, to which the observer is attached. Null and
  // the object's own list change nothing.
  if (Value && Value != FReferences.get())
    FReferences->CopyFrom(Value);
}

void TMetadataBaseItem::RefreshDDL() {
  // FDDL holds the text as of the last call. A change to the item shows there only after
  // RefreshDDL has run again.
  const QString text = GetDDLText();
  if (text == FDDL)
    return;
  FDDL = text;
  NotifyPropertyChanged(QStringLiteral("DDL"));
}

void TMetadataBaseItem::Clear() { FReferences->Clear(); }

// Called by the observers of child lists: it maintains the owner of Item and passes the start and
// end of a bulk update on to ChildListUpdate.
void TMetadataBaseItem::KeepOwner(QObject* Item, TDroqCollectionNotification Action) {
  FollowList(this, Item, Action);
  switch (Action) {
  case vnBeginUpdate:
    ChildListUpdate(true);
    break;
  case vnEndUpdate:
    ChildListUpdate(false);
    break;
  default:
    break;
  }
}

void TMetadataBaseItem::ReferencesChanged(QObject*, QObject*, TDroqCollectionNotification Action) {
  // Stands before the guard below so that starts and ends stay paired even when they arrive during
  // a notification.
  if (Action == vnBeginUpdate || Action == vnEndUpdate)
    ChildListUpdate(Action == vnBeginUpdate);
  // A listener that changes the references while it is being told would otherwise be called again
  // from within its own call.
  if (FNotifyingReferences)
    return;
  FNotifyingReferences = true;
  // Resets the flag on leaving the function, also when a listener throws; a flag left set would
  // silence later changes.
  auto reset = ScopeExit([this] { FNotifyingReferences = false; });
  NotifyPropertyChanged(QStringLiteral("References"));
}

// ---- Columns, index columns, constraints -------------------------------------------------------

namespace {

// Stores Value and tells whether it differed. The setters notify on true alone, so writing the
// same value again stays silent.
template <class T> bool Change(T& Field, const T& Value) {
  if (Field == Value)
    return false;
  Field = Value;
  return true;
}

} // namespace

void TBaseFieldInfo::SetFieldName(const QString& Value) {
  if (FFieldName == Value)
    return;
  // The old name is kept because OnRename needs both. The comparison above is exact, so a change
  // of letter case alone is a rename as well.
  const QString oldName = FFieldName;
  FFieldName = Value;
  // The new name must be stored before this call: the table's handler compares the current names
  // of its columns. Listeners of FieldName are told after the index columns have followed.
  DoRename(oldName, Value);
  NotifyPropertyChanged(QStringLiteral("FieldName"));
}

void TBaseFieldInfo::SetSQLType(const QString& Value) {
  if (Change(FSQLType, Value))
    NotifyPropertyChanged(QStringLiteral("SQLType"));
}

void TBaseFieldInfo::SetSize(const QString& Value) {
  if (Change(FSize, Value))
    NotifyPropertyChanged(QStringLiteral("Size"));
}

void TBaseFieldInfo::SetPrecision(const QString& Value) {
  if (Change(FPrecision, Value))
    NotifyPropertyChanged(QStringLiteral("Precision"));
}

void TBaseFieldInfo::SetScale(const QString& Value) {
  if (Change(FScale, Value))
    NotifyPropertyChanged(QStringLiteral("Scale"));
}

void TBaseFieldInfo::SetDefaultValue(const QString& Value) {
  if (Change(FDefaultValue, Value))
    NotifyPropertyChanged(QStringLiteral("DefaultValue"));
}

void TBaseFieldInfo::SetNotNull(bool Value) {
  if (Change(FNotNull, Value))
    NotifyPropertyChanged(QStringLiteral("NotNull"));
}

// "NUMERIC" with size "10" and scale "2" gives "NUMERIC(10, 2)". Without a size the scale is left
// out too, and FPrecision plays no part.
QString TBaseFieldInfo::FullSQLType() const {
  if (FSize.isEmpty())
    return FSQLType;
  QString result = FSQLType + u'(' + FSize;
  if (!FScale.isEmpty())
    result += QStringLiteral(", ") + FScale;
  return result + u')';
}

void TBaseFieldInfo::DoRename(const QString& OldName, const QString& NewName) {
  if (!OnRename.IsEmpty())
    OnRename(this, OldName, NewName);
}

void TBaseIndexFieldInfo::SetFieldName(const QString& Value) {
  if (Change(FFieldName, Value))
    NotifyPropertyChanged(QStringLiteral("FieldName"));
}

void TBaseIndexFieldInfo::SetSortOrder(const QString& Value) {
  if (Change(FSortOrder, Value))
    NotifyPropertyChanged(QStringLiteral("SortOrder"));
}

void TBaseConstraintInfo::SetConstraintName(const QString& Value) {
  if (Change(FConstraintName, Value))
    NotifyPropertyChanged(QStringLiteral("ConstraintName"));
}

// ---- TBaseIndexInfo ----------------------------------------------------------------------------

TBaseIndexInfo::TBaseIndexInfo(QObject* parent)
    : TMetadataBaseItem(parent), FIndexFields(std::make_unique<TBaseIndexFieldInfoList>()) {
  FIndexFields->AddObserver(TDroqCollectionNotifyEvent(this, &TBaseIndexInfo::IndexFieldsChanged));
}

TBaseIndexInfo::~TBaseIndexInfo() {
  // Detached before it is freed, as IndexFieldsChanged would call into this object during its
  // destruction.
  FIndexFields->RemoveObserver(TDroqCollectionNotifyEvent(this, &TBaseIndexInfo::IndexFieldsChanged));
  FIndexFields.reset();
}

void TBaseIndexInfo::SetIndexName(const QString& Value) {
  if (Change(FIndexName, Value))
    NotifyPropertyChanged(QStringLiteral("IndexName"));
}

void TBaseIndexInfo::SetIndexFields(TBaseIndexFieldInfoList* Value) {
  if (Value && Value != FIndexFields.get())
    FIndexFields->CopyFrom(Value);
}

// Names that need quoting get it, so the result reads as a column list in SQL.
QString TBaseIndexInfo::IndexFieldsDisplay() const {
  QStringList names;
  for (int i = 0; i < FIndexFields->Count(); ++i)
    names.append(QuoteIdentifierIfNeeded(FIndexFields->Items(i)->FieldName()));
  return names.join(QStringLiteral(", "));
}

void TBaseIndexInfo::SetSQL(const QString& Value) {
  if (Change(FSQL, Value))
    NotifyPropertyChanged(QStringLiteral("SQL"));
}

void TBaseIndexInfo::SetOptions(TIndexOptions Value) {
  if (Change(FOptions, Value))
    NotifyPropertyChanged(QStringLiteral("Options"));
}

QString TBaseIndexInfo::OptionsStr() const {
  // Primary is tested first: an index with both flags shows as PRIMARY KEY.
  if (FOptions.testFlag(ixPrimary))
    return QStringLiteral("PRIMARY KEY");
  if (FOptions.testFlag(ixUnique))
    return QStringLiteral("UNIQUE");
  return QString();
}

void TBaseIndexInfo::CopyProperties(const QObject* Source) {
  TMetadataBaseItem::CopyProperties(Source);
  // Goes through the setter, so listeners hear of changed options.
  if (const auto* index = qobject_cast<const TBaseIndexInfo*>(Source))
    SetOptions(index->Options());
}

void TBaseIndexInfo::Clear() {
  TMetadataBaseItem::Clear();
  FIndexFields->Clear();
  SetIndexName(QString());
  SetOptions(TIndexOptions());
  SetSQL(QString());
}

std::unique_ptr<TBaseIndexFieldInfo> TBaseIndexInfo::CreateIndexFieldInfo() const {
  return std::make_unique<TBaseIndexFieldInfo>();
}

void TBaseIndexInfo::IndexFieldsChanged(QObject*, QObject* Item, TDroqCollectionNotification Action) {
  KeepOwner(Item, Action);
  NotifyPropertyChanged(QStringLiteral("IndexFields"));
  // The display text is derived from the list and has no setter of its own, so its change is
  // announced here.
  NotifyPropertyChanged(QStringLiteral("IndexFieldsDisplay"));
}

// ---- TBaseTriggerInfo --------------------------------------------------------------------------

void TBaseTriggerInfo::SetTriggerName(const QString& Value) {
  if (Change(FTriggerName, Value))
    NotifyPropertyChanged(QStringLiteral("TriggerName"));
}

void TBaseTriggerInfo::SetIsTemporary(bool Value) {
  if (Change(FIsTemporary, Value))
    NotifyPropertyChanged(QStringLiteral("IsTemporary"));
}

void TBaseTriggerInfo::SetSQL(const QString& Value) {
  if (Change(FSQL, Value))
    NotifyPropertyChanged(QStringLiteral("SQL"));
}

void TBaseTriggerInfo::Clear() {
  TMetadataBaseItem::Clear();
  SetSQL(QString());
  SetTriggerName(QString());
  SetIsTemporary(false);
}

// ---- TBaseViewInfo -----------------------------------------------------------------------------

TBaseViewInfo::TBaseViewInfo(QObject* parent)
    : TMetadataBaseItem(parent), FFields(std::make_unique<TBaseFieldInfoList>()) {
  FFields->AddObserver(TDroqCollectionNotifyEvent(this, &TBaseViewInfo::FieldsChanged));
}

TBaseViewInfo::~TBaseViewInfo() {
  FFields->RemoveObserver(TDroqCollectionNotifyEvent(this, &TBaseViewInfo::FieldsChanged));
  FFields.reset();
}

void TBaseViewInfo::SetViewName(const QString& Value) {
  if (Change(FViewName, Value))
    NotifyPropertyChanged(QStringLiteral("ViewName"));
}

void TBaseViewInfo::SetIsTemporary(bool Value) {
  if (Change(FIsTemporary, Value))
    NotifyPropertyChanged(QStringLiteral("IsTemporary"));
}

void TBaseViewInfo::SetSQL(const QString& Value) {
  if (Change(FSQL, Value))
    NotifyPropertyChanged(QStringLiteral("SQL"));
}

void TBaseViewInfo::SetFields(TBaseFieldInfoList* Value) {
  if (Value && Value != FFields.get())
    FFields->CopyFrom(Value);
}

void TBaseViewInfo::GetFieldNames(QStringList& List) const {
  // List is replaced, not added to.
  List.clear();
  for (int i = 0; i < FFields->Count(); ++i)
    List.append(FFields->Items(i)->FieldName());
}

void TBaseViewInfo::Clear() {
  TMetadataBaseItem::Clear();
  SetSQL(QString());
  SetViewName(QString());
  FFields->Clear();
  SetIsTemporary(false);
}

std::unique_ptr<TBaseFieldInfo> TBaseViewInfo::CreateFieldInfo() const { return std::make_unique<TBaseFieldInfo>(); }

void TBaseViewInfo::FieldsChanged(QObject*, QObject* Item, TDroqCollectionNotification Action) {
  KeepOwner(Item, Action);
  // Sent for the start and end of a bulk update too, unlike the notifications for a table's
  // indexes and triggers.
  NotifyPropertyChanged(QStringLiteral("Fields"));
}

// ---- TBaseTableInfo ----------------------------------------------------------------------------

TBaseTableInfo::TBaseTableInfo(QObject* parent)
    : TMetadataBaseItem(parent), FFields(std::make_unique<TBaseFieldInfoList>()),
      FIndexes(std::make_unique<TBaseIndexInfoList>()), FTriggers(std::make_unique<TBaseTriggerInfoList>()) {
  FFields->AddObserver(TDroqCollectionNotifyEvent(this, &TBaseTableInfo::FieldsChanged));
  FIndexes->AddObserver(TDroqCollectionNotifyEvent(this, &TBaseTableInfo::IndexesChanged));
  FTriggers->AddObserver(TDroqCollectionNotifyEvent(this, &TBaseTableInfo::TriggersChanged));
}

TBaseTableInfo::~TBaseTableInfo() {
  // The three observers are removed before any list is freed, because FieldsChanged also works on
  // FIndexes.
  FFields->RemoveObserver(TDroqCollectionNotifyEvent(this, &TBaseTableInfo::FieldsChanged));
  FIndexes->RemoveObserver(TDroqCollectionNotifyEvent(this, &TBaseTableInfo::IndexesChanged));
  FTriggers->RemoveObserver(TDroqCollectionNotifyEvent(this, &TBaseTableInfo::TriggersChanged));
  FTriggers.reset();
  FIndexes.reset();
  FFields.reset();
}

void TBaseTableInfo::SetFields(TBaseFieldInfoList* Value) {
  if (Value && Value != FFields.get())
    FFields->CopyFrom(Value);
}

void TBaseTableInfo::SetIndexes(TBaseIndexInfoList* Value) {
  if (Value && Value != FIndexes.get())
    FIndexes->CopyFrom(Value);
}

void TBaseTableInfo::SetTableName(const QString& Value) {
  if (Change(FTableName, Value))
    NotifyPropertyChanged(QStringLiteral("TableName"));
}

void TBaseTableInfo::SetTriggers(TBaseTriggerInfoList* Value) {
  if (Value && Value != FTriggers.get())
    FTriggers->CopyFrom(Value);
}

void TBaseTableInfo::SetIsTemporary(bool Value) {
  if (Change(FIsTemporary, Value))
    NotifyPropertyChanged(QStringLiteral("IsTemporary"));
}

void TBaseTableInfo::SetSQL(const QString& Value) {
  if (Change(FSQL, Value))
    NotifyPropertyChanged(QStringLiteral("SQL"));
}

void TBaseTableInfo::SetIsSystemTable(bool Value) {
  if (Change(FIsSystemTable, Value))
    NotifyPropertyChanged(QStringLiteral("IsSystemTable"));
}

// Returns the first column whose name matches by SameIdentifier, or null. The column still belongs
// to the table.
TBaseFieldInfo* TBaseTableInfo::FieldByName(const QString& FieldName) const {
  for (int i = 0; i < FFields->Count(); ++i)
    if (SameIdentifier(FFields->Items(i)->FieldName(), FieldName))
      return FFields->Items(i);
  return nullptr;
}

void TBaseTableInfo::GetFieldNames(QStringList& List) const {
  List.clear();
  for (int i = 0; i < FFields->Count(); ++i)
    List.append(FFields->Items(i)->FieldName());
}

void TBaseTableInfo::Clear() {
  TMetadataBaseItem::Clear();
  SetTableName(QString());
  FFields->Clear();
  FIndexes->Clear();
  FTriggers->Clear();
  SetIsSystemTable(false);
  SetIsTemporary(false);
}

// The base class cannot make an index. A descendant whose callers create indexes has to override
// this.
std::unique_ptr<TBaseIndexInfo> TBaseTableInfo::CreateIndexInfo() const {
  throw EInvalidOperation(QStringLiteral("Abstract error"));
}

std::unique_ptr<TBaseFieldInfo> TBaseTableInfo::CreateFieldInfo() const { return std::make_unique<TBaseFieldInfo>(); }

std::unique_ptr<TBaseTriggerInfo> TBaseTableInfo::CreateTriggerInfo() const {
  return std::make_unique<TBaseTriggerInfo>();
}

void TBaseTableInfo::DoFieldRename(const QString& OldName, const QString& NewName) {
  if (!OnFieldRename.IsEmpty())
    OnFieldRename(this, OldName, NewName);
}

void TBaseTableInfo::DoFieldDelete(const QString& FieldName) {
  if (!OnFieldDelete.IsEmpty())
    OnFieldDelete(this, FieldName);
}

// Carries a rename into the index columns, also while two columns share a name for a time. Take
// columns a and b, both indexed, and rename b to a: the index columns of the first a move to a
// placeholder, then those of b become a. If the second column is later renamed to c, its index
// columns become c and the first column takes its own back from the placeholder.
void TBaseTableInfo::FieldRenamed(QObject* Sender, const QString& OldName, const QString& NewName) {
  DoFieldRename(OldName, NewName);
  auto* renamed = qobject_cast<TBaseFieldInfo*>(Sender);
  QString from = OldName;
  for (qsizetype i = 0; i < FWaitingReferences.size(); ++i)
    if (FWaitingReferences.at(i).first == renamed) {
      // The references of a waiting column stand under its placeholder, not under its old name, so
      // they are looked for there.
      from = FWaitingReferences.takeAt(i).second;
      break;
    }
  // A waiting column has its references put aside already; index columns that bear its plain name
  // belong to its twin.
  const auto waiting = [this](const TBaseFieldInfo* Field) {
    for (const auto& entry : std::as_const(FWaitingReferences))
      if (entry.first == Field)
        return true;
    return false;
  };
  for (int i = 0; i < FFields->Count(); ++i) {
    TBaseFieldInfo* other = FFields->Items(i);
    if (other == renamed || waiting(other) || !SameIdentifier(other->FieldName(), NewName))
      continue;
    // The control character in front sets the placeholder apart from ordinary names, and the
    // counter gives each one a different text.
    const QString placeholder = QChar(1) + QString::number(++FLastPlaceholder);
    // Must come before the renaming of the changed column's own references below. Once both stood
    // under NewName, nothing could tell them apart.
    RenameFieldReferences(NewName, placeholder);
    FWaitingReferences.append({other, placeholder});
  }
  RenameFieldReferences(from, NewName);
  ReclaimWaitingReferences();
}

// A column whose name is its own again takes its references back: its twin was renamed away or left
// the table. Leaving is a column on its way out (still in the list while it is told).
void TBaseTableInfo::ReclaimWaitingReferences(const TBaseFieldInfo* Leaving) {
  // Runs backwards because entries are removed on the way.
  for (qsizetype i = FWaitingReferences.size() - 1; i >= 0; --i) {
    TBaseFieldInfo* field = FWaitingReferences.at(i).first;
    // An entry is of no use once its column is freed, on its way out or no longer in this table.
    if (!field || field == Leaving || FFields->IndexOf(field) < 0) {
      FWaitingReferences.removeAt(i);
      continue;
    }
    // Counts the columns that bear this name without the leaving one. A count of 1 is the field
    // itself, so its name is free of twins; with 2 or more it goes on waiting.
    int holders = 0;
    for (int j = 0; j < FFields->Count(); ++j)
      holders += FFields->Items(j) != Leaving && SameIdentifier(FFields->Items(j)->FieldName(), field->FieldName()) ? 1 : 0;
    if (holders == 1)
      RenameFieldReferences(FWaitingReferences.takeAt(i).second, field->FieldName());
  }
}

void TBaseTableInfo::RenameFieldReferences(const QString& OldName, const QString& NewName) {
  for (int i = 0; i < FIndexes->Count(); ++i) {
    TBaseIndexFieldInfoList* columns = FIndexes->Items(i)->IndexFields();
    // Index columns with an empty name are passed over, whatever OldName is.
    for (int j = 0; j < columns->Count(); ++j)
      if (!columns->Items(j)->FieldName().isEmpty() && SameIdentifier(columns->Items(j)->FieldName(), OldName))
        columns->Items(j)->SetFieldName(NewName);
  }
}

void TBaseTableInfo::FieldDeleted(const QString& FieldName) {
  // OnFieldDelete is called while the index columns still exist, so its handler can see which
  // indexes use the column.
  DoFieldDelete(FieldName);
  // Both loops run backwards, as deleting an entry moves the later ones down.
  for (int i = FIndexes->Count() - 1; i >= 0; --i) {
    TBaseIndexFieldInfoList* columns = FIndexes->Items(i)->IndexFields();
    bool removed = false;
    for (int j = columns->Count() - 1; j >= 0; --j)
      if (!columns->Items(j)->FieldName().isEmpty() && SameIdentifier(columns->Items(j)->FieldName(), FieldName)) {
        columns->Delete(j);
        removed = true;
      }
    // An index goes when it lost its last column here; one that was empty before stays. Deleting a
    // leaves an index on (a, b) with b and removes an index on (a).
    if (removed && columns->Count() == 0)
      FIndexes->Delete(i);
  }
}

// Hooks a column up to this table when it is added and releases it when it leaves.
void TBaseTableInfo::FieldsChanged(QObject*, QObject* Item, TDroqCollectionNotification Action) {
  auto* field = qobject_cast<TBaseFieldInfo*>(Item);
  if (field && Action == vnAdded) {
    field->SetOwner(this);
    // From here on a rename of the column reaches FieldRenamed and so the index columns.
    field->OnRename = TRenameEvent(this, &TBaseTableInfo::FieldRenamed);
  } else if (field && (Action == vnRemoved || Action == vnExtracted)) {
    field->SetOwner(nullptr);
    // A column that was taken out may live on elsewhere; renaming it must no longer touch this
    // table's indexes.
    field->OnRename = TRenameEvent();
    // If the column was waiting, its index columns bear the placeholder. Deleting by its plain
    // name would remove those of its twin instead.
    QString name = field->FieldName();
    for (qsizetype i = 0; i < FWaitingReferences.size(); ++i)
      if (FWaitingReferences.at(i).first == field) {
        name = FWaitingReferences.takeAt(i).second;
        break;
      }
    FieldDeleted(name);
    // The column still counts as listed during this notification, so it is passed along to be left
    // out of the count.
    ReclaimWaitingReferences(field);
  } else {
    KeepOwner(Item, Action);
  }
  NotifyPropertyChanged(QStringLiteral("Fields"));
}

namespace {

// The start and end of a bulk update only enclose changes; the changes between them are announced
// one by one.
bool ChangesContent(TDroqCollectionNotification Action) { return Action != vnBeginUpdate && Action != vnEndUpdate; }

} // namespace

void TBaseTableInfo::IndexesChanged(QObject*, QObject* Item, TDroqCollectionNotification Action) {
  KeepOwner(Item, Action);
  if (ChangesContent(Action))
    NotifyPropertyChanged(QStringLiteral("Indexes"));
}

void TBaseTableInfo::TriggersChanged(QObject*, QObject* Item, TDroqCollectionNotification Action) {
  KeepOwner(Item, Action);
  if (ChangesContent(Action))
    NotifyPropertyChanged(QStringLiteral("Triggers"));
}

// ---- TBaseMetadata -----------------------------------------------------------------------------

TBaseMetadata::TBaseMetadata(QObject* AOwner)
    : QObject(AOwner), FTables(std::make_unique<TBaseTableInfoList>()),
      FUserTables(std::make_unique<TBaseTableInfoList>(false)),
      FSystemTables(std::make_unique<TSystemTableInfoList>(false)), FViews(std::make_unique<TBaseViewInfoList>()) {
  // The user and system lists are not observed. They hold the same tables, and SplitTables empties
  // them, which could otherwise clear the owner of tables that are still held.
  FTables->AddObserver(TDroqCollectionNotifyEvent(this, &TBaseMetadata::ItemsChanged));
  FViews->AddObserver(TDroqCollectionNotifyEvent(this, &TBaseMetadata::ItemsChanged));
}

TBaseMetadata::~TBaseMetadata() {
  FTables->RemoveObserver(TDroqCollectionNotifyEvent(this, &TBaseMetadata::ItemsChanged));
  FViews->RemoveObserver(TDroqCollectionNotifyEvent(this, &TBaseMetadata::ItemsChanged));
  // The two split lists go before FTables, whose tables they point to.
  FUserTables.reset();
  FSystemTables.reset();
  FViews.reset();
  FTables.reset();
}

void TBaseMetadata::ItemsChanged(QObject*, QObject* Item, TDroqCollectionNotification Action) {
  TCloneableItem::FollowList(this, Item, Action);
}

// Counts over FTables, so indexes of system tables are included.
int TBaseMetadata::IndexCount() const {
  int result = 0;
  for (int i = 0; i < FTables->Count(); ++i)
    result += FTables->Items(i)->Indexes()->Count();
  return result;
}

int TBaseMetadata::TriggerCount() const {
  int result = 0;
  for (int i = 0; i < FTables->Count(); ++i)
    result += FTables->Items(i)->Triggers()->Count();
  return result;
}

// Rebuilds both lists from FTables. A table added or marked as a system table later shows up in
// the right list only after another call.
void TBaseMetadata::SplitTables() {
  FUserTables->Clear();
  FSystemTables->Clear();
  for (int i = 0; i < FTables->Count(); ++i) {
    TBaseTableInfo* table = FTables->Items(i);
    if (table->IsSystemTable())
      FSystemTables->Add(table);
    else
      FUserTables->Add(table);
  }
}

std::unique_ptr<TBaseFieldInfo> TBaseMetadata::CreateFieldInfo() { return std::make_unique<TBaseFieldInfo>(); }

void TBaseMetadata::RefreshObjects(QStringList& Errors) {
  RefreshTables(Errors);
  // Needs the tables just read, so it follows RefreshTables. Errors are gathered in the list and
  // reported by the caller.
  SplitTables();
  RefreshViews(Errors);
}

void TBaseMetadata::Clear() {
  // The split lists are emptied before FTables, so that they hold no pointers to tables that are
  // gone.
  FUserTables->Clear();
  FSystemTables->Clear();
  FTables->Clear();
  FViews->Clear();
  // Clear also resets the refresh settings, so a caller that wants other values has to set them
  // afterwards.
  FIgnoreRefreshErrors = true;
  FIncludeSystemTables = false;
}

// Tables are searched first, so a table wins over a view of the same name. When nothing is found
// Obj keeps its value, whereas FindTable and FindView set theirs to null.
bool TBaseMetadata::FindObject(const QString& Name, TMetadataBaseItem*& Obj) {
  TBaseTableInfo* table = nullptr;
  if (FindTable(Name, table)) {
    Obj = table;
    return true;
  }
  TBaseViewInfo* view = nullptr;
  if (FindView(Name, view)) {
    Obj = view;
    return true;
  }
  return false;
}

// Throws after the refresh has run to its end, so one exception carries the messages gathered from
// tables and views, one per line, and what could be read stays in the lists.
void TBaseMetadata::InternalRefresh() {
  QStringList errors;
  RefreshObjects(errors);
  if (errors.isEmpty())
    return;
  QString text;
  for (const QString& error : errors)
    text += error + u'\n';
  throw EUnreadableObjects(QStringLiteral("The following errors were encountered while refreshing schema: \n\n") +
                           text);
}

namespace {

// Both names pass through QualifiedNameWithMain, so they are compared in the same form.
bool SameObjectName(const QString& Held, const QString& Wanted) {
  return SameQualifiedName(QualifiedNameWithMain(Held), QualifiedNameWithMain(Wanted), false);
}

} // namespace

bool TBaseMetadata::FindTable(const QString& TableName, TBaseTableInfo*& TableInfo) const {
  // Cleared at the start, so the caller never sees an old pointer after a failed search.
  TableInfo = nullptr;
  for (int i = 0; i < FTables->Count(); ++i)
    if (SameObjectName(FTables->Items(i)->TableName(), TableName)) {
      TableInfo = FTables->Items(i);
      return true;
    }
  return false;
}

bool TBaseMetadata::FindView(const QString& ViewName, TBaseViewInfo*& ViewInfo) const {
  ViewInfo = nullptr;
  for (int i = 0; i < FViews->Count(); ++i)
    if (SameObjectName(FViews->Items(i)->ViewName(), ViewName)) {
      ViewInfo = FViews->Items(i);
      return true;
    }
  return false;
}

void TBaseMetadata::RemoveTable(TBaseTableInfo* TableInfo) {
  // The split lists do not own the table; they must not keep a pointer to it once it is freed.
  FUserTables->Extract(TableInfo);
  FSystemTables->Extract(TableInfo);
  FTables->Remove(TableInfo);
}

// To be called from within a catch block: the message is taken from the exception being handled.
// With FIgnoreRefreshErrors off, the exception is passed to HandleException as well, and it is
// recorded either way.
void TBaseMetadata::AddRefreshError(QStringList& Errors) {
  Errors.append(ExceptionMessage(std::current_exception()));
  if (!FIgnoreRefreshErrors)
    HandleException();
}

// ---- Ordering ----------------------------------------------------------------------------------

int CompareMetadataItems(QObject* Item1, QObject* Item2) {
  auto* item1 = qobject_cast<TMetadataBaseItem*>(Item1);
  auto* item2 = qobject_cast<TMetadataBaseItem*>(Item2);
  // Checked before the typeid below, which dereferences both pointers.
  Assert(item1 && item2, QStringLiteral("Schema items expected"));
  if (typeid(*item1) == typeid(*item2))
    return CompareUnquotedIdentifiers(item1->Name(), item2->Name());
  return item1->SortOrder() - item2->SortOrder();
}

// Tells whether Item1 names Item2 among its direct references; a chain through a third item is not
// followed. The result is false when Item1 is null or not a schema item.
bool ItemReferences(QObject* Item1, QObject* Item2) {
  auto* item = qobject_cast<TMetadataBaseItem*>(Item1);
  return item && item->References()->IndexOf(qobject_cast<TCloneableItem*>(Item2)) >= 0;
}
