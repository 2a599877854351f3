#pragma once
// Loadable engine extensions: one record per library and entry point, and a list of them without
// duplicates. The records travel through the JSON form of the settings by their published properties.

#include "System.ObjectList.h"

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

class TSQLiteExtension : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
  Q_PROPERTY(QString EntryPoint READ EntryPoint WRITE SetEntryPoint)
  Q_PROPERTY(bool Auto READ Auto WRITE SetAuto)

public:
  Q_INVOKABLE explicit TSQLiteExtension(QObject* parent = nullptr) : QObject(parent) {}
  TSQLiteExtension(const QString& fileName, const QString& entryPoint, bool isAuto)
      : FFileName(fileName), FEntryPoint(entryPoint), FAuto(isAuto) {}

  // The library as the user or the SQL text gave it.
  QString FileName() const { return FFileName; }
  void SetFileName(const QString& value) { FFileName = value; }
  // The initialisation routine's name; may be empty.
  QString EntryPoint() const { return FEntryPoint; }
  void SetEntryPoint(const QString& value) { FEntryPoint = value; }
  // Registered for every new connection rather than loaded into one.
  bool Auto() const { return FAuto; }
  void SetAuto(bool value) { FAuto = value; }

  // The library handle while the party that recorded the extension holds it loaded; never stored.
  void* ExtensionHandle = nullptr;
  // The resolved entry routine; never stored.
  void* EntryPointAddr = nullptr;

private:
  QString FFileName;
  QString FEntryPoint;
  bool FAuto = false;
};

// An owning list of extensions that refuses a second entry for the same file, entry point and kind.
class TExtensionList : public QObject, public IObjectList {
  Q_OBJECT
  Q_INTERFACES(IObjectList)

public:
  Q_INVOKABLE explicit TExtensionList(QObject* parent = nullptr) : QObject(parent) {}
  ~TExtensionList() override;

  TSQLiteExtension* Items(int index) const;
  // Takes Item and answers its index; answers -1 and leaves Item with the caller when an item with the
  // same FileName and EntryPoint (ASCII letters in any case) and the same Auto is already held.
  int Add(std::unique_ptr<TSQLiteExtension>& item);
  // Empties the list, then adds a copy of every item of Source (handle and entry address not copied),
  // so that duplicates of Source collapse.
  void Assign(const TExtensionList& source);
  // The first item of that library and entry point, whatever its Auto; null when none.
  TSQLiteExtension* Find(const QString& fileName, const QString& entryPoint) const;
  TSQLiteExtension* FindByEntryPointAddr(const void* entryPointAddr) const;

  // IObjectList: items must be extensions; Add takes ownership only when it answers an index.
  void SetItem(int index, QObject* item) override;
  QObject* GetItem(int index) const override { return Items(index); }
  int Count() const override { return static_cast<int>(FItems.size()); }
  int Add(QObject* item) override;
  void Delete(int index) override;
  void Clear() override { FItems.clear(); }

private:
  std::vector<std::unique_ptr<TSQLiteExtension>> FItems;
};

// Registers the record class, so that stored settings can recreate it by name.
void SQLiteExtensionsModuleStart();
