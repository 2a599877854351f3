#pragma once
// A connection to any ODBC data source for the data transfer: TOdbcConnection owns the driver
// connection and its transaction level; TOdbcDatabase presents it as one more TBaseDatabase that reads
// a whole table as a row source and counts a table's rows.
//
// Names are escaped, never pasted: the identifier quote comes from the driver
// (SQL_IDENTIFIER_QUOTE_CHAR) and a quote inside a schema or table name is doubled. Only a driver
// that names no quote character has the pair learnt by trial ("" then [] then ``).

#include "OdbcDataSet.h"
#include "Data.QualifiedName.h"
#include "DbCommon.BaseDatabase.h"

#include <QObject>
#include <functional>
#include <memory>

namespace odbc {
class THandle;
}

class TOdbcConnection : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool Connected READ GetConnected WRITE SetConnected)
  Q_PROPERTY(QString ConnectionString READ ConnectionString WRITE SetConnectionString)

public:
  explicit TOdbcConnection(QObject* Owner = nullptr);
  ~TOdbcConnection() override;

  // The string given; "FILE NAME=path" is taken as "FILEDSN=path".
  QString ConnectionString() const { return FConnectionString; }
  void SetConnectionString(const QString& Value) { FConnectionString = Value; }
  bool GetConnected() const { return FConnection != nullptr; }
  // True: SQLDriverConnect without a prompt; a failure leaves it disconnected and raises the driver's
  // message (the password masked). False: the connection closes (row sources handed out keep it
  // open until they go).
  void SetConnected(bool Value);
  // The driver connection handle (SQLHDBC); null when disconnected.
  void* Handle() const;
  // Keeps the connection alive while held.
  std::shared_ptr<void> KeepAlive() const { return FConnection; }

  // Autocommit off at the first level; the level counts nested calls. CommitTrans and RollbackTrans at
  // level 0 do nothing. Commit ends the transaction when the outermost level closes; a rollback at any
  // level rolls the whole transaction back (ODBC has no nested transactions) and leaves level 0.
  void BeginTrans();
  void CommitTrans();
  void RollbackTrans();
  bool InTransaction() const { return FTransactionLevel > 0; }
  int TransactionLevel() const { return FTransactionLevel; }

  // The statement prepared and executed; its result as a row source.
  std::shared_ptr<TDroqOdbcDataSet> ExecuteQuery(const QString& SQL);
  // A new statement handle on this connection.
  std::unique_ptr<odbc::THandle> NewStatement() const;

private:
  void EndTransaction(short Completion);

  std::shared_ptr<odbc::THandle> FConnection;
  QString FConnectionString;
  int FTransactionLevel = 0;
};

class TOdbcDatabase : public TBaseDatabase {
  Q_OBJECT

public:
  Q_INVOKABLE explicit TOdbcDatabase(QObject* Owner = nullptr);
  ~TOdbcDatabase() override;

  TOdbcConnection* Connection() const { return FConnection.get(); }
  bool GetConnected() const override;

  bool GetInTransaction() const override { return FConnection->InTransaction(); }
  void BeginTransaction() override { FConnection->BeginTrans(); }
  void Commit() override { FConnection->CommitTrans(); }
  void Rollback() override { FConnection->RollbackTrans(); }
  bool TableExists(const QString&) override { return false; }
  void DropTable(const QString&) override {}
  void DropView(const QString&) override {}

  // "select * from" the table; raises the driver's error (of the last attempt when the quote pair is
  // learnt by trial).
  std::shared_ptr<TDroqOdbcDataSet> OpenTableIntf(const TQualifiedName& Table);
  std::shared_ptr<IDroqDataSet> OpenTableIntf(const QString& TableName);
  // "select count(*) as C from" the table; 0 when anything fails.
  qint64 GetRecordCount(const TQualifiedName& Table);

  // The schema (when not empty) and the name, each in the quote pair with the closing character
  // doubled inside.
  QString QuoteOdbcTableName(const TQualifiedName& Table) const;
  // The pair in use: two characters, opening and closing.
  QString QuoteChars() const { return FQuoteChars; }
  // "" to [] to `` and back to "".
  void NextQuoteChars();
  // True when the driver named no quote character and the pair is learnt by trial.
  bool QuotesByTrial() const { return FQuotesByTrial; }

protected:
  void DoConnect() override;
  void DoDisconnect() override;

private:
  template <class T> T WithQuotes(const std::function<T()>& Query);

  std::unique_ptr<TOdbcConnection> FConnection;
  QString FQuoteChars = QStringLiteral("\"\"");
  bool FQuotesByTrial = true;
  bool FDestroying = false;
};
