// The Objects page: the source's objects and their parts as a tree of check boxes, the selection the
// ticks make, and the trimming of a service's object options to that selection.

#include "DataTransferWizard.Form.h"

#include "OdbcMetadata.h"
#include "CheckBox.h"
#include "ComboBox.h"
#include "DataMigration.Options.h"
#include "DataMigration.SQLiteToSQLite.h"
#include "MetadataList.h"
#include "SQLite3.Metadata.Items.h"
#include "SQLite3.Metadata.h"
#include "System.ScopeGuard.h"

#include <QApplication>
#include <QTreeWidget>
#include <algorithm>
#include <optional>

namespace {

// Shows the tables, virtual tables and views of a transfer's source in a check box tree, and later
// cuts a list of object options down to what is ticked. FillObjectsTree picks the source and
// FillObjectsTreeFrom builds a node per object with its parts below it, taking the first ticks
// from the object type check boxes. BuildSelection turns the ticks into sorted text keys, and
// IsSelected looks a key up among them. ApplySelection needs the filled tree: it holds one
// selection in FSelection while it removes the options, indexes, triggers and constraints that
// have no key.
const char* const cContext = "TDataTransferWizardForm";

QString Tr(const char* Text) { return QCoreApplication::translate(cContext, Text); }

// The node's schema item, and the name its keys use (the name as the schema model holds it).
constexpr int cItemRole = Qt::UserRole;
// Kept apart from the column text, which DisplayName may have shortened; keys built from the shown
// text would not match the names ApplySelection asks for.
constexpr int cKeyNameRole = Qt::UserRole + 1;
// The hidden column with the untranslated type. The visible Type column is translated, so it
// cannot serve in a key.
constexpr int cTypeIDColumn = 2;

// These type names go into the keys both when the tree is read and when ApplySelection asks, so
// the two sides must use the same constants and none may be translated.
const QString cTable = QStringLiteral("table");
const QString cVirtualTable = QStringLiteral("virtual table");
const QString cView = QStringLiteral("view");
const QString cStructure = QStringLiteral("structure");
const QString cData = QStringLiteral("data");
const QString cConstraints = QStringLiteral("constraints");
const QString cIndex = QStringLiteral("index");
const QString cTrigger = QStringLiteral("trigger");

// Joins the four fields with a zero character so that neighbouring fields cannot run together: "a"
// + "bc" and "ab" + "c" stay different. Table t gives t, table and two empty fields; its records
// give t, table, an empty part name and data.
QString SelectionKey(const QString& Name, const QString& TypeID, const QString& PartName, const QString& PartTypeID) {
  const QChar zero(u'\0');
  return Name + zero + TypeID + zero + PartName + zero + PartTypeID;
}

// The one ordering for the keys. Both the sort in BuildSelection and the search in IsSelected must
// use it, or the binary search misses entries.
bool KeyLess(const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) < 0; }

// The name as the user knows it: raw, with its schema only when that is not main.
QString DisplayName(const QString& HeldName) {
  // Held names in schema main, in whatever letter case, show as the bare name, while orders in
  // schema aux shows as aux.orders.
  const TQualifiedName name = ItemQualifiedName(HeldName);
  if (name.Schema.isEmpty() || name.Schema.compare(QLatin1String("main"), Qt::CaseInsensitive) == 0)
    return name.Name;
  return name.Schema + QLatin1Char('.') + name.Name;
}

// A partly ticked node counts as selected, so a table with only its records ticked still gets a
// key of its own and survives ApplySelection.
bool Selected(const QTreeWidgetItem* Node) { return Node->checkState(0) != Qt::Unchecked; }

// An object of an attached database: the transfer of a database's own objects leaves it out unless
// the user ticks it.
bool Attached(const QObject* Item) {
  // The cast is unchecked: Item must really be a TMetadataBaseItem, as the tables, virtual tables
  // and views passed here are.
  const QString schema = ItemQualifiedName(static_cast<const TMetadataBaseItem*>(Item)->Name()).Schema;
  return schema.compare(QLatin1String("main"), Qt::CaseInsensitive) != 0 &&
         schema.compare(QLatin1String("temp"), Qt::CaseInsensitive) != 0;
}

} // namespace

// Fills the tree only while it is empty, so going back and forth between pages keeps the user's
// ticks. Whatever changes the source has to empty the tree for the page to list the new objects.
void TDataTransferWizardForm::UpdateObjectsPage() {
  FPages[pgObjects]->setTitle(GetAction() == dtaExport ? Tr("Select objects to export")
                                                       : Tr("Select objects to import"));
  // The columns share the tree's width by themselves (see CreateObjectsPage).
  if (FObjectsTree->topLevelItemCount() == 0)
    FillObjectsTree();
}

