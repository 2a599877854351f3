/*
 * Builds, for the SQLite schema items the designers edit, the description an object editor works
 * from: window options plus a list of named properties, each with a string of layout attributes
 * and, for some, a pick list. A descriptor's constructor does that work through small helpers that
 * compose the attribute strings and value lists, and SourceClassType ties the result to the item
 * class it describes. SQLiteViewModelsModuleStart registers the descriptors and has to run before
 * the registry can find them. One switch is shared: it decides, while a constructor runs, whether
 * constraint-name properties are added, so it must be set before a descriptor is built.
 */
#include "SQLiteViewModels.h"

#include "FieldListProperty.h"
#include "StringProperty.h"
#include "SQLite3.Metadata.Items.h"

#include <QCoreApplication>

namespace {

// Read by AddConstraintName while a constructor runs. Changing it leaves descriptors that already
// exist as they were.
bool GShowConstraintNames = false;

// Looks text up under one shared context, whatever class is asking, so a translation file needs
// these strings under TSQLiteViewModel. A text without a translation comes back unchanged. SQL
// wording such as On Delete bypasses this helper and stays the same in every language.
QString Tr(const char* Text) { return QCoreApplication::translate("TSQLiteViewModel", Text); }

// Attribute flags, written in the order each property lists them.
constexpr const char* cReadOnly = "ReadOnly=True";
// Combined with Row, the column title is still written to the string next to this flag.
constexpr const char* cColumnHidden = "ColumnVisible=False";
// Marks the read-only twin of a list property: ChildKeyDisplay carries this flag while ChildKey
// carries cColumnHidden, so one serves the grid and the other the editor.
constexpr const char* cNotInEditor = "ShowInEditor=False";
constexpr const char* cSortable = "Sortable=True";
constexpr const char* cCopyPaste = "AllowCopyPaste=True";
constexpr const char* cClient = "AlignToClient=True";
constexpr const char* cMultiLine = "MultiLine=True";
constexpr const char* cSQL = "Syntax=SQL";

// "Page=..." then the group, the label, the column title (each only when given) and the flags.
QString Attributes(const QString& Page, const QString& Group, const QString& Label, const QString& Title,
                   std::initializer_list<const char*> Flags = {}) {
  // Page comes first and unconditionally, so every later part can bring its own leading comma.
  // With page General, no group, label and title Size and the flag cReadOnly, the result is
  // "Page=General,Label=Size,ColumnTitle=Size,ReadOnly=True". Values are joined as given, without
  // quoting.
  QString result = QStringLiteral("Page=") + Page;
  // An empty part is left out altogether, so the string never holds a key with no value after it.
  if (!Group.isEmpty())
    result += QStringLiteral(",Group=") + Group;
  if (!Label.isEmpty())
    result += QStringLiteral(",Label=") + Label;
  if (!Title.isEmpty())
    result += QStringLiteral(",ColumnTitle=") + Title;
  // A flag is already a complete key=value pair and keeps the position the caller gave it.
  for (const char* flag : Flags)
    result += u',' + QLatin1String(flag);
  return result;
}

// A function and not a constant, so the text is looked up when a descriptor is built. A constant
// at namespace scope would be translated during static initialisation, before a translator can be
// installed.
QString General() { return Tr("General"); }

// A property of the General page whose label is also its column title.
QString Row(const QString& Label, std::initializer_list<const char*> Flags = {}) {
  // Row("Match") gives "Page=General,Label=Match,ColumnTitle=Match" when General is untranslated.
  // Use Attributes directly where the label and title must differ or one must be absent, as for
  // IndexFieldsDisplay.
  return Attributes(General(), QString(), Label, Label, Flags);
}

QString RecNo() { return Row(Tr("RecNo"), {cReadOnly}); }

// The fixed value lists; the empty item lets a clause be left out.
QStringList ConflictClauses() {
  // SQLite's five conflict algorithms. The same list serves primary key, NOT NULL and UNIQUE, so a
  // change here reaches all of them.
  return {QString(),
          QStringLiteral("ROLLBACK"),
          QStringLiteral("ABORT"),
          QStringLiteral("FAIL"),
          QStringLiteral("IGNORE"),
          QStringLiteral("REPLACE")};
}
// With the empty item SQLite treats a generated column as VIRTUAL.
QStringList GeneratedStorages() { return {QString(), QStringLiteral("STORED"), QStringLiteral("VIRTUAL")}; }
QStringList ForeignKeyActions() {
  // The two-word actions are single items, spelled as they stand in SQL. ON DELETE and ON UPDATE
  // share the list.
  return {QString(),
          QStringLiteral("SET NULL"),
          QStringLiteral("SET DEFAULT"),
          QStringLiteral("CASCADE"),
          QStringLiteral("RESTRICT"),
          QStringLiteral("NO ACTION")};
}
// In SQLite a key is checked at commit only when DEFERRABLE is combined with INITIALLY DEFERRED;
// with the other combinations, the empty items included, it is checked as each statement ends.
QStringList Deferrables() { return {QString(), QStringLiteral("DEFERRABLE"), QStringLiteral("NOT DEFERRABLE")}; }
// The items hold only the word that follows INITIALLY in the clause, not the keyword itself.
QStringList Initiallies() { return {QString(), QStringLiteral("DEFERRED"), QStringLiteral("IMMEDIATE")}; }
QStringList TriggerTimings() {
  // Left empty, SQLite takes BEFORE. INSTEAD OF is valid only for triggers on views, yet it is in
  // the list because one trigger descriptor covers every kind of trigger.
  return {QString(), QStringLiteral("BEFORE"), QStringLiteral("AFTER"), QStringLiteral("INSTEAD OF")};
}
// A trigger always has an event: no empty item.
QStringList TriggerEvents() {
  // UPDATE OF is a separate choice from UPDATE because it takes a list of columns, which the
  // trigger descriptor offers as its Columns property.
  return {QStringLiteral("DELETE"), QStringLiteral("INSERT"), QStringLiteral("UPDATE"), QStringLiteral("UPDATE OF")};
}
// SQLite has row triggers only, so the empty item and FOR EACH ROW mean the same to it.
QStringList TriggerActions() { return {QString(), QStringLiteral("FOR EACH ROW")}; }
// Empty leaves the direction to SQLite, which sorts ascending.
QStringList SortOrders() { return {QString(), QStringLiteral("ASC"), QStringLiteral("DESC")}; }
QStringList VirtualTableModules() {
  return {QString(), QStringLiteral("FTS3"), QStringLiteral("FTS4"), QStringLiteral("FTS5"), QStringLiteral("RTREE")};
}
// Filled by the designer's context when it opens.
QStringList OneEmptyItem() { return {QString()}; }

// For values that must come from the list. A property that starts with OneEmptyItem and this type
// offers nothing but the empty choice until its list is filled.
constexpr TPickListEditorType cFixed = TPickListProperty::plDropDownList;
// For values where the list is only a suggestion and typed text is accepted; used for the column
// type and the module name.
constexpr TPickListEditorType cEditable = TPickListProperty::plDropDown;

// The foreign-key clause after the parent: actions, MATCH and deferral, shared by both kinds of key.
void AddForeignKeyTail(TSQLiteViewModel& VM,
                       const std::function<void(const QString&, const QString&, const QStringList&)>& PickList) {
  // PickList is supplied by the caller, which thereby chooses the editor type. It is called only
  // while this function runs and is not kept, so a lambda capturing the descriptor under
  // construction is fine. The properties are added in the order the clauses usually take in SQL.
  PickList(QStringLiteral("OnDeleteAction"), Row(QStringLiteral("On Delete")), ForeignKeyActions());
  PickList(QStringLiteral("OnUpdateAction"), Row(QStringLiteral("On Update")), ForeignKeyActions());
  // Free text, added on VM directly: SQLite parses a MATCH name but does not act on it, so there
  // is no list to choose from.
  VM.Add<TStringProperty>(QStringLiteral("MatchIdentifier"), Row(QStringLiteral("Match")));
  PickList(QStringLiteral("Deferrable"), Row(QStringLiteral("Deferrable")), Deferrables());
  PickList(QStringLiteral("Initially"), Row(QStringLiteral("Initially")), Initiallies());
}

} // namespace

