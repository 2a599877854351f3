#pragma once
// The common base of the SQLite connection and the connection of the data transfer: the alias under
// which the user sees the database, and the transaction and drop operations both provide.

#include "CustomConnection.h"

#include <QString>

class TBaseDatabase : public TCustomConnection {
  Q_OBJECT
  Q_PROPERTY(QString AliasName READ GetAliasName WRITE SetAliasName NOTIFY OnRenameAlias)
  Q_PROPERTY(bool InTransaction READ GetInTransaction)

public:
  explicit TBaseDatabase(QObject* owner = nullptr);
  ~TBaseDatabase() override;

  const QString& GetAliasName() const { return FAliasName; }
  // Letter case counts: a new spelling of the same name is a change.
  void SetAliasName(const QString& value);

  virtual bool GetInTransaction() const = 0;
  virtual void BeginTransaction() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  virtual bool TableExists(const QString& TableName) = 0;
  virtual void DropTable(const QString& TableName) = 0;
  virtual void DropView(const QString& ViewName) = 0;

signals:
  // Fired after the alias changed.
  void OnRenameAlias(QObject* Sender);

private:
  QString FAliasName;
};
