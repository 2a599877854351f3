#pragma once
// Shared pieces of the schema tree tests: the modules they need, real database files made through the
// engine, an open-database list with the tree model over it, and readable Qt strings in failures.

#include "BaseSettings.h"
#include "MetadataList.h"
#include "ServiceScope.h"
#include "TreeViewAdapter.SQLiteMetadata.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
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

// Modules a suite starts through its scope, so that the suite's end stops them and takes their
// factories back, and the next suite (a window suite starting the program's own) finds none of them:
// the task pool, the async calls, the property converters and bindings with the forms' event handlers,
// the schema model and the list of open databases.
void StartBindingModules(TServiceScope& Scope);
// Those, the SQL tab's event, the object editors and what the main view model's dialogs register.
void StartMainViewModelModules(TServiceScope& Scope);
// The binding modules, the tree adapter, the images and the tree tests' settings.
void StartTreeModules(TServiceScope& Scope);

class TreeTest : public ::testing::Test {
protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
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

  static inline std::optional<TServiceScope> Modules;
  QTemporaryDir Dir;
  std::unique_ptr<TQuenlorBaseSettings> Settings;
  std::unique_ptr<TMetadataList> List;
  std::unique_ptr<TTreeViewAdapterSQLiteMetadata> Adapter;
};
