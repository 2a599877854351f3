// Copying schema objects between open databases through the clipboard: the copy puts the names of
// the selected tables, views and virtual tables of one database on the clipboard under the program's
// private type; the paste finds them again and copies them, with their rows, into the current
// database.

#include "ObjectCommands.h"

#include "CommandContext.h"
#include "MetadataList.h"

#include "ClipObjects.h"
#include "UI.TreeViewAdapter.Intf.h"
#include "ClipTools.h"
#include "CommandQuestions.h"
#include "Data.QualifiedName.h"
#include "Data.QuoteTools.h"
#include "DataMigration.SQLiteToSQLiteDb.h"
#include "Grid.StoppableWrite.h"
#include "Localization.h"
#include "MessageDlg.h"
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

// "paste t into b", or "paste the copied objects into b" for more than one.
QString PasteAction(const QList<QObject*>& Selection, const QString& Target) {
  const auto* item = Selection.size() == 1 ? qobject_cast<const TMetadataBaseItem*>(Selection.front()) : nullptr;
  return QStringLiteral("paste ") +
         (item ? TQualifiedName::Parse(item->Name()).QuotedIfNeeded() : QStringLiteral("the copied objects")) +
         QStringLiteral(" into ") + Target;
}

} // namespace

void TQuenlorObjectCommands::acCopyItemExecute(QObject* /*Sender*/) {
  if (!FContext.Selection() || !FContext.MetadataList())
    return;
  TClipObjects objects;
  QStringList names;
  for (int i = 0; i < FContext.Selection()->Count(); ++i) {
    QObject* item = FContext.Selection()->Items(i);
    auto* schemaItem = qobject_cast<TMetadataBaseItem*>(item);
    if (!schemaItem)
      continue;
    const TDLSQLiteMetadata* metadata = FContext.MetadataList()->GetItemMetadata(item);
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
  FContext.ScheduleEnableActions();
}

void TQuenlorObjectCommands::acPasteItemExecute(QObject* /*Sender*/) {
  std::unique_ptr<TClipObjects> objects = PasteClipObjectsFromClipboard();
  if (!objects || objects->Items().isEmpty() || !FContext.MetadataList())
    return;
  TDLSQLiteMetadata* source = FContext.MetadataList()->FindAlias(objects->DatabaseAlias());
  if (!source || !FContext.CurrentMetadata())
    return;
  QList<QObject*> found;
  for (const QString& name : objects->Items()) {
    TMetadataBaseItem* item = nullptr;
    if (source->FindObject(name, item) && item)
      found.append(item);
  }
  if (!found.isEmpty())
    CopyObjects(nullptr, found, source, FContext.CurrentMetadata());
}

void TQuenlorObjectCommands::CopyObjects(QObject* /*Sender*/, const QList<QObject*>& Selection,
                                        TDLSQLiteMetadata* Source, TDLSQLiteMetadata* Target) {
  if (!Source || !Target || !Target->Database() || Selection.isEmpty())
    return;
  const QString target = NormalizeQualifiedName(Target->AliasName());
  QString question = Localize(QStringLiteral("Copy selected objects from %1 to %2?"))
                         .arg(NormalizeQualifiedName(Source->AliasName()), target);
  const QStringList contentless = ContentlessTables(Selection);
  if (!contentless.isEmpty())
    question += QStringLiteral("\n\n") +
                Localize(QStringLiteral("These full-text tables keep their text only in their index, which cannot be "
                                        "copied; they arrive without rows: %1"))
                    .arg(contentless.join(QStringLiteral(", ")));
  if (!ConfirmCommand(question))
    return;
  const QString action = PasteAction(Selection, Target->AliasName());
  // Before anything is written: what the copies would name that the target lacks, and the user's
  // choice about it. The look at the target waits for another program's lock as the copy does.
  bool keepMissing = true;
  QList<TMissingReference> missing;
  try {
    const TStoppableWrite look(Target->Database());
    missing = FindMissingReferences(Target->Database(), Selection);
  } catch (...) {
    RaiseCouldNot(action, true);
  }
  if (!missing.isEmpty()) {
    QStringList lines;
    for (const TMissingReference& reference : missing)
      lines.append(reference.Kind == QLatin1String("trigger")
                       ? Localize(QStringLiteral("Trigger %1 of %2 names %3"))
                             .arg(QuoteRawIdentifierIfNeeded(reference.Name), QuoteRawIdentifierIfNeeded(reference.Owner),
                                  QuoteRawIdentifierIfNeeded(reference.Missing))
                       : Localize(QStringLiteral("Foreign key (%1) of %2 references %3"))
                             .arg(reference.Name, QuoteRawIdentifierIfNeeded(reference.Owner),
                                  QuoteRawIdentifierIfNeeded(reference.Missing)));
    const QString text =
        Localize(QStringLiteral("%1 has no table or view of the names these triggers and foreign keys use:\n\n%2\n\n"
                                "Copy them too (Yes), leave them out (No), or cancel the copy?"))
            .arg(target, lines.join(u'\n'));
    switch (MessageDlg(text, mtConfirmation, {mbYes, mbNo, mbCancel})) {
    case mrYes:
      break;
    case mrNo:
      keepMissing = false;
      break;
    default:
      return;
    }
  }
  BeginBusyCursor();
  auto endBusy = ScopeExit([] { EndBusyCursor(); });
  // One savepoint around the whole copy: a failure leaves the target as it was. Another program's
  // lock on the target is waited for with the window painting and its Stop shown.
  try {
    const TStoppableWrite write(Target->Database());
    CopySchemaObjects(Source, Target->Database(), Selection, keepMissing);
  } catch (...) {
    RaiseCouldNot(action, true);
  }
  FContext.ScheduleEnableActions();
}
