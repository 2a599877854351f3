#include "ObjectDesignViewModels.h"

#include "SQLite3.ReadLocks.h"

#include "DataSet.h"
#include "Data.QualifiedName.h"
#include "Data.QuoteTools.h"
#include "DesignApply.h"
#include "Grid.StoppableWrite.h"
#include "MapFields.Intf.h"
#include "SQLite3.BusyAnswer.h"
#include "SQLite3.Database.h"
#include "SQLite3.Query.h"
#include "SQLite3.ReadLocks.h"
#include "SQLite3.SQLClasses.Tools.h"
#include "SQLite3.SQLGen.h"
#include "System.Abort.h"
#include "System.AfterCommit.h"
#include "System.ScopeGuard.h"

#include <QCoreApplication>
#include <optional>

// ---- Common ------------------------------------------------------------------------------------

TQuenlorObjectDesignViewModel::TQuenlorObjectDesignViewModel(QObject* parent) : TViewModel(parent) {
  SetTitle(tr("Design"));
}

void TQuenlorObjectDesignViewModel::SetCurrentObject(QObject* Value) {
  if (Value == FCurrentObject.data())
    return;
  FCurrentObject = Value;
  StoreSource(Value && Value->metaObject()->inherits(SourceClass()) ? Value : nullptr);
  NotifyPropertyChanged(QStringLiteral("CurrentObject"));
}

void TQuenlorObjectDesignViewModel::SetVisible(bool Value) {
  if (Value == FVisible)
    return;
  FVisible = Value;
  NotifyPropertyChanged(QStringLiteral("Visible"));
}

void TQuenlorObjectDesignViewModel::SetCurrentMetadata(TDLSQLiteMetadata* Value) {
  if (Value == FCurrentMetadata.data())
    return;
  FCurrentMetadata = Value;
  NotifyPropertyChanged(QStringLiteral("CurrentMetadata"));
  // A new item's form put aside (hidden), or made while no database was open, is dropped for a fresh
  // one of the database now current: shown again, it would otherwise apply to the one it was made
  // for, or nowhere. A shown form keeps its database; the window holds the selection meanwhile.
  if (!FSource && FTarget && FFormMetadata.data() != Value && (!FVisible || !FFormHadMetadata))
    emit OnCloseForm(this);
}

void TQuenlorObjectDesignViewModel::SetModified(bool Value) {
  if (Value == FModified)
    return;
  FModified = Value;
  NotifyPropertyChanged(QStringLiteral("Modified"));
}

void TQuenlorObjectDesignViewModel::StoreSource(QObject* Value) {
  if (Value == FSource.data())
    return;
  FSource = Value;
  SourceChanged();
  NotifyPropertyChanged(QStringLiteral("Source"));
}

void TQuenlorObjectDesignViewModel::StoreTarget(QObject* Value) {
  if (Value == FTarget.data())
    return;
  FTarget = Value;
  // The copy belongs to the database it was made in, whatever is current when it is applied.
  TDLSQLiteMetadata* model = nullptr;
  if (const auto* item = qobject_cast<TMetadataBaseItem*>(Value))
    model = qobject_cast<TDLSQLiteMetadata*>(item->Owner());
  if (!model && Value)
    model = CurrentMetadata();
  if (model != FFormMetadata.data()) {
    disconnect(FFormClosed);
    FFormMetadata = model;
    // Heard after the close has run its course: the view then makes its fresh copy with the
    // window's new current database.
    if (model)
      FFormClosed = connect(model, &QObject::destroyed, this, [this] { emit OnCloseForm(this); }, Qt::QueuedConnection);
  }
  FFormHadMetadata = model != nullptr;
  TargetChanged();
  NotifyPropertyChanged(QStringLiteral("Target"));
}

void TQuenlorObjectDesignViewModel::ResetTab() { emit OnResetTab(this); }

void TQuenlorObjectDesignViewModel::ObserveEditor(TSQLiteBaseEditor* Editor) {
  Editor->AddObserver(TPropertyChangedEvent(this, &TQuenlorObjectDesignViewModel::EditorPropertyChanged));
}

void TQuenlorObjectDesignViewModel::EditorPropertyChanged(QObject* Sender, const QString& PropertyName) {
  if (PropertyName == QLatin1String("Modified"))
    SetModified(static_cast<TSQLiteBaseEditor*>(Sender)->Modified());
}

