#pragma once
// Shared pieces of the schema tree tests: the modules they need, real database files made through the
// engine, an open-database list with the tree model over it, and readable Qt strings in failures.

#include "BaseSettings.h"
#include "MetadataList.h"
#include "TreeViewAdapter.SQLiteMetadata.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

inline void PrintTo(const QString& value, std::ostream* os) { *os << '"' << value.toStdString() << '"'; }
inline void PrintTo(const QStringList& value, std::ostream* os) {
  *os << "{";
  for (const QString& item : value)
    *os << " \"" << item.toStdString() << '"';
  *os << " }";
}

// Records the structural notices an adapter passes on.
class TNoticeRecorder : public QObject {
public:
  struct TNotice {
    QObject* Sender;
    QObject* Item;
    TDroqCollectionNotification Action;
  };
  void Notify(QObject* Sender, QObject* Item, TDroqCollectionNotification Action) {
    Notices.append({Sender, Item, Action});
  }
  QList<TNotice> Notices;
};

// Records property names and text changes.
class TChangeRecorder : public QObject {
public:
  void PropertyChanged(QObject*, const QString& Name) { Names.append(Name); }
  void TextChanged(QObject* Sender, QObject* Item) {
    Senders.append(Sender);
    Items.append(Item);
  }
  int CountOf(const QString& Name) const { return static_cast<int>(Names.count(Name)); }
  QStringList Names;
  QList<QObject*> Senders;
  QList<QObject*> Items;
};

// Publishes a tree model as the main view model does, for binding by name.
class TAdapterOwner : public TNotifyPropertyChanged {
  Q_OBJECT
  Q_PROPERTY(ITreeViewAdapter* TreeViewAdapter READ TreeViewAdapter WRITE SetTreeViewAdapter)

public:
  ITreeViewAdapter* TreeViewAdapter() const { return FAdapter; }
  void SetTreeViewAdapter(ITreeViewAdapter* Value) {
    if (FAdapter == Value)
      return;
    FAdapter = Value;
    NotifyPropertyChanged(QStringLiteral("TreeViewAdapter"));
  }

private:
  ITreeViewAdapter* FAdapter = nullptr;
};

// The modules of the tree, its model and its widget; started once per test program.
void StartTreeModules();

class TreeTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // A new database file holding Script.
  QString Create(const QString& Name, const QString& Script);
  // Creates and opens a database under Alias.
  TDLSQLiteMetadata* Open(const QString& Name, const QString& Script, const QString& Alias);
  // A table, view or virtual table of the model by name.
  TMetadataBaseItem* Object(TDLSQLiteMetadata* Metadata, const QString& Name) const;
  // The adapter's texts of Item's children.
  QStringList ChildTexts(QObject* Item) const;
  QObject* Child(QObject* Item, int Index) const { return Adapter->GetItem(Item, Index); }

  QTemporaryDir Dir;
  std::unique_ptr<TQuenlorBaseSettings> Settings;
  std::unique_ptr<TMetadataList> List;
  std::unique_ptr<TTreeViewAdapterSQLiteMetadata> Adapter;
};
