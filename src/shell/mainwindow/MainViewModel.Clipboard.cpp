// Copying schema objects between open databases through the clipboard: the copy puts the names of
// the selected tables, views and virtual tables of one database on the clipboard under the program's
// private type; the paste finds them again and copies them, with their rows, into the current
// database.

#include "MainViewModel.h"

#include "ClipObjects.h"
#include "ClipTools.h"
#include "CommandQuestions.h"
#include "Data.QuoteTools.h"
#include "DataMigration.SQLiteToSQLiteDb.h"
#include "Localization.h"
#include "SQLite3.DatabaseExt.h"
#include "SQLite3.Metadata.Items.h"
#include "SQLite3.Metadata.h"
#include "System.ScopeGuard.h"
#include "UI.Progress.h"

namespace {

bool IsCopyable(const QObject* Item) {
  return qobject_cast<const TSQLiteTableInfo*>(Item) || qobject_cast<const TSQLiteViewInfo*>(Item) ||
         qobject_cast<const TSQLiteVirtualTableInfo*>(Item);
}

} // namespace

void TQuenlorMainViewModel::acCopyItemExecute(QObject* /*Sender*/) {
  if (!FSelection || !FMetadataList)
    return;
  TClipObjects objects;
  QStringList names;
  for (int i = 0; i < FSelection->Count(); ++i) {
    QObject* item = FSelection->Items(i);
    auto* schemaItem = qobject_cast<TMetadataBaseItem*>(item);
    if (!schemaItem)
      continue;
    const TDLSQLiteMetadata* metadata = FMetadataList->GetItemMetadata(item);
    const QString alias = metadata ? metadata->AliasName() : QString();
    if (objects.DatabaseAlias().isEmpty())
      objects.SetDatabaseAlias(alias);
    else if (alias != objects.DatabaseAlias())
      return; // Objects of two databases: the clipboard keeps what it had.
    if (IsCopyable(item))
      names.append(schemaItem->Name());
  }
  if (names.isEmpty())
    return;
  objects.SetItems(names);
  CopyClipObjectsToClipboard(objects);
  ScheduleEnableActions();
}

void TQuenlorMainViewModel::acPasteItemExecute(QObject* /*Sender*/) {
  std::unique_ptr<TClipObjects> objects = PasteClipObjectsFromClipboard();
  if (!objects || objects->Items().isEmpty() || !FMetadataList)
    return;
  TDLSQLiteMetadata* source = FMetadataList->FindAlias(objects->DatabaseAlias());
  if (!source || !FCurrentMetadata)
    return;
  QList<QObject*> found;
  for (const QString& name : objects->Items()) {
    TMetadataBaseItem* item = nullptr;
    if (source->FindObject(name, item) && item)
      found.append(item);
  }
  if (!found.isEmpty())
    CopyObjects(nullptr, found, source, FCurrentMetadata.data());
}

void TQuenlorMainViewModel::CopyObjects(QObject* /*Sender*/, const QList<QObject*>& Selection,
                                        TDLSQLiteMetadata* Source, TDLSQLiteMetadata* Target) {
  if (!Source || !Target || !Target->Database() || Selection.isEmpty())
    return;
  const QString question = Localize(QStringLiteral("Copy selected objects from %1 to %2?"))
                               .arg(NormalizeQualifiedName(Source->AliasName()),
                                    NormalizeQualifiedName(Target->AliasName()));
  if (!ConfirmCommand(question))
    return;
  BeginBusyCursor();
  auto endBusy = ScopeExit([] { EndBusyCursor(); });
  // One savepoint around the whole copy: a failure leaves the target as it was.
  CopySchemaObjects(Source, Target->Database(), Selection);
  ScheduleEnableActions();
}