bool ShowConstraintNames() { return GShowConstraintNames; }

// Call this before the descriptors concerned are built. SQLiteViewModelsModuleStart sets the
// switch back to false.
void SetShowConstraintNames(bool Value) { GShowConstraintNames = Value; }

// ---- Base ----------------------------------------------------------------------------------------------

TPickListProperty* TSQLiteViewModel::AddPickList(const QString& Name, const QString& Attributes,
                                                 const QStringList& Items, TPickListEditorType EditorType) {
  // Items is the starting list. The property is returned for further setup, which no constructor
  // here needs.
  auto* prop = Add<TPickListProperty>(Name, Attributes);
  prop->SetItems(Items);
  prop->SetEditorType(EditorType);
  return prop;
}

void TSQLiteViewModel::AddConstraintName(TPropertyClass Kind, const QString& Name, const QString& Attributes) {
  // With the switch off the property is not added at all, rather than added and hidden, so code
  // looking one up by name must expect it to be absent. A check constraint then has RecNo and
  // Expression; with the switch on, ConstraintName stands between them. Kind is passed as a
  // meta-object because table-level names use TStringProperty and column-level names plain
  // TProperty.
  if (GShowConstraintNames)
    Add(Kind, Name, Attributes);
}

// ---- Items of the Design tab ---------------------------------------------------------------------------