TDLSQLiteMetadata* TQuenlorObjectDesignViewModel::ModelOf(QObject* Target) const {
  if (const auto* item = qobject_cast<TMetadataBaseItem*>(Target))
    if (auto* model = qobject_cast<TDLSQLiteMetadata*>(item->Owner()))
      return model;
  if (Target != FTarget.data())
    return CurrentMetadata();
  if (FFormHadMetadata && (!FFormMetadata || !FFormMetadata->Database()))
    throw EInvalidOperation(tr("The database this design was made for has been closed."));
  return FFormMetadata.data();
}

TDLSQLiteMetadata* TQuenlorObjectDesignViewModel::OpenModelOf(QObject* Target) const {
  TDLSQLiteMetadata* model = ModelOf(Target);
  return model && model->Database() ? model : nullptr;
}

void TQuenlorObjectDesignViewModel::NewItemApplied(QObject* Target) {
  // Asked after the apply has run its course (the object editor is still inside it now) and the
  // window has selected what it selects.
  QPointer<QObject> target = Target;
  QMetaObject::invokeMethod(
      this,
      [this, target] {
        if (target && !FSource && FTarget == target && FModified)
          emit OnCloseForm(this);
      },
      Qt::QueuedConnection);
}

namespace {

QString StoredName(const QString& Name) {
  return sqlwriting::IsSingleNameToken(Name) ? UnquoteIdentifier(Name) : Name;
}

// What the user asked for, as a box about a failed apply names it.
QString DesignAction(const QString& Name) {
  return QStringLiteral("apply the design of ") + TQualifiedName::Parse(Name).Name;
}

// An empty name would make the engine create a table, view or column named "".
void RequireName(const QString& Name, const QString& Message) {
  if (TQualifiedName::Parse(Name).Name.isEmpty())
    throw EInvalidOperation(Message);
}

void RequireColumnNames(const TBaseTableInfo* Table) {
  const TBaseFieldInfoList* fields = Table->Fields();
  for (int i = 0; i < fields->Count(); ++i)
    if (StoredName(fields->Items(i)->FieldName()).isEmpty())
      throw EInvalidOperation(
          QCoreApplication::translate("TQuenlorObjectDesignViewModel", "Column %1 has no name.").arg(i + 1));
}

// The first of rowid, _rowid_ and oid that names no column of the virtual table and that the engine
// answers for it; empty when the module has no rowid to read.
QString VirtualRowIDAlias(TDLSQLiteDatabase* Db, const QString& Table, TDLQuery* Columns) {
  for (const QString& alias : {QStringLiteral("rowid"), QStringLiteral("_rowid_"), QStringLiteral("oid")}) {
    bool taken = false;
    for (int i = 0; i < Columns->FieldCount() && !taken; ++i)
      taken = Columns->Fields(i)->FieldName().compare(alias, Qt::CaseInsensitive) == 0;
    if (taken)
      continue;
    try {
      TDLQuery probe;
      probe.SetDatabase(Db);
      probe.SetSQL(QStringLiteral("SELECT %1 FROM %2 LIMIT 0").arg(alias, Table));
      probe.Open();
      return alias;
    } catch (const Exception&) {
      return QString();
    }
  }
  return QString();
}

} // namespace

void TQuenlorObjectDesignViewModel::ApplyDesign(TDLSQLiteMetadata* Model, const std::vector<TChangeStep>& Steps,
                                                const TDesignRunOptions& Options, const QString& Name,
                                                QObject* Source, QObject* Target) {
  Model->BeginUpdate();
  auto endUpdate = ScopeExit([Model] {
    // The apply failed and was undone. Its check of the schema does not wait for another program's
    // lock (the one the apply may have failed on): one that cannot read now is left to the next, and
    // the apply's own box stays the only one.
    TDLSQLiteDatabase* db = Model->Database();
    if (!db) {
      Model->EndUpdate();
      return;
    }
    try {
      WithoutBusyWait(db, [Model] { Model->EndUpdate(); });
    } catch (const ESQLiteException& E) {
      if (!IsBusyAnswer(E))
        throw;
    }
  });
  bool applied = false;
  try {
    applied = RunChangeScript(Model->Database(), Steps, Options);
  } catch (...) {
    RaiseCouldNot(DesignAction(Name), true);
  }
  if (!applied)
    throw EAbort();
  endUpdate.Dismiss();
  RefreshAfterCommit([Model] { Model->EndUpdate(); });
  if (!Source)
    NewItemApplied(Target);
}

// ---- Table -------------------------------------------------------------------------------------