// An export reads the current database; an import reads the source chosen earlier. When no source
// is found the tree stays cleared.
void TDataTransferWizardForm::FillObjectsTree() {
  FObjectsTree->clear();
  TBaseMetadata* source = nullptr;
  if (GetAction() == dtaExport) {
    source = CurrentMetadata();
  } else {
    switch (GetSource()) {
    case dtsSQLiteDatabase:
      source = FindOpenDatabase(FSourceSQLiteDatabaseComboBox->Text());
      break;
    case dtsOdbcDataSource:
      source = OpenOdbcSource();
      break;
    // A script offers no metadata to list, so source stays null and the tree empty.
    case dtsSQLScript:
      break;
    }
  }
  if (source)
    FillObjectsTreeFrom(source);
}

// Adds the object's node without a check state of its own: with ItemIsAutoTristate Qt works the
// state out from the parts, so the caller must add them. All parts ticked gives checked, some
// gives partly checked, none gives unchecked.
QTreeWidgetItem* TDataTransferWizardForm::AddObjectNode(QObject* Item, const QString& Type, const QString& TypeID) {
  const QString name = static_cast<TMetadataBaseItem*>(Item)->Name();
  auto* node = new QTreeWidgetItem(FObjectsTree, {DisplayName(name), Type, TypeID});
  node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
  // A plain pointer; the node does not own the item or keep it alive.
  node->setData(0, cItemRole, QVariant::fromValue<QObject*>(Item));
  node->setData(0, cKeyNameRole, name);
  return node;
}

// Adds one tickable part. A part without an item has an empty key name and is told from its
// siblings by TypeID alone, so an object may hold only one such part of each TypeID.
void TDataTransferWizardForm::AddPartNode(QTreeWidgetItem* Parent, QObject* Item, const QString& Name,
                                          const QString& Type, const QString& TypeID, bool Checked) {
  // Index and trigger parts are named by their item; the others by a caption and no key name.
  const QString keyName = Item ? static_cast<TMetadataBaseItem*>(Item)->Name() : QString();
  auto* node = new QTreeWidgetItem(Parent, {Item ? DisplayName(keyName) : Name, Type, TypeID});
  node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  node->setData(0, cItemRole, QVariant::fromValue<QObject*>(Item));
  node->setData(0, cKeyNameRole, keyName);
  node->setCheckState(0, Checked ? Qt::Checked : Qt::Unchecked);
}

// Builds the tree anew from Source; a null Source just leaves it empty. The object type check
// boxes decide the first ticks only, and every part is listed even when its type is switched off,
// so the user can still tick it.
void TDataTransferWizardForm::FillObjectsTreeFrom(TBaseMetadata* Source) {
  FObjectsTree->clear();
  if (!Source)
    return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Override cursors stack, so each set needs exactly one restore; the guard gives it on every way
  // out, an exception included.
  auto restore = ScopeExit([] { QApplication::restoreOverrideCursor(); });
  // Null for a source that is not SQLite. Such a source gets no constraints part, no virtual
  // tables and no view triggers.
  auto* sqlite = qobject_cast<TDLSQLiteMetadata*>(Source);
  const bool structure = FObjectTypesTableStructureCheckBox->isChecked();
  const bool data = FObjectTypesTableDataCheckBox->isChecked();
  const bool constraints = FObjectTypesConstraintsCheckBox->isChecked();
  const bool indexes = FObjectTypesIndexesCheckBox->isChecked();
  const bool triggers = FObjectTypesTriggersCheckBox->isChecked();
  const bool views = FObjectTypesViewsCheckBox->isChecked();

  const TBaseTableInfoList* tables = Source->UserTables();
  for (int i = 0; i < tables->Count(); ++i) {
    TBaseTableInfo* table = tables->Items(i);
    auto* sqliteTable = qobject_cast<TSQLiteTableInfo*>(table);
    // Shadow tables hold the inner storage of a virtual table and belong to it, so they are not
    // offered as objects of their own.
    if (sqlite && sqliteTable && sqliteTable->IsShadow())
      continue;
    // Holds back the first ticks for attached databases. With the data box on, main.orders starts
    // with its records ticked and aux.orders starts without; for other sources the schema plays no
    // part.
    const bool own = !sqlite || !Attached(table);
    QTreeWidgetItem* node = AddObjectNode(table, Tr("Table"), cTable);
    AddPartNode(node, nullptr, Tr("Copy table structure"), Tr("Structure"), cStructure, own && structure);
    AddPartNode(node, nullptr, Tr("Copy records"), Tr("Data"), cData, own && data);
    if (sqlite)
      AddPartNode(node, nullptr, Tr("Copy constraints"), Tr("Constraints"), cConstraints, own && constraints);
    for (int j = 0; j < table->Indexes()->Count(); ++j)
      AddPartNode(node, table->Indexes()->Items(j), QString(), Tr("Index"), cIndex, own && indexes);
    for (int j = 0; j < table->Triggers()->Count(); ++j)
      AddPartNode(node, table->Triggers()->Items(j), QString(), Tr("Trigger"), cTrigger, own && triggers);
  }
  if (sqlite) {
    const TSQLiteVirtualTableInfoList* virtualTables = sqlite->VirtualTables();
    for (int i = 0; i < virtualTables->Count(); ++i) {
      const bool own = !Attached(virtualTables->Items(i));
      QTreeWidgetItem* node = AddObjectNode(virtualTables->Items(i), Tr("Virtual Table"), cVirtualTable);
      AddPartNode(node, nullptr, Tr("Copy table structure"), Tr("Structure"), cStructure, own && structure);
      AddPartNode(node, nullptr, Tr("Copy records"), Tr("Data"), cData, own && data);
    }
  }
  const TBaseViewInfoList* viewList = Source->Views();
  for (int i = 0; i < viewList->Count(); ++i) {
    TBaseViewInfo* view = viewList->Items(i);
    const bool own = !sqlite || !Attached(view);
    QTreeWidgetItem* node = AddObjectNode(view, Tr("View"), cView);
    AddPartNode(node, nullptr, Tr("Copy view structure"), Tr("Structure"), cStructure, own && views);
    if (auto* sqliteView = qobject_cast<TSQLiteViewInfo*>(view); sqlite && sqliteView)
      for (int j = 0; j < sqliteView->Triggers()->Count(); ++j)
        AddPartNode(node, sqliteView->Triggers()->Items(j), QString(), Tr("Trigger"), cTrigger, own && triggers);
  }
}

