/*
 * Supplies the choices and checks behind the table, view and virtual table editors.
 * CreateViewModel picks a view model by the class of the edited item and hangs callbacks on its
 * properties; when a cell needs its list, the callback receives the item and a Get method fills
 * the choices. Those methods mostly climb from the item to its table and model with FindOwner, so
 * SetCurrentMetadata has to be called before lists are wanted for a table that has no owner yet.
 * Validate works apart from this and reports errors on the whole object.
 */
#include "SQLiteEditorContexts.h"

#include "BaseSettings.Intf.h"
#include "Data.QualifiedName.h"
#include "Data.QuoteTools.h"
#include "DbCommon.TypeMapping.h"
#include "DbCommon.TypeMappingExt.h"
#include "SQLite3.Database.h"
#include "SQLite3.Metadata.h"
#include "SQLite3.SQLClasses.Tools.h"
#include "SQLiteViewModels.h"

#include <QHash>

namespace {

// Owner chains are a few levels deep (column, key, table, schema, model); a longer walk is a cycle.
constexpr int cMaxOwnerDepth = 64;

// Names come out unquoted and in column order; a null list gives an empty result.
QStringList FieldNames(const TBaseFieldInfoList* Fields) {
  QStringList result;
  if (!Fields)
    return result;
  for (int i = 0; i < Fields->Count(); ++i)
    result.append(RawItemName(Fields->Items(i)->FieldName()));
  return result;
}

// The columns of a trigger's owner: a table or a view.
QStringList OwnerFieldNames(const TSQLiteTriggerInfo* Trigger) {
  // An owner that is null or of another class fails both casts and yields no columns.
  if (auto* table = qobject_cast<TBaseTableInfo*>(Trigger->Owner()))
    return FieldNames(table->Fields());
  if (auto* view = qobject_cast<TBaseViewInfo*>(Trigger->Owner()))
    return FieldNames(view->Fields());
  return {};
}

// Schema names compare as the engine compares them; an unnamed schema is main.
bool SameSchema(const TQualifiedName& A, const TQualifiedName& B) {
  // The object part is left empty on both sides, so only the schemas decide: an unnamed schema
  // equals "main" but not "temp".
  return TQualifiedName(A.SchemaOrMain(), QString()) == TQualifiedName(B.SchemaOrMain(), QString());
}

// Returns the base pointer, so that branches making different classes can assign to one result.
template <class D> std::unique_ptr<TObjectViewModel> Make() { return std::make_unique<D>(); }

} // namespace

// For example, the token "unit price" in double quotes loses its quotes, while the bare text unit
// price is not a single token and comes back unchanged.
QString RawItemName(const QString& Name) {
  // Parsed SQL holds one name token; anything else was handed in raw and is already the name.
  return sqlwriting::IsSingleNameToken(Name) ? UnquoteIdentifier(Name) : Name;
}

// ---- Table ---------------------------------------------------------------------------------------------

TSQLiteTableEditorContext::TSQLiteTableEditorContext(QObject* Parent) : QObject(Parent) {}

TSQLiteTableEditorContext::~TSQLiteTableEditorContext() = default;

TDLSQLiteMetadata* TSQLiteTableEditorContext::CurrentMetadata() const { return FCurrentMetadata.data(); }

void TSQLiteTableEditorContext::SetCurrentMetadata(TDLSQLiteMetadata* Value) { FCurrentMetadata = Value; }

// Climbs from Start, which may itself be the match, to the nearest object of the wanted class or
// one derived from it. Returns null when Start is null, the chain ends, or an object on the way is
// neither a match nor a TCloneableItem.
QObject* TSQLiteTableEditorContext::FindOwner(QObject* Start, const QMetaObject* Wanted) const {
  QObject* current = Start;
  for (int depth = 0; current && depth < cMaxOwnerDepth; ++depth) {
    if (current->metaObject()->inherits(Wanted))
      return current;
    // A table without an owner continues at the current metadata. A key in a new table thus
    // reaches the model by key, table, FCurrentMetadata; without this step the lists that need the
    // model would find none.
    auto* table = qobject_cast<TSQLiteTableInfo*>(current);
    if (table && !table->Owner())
      current = FCurrentMetadata.data();
    else if (auto* item = qobject_cast<TCloneableItem*>(current))
      current = item->Owner();
    else
      return nullptr;
  }
  return nullptr;
}

