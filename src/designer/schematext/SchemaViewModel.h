#pragma once
// The schema tab's view model: the schema summary text (SchemaText.h) of the selected database.
// A change of the selected database queues one rebuild on the main thread (a burst of changes gives
// one, for the database selected last); a refresh of any open database's schema model rebuilds at
// once. Qt Core only; the view binds to it by name. See docs/schema-text.md.
//
// Main thread only.

#include "SQLite3.Metadata.h"
#include "UI.ViewModel.h"

#include <QPointer>
#include <memory>

class IAsync;

class TQuenlorSchemaViewModel : public TViewModel {
  Q_OBJECT
  Q_PROPERTY(TDLSQLiteMetadata* CurrentMetadata READ CurrentMetadata WRITE SetCurrentMetadata)
  Q_PROPERTY(QString Schema READ Schema WRITE SetSchema)

public:
  Q_INVOKABLE explicit TQuenlorSchemaViewModel(QObject* parent = nullptr);
  // Drops a rebuild still queued.
  ~TQuenlorSchemaViewModel() override;

  // Held weakly: a model that dies reads as none.
  TDLSQLiteMetadata* CurrentMetadata() const;
  void SetCurrentMetadata(TDLSQLiteMetadata* Value);
  QString Schema() const { return FSchema; }
  void SetSchema(const QString& Value);

  // Bound to the open-database list's AfterRefresh.
  Q_INVOKABLE void MetadataAfterRefresh(QObject* Sender);

  // Schema becomes the summary of CurrentMetadata. A failure (a pragma of a file that cannot be read)
  // empties the text and is reported through the application's handler; it never propagates.
  void RebuildSchema();

private:
  QString FSchema;
  QPointer<QObject> FCurrentMetadata;
  std::shared_ptr<IAsync> FAsync;
};
