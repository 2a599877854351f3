/*
 * Carries out the main window's commands on schema objects and works out when each is enabled and
 * what its caption says. A command that changes tables takes the connected database of the current
 * metadata, narrows the selection to that metadata's own items and reduces them to parsed names or
 * entries before it calls the schema functions; only deleting and emptying ask first.
 * UpdateCommandStates reads the same selection as counts, so that the menus follow the kinds of
 * object the commands accept. A separate path starts at AfterExecuteSQL, which looks at a
 * statement's first keyword and may queue a reload of the design tab.
 */
#include "ObjectCommands.h"
#include "CommandIds.h"

#include "ClipObjects.h"
#include "UI.TreeViewAdapter.Intf.h"
#include "CommandContext.h"
#include "CommandQuestions.h"
#include "Data.QuoteTools.h"
#include "Dialogs.h"
#include "Localization.h"
#include "MetadataList.h"
#include "SQLite3.DatabaseExt.h"
#include "SQLite3.Metadata.Items.h"
#include "SQLite3.Metadata.h"
#include "SQLite3.SplitSQL.h"
#include "SchemaObjects.h"
#include "System.Async.h"
#include "System.ScopeGuard.h"
#include "TabViewModels.h"
#include "UI.Progress.h"

namespace {

QString ShownName(const TQualifiedName& Name) { return Name.QuotedIfNeeded(); }

// These three tests also accept null, for which qobject_cast gives null and the answer is false,
// so callers pass the current object without checking it first.
bool IsTable(const QObject* Item) { return qobject_cast<const TSQLiteTableInfo*>(Item) != nullptr; }
bool IsVirtualTable(const QObject* Item) { return qobject_cast<const TSQLiteVirtualTableInfo*>(Item) != nullptr; }
bool IsView(const QObject* Item) { return qobject_cast<const TSQLiteViewInfo*>(Item) != nullptr; }

// Gives an empty string for null and for an object that is no schema item.
QString ItemName(const QObject* Item) {
  const auto* item = qobject_cast<const TMetadataBaseItem*>(Item);
  // Schema items keep their names quoted as the DDL wrote them; a caption shows the plain name.
  return item ? UnquoteIdentifier(item->Name()) : QString();
}

struct TSelectionCounts {
  int Tables = 0;
  int VirtualTables = 0;
  int Views = 0;
  // The whole selection, items of other kinds included. When the three counts above add up to it,
  // nothing else is selected: two tables and one other item give 2 against 3.
  int Count = 0;
};

// Looks only at the kind of each item, not at its database; SelectedObjects does that when a
// command runs. A null selection gives the same zeros as an empty one.
TSelectionCounts CountSelection(const TDroqSelectionList* Selection) {
  TSelectionCounts counts;
  if (!Selection)
    return counts;
  counts.Count = Selection->Count();
  for (int i = 0; i < Selection->Count(); ++i) {
    const QObject* item = Selection->Items(i);
    // The chain puts an item in at most one of the three counts. An item of another kind raises
    // none of them and shows up only in Count.
    if (IsTable(item))
      ++counts.Tables;
    else if (IsVirtualTable(item))
      ++counts.VirtualTables;
    else if (IsView(item))
      ++counts.Views;
  }
  return counts;
}

// The model's connection when it is open; the schema commands do nothing otherwise.
TDLSQLiteDatabaseExt* ConnectedDatabase(TDLSQLiteMetadata* Metadata) {
  TDLSQLiteDatabaseExt* database = Metadata ? Metadata->Database() : nullptr;
  // A closed connection is reported as null like a missing one, so callers have a single pointer
  // to test.
  return database && database->GetConnected() ? database : nullptr;
}

// The selected tables, views and virtual tables that belong to Metadata, in selection order. An
// item of another open database is left out: its name would reach the wrong connection.
QList<QObject*> SelectedObjects(const TDroqSelectionList* Selection, const TMetadataList* List,
                                const TDLSQLiteMetadata* Metadata, bool Views, bool VirtualTables) {
  QList<QObject*> result;
  if (!Selection || !List)
    return result;
  for (int i = 0; i < Selection->Count(); ++i) {
    QObject* item = Selection->Items(i);
    // Ordinary tables are wanted in any case and the two flags only widen the choice: deleting
    // passes true for both, emptying adds virtual tables, reindexing adds nothing.
    const bool wanted = qobject_cast<TSQLiteTableInfo*>(item) ||
                        (Views && qobject_cast<TSQLiteViewInfo*>(item)) ||
                        (VirtualTables && qobject_cast<TSQLiteVirtualTableInfo*>(item));
    // Compares the metadata objects themselves, so an item counts as the database's own only when
    // the list answers with this very object.
    if (wanted && List->GetItemMetadata(item) == Metadata)
      result.append(item);
  }
  return result;
}

// Turns items into parsed names, so that the caller holds no pointer to a schema item while a
// question is open or the schema changes. Order is kept; an object that is no schema item is
// dropped.
QList<TQualifiedName> NamesOf(const QList<QObject*>& Items) {
  QList<TQualifiedName> names;
  for (QObject* item : Items)
    if (auto* schemaItem = qobject_cast<TMetadataBaseItem*>(item))
      names.append(TQualifiedName::Parse(schemaItem->Name()));
  return names;
}

} // namespace