TQuenlorTableDesignViewModel::TQuenlorTableDesignViewModel(QObject* parent)
    : TQuenlorObjectDesignViewModel(parent), FEditor(std::make_unique<TSQLiteTableEditor>()) {
  ObserveEditor(FEditor.get());
}

TQuenlorTableDesignViewModel::~TQuenlorTableDesignViewModel() = default;

void TQuenlorTableDesignViewModel::SourceChanged() { FEditor->SetSourceTableInfo(Source()); }
void TQuenlorTableDesignViewModel::TargetChanged() { FEditor->SetDestTableInfo(Target()); }

void TQuenlorTableDesignViewModel::EditorApply(QObject* /*Sender*/, QObject* Source, QObject* Target) {
  auto* target = qobject_cast<TSQLiteTableInfo*>(Target);
  Assert(target != nullptr, QStringLiteral("The table designer applies a table"));
  RequireName(target->TableName(), tr("The table has no name."));
  RequireColumnNames(target);
  TDLSQLiteMetadata* model = OpenModelOf(target);
  // The reads that write the script wait for another program's lock as the script itself does.
  std::optional<TStoppableWrite> write;
  if (model)
    write.emplace(model->Database());
  std::vector<TChangeStep> steps;
  try {
    // What runs is what the page shows: the script is brought up to date with the copy first.
    FEditor->UpdateChangeScript();
    steps = FEditor->GetScript();
  } catch (...) {
    RaiseCouldNot(DesignAction(target->TableName()), true);
  }
  if (steps.empty() || !model)
    return;
  TDLSQLiteDatabase* db = model->Database();
  const QString schema = TQualifiedName::Parse(target->TableName()).Schema;
  // Read before the guard: a refusal changes nothing, not even a pragma.
  TPragmaKeeper foreignKeys(db, schema, QStringLiteral("foreign_keys"));
  TPragmaKeeper legacyAlter(db, schema, QStringLiteral("legacy_alter_table"));
  const bool keysOn = foreignKeys.Value() == QLatin1String("on");
  auto* source = qobject_cast<TSQLiteTableInfo*>(Source);
  // Inside a transaction the script cannot switch enforcement off, and moving the old table aside
  // would point every referencing table at the name that is then dropped.
  if (keysOn && source && db->GetInTransaction() && FEditor->GetTableChanges() != TTableChanges(tcRename)) {
    QStringList references;
    model->GetReferences(source, QString(), references);
    if (!references.isEmpty())
      throw EDatabaseError(QStringLiteral("The current table has foreign key references and cannot be restructured "
                                          "while a transaction is in progress."));
  }
  TDesignRunOptions options;
  options.CheckForeignKeys = keysOn;
  options.Lock = GuardLockFor({schema});
  ApplyDesign(model, steps, options, target->TableName(), Source, Target);
}

// ---- View --------------------------------------------------------------------------------------

TQuenlorViewDesignViewModel::TQuenlorViewDesignViewModel(QObject* parent)
    : TQuenlorObjectDesignViewModel(parent), FEditor(std::make_unique<TSQLiteViewEditor>()) {
  ObserveEditor(FEditor.get());
}

TQuenlorViewDesignViewModel::~TQuenlorViewDesignViewModel() = default;

void TQuenlorViewDesignViewModel::SourceChanged() { FEditor->SetSourceViewInfo(Source()); }
void TQuenlorViewDesignViewModel::TargetChanged() { FEditor->SetDestViewInfo(Target()); }

void TQuenlorViewDesignViewModel::EditorApply(QObject* /*Sender*/, QObject* Source, QObject* Target) {
  auto* target = qobject_cast<TSQLiteViewInfo*>(Target);
  Assert(target != nullptr, QStringLiteral("The view designer applies a view"));
  RequireName(target->ViewName(), tr("The view has no name."));
  FEditor->UpdateChangeScript();
  const std::vector<TChangeStep> steps = FEditor->GetScript();
  if (steps.empty())
    return;
  if (TDLSQLiteMetadata* model = OpenModelOf(target))
    ApplyDesign(model, steps, {}, target->ViewName(), Source, Target);
}

// ---- Virtual table -----------------------------------------------------------------------------

TQuenlorVirtualTableDesignViewModel::TQuenlorVirtualTableDesignViewModel(QObject* parent)
    : TQuenlorObjectDesignViewModel(parent), FEditor(std::make_unique<TSQLiteVirtualTableEditor>()) {
  ObserveEditor(FEditor.get());
}