// Sets all parts and their objects alike, including objects of attached databases, which start
// unticked when the tree is filled.
void TDataTransferWizardForm::SetAllObjectsChecked(bool Checked) {
  const Qt::CheckState state = Checked ? Qt::Checked : Qt::Unchecked;
  for (int i = 0; i < FObjectsTree->topLevelItemCount(); ++i) {
    QTreeWidgetItem* node = FObjectsTree->topLevelItem(i);
    for (int j = 0; j < node->childCount(); ++j)
      node->child(j)->setCheckState(0, state);
    node->setCheckState(0, state);
  }
}

// Gives a key for each selected object and for each ticked part. Table t with only its records
// ticked yields two keys: t itself, through its partly checked state, and its data part.
QStringList TDataTransferWizardForm::BuildSelection() const {
  QStringList selection;
  for (int i = 0; i < FObjectsTree->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* node = FObjectsTree->topLevelItem(i);
    const QString name = node->data(0, cKeyNameRole).toString();
    const QString typeID = node->text(cTypeIDColumn);
    if (Selected(node))
      selection.append(SelectionKey(name, typeID, QString(), QString()));
    for (int j = 0; j < node->childCount(); ++j) {
      const QTreeWidgetItem* part = node->child(j);
      if (Selected(part))
        selection.append(SelectionKey(name, typeID, part->data(0, cKeyNameRole).toString(), part->text(cTypeIDColumn)));
    }
  }
  // IsSelected searches by halves and relies on this order. Keys that differ only in letter case
  // end up side by side, in no fixed order.
  std::sort(selection.begin(), selection.end(), KeyLess);
  return selection;
}

// Empty part fields ask about the object itself, matching the key BuildSelection writes for it.
bool TDataTransferWizardForm::IsSelected(const QString& Name, const QString& TypeID) const {
  return IsSelected(Name, TypeID, QString(), QString());
}

bool TDataTransferWizardForm::IsSelected(const QString& Name, const QString& TypeID, const QString& PartName,
                                         const QString& PartTypeID) const {
  // Outside ApplySelection the ticks are read afresh on each call. The fresh list needs a named
  // local because selection below only refers to it.
  const QStringList built = FSelection ? QStringList() : BuildSelection();
  const QStringList& selection = FSelection ? *FSelection : built;
  const QString key = SelectionKey(Name, TypeID, PartName, PartTypeID);
  // Finds the run of keys that equal the wanted one when letter case is ignored; the exact match
  // is then looked for inside that run.
  const auto [first, last] = std::equal_range(selection.begin(), selection.end(), key, KeyLess);
  if (first == last)
    return false;
  if (std::find(first, last, key) != last)
    return true;
  // A name in another letter case is the same object, unless the source holds objects whose names
  // differ only so (a data source with case-sensitive names): then only the exact name is.
  for (int i = 0; i < FObjectsTree->topLevelItemCount(); ++i) {
    // Say Orders is unticked and orders ticked. Asking for Orders finds only the key of orders,
    // but the tree has a node named exactly Orders, so the answer is no. Asking for ORDERS, which
    // has no node, accepts orders.
    const QTreeWidgetItem* node = FObjectsTree->topLevelItem(i);
    if (node->data(0, cKeyNameRole).toString() == Name && node->text(cTypeIDColumn) == TypeID)
      return false;
  }
  return true;
}