TSQLiteTableInfoViewModel::TSQLiteTableInfoViewModel() {
  // The table, view and virtual-table descriptors switch off the OK button, whereas most
  // descriptors for their parts switch off Apply instead.
  Title = Tr("Table Editor");
  ShowOkButton = false;
  ShowList = false;
  // No column title: these properties belong to the one table being edited and not to rows of a
  // grid. label("Strict") gives "Page=General,Label=Strict".
  const auto label = [](const char* Text) { return Attributes(General(), QString(), Tr(Text), QString()); };
  Add<TStringProperty>(QStringLiteral("TableName"), label("Table Name"));
  Add<TProperty>(QStringLiteral("IsTemporary"), label("Temporary"));
  Add<TProperty>(QStringLiteral("Strict"), label("Strict"));
  Add<TProperty>(QStringLiteral("WithoutRowID"), label("Without RowID"));
  // Sole property of its page, so it has neither group nor label and is aligned to fill the space.
  Add<TProperty>(QStringLiteral("Fields"),
                 Attributes(Tr("Columns"), QString(), QString(), QString(), {cSortable, cClient, cCopyPaste}));
  // Serves as both page and group name. Translating it once keeps the three primary-key properties
  // on one page, since they must name the same page to share it.
  const QString primaryKey = Tr("Primary Key");
  AddConstraintName(&TStringProperty::staticMetaObject, QStringLiteral("PrimaryKeyConstraintName"),
                    Attributes(primaryKey, primaryKey, Tr("Constraint Name"), QString()));
  AddPickList(QStringLiteral("PrimaryKeyConflictClause"),
              Attributes(primaryKey, primaryKey, QStringLiteral("On Conflict"), QString()), ConflictClauses(), cFixed);
  // Same page as the two properties above but a group of its own, which keeps the column list
  // apart from the name and conflict settings.
  Add<TProperty>(QStringLiteral("PrimaryKeyColumns"),
                 Attributes(primaryKey, Tr("Primary Key Columns"), QString(), QString(),
                            {cColumnHidden, cSortable, cClient, cCopyPaste}));
  // Takes the untranslated page name and translates it itself, so callers pass a plain literal.
  // list("Indexes") gives
  // "Page=Indexes,ColumnVisible=False,AlignToClient=True,AllowCopyPaste=True". Unlike the two
  // column lists above, these pages are not marked sortable.
  const auto list = [](const char* Page) {
    return Attributes(Tr(Page), QString(), QString(), QString(), {cColumnHidden, cClient, cCopyPaste});
  };
  Add<TProperty>(QStringLiteral("Indexes"), list("Indexes"));
  Add<TProperty>(QStringLiteral("Triggers"), list("Triggers"));
  Add<TProperty>(QStringLiteral("ForeignKeys"), list("Foreign Keys"));
  Add<TProperty>(QStringLiteral("UniqueConstraints"), list("Unique Constraints"));
  Add<TProperty>(QStringLiteral("CheckConstraints"), list("Check Constraints"));
  // Read-only: the script is there to be looked at, and changes are made through the other
  // properties.
  Add<TStringProperty>(QStringLiteral("ChangeScript"),
                       Attributes(Tr("Change Script"), QString(), QString(), QString(),
                                  {cColumnHidden, cMultiLine, cSQL, cReadOnly, cClient}));
}

// Must name the class whose properties the constructor lists, since the names given to Add are
// plain strings the compiler cannot check against it.
const QMetaObject* TSQLiteTableInfoViewModel::SourceClassType() const { return &TSQLiteTableInfo::staticMetaObject; }