TQuenlorVirtualTableDesignViewModel::~TQuenlorVirtualTableDesignViewModel() = default;

void TQuenlorVirtualTableDesignViewModel::SourceChanged() { FEditor->SetSourceTableInfo(Source()); }
void TQuenlorVirtualTableDesignViewModel::TargetChanged() { FEditor->SetDestTableInfo(Target()); }

void TQuenlorVirtualTableDesignViewModel::EditorApply(QObject* /*Sender*/, QObject* Source, QObject* Target) {
  auto* target = qobject_cast<TSQLiteVirtualTableInfo*>(Target);
  Assert(target != nullptr, QStringLiteral("The virtual-table designer applies a virtual table"));
  RequireName(target->TableName(), tr("The virtual table has no name."));
  FEditor->UpdateChangeScript();
  std::vector<TChangeStep> steps;
  std::vector<TChangeStep> second;
  QString oldTableName;
  FEditor->GetSplitScript(steps, second, oldTableName);
  if (steps.empty())
    return;
  steps.insert(steps.end(), second.begin(), second.end());
  TDLSQLiteMetadata* model = OpenModelOf(target);
  if (!model)
    return;
  TDLSQLiteDatabase* db = model->Database();
  const TQualifiedName newName = TQualifiedName::Parse(target->TableName());
  const QString newTableName = TQualifiedName(newName.SchemaOrMain(), newName.Name).Quoted();
  TPragmaKeeper legacyAlter(db, newName.Schema, QStringLiteral("legacy_alter_table"));
  TDesignRunOptions options;
  options.CopyRows = [&] { return CopyRows(db, oldTableName, newTableName); };
  ApplyDesign(model, steps, options, target->TableName(), Source, Target);
}

bool TQuenlorVirtualTableDesignViewModel::CopyRows(TDLSQLiteDatabase* Db, const QString& OldTableName,
                                                   const QString& NewTableName) {
  const auto columnsOf = [Db](const QString& Table) {
    auto query = std::make_unique<TDLQuery>();
    query->SetDatabase(Db);
    query->SetSQL(QStringLiteral("SELECT * FROM %1 LIMIT 0").arg(Table));
    query->Open();
    return query;
  };
  const std::unique_ptr<TDLQuery> oldRows = columnsOf(OldTableName);
  const std::unique_ptr<TDLQuery> newRows = columnsOf(NewTableName);
  // The proposal: each old column into the new column at its position. The copy names the new
  // columns only when the user listed them; else the new table, just made, names them.
  QStringList sourceFields;
  QStringList destFields;
  const TColumnMappingList* proposal = FEditor->ColumnMapping();
  for (int i = 0; i < proposal->Count(); ++i) {
    QString dest = UnquoteIdentifier(proposal->Items(i)->DestField);
    if (dest.isEmpty() && i < newRows->FieldCount())
      dest = newRows->Fields(i)->FieldName();
    if (dest.isEmpty())
      continue;
    sourceFields.append(UnquoteIdentifier(proposal->Items(i)->SourceField));
    destFields.append(dest);
  }
  if (!GetMapFieldsService()->DataMapFields(oldRows.get(), newRows.get(), sourceFields, destFields,
                                            tr("Choose the new column of each old column to copy the rows into.")))
    return false;
  TColumnMappingList mapping;
  // The rowid first, where both tables have one the engine lets a statement write: a join on it, or
  // an external-content index, keeps finding its rows.
  const QString oldRowID = VirtualRowIDAlias(Db, OldTableName, oldRows.get());
  const QString newRowID = VirtualRowIDAlias(Db, NewTableName, newRows.get());
  if (!oldRowID.isEmpty() && !newRowID.isEmpty()) {
    auto entry = std::make_unique<TColumnMapping>();
    entry->SourceField = oldRowID;
    entry->DestField = newRowID;
    entry->IsRowID = true;
    mapping.Add(entry.release());
  }
  for (int i = 0; i < sourceFields.size() && i < destFields.size(); ++i) {
    if (sourceFields[i].isEmpty() || destFields[i].isEmpty())
      continue;
    auto entry = std::make_unique<TColumnMapping>();
    entry->SourceField = sourceFields[i];
    entry->DestField = destFields[i];
    mapping.Add(entry.release());
  }
  if (mapping.Count() > (mapping.Count() > 0 && mapping.Items(0)->IsRowID ? 1 : 0))
    Db->Execute(GetInsertSelectSQL(OldTableName, NewTableName, mapping));
  return true;
}