// Removes options whose object is not ticked and trims the rest to their ticked parts. The
// trimming changes the option's Dest item itself, not only its flags; options whose Dest is no
// metadata item stay as they are.
void TDataTransferWizardForm::ApplySelection(TObjectOptionList* ObjectOptions) {
  // One snapshot serves all the lookups below, which would otherwise walk the whole tree each
  // time. The guard drops it on leaving, so later calls to IsSelected see the current ticks again.
  FSelection = BuildSelection();
  auto forget = ScopeExit([this] { FSelection.reset(); });
  // Counts down because Delete moves the later entries forward; the indexes still to visit stay
  // valid. The inner loops over indexes and triggers do the same.
  for (int i = ObjectOptions->Count() - 1; i >= 0; --i) {
    TObjectOption* option = ObjectOptions->Items(i);
    QObject* dest = option->Dest();
    auto* item = qobject_cast<TMetadataBaseItem*>(dest);
    if (!item)
      continue;
    const QString name = item->Name();
    if (auto* table = qobject_cast<TBaseTableInfo*>(dest)) {
      if (!IsSelected(name, cTable)) {
        ObjectOptions->Delete(i);
        // The option is gone from the list, so nothing below may touch it or its Dest.
        continue;
      }
      option->SetIncludeStructure(IsSelected(name, cTable, QString(), cStructure));
      option->SetIncludeData(IsSelected(name, cTable, QString(), cData));
      for (int j = table->Indexes()->Count() - 1; j >= 0; --j)
        if (!IsSelected(name, cTable, table->Indexes()->Items(j)->Name(), cIndex))
          table->Indexes()->Delete(j);
      for (int j = table->Triggers()->Count() - 1; j >= 0; --j)
        if (!IsSelected(name, cTable, table->Triggers()->Items(j)->Name(), cTrigger))
          table->Triggers()->Delete(j);
      // Only a SQLite source gets a constraints node. For any other source this lookup finds no
      // key, so a SQLite table as Dest loses its constraints here.
      if (auto* sqliteTable = qobject_cast<TSQLiteTableInfo*>(dest))
        if (!IsSelected(name, cTable, QString(), cConstraints))
          ClearConstraints(sqliteTable);
    } else if (qobject_cast<TSQLiteVirtualTableInfo*>(dest)) {
      if (!IsSelected(name, cVirtualTable)) {
        ObjectOptions->Delete(i);
        continue;
      }
      option->SetIncludeStructure(IsSelected(name, cVirtualTable, QString(), cStructure));
      option->SetIncludeData(IsSelected(name, cVirtualTable, QString(), cData));
    } else if (qobject_cast<TBaseViewInfo*>(dest)) {
      if (!IsSelected(name, cView)) {
        ObjectOptions->Delete(i);
        continue;
      }
      option->SetIncludeStructure(IsSelected(name, cView, QString(), cStructure));
      if (auto* view = qobject_cast<TSQLiteViewInfo*>(dest))
        for (int j = view->Triggers()->Count() - 1; j >= 0; --j)
          if (!IsSelected(name, cView, view->Triggers()->Items(j)->Name(), cTrigger))
            view->Triggers()->Delete(j);
    }
  }
}

// Strips the table's constraints and those written on its columns, while the columns themselves
// stay. In SQLite's grammar COLLATE and DEFAULT are column constraints too, so they go along with
// NOT NULL and UNIQUE.
void TDataTransferWizardForm::ClearConstraints(TSQLiteTableInfo* Table) {
  Table->BeginUpdate();
  // Pairs EndUpdate with BeginUpdate however the function is left.
  auto end = ScopeExit([Table] { Table->EndUpdate(); });
  Table->UniqueConstraints()->Clear();
  Table->CheckConstraints()->Clear();
  Table->ForeignKeys()->Clear();
  Table->SetPrimaryKeyConstraintName(QString());
  Table->SetPrimaryKeyConflictClause(QString());
  Table->PrimaryKeyColumns()->Clear();
  for (int i = 0; i < Table->Fields()->Count(); ++i) {
    auto* field = qobject_cast<TSQLiteFieldInfo*>(Table->Fields()->Items(i));
    if (!field)
      continue;
    field->SetNotNull(false);
    // Names and conflict clauses are cleared together with the constraint they belong to, so none
    // is left without its constraint.
    field->SetNotNullConstraintName(QString());
    field->SetNotNullConflictClause(QString());
    field->SetUnique(false);
    field->SetUniqueConstraintName(QString());
    field->SetUniqueConflictClause(QString());
    field->SetCollateConstraintName(QString());
    field->SetCollateValue(QString());
    field->SetDefaultConstraintName(QString());
    field->SetDefaultValue(QString());
  }
}