// Stays empty unless both the table and the model are found.
void TSQLiteTableEditorContext::GetParentTables(QObject* Source, QStringList& Items) const {
  Items.clear();
  auto* owner = qobject_cast<TSQLiteTableInfo*>(FindOwner(Source, &TSQLiteTableInfo::staticMetaObject));
  auto* model = qobject_cast<TDLSQLiteMetadata*>(FindOwner(Source, &TDLSQLiteMetadata::staticMetaObject));
  if (!owner || !model)
    return;
  // A key refers to a table of its own schema, named without the schema; the table itself is listed
  // too, for keys that refer to it. The engine's own tables and the shadow tables of virtual tables
  // are no parents to offer.
  const TQualifiedName ownerName = TQualifiedName::Parse(owner->TableName());
  const TBaseTableInfoList* tables = model->UserTables();
  for (int i = 0; i < tables->Count(); ++i) {
    const TQualifiedName name = TQualifiedName::Parse(tables->Items(i)->TableName());
    // For a table in schema aux only tables of aux pass; for one without a schema, those of main
    // and those without a schema.
    if (SameSchema(name, ownerName))
      Items.append(name.Name);
  }
}

// Serves table-level and column-level keys, which share no cast here and are tried in turn. Any
// other source leaves the parent name empty and so the list too.
void TSQLiteTableEditorContext::GetParentColumns(QObject* Source, QStringList& Items) const {
  Items.clear();
  QString parentName;
  if (auto* key = qobject_cast<TSQLiteForeignKeyInfo*>(Source))
    parentName = key->ParentTableName();
  else if (auto* columnKey = qobject_cast<TSQLiteColumnForeignKeyInfo*>(Source))
    parentName = columnKey->ParentTableName();
  auto* model = qobject_cast<TDLSQLiteMetadata*>(FindOwner(Source, &TDLSQLiteMetadata::staticMetaObject));
  auto* owner = qobject_cast<TSQLiteTableInfo*>(FindOwner(Source, &TSQLiteTableInfo::staticMetaObject));
  if (!model || parentName.isEmpty())
    return;
  // The parent lives in the key's own schema; its name is raw once chosen from the list.
  const TQualifiedName parent(owner ? TQualifiedName::Parse(owner->TableName()).Schema : QString(),
                              RawItemName(parentName));
  // Searches Tables() rather than the UserTables() offered as choices, so the lookup is not
  // limited to the parents that GetParentTables lists.
  const TBaseTableInfoList* tables = model->Tables();
  for (int i = 0; i < tables->Count(); ++i) {
    const TQualifiedName name = TQualifiedName::Parse(tables->Items(i)->TableName());
    // With the key in aux.orders and the parent name items, only the table items of schema aux
    // matches. The first match ends the search.
    if (SameSchema(name, parent) && name.Name == parent.Name) {
      Items = FieldNames(tables->Items(i)->Fields());
      return;
    }
  }
}

// Looks only at the key's direct owner, so no model is needed; a key not yet placed in a table
// gets no choices.
void TSQLiteTableEditorContext::GetChildColumns(QObject* Source, QStringList& Items) const {
  Items.clear();
  if (auto* key = qobject_cast<TSQLiteForeignKeyInfo*>(Source))
    if (auto* table = qobject_cast<TSQLiteTableInfo*>(key->Owner()))
      Items = FieldNames(table->Fields());
}

void TSQLiteTableEditorContext::GetUpdateOfColumns(QObject* Source, QStringList& Items) const {
  Items.clear();
  auto* trigger = qobject_cast<TSQLiteTriggerInfo*>(Source);
  // Only this event takes a column list: "update of" matches in any letter case, while "UPDATE" or
  // "INSERT" leaves the choices empty.
  if (trigger && trigger->DatabaseEvent().compare(QLatin1String("UPDATE OF"), Qt::CaseInsensitive) == 0)
    Items = OwnerFieldNames(trigger);
}

// Climbs instead of reading the direct owner, because index and primary key fields sit at least
// one level below the table.
void TSQLiteTableEditorContext::GetTableColumns(QObject* Source, QStringList& Items) const {
  Items.clear();
  if (auto* table = qobject_cast<TSQLiteTableInfo*>(FindOwner(Source, &TSQLiteTableInfo::staticMetaObject)))
    Items = FieldNames(table->Fields());
}