TSQLiteViewInfoViewModel::TSQLiteViewInfoViewModel() {
  Title = Tr("View Editor");
  ShowOkButton = false;
  ShowList = false;
  Add<TStringProperty>(QStringLiteral("ViewName"), Attributes(General(), QString(), Tr("View Name"), QString()));
  Add<TProperty>(QStringLiteral("IsTemporary"), Attributes(General(), QString(), Tr("Temporary"), QString()));
  Add<TFieldListProperty>(QStringLiteral("Columns"), Row(Tr("Columns"), {cColumnHidden}));
  // Sits on the General page below the name, filling what space is left, while the triggers and
  // the script get pages of their own.
  Add<TStringProperty>(QStringLiteral("AsClause"), Attributes(General(), QString(), Tr("View Body"), QString(),
                                                              {cColumnHidden, cMultiLine, cSQL, cClient}));
  Add<TProperty>(QStringLiteral("Triggers"),
                 Attributes(Tr("Triggers"), QString(), QString(), QString(), {cColumnHidden, cClient, cCopyPaste}));
  Add<TStringProperty>(QStringLiteral("ChangeScript"),
                       Attributes(Tr("Change Script"), QString(), QString(), QString(),
                                  {cColumnHidden, cMultiLine, cSQL, cReadOnly, cClient}));
}

const QMetaObject* TSQLiteViewInfoViewModel::SourceClassType() const { return &TSQLiteViewInfo::staticMetaObject; }

TSQLiteVirtualTableInfoViewModel::TSQLiteVirtualTableInfoViewModel() {
  Title = Tr("Virtual Table Editor");
  ShowOkButton = false;
  ShowList = false;
  Add<TStringProperty>(QStringLiteral("TableName"),
                       Attributes(General(), QString(), Tr("Virtual Table Name"), QString()));
  // The one list that takes a typed name: a module the list does not know may be loaded.
  AddPickList(QStringLiteral("ModuleName"), Attributes(General(), QString(), Tr("Module Name"), QString()),
              VirtualTableModules(), cEditable);
  // One block of SQL text instead of a column list, because in CREATE VIRTUAL TABLE the arguments
  // are free-form and each module reads them in its own way.
  Add<TStringProperty>(QStringLiteral("ModuleArguments"),
                       Attributes(General(), QString(), Tr("Module Arguments"), QString(),
                                  {cColumnHidden, cMultiLine, cSQL, cClient, cCopyPaste}));
  Add<TStringProperty>(QStringLiteral("ChangeScript"),
                       Attributes(Tr("Change Script"), QString(), QString(), QString(),
                                  {cColumnHidden, cMultiLine, cSQL, cReadOnly, cClient}));
}

const QMetaObject* TSQLiteVirtualTableInfoViewModel::SourceClassType() const {
  return &TSQLiteVirtualTableInfo::staticMetaObject;
}

// ---- Parts of a table ----------------------------------------------------------------------------------

