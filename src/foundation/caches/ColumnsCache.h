#pragma once
// Per database alias and table, the columns the user chose to show on the data tab, in the chosen
// order. Kept in the settings (key ColumnsCache). Alias and table names compare exactly, letter case
// included.

#include "System.Collections.h"

#include <QObject>
#include <QString>
#include <QStringList>

class TColumnsCacheItem : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString AliasName READ AliasName WRITE SetAliasName)
  Q_PROPERTY(QString TableName READ TableName WRITE SetTableName)
  // The visible columns in display order.
  Q_PROPERTY(QStringList Columns READ Columns WRITE SetColumns)

public:
  Q_INVOKABLE explicit TColumnsCacheItem(QObject* parent = nullptr) : QObject(parent) {}

  QString AliasName() const { return FAliasName; }
  void SetAliasName(const QString& Value) { FAliasName = Value; }
  QString TableName() const { return FTableName; }
  void SetTableName(const QString& Value) { FTableName = Value; }
  QStringList Columns() const { return FColumns; }
  void SetColumns(const QStringList& Value) { FColumns = Value; }

private:
  QString FAliasName;
  QString FTableName;
  QStringList FColumns;
};

class TColumnsCache : public TDroqObjectList<TColumnsCacheItem> {
  Q_OBJECT

public:
  Q_INVOKABLE TColumnsCache() = default;
  Q_INVOKABLE explicit TColumnsCache(bool AOwnsObjects) : TDroqObjectList<TColumnsCacheItem>(AOwnsObjects) {}

  // The first item of that alias and table, or null.
  TColumnsCacheItem* Find(const QString& AliasName, const QString& TableName) const;
  // Stores the columns of the alias and table, making the item when there is none; no columns
  // (null or empty) removes the item.
  void SetColumns(const QString& AliasName, const QString& TableName, const QStringList* Columns);
  // Items change in place: the list reports nothing.
  void RenameAlias(const QString& OldAliasName, const QString& NewAliasName);
  void RenameTable(const QString& AliasName, const QString& OldTableName, const QString& NewTableName);
  // Removes every item of the alias.
  void ClearAlias(const QString& AliasName);
};

// TColumnsCacheItem is found by name in the settings file.
void ColumnsCacheModuleStart();
