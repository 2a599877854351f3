#pragma once
// Any list of model objects, whatever its item type; the JSON form and the reflection routines use it.
// Interface pointers never own the list.

#include <QObject>

class IObjectList {
public:
  virtual ~IObjectList() = default;
  virtual void SetItem(int Index, QObject* Item) = 0;
  virtual QObject* GetItem(int Index) const = 0;
  virtual int Count() const = 0;
  // Answers the new item's index.
  virtual int Add(QObject* Item) = 0;
  virtual void Delete(int Index) = 0;
  virtual void Clear() = 0;
};
Q_DECLARE_INTERFACE(IObjectList, "{2D732EDA-14B8-4623-90E3-F0579C5A614F}")