TSQLiteFieldInfoViewModel::TSQLiteFieldInfoViewModel() {
  Title = Tr("Column Editor");
  ShowApplyButton = false;
  ShowList = false;
  Add<TProperty>(QStringLiteral("RecNo"), RecNo());
  Add<TStringProperty>(QStringLiteral("FieldName"), Row(Tr("Column Name")));
  // PK and FK are display-only marks for the grid. Keys are edited elsewhere, the primary key on
  // the table's own page.
  Add<TProperty>(QStringLiteral("PKDisplay"), Row(QStringLiteral("PK"), {cNotInEditor, cReadOnly}));
  Add<TProperty>(QStringLiteral("FKDisplay"), Row(QStringLiteral("FK"), {cNotInEditor, cReadOnly}));
  // Editable because SQLite accepts any type name in a column declaration, so the list cannot be
  // complete.
  AddPickList(QStringLiteral("SQLType"), Row(Tr("SQL Type")), OneEmptyItem(), cEditable);
  Add<TProperty>(QStringLiteral("Size"), Row(Tr("Size")));
  Add<TProperty>(QStringLiteral("Scale"), Row(Tr("Scale")));
  // Each optional name is added just ahead of the setting it belongs to, matching SQL, where
  // CONSTRAINT and the name precede the clause.
  AddConstraintName(&TProperty::staticMetaObject, QStringLiteral("DefaultConstraintName"),
                    Row(Tr("Default Constraint Name")));
  Add<TProperty>(QStringLiteral("DefaultValue"), Row(Tr("Default Value")));
  AddConstraintName(&TProperty::staticMetaObject, QStringLiteral("NotNullConstraintName"),
                    Row(Tr("Not Null Constraint Name")));
  Add<TProperty>(QStringLiteral("NotNull"), Row(Tr("Not Null")));
  AddPickList(QStringLiteral("NotNullConflictClause"), Row(Tr("Not Null Conflict Clause")), ConflictClauses(), cFixed);
  AddConstraintName(&TProperty::staticMetaObject, QStringLiteral("UniqueConstraintName"),
                    Row(Tr("Unique Constraint Name")));
  Add<TProperty>(QStringLiteral("Unique"), Row(Tr("Unique")));
  AddPickList(QStringLiteral("UniqueConflictClause"), Row(Tr("Unique Conflict Clause")), ConflictClauses(), cFixed);
  AddConstraintName(&TProperty::staticMetaObject, QStringLiteral("CollateConstraintName"),
                    Row(Tr("Collate Constraint Name")));
  // Fixed, since SQLite rejects a column whose collation is not known to the connection.
  AddPickList(QStringLiteral("CollateValue"), Row(Tr("Collate")), OneEmptyItem(), cFixed);
  AddConstraintName(&TProperty::staticMetaObject, QStringLiteral("GeneratedConstraintName"),
                    Row(Tr("Generated Constraint Name")));
  Add<TProperty>(QStringLiteral("GeneratedExpr"), Row(Tr("Generated Always As")));
  AddPickList(QStringLiteral("GeneratedStorage"), Row(Tr("Storage")), GeneratedStorages(), cFixed);
}

const QMetaObject* TSQLiteFieldInfoViewModel::SourceClassType() const { return &TSQLiteFieldInfo::staticMetaObject; }

TSQLiteIndexInfoViewModel::TSQLiteIndexInfoViewModel() {
  Title = Tr("Index Editor");
  ShowApplyButton = false;
  ShowList = false;
  Add<TProperty>(QStringLiteral("RecNo"), RecNo());
  Add<TStringProperty>(QStringLiteral("IndexName"), Row(Tr("Index Name")));
  // No label, because the editor does not show this text; only a column title is given. The result
  // is "Page=General,ColumnTitle=Columns,Sortable=True,ReadOnly=True,ShowInEditor=False". The
  // editable counterpart is IndexFields at the end.
  Add<TProperty>(QStringLiteral("IndexFieldsDisplay"),
                 Attributes(General(), QString(), QString(), Tr("Columns"), {cSortable, cReadOnly, cNotInEditor}));
  Add<TProperty>(QStringLiteral("Unique"), Row(Tr("Unique")));
  Add<TStringProperty>(QStringLiteral("Where"), Row(Tr("WHERE Clause")));
  Add<TProperty>(QStringLiteral("IndexFields"), Row(Tr("Columns"), {cColumnHidden, cSortable, cClient, cCopyPaste}));
}

const QMetaObject* TSQLiteIndexInfoViewModel::SourceClassType() const { return &TSQLiteIndexInfo::staticMetaObject; }

TSQLiteTriggerInfoViewModel::TSQLiteTriggerInfoViewModel() {
  Title = Tr("Trigger Editor");
  ShowApplyButton = false;
  ShowList = false;
  Add<TProperty>(QStringLiteral("RecNo"), RecNo());
  Add<TStringProperty>(QStringLiteral("TriggerName"), Row(Tr("Trigger Name")));
  Add<TProperty>(QStringLiteral("IsTemporary"), Row(Tr("Temporary")));
  // Easily confused with WhenExpression below: this one is the timing, such as BEFORE, and the
  // other is the condition after the WHEN keyword.
  AddPickList(QStringLiteral("WhenClause"), Row(Tr("When")), TriggerTimings(), cFixed);
  AddPickList(QStringLiteral("DatabaseEvent"), Row(Tr("Database Event")), TriggerEvents(), cFixed);
  // Gives the columns for UPDATE OF; the other events take no column list in SQL.
  Add<TFieldListProperty>(QStringLiteral("Columns"), Row(Tr("Columns"), {cColumnHidden}));
  AddPickList(QStringLiteral("TriggerAction"), Row(Tr("Trigger Action")), TriggerActions(), cFixed);
  Add<TStringProperty>(QStringLiteral("WhenExpression"), Row(Tr("WHEN Expression"), {cMultiLine, cSQL, cClient}));
  // Has a page to itself, so it carries a column title for the grid but no label.
  Add<TStringProperty>(QStringLiteral("TriggerBody"), Attributes(Tr("Trigger Body"), QString(), QString(),
                                                                 Tr("Trigger Body"), {cMultiLine, cSQL, cClient}));
}

