/*
 * Works out the SQL text for the current selection and publishes it as the DDL property. Changes
 * of the model, the object or the formatting switch, and a refresh of the schema, all end in
 * RebuildDDL. It takes the stored text, formats it if asked, and hands the result to SetDDL, which
 * notifies only when the text differs.
 */
#include "DDLViewModel.h"

#include "SQLite3.Metadata.h"
#include "SQLite3.ParserTools.h"
#include "System.Services.h"

namespace {

// The stored text of a schema item. Tables, views and virtual tables keep theirs (a table's with its
// indexes and triggers); an index or trigger is its own statement.
QString ItemDDL(const TMetadataBaseItem* Item) {
  if (!Item->DDL().isEmpty())
    return Item->DDL();
  QString sql;
  if (const auto* index = qobject_cast<const TBaseIndexInfo*>(Item))
    sql = index->SQL();
  else if (const auto* trigger = qobject_cast<const TBaseTriggerInfo*>(Item))
    sql = trigger->SQL();
  // No text stays empty rather than becoming a lone ";", as for an index SQLite creates itself for
  // a UNIQUE constraint.
  return sql.isEmpty() ? QString() : sql + QStringLiteral(";\n");
}

} // namespace

TQuenlorDDLViewModel::TQuenlorDDLViewModel(QObject* parent) : TViewModel(parent) { SetTitle(tr("DDL")); }

TDLSQLiteMetadata* TQuenlorDDLViewModel::CurrentMetadata() const {
  return qobject_cast<TDLSQLiteMetadata*>(FCurrentMetadata.data());
}

void TQuenlorDDLViewModel::SetCurrentMetadata(TDLSQLiteMetadata* Value) {
  if (Value == CurrentMetadata())
    return;
  FCurrentMetadata = Value;
  NotifyPropertyChanged(QStringLiteral("CurrentMetadata"));
  RebuildDDL();
}

void TQuenlorDDLViewModel::SetCurrentObject(QObject* Value) {
  if (Value == FCurrentObject.data())
    return;
  FCurrentObject = Value;
  NotifyPropertyChanged(QStringLiteral("CurrentObject"));
  RebuildDDL();
}

void TQuenlorDDLViewModel::SetDDL(const QString& Value) {
  if (Value == FDDL)
    return;
  FDDL = Value;
  NotifyPropertyChanged(QStringLiteral("DDL"));
}

void TQuenlorDDLViewModel::SetShowFormatted(bool Value) {
  if (Value == FShowFormatted)
    return;
  FShowFormatted = Value;
  // Rebuilt before the notification, so a listener to ShowFormatted already finds the matching
  // DDL.
  RebuildDDL();
  NotifyPropertyChanged(QStringLiteral("ShowFormatted"));
}

void TQuenlorDDLViewModel::MetadataAfterRefresh(QObject* /*Sender*/) { RebuildDDL(); }

void TQuenlorDDLViewModel::RebuildDDL() {
  TDLSQLiteMetadata* metadata = CurrentMetadata();
  if (!metadata) {
    SetDDL(QString());
    return;
  }
  const auto* item = qobject_cast<const TMetadataBaseItem*>(FCurrentObject.data());
  // No object, or one that is not a schema item, selects the whole database's script.
  const QString stored = item ? ItemDDL(item) : metadata->DDL();
  if (!FShowFormatted || stored.isEmpty()) {
    SetDDL(stored);
    return;
  }
  QString formatted;
  try {
    formatted = FormatSQLScript(stored);
  } catch (const std::exception&) {
    SetDDL(stored);
    if (stored != FFailedText) {
      // Remembered before the error is reported, so a rebuild during the reporting doesn't report
      // it again.
      FFailedText = stored;
      HandleException();
    }
    return;
  }
  // After a success, a text that failed earlier is reported again if it fails once more.
  FFailedText.clear();
  SetDDL(formatted);
}