// The mappings of the model's database come first; without a database, those stored in the
// settings are used.
void TSQLiteTableEditorContext::GetDeclaredTypes(QObject* Source, QStringList& Items) const {
  Items.clear();
  auto* model = qobject_cast<TDLSQLiteMetadata*>(FindOwner(Source, &TDLSQLiteMetadata::staticMetaObject));
  QStringList types;
  if (model && model->Database())
    model->Database()->GetTypeMappings().GetDeclaredTypes(types);
  else {
    // A local copy that the stored mappings are assigned into. If the settings service or its
    // mappings are missing, it keeps what its constructor gave it.
    TDLTypeMappings mappings;
    if (std::shared_ptr<IQuenlorBaseSettings> settings = TryGetService<IQuenlorBaseSettings>())
      if (TDLTypeMappingsExt* stored = settings->TypeMappings())
        stored->AssignTo(mappings);
    mappings.GetDeclaredTypes(types);
  }
  // Plain QStringList sorting counts letter case, so TEXT comes before int.
  types.sort();
  Items = types;
}

void TSQLiteTableEditorContext::GetCollations(QObject* Source, QStringList& Items) const {
  Items.clear();
  // The empty entry comes first in both cases below, so that a column can go back to having no
  // collation.
  Items.append(QString());
  auto* model = qobject_cast<TDLSQLiteMetadata*>(FindOwner(Source, &TDLSQLiteMetadata::staticMetaObject));
  // Only an open connection can be asked for its collations; a closed one gets the fixed names
  // below instead of a query that cannot run.
  if (model && model->Database() && model->Database()->GetConnected()) {
    QStringList names;
    model->Database()->Pragmas().GetCollationNames(names);
    Items.append(names);
  } else
    Items << QStringLiteral("BINARY") << QStringLiteral("NOCASE");
}

// Classes are compared by exact meta-object, so a derived class does not match its base and needs
// a branch of its own. A class without a branch gets null.
std::unique_ptr<TObjectViewModel> TSQLiteTableEditorContext::CreateViewModel(const QMetaObject* SourceClass) {
  using Handler = void (TSQLiteTableEditorContext::*)(QObject*, QStringList&) const;
  // The view model belongs to the caller and may outlive this context. The callbacks therefore
  // copy this weak pointer and clear the list once the context is gone, where a plain this would
  // dangle.
  const QPointer<TSQLiteTableEditorContext> self(this);
  // A property that the view model does not have is skipped silently, so a misspelt name shows up
  // only as a missing list.
  const auto attach = [&self](TObjectViewModel* ViewModel, const char* Property, Handler Method) {
    if (TProperty* prop = ViewModel->GetPropertyByName(QLatin1String(Property)))
      prop->OnGetItems = [self, Method](QObject*, QObject* Source, QStringList& Items) {
        if (self)
          (self.data()->*Method)(Source, Items);
        else
          Items.clear();
      };
  };
  std::unique_ptr<TObjectViewModel> result;
  if (SourceClass == &TSQLiteForeignKeyInfo::staticMetaObject) {
    result = Make<TSQLiteForeignKeyInfoViewModel>();
    attach(result.get(), "ParentTableName", &TSQLiteTableEditorContext::GetParentTables);
    attach(result.get(), "ParentKey", &TSQLiteTableEditorContext::GetParentColumns);
    attach(result.get(), "ChildKey", &TSQLiteTableEditorContext::GetChildColumns);
  } else if (SourceClass == &TSQLiteColumnForeignKeyInfo::staticMetaObject) {
    result = Make<TSQLiteColumnForeignKeyInfoViewModel>();
    attach(result.get(), "ParentTableName", &TSQLiteTableEditorContext::GetParentTables);
    // Needs its own callback instead of attach because it adds to the result of GetParentColumns.
    // It also clears Items itself, since that method does not run once the context is gone.
    if (TProperty* prop = result->GetPropertyByName(QStringLiteral("ParentColumn")))
      prop->OnGetItems = [self](QObject*, QObject* Source, QStringList& Items) {
        Items.clear();
        if (self)
          self->GetParentColumns(Source, Items);
        // A parent that does not exist (yet) still offers the empty choice.
        if (Items.isEmpty())
          Items.append(QString());
      };
  } else if (SourceClass == &TSQLiteTriggerInfo::staticMetaObject) {
    result = Make<TSQLiteTriggerInfoViewModel>();
    attach(result.get(), "Columns", &TSQLiteTableEditorContext::GetUpdateOfColumns);
  } else if (SourceClass == &TSQLiteIndexFieldInfo::staticMetaObject ||
             SourceClass == &TSQLitePrimaryKeyFieldInfo::staticMetaObject) {
    // Both kinds name a column of the table and may carry a collation, so they differ only in the
    // class made and share the lists.
    if (SourceClass == &TSQLiteIndexFieldInfo::staticMetaObject)
      result = Make<TSQLiteIndexFieldInfoViewModel>();
    else
      result = Make<TSQLitePrimaryKeyFieldInfoViewModel>();
    attach(result.get(), "FieldName", &TSQLiteTableEditorContext::GetTableColumns);
    attach(result.get(), "Collate", &TSQLiteTableEditorContext::GetCollations);
  } else if (SourceClass == &TSQLiteFieldInfo::staticMetaObject) {
    result = Make<TSQLiteFieldInfoViewModel>();
    attach(result.get(), "SQLType", &TSQLiteTableEditorContext::GetDeclaredTypes);
    attach(result.get(), "CollateValue", &TSQLiteTableEditorContext::GetCollations);
  }
  return result;
}

