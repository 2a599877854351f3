#pragma once
// The databases that were open when the program last ended, with what reopens them as they were:
// file, alias, read-only flag, key, loaded extensions, attached databases and the layout of their
// views. Kept in the settings (key DbCache).
//
// Keys are held as the SQL blob literal text of the key bytes (x'0A1B'); the settings file stores
// them only in protected form.

#include "SQLite3.Extensions.h"
#include "System.Collections.h"

#include <QObject>
#include <QString>
#include <memory>

// One attached database of a remembered database.
class TDbItem : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
  Q_PROPERTY(QString AliasName READ AliasName WRITE SetAliasName)
  Q_PROPERTY(QString EncryptionKey READ EncryptionKey WRITE SetEncryptionKey)

public:
  Q_INVOKABLE explicit TDbItem(QObject* parent = nullptr) : QObject(parent) {}

  QString FileName() const { return FFileName; }
  void SetFileName(const QString& Value) { FFileName = Value; }
  QString AliasName() const { return FAliasName; }
  void SetAliasName(const QString& Value) { FAliasName = Value; }
  // Blob literal text of the key bytes, or empty.
  QString EncryptionKey() const { return FEncryptionKey; }
  void SetEncryptionKey(const QString& Value) { FEncryptionKey = Value; }

private:
  QString FFileName;
  QString FAliasName;
  QString FEncryptionKey;
};

class TDbItemList : public TDroqObjectList<TDbItem> {
  Q_OBJECT

public:
  Q_INVOKABLE TDbItemList() = default;
  Q_INVOKABLE explicit TDbItemList(bool AOwnsObjects) : TDroqObjectList<TDbItem>(AOwnsObjects) {}
};

// One remembered open database; FileName may be ":memory:". EncryptionKey is its main schema's key.
class TDbCacheItem : public TDbItem {
  Q_OBJECT
  Q_PROPERTY(bool OpenReadOnly READ OpenReadOnly WRITE SetOpenReadOnly)
  // The attached databases other than "main" and "temp", in the connection's order.
  Q_PROPERTY(TDbItemList* DbItems READ DbItems WRITE SetDbItems)
  Q_PROPERTY(TExtensionList* Extensions READ Extensions WRITE SetExtensions)
  // Layout text of the database's views, as the schema model gives it for the alias.
  Q_PROPERTY(QString Layout READ Layout WRITE SetLayout)

public:
  Q_INVOKABLE explicit TDbCacheItem(QObject* parent = nullptr);
  ~TDbCacheItem() override;

  bool OpenReadOnly() const { return FOpenReadOnly; }
  void SetOpenReadOnly(bool Value) { FOpenReadOnly = Value; }
  // The item's own list.
  TDbItemList* DbItems() const { return FDbItems.get(); }
  // Copies Value's items in.
  void SetDbItems(TDbItemList* Value);
  // The item's own list.
  TExtensionList* Extensions() const { return FExtensions.get(); }
  // Copies Value's extensions in.
  void SetExtensions(TExtensionList* Value);
  QString Layout() const { return FLayout; }
  void SetLayout(const QString& Value) { FLayout = Value; }

private:
  bool FOpenReadOnly = false;
  std::unique_ptr<TDbItemList> FDbItems;
  std::unique_ptr<TExtensionList> FExtensions;
  QString FLayout;
};

class TDbCache : public TDroqObjectList<TDbCacheItem> {
  Q_OBJECT

public:
  Q_INVOKABLE TDbCache() = default;
  Q_INVOKABLE explicit TDbCache(bool AOwnsObjects) : TDroqObjectList<TDbCacheItem>(AOwnsObjects) {}
};

// The item classes are found by name in the settings file.
void DbCacheModuleStart();
