#pragma once
// A loadable engine extension, named by its library file and entry point, loaded into one connection
// or registered as an automatic extension for every connection; and a list of them without
// duplicates. The engine binding, the connections, the statement analysis and the stored settings
// share these classes.

#include "System.Collections.h"

#include <QObject>
#include <QString>
#include <memory>

class TSQLiteExtension : public QObject {
  Q_OBJECT
  // As the user or the SQL text gave it.
  Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
  // The initialisation routine's name; may be empty.
  Q_PROPERTY(QString EntryPoint READ EntryPoint WRITE SetEntryPoint)
  // Registered for every new connection rather than loaded into one.
  Q_PROPERTY(bool Auto READ Auto WRITE SetAuto)

public:
  Q_INVOKABLE explicit TSQLiteExtension(QObject* parent = nullptr) : QObject(parent) {}

  QString FileName() const { return FFileName; }
  void SetFileName(const QString& Value) { FFileName = Value; }
  QString EntryPoint() const { return FEntryPoint; }
  void SetEntryPoint(const QString& Value) { FEntryPoint = Value; }
  bool Auto() const { return FAuto; }
  void SetAuto(bool Value) { FAuto = Value; }

  // The library handle while the party that recorded the extension holds it loaded; not stored.
  void* ExtensionHandle = nullptr;
  // The resolved entry routine; not stored.
  void* EntryPointAddr = nullptr;

private:
  QString FFileName;
  QString FEntryPoint;
  bool FAuto = false;
};

// A new extension record with Source's file, entry point and Auto flag.
std::unique_ptr<TSQLiteExtension> CopyOfExtension(const TSQLiteExtension& Source);

class TExtensionList : public TDroqObjectList<TSQLiteExtension> {
  Q_OBJECT

public:
  Q_INVOKABLE TExtensionList() = default;

  // Appends Item (the list owns it) and answers its index. When an item with the same file, entry
  // point (both letter case aside) and Auto is present, nothing is added, the answer is -1 and Item
  // stays with the caller.
  int Add(QObject* Item) override;
  int Add(TSQLiteExtension* Item) { return Add(static_cast<QObject*>(Item)); }
  // Empties the list, then adds a copy of each of Source's items (file, entry point and Auto only),
  // so Source's duplicates collapse.
  void Assign(const TExtensionList* Source);
  // The first item with that file name and entry point, letter case aside; Auto is not looked at.
  TSQLiteExtension* Find(const QString& FileName, const QString& EntryPoint) const;
  TSQLiteExtension* FindByEntryPointAddr(const void* EntryPointAddr) const;
  void SetItem(int Index, QObject* Item) override;
};

// TSQLiteExtension is found by name in stored settings.
void SQLite3ExtensionsModuleStart();