// A source that is no table counts as having no errors. A table without columns gets that single
// message, as there are no names to compare.
void TSQLiteTableEditorContext::Validate(QObject* Source, QStringList& Errors) {
  Errors.clear();
  auto* table = qobject_cast<TSQLiteTableInfo*>(Source);
  if (!table)
    return;
  const TBaseFieldInfoList* fields = table->Fields();
  if (fields->Count() == 0) {
    Errors.append(tr("No declared columns."));
    return;
  }
  // Each name used more than once is reported once, under its first spelling, in column order.
  QHash<QString, int> uses;
  // Holds the comparison form of each name at the index of its column, so the second loop need not
  // unquote and fold again.
  QStringList folded;
  for (int i = 0; i < fields->Count(); ++i) {
    // Unquoting and folding make "ID" in quotes and id the same name.
    folded.append(RawItemName(fields->Items(i)->FieldName()).toCaseFolded());
    ++uses[folded.last()];
  }
  for (int i = 0; i < fields->Count(); ++i) {
    // A reference, so that zeroing it below marks the name as reported. Columns id, name, ID, Id
    // count 3 for id: the first reports "id" and sets 0, and the later two are passed over.
    int& count = uses[folded.at(i)];
    if (count > 1) {
      Errors.append(tr("Duplicate column names: ") + fields->Items(i)->FieldName());
      count = 0;
    }
  }
}

// ---- View ----------------------------------------------------------------------------------------------

std::unique_ptr<TObjectViewModel> TSQLiteViewEditorContext::CreateViewModel(const QMetaObject* SourceClass) {
  // Triggers are the only items that get a view model here; null for everything else.
  if (SourceClass != &TSQLiteTriggerInfo::staticMetaObject)
    return nullptr;
  auto result = Make<TSQLiteTriggerInfoViewModel>();
  if (TProperty* prop = result->GetPropertyByName(QStringLiteral("Columns")))
    prop->OnGetItems = [](QObject*, QObject* Source, QStringList& Items) {
      Items.clear();
      if (auto* trigger = qobject_cast<TSQLiteTriggerInfo*>(Source))
        Items = OwnerFieldNames(trigger);
    };
  return result;
}

// Nothing is checked for a view, but the list is cleared so that errors of an earlier call do not
// stay in it.
void TSQLiteViewEditorContext::Validate(QObject* /*Source*/, QStringList& Errors) { Errors.clear(); }

// ---- Virtual table -------------------------------------------------------------------------------------

std::unique_ptr<TObjectViewModel> TSQLiteVirtualTableEditorContext::CreateViewModel(const QMetaObject* SourceClass) {
  if (SourceClass != &TSQLiteTriggerInfo::staticMetaObject)
    return nullptr;
  // No callback is attached, so this context offers no column choices for the triggers.
  return Make<TSQLiteTriggerInfoViewModel>();
}

// As for views, clearing the list is what reports the object as free of errors.
void TSQLiteVirtualTableEditorContext::Validate(QObject* /*Source*/, QStringList& Errors) { Errors.clear(); }