namespace {

// The statement's first keyword; white space, semicolons and comments before it skipped. A view into
// SQL: this runs once per executed statement.
QStringView FirstKeyword(const QString& SQL) {
  // The result points into the characters of SQL, so it may be used only as long as that string
  // lives unchanged.
  const QStringView text(SQL);
  qsizetype i = 0;
  while (i < text.size()) {
    if (text[i].isSpace() || text[i] == u';') {
      ++i;
      continue;
    }
    // An unchanged index means that neither a comment nor a quoted piece begins here, so the
    // statement does. For a comment line followed by ALTER, the first pass jumps over the comment,
    // white space is stepped over above, and at the A next equals i and the loop ends.
    const qsizetype next = SkipQuotedOrComment(text, i);
    // A quoted name or text is no keyword: the statement starts there.
    if (next == i || text[i] == u'"' || text[i] == u'[' || text[i] == u'`' || text[i] == u'\'')
      break;
    i = next;
  }
  // Takes letters and underscores only. For " ;ROLLBACK;" i is 2 and end stops at 10, which gives
  // ROLLBACK. A text that ends early or starts with a quote, digit or bracket leaves end equal to
  // i and yields an empty view.
  qsizetype end = i;
  while (end < text.size() && (text[end].isLetter() || text[end] == u'_'))
    ++end;
  return text.mid(i, end - i);
}

} // namespace

// The context is kept by reference, so it must outlive this object.
TQuenlorObjectCommands::TQuenlorObjectCommands(IQuenlorCommandContext& Context, QObject* Parent)
    : QObject(Parent), FContext(Context) {}

// ---- Schema objects --------------------------------------------------------------------------------

void TQuenlorObjectCommands::DeleteObjects() {
  TDLSQLiteMetadata* metadata = FContext.CurrentMetadata();
  TDLSQLiteDatabaseExt* database = ConnectedDatabase(metadata);
  if (!database)
    return;
  // Taken as values before the question: nothing the dialog's event loop refreshes can change them.
  TDropList objects(SelectedObjects(FContext.Selection(), FContext.MetadataList(), metadata, true, true));
  if (objects.IsEmpty())
    return;
  QString question;
  // A single entry is named in the question. Whatever is not a view, a virtual table included, is
  // asked about as a table.
  if (objects.Entries().size() == 1) {
    const TDropList::TEntry& entry = objects.Entries().front();
    question = Localize(entry.Kind == TDropList::dkView ? QStringLiteral("Delete View %1?")
                                                        : QStringLiteral("Delete Table %1?"))
                   .arg(ShownName(entry.Name));
  } else {
    question = Localize(QStringLiteral("Delete selected objects?"));
  }
  if (!ConfirmCommand(question))
    return;
  DeleteSchemaObjects(database, objects);
  FContext.ScheduleEnableActions();
}

