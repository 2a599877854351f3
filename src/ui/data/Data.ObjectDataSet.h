#pragma once
// A list of objects of one class as a data set: one field per published property of the class, one
// record per object, edits written back into the objects on post, and the records kept in step when
// the objects or the list change.
//
// Field types by property type: "RecNo" (ftInteger) first when ShowRecNo; int, short and the small
// unsigned types ftInteger; qint64, quint64, uint and long ftLargeint; QChar and char ftWideString of
// size 1; bool ftBoolean; an enumeration without Qt metadata as text when names are registered for it
// (RegisterEnumNames), else as its ordinal (ftInteger); enumerations, flags, QString, QByteArray, the text types (TIdentString,
// TFileName, TDirectoryName), QStringList (one item a line) and QObject pointers ftWideString of
// MaxStringSize, or ftWideMemo when MaxStringSize is 0; double ftFloat; QDate, QTime, QDateTime ftDate, ftTime, ftDateTime; float no
// field; anything else is an error. An object property shows as the object's JSON text.

#include "DLDataSet.h"
#include "Data.MemDataSet.h"
#include "ObjectEditor.Base.h"
#include "System.Collections.h"
#include "System.ScopeGuard.h"

#include <QPointer>
#include <memory>

class TBaseObjectDataSet;

class TDLObjectDataSetData : public TDLMemDataSetData {
public:
  using TDLMemDataSetData::TDLMemDataSetData;
  TFieldTypes SupportedTypes() const override;
};

// Hears the list and its items for a data set (a data set is not a QObject).
class TObjectDataSetObserver : public QObject {
  Q_OBJECT

public:
  explicit TObjectDataSetObserver(TBaseObjectDataSet* DataSet) : FDataSet(DataSet) {}
  void ItemsChanged(QObject* Sender, QObject* Item, TDroqCollectionNotification Action);
  void ItemPropertyChanged(QObject* Sender, const QString& PropertyName);

private:
  TBaseObjectDataSet* FDataSet;
};

class TBaseObjectDataSet : public TDLDataSet {
public:
  TBaseObjectDataSet();
  ~TBaseObjectDataSet() override;

  virtual QObject* GetCurrent() = 0;
  virtual const QMetaObject* GetItemClass() const = 0;
  virtual void SetItemClass(const QMetaObject* Value) = 0;
  virtual void AddItem(QObject* Item) = 0;
  virtual void InsertItem(int Index, QObject* Item) = 0;
  virtual void DeleteItem(int Index) = 0;
  virtual QObject* GetItem(int Index) = 0;
  virtual int GetItemCount() = 0;
  virtual void SetItems(TDroqObjectListBase* Value) = 0;
  virtual TDroqObjectListBase* GetItems() = 0;
  // Swaps the list items at the two 1-based record numbers and refreshes the records.
  virtual void Exchange(int RecNo1, int RecNo2) = 0;

  QObject* Current() { return GetCurrent(); }
  const QMetaObject* ItemClass() const { return GetItemClass(); }
  int MaxStringSize() const { return FMaxStringSize; }
  // Only while closed.
  void SetMaxStringSize(int Value);
  bool ShowRecNo() const { return FShowRecNo; }
  void SetShowRecNo(bool Value) { FShowRecNo = Value; }

  // A new object of ItemClass filled from the active record; the caller owns it.
  std::unique_ptr<QObject> ActiveRecordToObject();
  // Column titles and visibility from the "ColumnTitle" and "ColumnVisible" attributes of the
  // editor's view model of ItemClass.
  void ApplyEditorColumns(IObjectEditorContext* Context);
  int IndexOfObject(QObject* Object);
  // Refills the object's record and tells the grid, the current record kept.
  void ItemChanged(QObject* Object);
  void RefreshItems();

  std::unique_ptr<TDLDataSetData> CreateDataSetData() override;

protected:
  void InternalInitFieldDefs() override;
  void InternalOpen() override;
  void InternalInsert() override;
  void InternalPost() override;
  void InternalDelete() override;

  // Observation of the list, for the generic.
  virtual void ItemsChanged(QObject* Item, TDroqCollectionNotification Action);
  void ItemPropertyChanged(QObject* Sender);
  void ObserveItem(QObject* Item, bool Observe);
  [[noreturn]] static void UnassignedItems();
  TObjectDataSetObserver* Observer() const { return FObserver.get(); }

private:
  friend class TObjectDataSetObserver;
  void ObjectToRecord(QObject* Object, TDLRecData* Record);
  void RecordToObject(QObject* Object);
  void LoadRecords();
  void RenumberRecNo();