const QMetaObject* TSQLiteTriggerInfoViewModel::SourceClassType() const {
  return &TSQLiteTriggerInfo::staticMetaObject;
}

TSQLiteIndexFieldInfoViewModel::TSQLiteIndexFieldInfoViewModel() {
  Title = Tr("Index Column Editor");
  ShowApplyButton = false;
  Add<TProperty>(QStringLiteral("RecNo"), RecNo());
  // An index entry is either a column or an expression, so the empty item here also serves an
  // entry that uses Expression instead.
  AddPickList(QStringLiteral("FieldName"), Row(Tr("Column Name")), OneEmptyItem(), cFixed);
  Add<TProperty>(QStringLiteral("Expression"), Row(Tr("Expression")));
  AddPickList(QStringLiteral("Collate"), Row(Tr("Collate")), OneEmptyItem(), cFixed);
  AddPickList(QStringLiteral("SortOrder"), Row(Tr("Sort Order")), SortOrders(), cFixed);
}

const QMetaObject* TSQLiteIndexFieldInfoViewModel::SourceClassType() const {
  return &TSQLiteIndexFieldInfo::staticMetaObject;
}

TSQLitePrimaryKeyFieldInfoViewModel::TSQLitePrimaryKeyFieldInfoViewModel() {
  // Base class constructors have already run, so this title replaces any they set, and
  // Autoincrement follows any properties they added. SQLite allows AUTOINCREMENT only on a single
  // INTEGER PRIMARY KEY column.
  Title = Tr("Primary Key Column Editor");
  Add<TProperty>(QStringLiteral("Autoincrement"), Row(Tr("Autoincrement")));
}

const QMetaObject* TSQLitePrimaryKeyFieldInfoViewModel::SourceClassType() const {
  return &TSQLitePrimaryKeyFieldInfo::staticMetaObject;
}

TSQLiteForeignKeyInfoViewModel::TSQLiteForeignKeyInfoViewModel() {
  Title = Tr("Foreign Key Editor");
  ShowApplyButton = false;
  Add<TProperty>(QStringLiteral("RecNo"), RecNo());
  AddConstraintName(&TStringProperty::staticMetaObject, QStringLiteral("ConstraintName"), Row(Tr("Constraint Name")));
  // The child and parent keys each come as a pair: an editable list whose grid column is hidden,
  // then a read-only display property for the grid. Both halves share a label, so keep them in
  // step when renaming.
  Add<TFieldListProperty>(QStringLiteral("ChildKey"), Row(Tr("Child Key"), {cColumnHidden, cSortable, cCopyPaste}));
  Add<TFieldListProperty>(QStringLiteral("ChildKeyDisplay"), Row(Tr("Child Key"), {cNotInEditor, cReadOnly}));
  AddPickList(QStringLiteral("ParentTableName"), Row(Tr("Parent Table")), OneEmptyItem(), cFixed);
  Add<TFieldListProperty>(QStringLiteral("ParentKey"), Row(Tr("Parent Key"), {cColumnHidden, cSortable, cCopyPaste}));
  Add<TFieldListProperty>(QStringLiteral("ParentKeyDisplay"), Row(Tr("Parent Key"), {cNotInEditor, cReadOnly}));
  // The lambda adds the shared clauses to this descriptor as fixed lists, after the parent key.
  AddForeignKeyTail(*this, [this](const QString& Name, const QString& Attrs, const QStringList& Items) {
    AddPickList(Name, Attrs, Items, cFixed);
  });
}

const QMetaObject* TSQLiteForeignKeyInfoViewModel::SourceClassType() const {
  return &TSQLiteForeignKeyInfo::staticMetaObject;
}