void TQuenlorObjectCommands::EmptyTables() {
  TDLSQLiteMetadata* metadata = FContext.CurrentMetadata();
  TDLSQLiteDatabaseExt* database = ConnectedDatabase(metadata);
  if (!database)
    return;
  // Virtual tables are emptied too: DELETE works on full-text and R-tree tables.
  const QList<TQualifiedName> tables =
      NamesOf(SelectedObjects(FContext.Selection(), FContext.MetadataList(), metadata, false, true));
  // Nothing selected in the current database means no question at all, even if tables of another
  // database are selected.
  if (tables.isEmpty())
    return;
  const QString question = tables.size() == 1
                               ? Localize(QStringLiteral("Delete all records in table %1?")).arg(ShownName(tables[0]))
                               : Localize(QStringLiteral("Delete all records in selected tables?"));
  if (!ConfirmCommand(question))
    return;
  EmptySchemaTables(database, tables);
  FContext.ScheduleEnableActions();
}

void TQuenlorObjectCommands::RenameTable() {
  TDLSQLiteMetadata* metadata = FContext.CurrentMetadata();
  TDLSQLiteDatabaseExt* database = ConnectedDatabase(metadata);
  QObject* current = FContext.CurrentObject();
  if (!database ||
      !(qobject_cast<TSQLiteTableInfo*>(current) || qobject_cast<TSQLiteVirtualTableInfo*>(current)))
    return;
  // The name as the schema item stores it goes into the dialog's title; the parsed plain name is
  // what the user gets to edit.
  const QString itemName = qobject_cast<TMetadataBaseItem*>(current)->Name();
  const TQualifiedName table = TQualifiedName::Parse(itemName);
  const QString newName = InputQuery(Localize(QStringLiteral("Rename Table")) + QLatin1Char(' ') + itemName,
                                     Localize(QStringLiteral("New name")) + QStringLiteral(": "), table.Name,
                                     false, false);
  // Renaming changes the schema, so the model is watched: the pointer turns null if the object is
  // destroyed meanwhile.
  QPointer<TDLSQLiteMetadata> model = metadata;
  const TQualifiedName renamed = RenameSchemaTable(database, table, newName);
  TMetadataBaseItem* item = nullptr;
  // The item is looked up afresh by the name the rename returned, instead of reusing the pointer
  // from before the schema changed. If it is not found, the current item is left alone.
  if (model && model->FindObject(renamed.QuotedIfNeeded(), item) && item)
    FContext.MetadataList()->SetCurrentItem(item);
  FContext.ScheduleEnableActions();
}

void TQuenlorObjectCommands::ReindexTables() {
  TDLSQLiteMetadata* metadata = FContext.CurrentMetadata();
  TDLSQLiteDatabaseExt* database = ConnectedDatabase(metadata);
  if (!database)
    return;
  // With both flags false only ordinary tables remain; views and virtual tables in the selection
  // are passed over.
  const QList<TQualifiedName> tables =
      NamesOf(SelectedObjects(FContext.Selection(), FContext.MetadataList(), metadata, false, false));
  if (tables.isEmpty())
    return;
  {
    // The inner block takes the busy cursor away before the message below appears, and the scope
    // guard does so as well when reindexing throws. In that case the message is not reached.
    BeginBusyCursor();
    auto endBusy = ScopeExit([] { EndBusyCursor(); });
    ReindexSchemaTables(database, tables);
  }
  ShowCommandInformation(Localize(QStringLiteral("Reindex completed OK")));
}

void TQuenlorObjectCommands::acDeleteItemExecute(QObject* /*Sender*/) { DeleteObjects(); }

void TQuenlorObjectCommands::acEmptyTableExecute(QObject* /*Sender*/) { EmptyTables(); }

void TQuenlorObjectCommands::acRenameTableExecute(QObject* /*Sender*/) { RenameTable(); }

void TQuenlorObjectCommands::acReindexTableExecute(QObject* /*Sender*/) { ReindexTables(); }

// ---- Designers -------------------------------------------------------------------------------------

void TQuenlorObjectCommands::acNewTableExecute(QObject* /*Sender*/) {
  DesignNewObject(&TSQLiteTableInfo::staticMetaObject);
}

void TQuenlorObjectCommands::acNewViewExecute(QObject* /*Sender*/) {
  DesignNewObject(&TSQLiteViewInfo::staticMetaObject);
}

void TQuenlorObjectCommands::acNewVirtualTableExecute(QObject* /*Sender*/) {
  DesignNewObject(&TSQLiteVirtualTableInfo::staticMetaObject);
}

