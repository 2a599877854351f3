/*
 * Keeps the Schema text in step with the selected database. A new selection queues RebuildSchema
 * through FAsync and a refresh calls it directly; both end in SetSchema, which notifies only when
 * the text differs.
 */
#include "SchemaViewModel.h"

#include "SQLite3.Metadata.h"
#include "SchemaText.h"
#include "System.Async.h"
#include "System.Services.h"

TQuenlorSchemaViewModel::TQuenlorSchemaViewModel(QObject* parent) : TViewModel(parent), FAsync(CreateAsync()) {
  SetTitle(tr("Schema"));
}

TQuenlorSchemaViewModel::~TQuenlorSchemaViewModel() {
  // A queued rebuild points at this object, so it is dropped while the object still stands.
  FAsync->StopAllTasks();
  FAsync.reset();
}

TDLSQLiteMetadata* TQuenlorSchemaViewModel::CurrentMetadata() const {
  return qobject_cast<TDLSQLiteMetadata*>(FCurrentMetadata.data());
}

void TQuenlorSchemaViewModel::SetCurrentMetadata(TDLSQLiteMetadata* Value) {
  if (Value == CurrentMetadata())
    return;
  FCurrentMetadata = Value;
  NotifyPropertyChanged(QStringLiteral("CurrentMetadata"));
  // The selection change itself stays quick: the summary is written after the current message.
  FAsync->DoLater(TThreadMethod(this, &TQuenlorSchemaViewModel::RebuildSchema), toIfNotQueued);
}

void TQuenlorSchemaViewModel::SetSchema(const QString& Value) {
  if (Value == FSchema)
    return;
  FSchema = Value;
  NotifyPropertyChanged(QStringLiteral("Schema"));
}

void TQuenlorSchemaViewModel::MetadataAfterRefresh(QObject* /*Sender*/) { RebuildSchema(); }

void TQuenlorSchemaViewModel::RebuildSchema() {
  QString text;
  try {
    text = GetSchemaText(CurrentMetadata());
  } catch (...) {
    // Emptied before the error is reported, so the previous database's summary does not stay on
    // show beside the message.
    SetSchema(QString());
    HandleException();
    return;
  }
  SetSchema(text);
}