TSQLiteColumnForeignKeyInfoViewModel::TSQLiteColumnForeignKeyInfoViewModel() {
  Title = Tr("Column Foreign Key Editor");
  ShowApplyButton = false;
  AddConstraintName(&TStringProperty::staticMetaObject, QStringLiteral("ConstraintName"), Row(Tr("Constraint Name")));
  AddPickList(QStringLiteral("ParentTableName"), Row(Tr("Parent Table")), OneEmptyItem(), cFixed);
  // A single column, not a list: a foreign key written on a column has that column as its whole
  // child key, so it refers to one parent column. For the same reason there is no child key here.
  AddPickList(QStringLiteral("ParentColumn"), Row(Tr("Parent Column")), OneEmptyItem(), cFixed);
  AddForeignKeyTail(*this, [this](const QString& Name, const QString& Attrs, const QStringList& Items) {
    AddPickList(Name, Attrs, Items, cFixed);
  });
}

const QMetaObject* TSQLiteColumnForeignKeyInfoViewModel::SourceClassType() const {
  return &TSQLiteColumnForeignKeyInfo::staticMetaObject;
}

TSQLiteUniqueConstraintInfoViewModel::TSQLiteUniqueConstraintInfoViewModel() {
  Title = Tr("Unique Constraint Editor");
  ShowApplyButton = false;
  Add<TProperty>(QStringLiteral("RecNo"), RecNo());
  AddConstraintName(&TStringProperty::staticMetaObject, QStringLiteral("ConstraintName"), Row(Tr("Constraint Name")));
  // Edited through Fields and shown in the grid through FieldsDisplay, the same split as for
  // foreign keys, though both are plain TProperty here.
  Add<TProperty>(QStringLiteral("Fields"), Row(Tr("Columns"), {cColumnHidden, cSortable, cCopyPaste}));
  Add<TProperty>(QStringLiteral("FieldsDisplay"), Row(Tr("Columns"), {cNotInEditor, cReadOnly}));
  AddPickList(QStringLiteral("ConflictClause"), Row(QStringLiteral("On Conflict")), ConflictClauses(), cFixed);
}

const QMetaObject* TSQLiteUniqueConstraintInfoViewModel::SourceClassType() const {
  return &TSQLiteUniqueConstraintInfo::staticMetaObject;
}

TSQLiteCheckConstraintInfoViewModel::TSQLiteCheckConstraintInfoViewModel() {
  Title = Tr("Check Constraint Editor");
  ShowApplyButton = false;
  Add<TProperty>(QStringLiteral("RecNo"), RecNo());
  AddConstraintName(&TStringProperty::staticMetaObject, QStringLiteral("ConstraintName"), Row(Tr("Constraint Name")));
  Add<TStringProperty>(QStringLiteral("Expression"), Row(Tr("Expression"), {cMultiLine, cSQL, cClient}));
}

const QMetaObject* TSQLiteCheckConstraintInfoViewModel::SourceClassType() const {
  return &TSQLiteCheckConstraintInfo::staticMetaObject;
}

// ---- Module --------------------------------------------------------------------------------------------

void SQLiteViewModelsModuleStart() {
  // The registry keeps a class registered twice twice: a second start registers nothing.
  if (!FindObjectViewModelClass(&TSQLiteTableInfo::staticMetaObject)) {
    // The table descriptor stands for the whole set in the test above, so a new registration
    // belongs inside this block, and this one has to stay in it. Without it the test would never
    // succeed and a second start would register everything again.
    RegisterObjectViewModel<TSQLiteTableInfoViewModel>();
    RegisterObjectViewModel<TSQLiteFieldInfoViewModel>();
    RegisterObjectViewModel<TSQLiteCheckConstraintInfoViewModel>();
    RegisterObjectViewModel<TSQLiteColumnForeignKeyInfoViewModel>();
    RegisterObjectViewModel<TSQLiteIndexFieldInfoViewModel>();
    RegisterObjectViewModel<TSQLitePrimaryKeyFieldInfoViewModel>();
    RegisterObjectViewModel<TSQLiteIndexInfoViewModel>();
    RegisterObjectViewModel<TSQLiteTriggerInfoViewModel>();
    RegisterObjectViewModel<TSQLiteForeignKeyInfoViewModel>();
    RegisterObjectViewModel<TSQLiteUniqueConstraintInfoViewModel>();
    RegisterObjectViewModel<TSQLiteViewInfoViewModel>();
    RegisterObjectViewModel<TSQLiteVirtualTableInfoViewModel>();
  }
  // Outside the block, so a repeated start still switches constraint names off even though it
  // registers nothing.
  GShowConstraintNames = false;
}