void TQuenlorObjectCommands::DesignNewObject(const QMetaObject* SourceClass) {
  auto* design = qobject_cast<TQuenlorDesignViewModel*>(FContext.GetViewModel(&TQuenlorDesignViewModel::staticMetaObject));
  if (!design)
    return;
  // The old object is cleared and the class set before ResetTab, so that the reset already finds
  // both in place. The tab is brought to the front last, when it is ready for the new object.
  design->SetSourceObject(nullptr);
  design->SetSourceClass(SourceClass);
  design->ResetTab();
  design->SetSelected(true);
}

void TQuenlorObjectCommands::AfterExecuteSQL(QObject* /*Sender*/, const QString& SQL) {
  // The first keyword tells enough, and a 200,000-statement script must not be parsed twice.
  const QStringView keyword = FirstKeyword(SQL);
  // The length settles it for nearly every statement before any letters are compared.
  const auto is = [keyword](QLatin1StringView word) {
    // An empty keyword matches nothing, and "alter" matches ALTER.
    return keyword.size() == word.size() && keyword.compare(word, Qt::CaseInsensitive) == 0;
  };
  // ALTER changes the schema and ROLLBACK may undo a change, also in the form ROLLBACK TO a
  // savepoint, so either can leave the design tab with an outdated object. The reload is queued
  // rather than run inside this notification; without a queue it is left out.
  if (FContext.Async() && (is(QLatin1StringView("ROLLBACK")) || is(QLatin1StringView("ALTER"))))
    FContext.Async()->DoLater(TThreadMethod(this, &TQuenlorObjectCommands::ReloadDesignTab), toIfNotQueued);
  FContext.ScheduleEnableActions();
}

void TQuenlorObjectCommands::ReloadDesignTab() {
  TViewModel* design = nullptr;
  // The search only looks for a design tab that already exists and creates none. A missing list
  // ends the loop at once and design stays null.
  for (int i = 0; FContext.ViewModels() && i < FContext.ViewModels()->Count(); ++i)
    if (qobject_cast<TQuenlorDesignViewModel*>(FContext.ViewModels()->Items(i)))
      design = FContext.ViewModels()->Items(i);
  // Reading the object again would discard what the user has changed in the designer, so a
  // modified tab keeps its state.
  if (!design || design->property("Modified").toBool())
    return;
  // The design tab publishes its object; none and back makes it read the changed schema.
  const QVariant source = design->property("SourceObject");
  // An invalid value means that the tab has no such property, so there is nothing to set back.
  if (!source.isValid())
    return;
  design->setProperty("SourceObject", QVariant::fromValue<QObject*>(nullptr));
  design->setProperty("SourceObject", source);
}

// ---- Command states ---------------------------------------------------------------------------------

bool TQuenlorObjectCommands::SelectionInOneDatabase() const {
  if (!FContext.Selection() || !FContext.MetadataList())
    return true;
  const TDLSQLiteMetadata* first = nullptr;
  for (int i = 0; i < FContext.Selection()->Count(); ++i) {
    QObject* item = FContext.Selection()->Items(i);
    // Selected items that are not schema items have no say in the comparison.
    if (!qobject_cast<TMetadataBaseItem*>(item))
      continue;
    const TDLSQLiteMetadata* metadata = FContext.MetadataList()->GetItemMetadata(item);
    if (!first)
      first = metadata;
    else if (metadata != first)
      return false;
  }
  return true;
}

