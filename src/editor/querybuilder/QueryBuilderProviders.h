#pragma once
// What the query builder reads the database through: the metadata provider (the connection and the
// schema model of the current database, the object names of each schema, the columns of an object)
// and the syntax provider (the quote pair of the names it writes). The builder calls them directly.
//
// Main thread only.

#include "Data.QualifiedName.h"
#include "SQLite3.Metadata.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

class TDLSQLiteDatabase;
class TParams;

enum TQBObjectKind { qokTable, qokVirtualTable, qokView };

// One object of the builder's object list.
struct TQBMetadataObject {
  TQualifiedName Name;
  TQBObjectKind Kind = qokTable;
  // Virtual tables are listed among the system objects.
  bool System = false;
};

class TDroqSQLiteMetadataProvider : public QObject {
  Q_OBJECT
  Q_PROPERTY(TDLSQLiteDatabase* Connection READ Connection WRITE SetConnection)
  Q_PROPERTY(TDLSQLiteMetadata* Metadata READ Metadata WRITE SetMetadata)

public:
  explicit TDroqSQLiteMetadataProvider(QObject* Owner = nullptr);
  // Never closes the connection: it is only borrowed.
  ~TDroqSQLiteMetadataProvider() override;

  // Held weakly: a connection freed elsewhere is forgotten.
  TDLSQLiteDatabase* Connection() const { return FConnection.data(); }
  void SetConnection(TDLSQLiteDatabase* Value) { FConnection = Value; }
  TDLSQLiteMetadata* Metadata() const { return FMetadata.data(); }
  void SetMetadata(TDLSQLiteMetadata* Value) { FMetadata = Value; }

  bool Connected() const;
  // The connection check, then the connection is opened (nothing when it is open).
  void Connect();
  void Disconnect();
  // Raises "Connection object is not specified (property Connection is not assigned)" without one.
  void CheckConnection() const;
  void Execute(const QString& SQL, const TParams* Params = nullptr);
  static QString GetConnectionDescription() { return QStringLiteral("SQLite Connection"); }

  // The schemas of the connection in its order (main, temp, the attached ones); none without a model.
  QStringList DatabaseNames() const;
  // The objects of one schema: the tables without system tables, then the virtual tables (system
  // objects), then the views, each group sorted by unquoted name without regard to A-Z case. An empty
  // database name reads the model with an empty schema name; the names carry the schema otherwise.
  void LoadMetadataObjects(const QString& DatabaseName, QList<TQBMetadataObject>& Objects) const;
  // The columns of a table or view, raw; empty when the connection does not know it.
  QStringList Columns(const TQualifiedName& Object) const;

private:
  QPointer<TDLSQLiteDatabase> FConnection;
  QPointer<TDLSQLiteMetadata> FMetadata;
};

class TDroqSQLiteSyntaxProvider : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString QuoteBegin READ QuoteBegin WRITE SetQuoteBegin)
  Q_PROPERTY(QString QuoteEnd READ QuoteEnd WRITE SetQuoteEnd)

public:
  explicit TDroqSQLiteSyntaxProvider(QObject* Owner = nullptr) : QObject(Owner) {}
  QString QuoteBegin() const { return FQuoteBegin; }
  void SetQuoteBegin(const QString& Value) { FQuoteBegin = Value; }
  QString QuoteEnd() const { return FQuoteEnd; }
  void SetQuoteEnd(const QString& Value) { FQuoteEnd = Value; }
  // The pair as the raw-name quoting takes it.
  QString QuotePair() const { return FQuoteBegin + FQuoteEnd; }

private:
  QString FQuoteEnd = QStringLiteral("]");
  QString FQuoteBegin = QStringLiteral("[");
};