  int FMaxStringSize = 0;
  bool FShowRecNo = true;
  std::unique_ptr<TObjectDataSetObserver> FObserver;
};

// A typed list as a data set. The list is not owned; when it is freed the data set forgets it.
template <class T> class TDLObjectDataSet : public TBaseObjectDataSet {
public:
  TDLObjectDataSet() = default;
  ~TDLObjectDataSet() override { SetList(nullptr); }

  // Null when the list is not a list of T (a list of any item class may be set through the base), or
  // while it is being destroyed.
  TDroqObjectList<T>* Items() const { return dynamic_cast<TDroqObjectList<T>*>(FItems.data()); }
  void SetItems(TDroqObjectList<T>* Value) { SetList(Value); }
  T* CurrentItem() { return static_cast<T*>(GetCurrent()); }

  QObject* GetCurrent() override {
    if (!FItems || FItems->Count() == 0 || RecNo() < 1 || RecNo() > FItems->Count())
      return nullptr;
    return FItems->GetItem(RecNo() - 1);
  }
  const QMetaObject* GetItemClass() const override { return FItems ? FItems->GetItemClass() : nullptr; }
  void SetItemClass(const QMetaObject* /*Value*/) override {}
  void AddItem(QObject* Item) override {
    CheckItems();
    FLocked = true;
    auto unlock = ScopeExit([this] { FLocked = false; });
    FItems->Add(Item);
  }
  void InsertItem(int Index, QObject* Item) override {
    CheckItems();
    FLocked = true;
    auto unlock = ScopeExit([this] { FLocked = false; });
    FItems->Insert(Index, Item);
  }
  void DeleteItem(int Index) override {
    CheckItems();
    FLocked = true;
    auto unlock = ScopeExit([this] { FLocked = false; });
    FItems->Delete(Index);
  }
  QObject* GetItem(int Index) override {
    CheckItems();
    return FItems->GetItem(Index);
  }
  int GetItemCount() override {
    CheckItems();
    return FItems->Count();
  }
  void SetItems(TDroqObjectListBase* Value) override { SetList(Value); }
  TDroqObjectListBase* GetItems() override { return FItems.data(); }
  void Exchange(int RecNo1, int RecNo2) override {
    CheckItems();
    {
      FLocked = true;
      auto unlock = ScopeExit([this] { FLocked = false; });
      TListAccess::Exchange(FItems.data(), RecNo1 - 1, RecNo2 - 1);
    }
    RefreshItems();
  }

protected:
  void InternalOpen() override {
    CheckItems();
    TBaseObjectDataSet::InternalOpen();
    for (int i = 0; i < FItems->Count(); ++i)
      ObserveItem(FItems->GetItem(i), true);
  }
  void ItemsChanged(QObject* Item, TDroqCollectionNotification Action) override {
    if (Item && (Action == vnAdded || Action == vnRemoved || Action == vnExtracted))
      ObserveItem(Item, Action == vnAdded);
    if (Action == vnBeginUpdate)
      DisableControls();
    else if (Action == vnEndUpdate)
      EnableControls();
    if (!FLocked && State() == dsBrowse)
      RefreshItems();
  }

private:
  void CheckItems() const {
    if (!FItems)
      UnassignedItems();
  }
  void SetList(TDroqObjectListBase* Value) {
    if (Value == FItems.data() && (Value != nullptr || FItems.isNull()))
      return;
    if (Value)
      CheckInactive();
    const TDroqCollectionNotifyEvent event(Observer(), &TObjectDataSetObserver::ItemsChanged);
    if (FItems)
      FItems->RemoveObserver(event);
    FItems = Value;
    if (FItems)
      FItems->AddObserver(event);
  }

  // The exchange of the list's base: a list of any item class may be set, so it is reached without
  // a cast to the typed list.
  struct TListAccess : TDroqObjectListBase {
    static void Exchange(TDroqObjectListBase* List, int Index1, int Index2) {
      (List->*&TListAccess::ExchangeItems)(Index1, Index2);
    }
  };

  // A weak reference: a freed list is forgotten, and the next list operation raises.
  QPointer<TDroqObjectListBase> FItems;
  bool FLocked = false;
};