void TQuenlorObjectCommands::UpdateActionCaptions() {
  if (!FContext.Actions() || FContext.Actions()->Count() == 0)
    return;
  const TSelectionCounts selected = CountSelection(FContext.Selection());
  QObject* current = FContext.CurrentObject();
  const bool currentTable = IsTable(current) || IsVirtualTable(current);
  const QString name = ItemName(current);
  // A command that is missing from the action list is passed over, so the captions can be set
  // without checking each one.
  auto set = [this](const char* Command, const QString& Caption) {
    if (TDroqAction* action = FContext.Actions()->GetItemByName(QLatin1String(Command)))
      action->SetCaption(Caption);
  };
  set(Cmd::acRenameTable, currentTable ? tr("Rename Table") + QLatin1Char(' ') + name : tr("Rename Table"));
  // The reindex and empty captions count tables only, as their rules do.
  auto tableCaption = [&](const QString& One, const QString& Many) {
    // For reindexing, two selected tables give "Reindex Selected Tables", one selected table t
    // that is also current gives "Reindex Table t", and none gives "Reindex Table".
    if (selected.Tables > 1)
      return Many;
    if (selected.Tables == 1 && currentTable)
      return One + QLatin1Char(' ') + name;
    return One;
  };
  set(Cmd::acReindexTable, tableCaption(tr("Reindex Table"), tr("Reindex Selected Tables")));
  set(Cmd::acEmptyTable, tableCaption(tr("Empty Table"), tr("Empty Selected Tables")));
  // Two tables and a view make 3 and get the plural caption. With one object the caption names the
  // current one, as table or view; if the current object is neither, plain "Delete" remains.
  const int objects = selected.Tables + selected.VirtualTables + selected.Views;
  QString deleteCaption = tr("Delete");
  if (objects > 1)
    deleteCaption = tr("Delete Selected Objects");
  else if (objects == 1 && currentTable)
    deleteCaption = tr("Delete Table") + QLatin1Char(' ') + name;
  else if (objects == 1 && IsView(current))
    deleteCaption = tr("Delete View") + QLatin1Char(' ') + name;
  set(Cmd::acDeleteItem, deleteCaption);
  set(Cmd::acDeleteItem_Menu, deleteCaption);
}

void TQuenlorObjectCommands::UpdateCommandStates(const TCommandTerms& Terms) {
  UpdateActionCaptions();
  TDroqActionList* actions = FContext.Actions();
  // Terms.M switches off every command handled here, whatever is selected.
  const bool nm = !Terms.M;
  const TSelectionCounts selected = CountSelection(FContext.Selection());
  // TS counts ordinary tables only, as reindexing does, while TV adds virtual tables for emptying.
  // They match the flags that ReindexTables and EmptyTables pass to SelectedObjects, so change
  // them together.
  const bool TS = selected.Tables > 0;
  const bool TV = selected.Tables + selected.VirtualTables > 0;
  const bool OS = selected.Tables + selected.VirtualTables + selected.Views > 0;
  QObject* current = FContext.CurrentObject();
  const bool CT = IsTable(current) || IsVirtualTable(current);
  const bool CO = CT || IsView(current);
  // Copying asks that nothing but tables, virtual tables and views is selected and that they share
  // one database. acCopyItemExecute would give up without touching the clipboard on a mix of
  // databases.
  const bool CP = FContext.Selection() &&
                  selected.Tables + selected.VirtualTables + selected.Views == selected.Count && SelectionInOneDatabase();
  // Tells only that the clipboard holds copied objects. Whether their database is still open is
  // found out by the paste itself, which does nothing if the alias is gone.
  const bool CB = ClipboardHasClipObjects();
  EnableCommands(actions, {Cmd::acNewTable, Cmd::acNewView, Cmd::acNewVirtualTable}, Terms.D && nm);
  EnableCommands(actions, {Cmd::acRenameTable}, CT && nm);
  EnableCommands(actions, {Cmd::acReindexTable}, TS && nm);
  EnableCommands(actions, {Cmd::acEmptyTable}, TV && nm);
  EnableCommands(actions, {Cmd::acDeleteItem_Menu}, CO && OS && nm);
  // Asks more than the menu's delete command above: Terms.R or Terms.P must hold too, because this
  // is the action that gets the Delete key below.
  EnableCommands(actions, {Cmd::acDeleteItem}, CO && OS && nm && (Terms.R || Terms.P));
  EnableCommands(actions, {Cmd::acCopyItem}, CP && nm && !Terms.T);
  EnableCommands(actions, {Cmd::acPasteItem}, CB && nm && !Terms.T);
  // The row commands register their own actions for the same copy, paste and delete keys under
  // koRecords. Both pass Terms.KeyOwner, so the two calls must agree on which side has the keys.
  SetCommandKeys(actions, koObjects, Terms.KeyOwner,
                 {{Cmd::acCopyItem, scCopyKey}, {Cmd::acPasteItem, scPasteKey}, {Cmd::acDeleteItem, scDeleteKey}});
}
