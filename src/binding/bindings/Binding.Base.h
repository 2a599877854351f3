#pragma once
// The registry that the property binding and the action binding share: entries hashed by their source
// object's address into 256 buckets, so that a change notice walks one short bucket.
//
// Entries keep a weak reference to their source: an entry whose source has died never matches again,
// even when a new object is later made at the same address.

#include "System.Collections.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVarLengthArray>
#include <array>
#include <memory>

class TSourceBindInfo : public QObject {
  Q_OBJECT

public:
  TSourceBindInfo(QObject* ASource, const QString& ASourcePropertyName);

  // The source while it lives, else null.
  QObject* Source() const { return FSource.data(); }
  // The source's identity; it stays after the source died.
  const QObject* SourceId() const { return FSourceId; }
  QString SourcePropertyName() const { return FSourcePropertyName; }
  int Hash() const { return HashOf(FSourceId); }
  static int HashOf(const QObject* Obj) { return static_cast<int>((reinterpret_cast<quintptr>(Obj) >> 4) & 0xFF); }

  // Whether the entry depends on Obj (the base: Obj is its source).
  virtual bool References(const QObject* Obj) const { return Obj == FSourceId; }
  // Obj is about to be destroyed: forget any copy of it that the entry handed on.
  virtual void ClearObjectReferences(QObject* Obj) { Q_UNUSED(Obj); }

protected:
  const QObject* FSourceId;
  QPointer<QObject> FSource;
  QString FSourcePropertyName;
};

class TSourceBindInfoHashList {
public:
  static constexpr int BucketCount = 256;

  TSourceBindInfoHashList();
  virtual ~TSourceBindInfoHashList();
  TSourceBindInfoHashList(const TSourceBindInfoHashList&) = delete;
  TSourceBindInfoHashList& operator=(const TSourceBindInfoHashList&) = delete;

  // The list takes ownership.
  void Add(TSourceBindInfo* Info);
  // Takes Info out without freeing it.
  TSourceBindInfo* Extract(TSourceBindInfo* Info);
  // Takes Info out and frees it.
  void Remove(TSourceBindInfo* Info);
  void Clear();
  int Count() const;

protected:
  TDroqObjectList<TSourceBindInfo>& Bucket(int Index) const { return *FLists[Index]; }

private:
  std::array<std::unique_ptr<TDroqObjectList<TSourceBindInfo>>, BucketCount> FLists;
};

class TBindInfoList : public TSourceBindInfoHashList {
public:
  // Deletes every entry that References Obj.
  virtual void RemoveReference(const QObject* Obj);
  // Tells every entry that Obj is about to be destroyed.
  virtual void ClearObjectReferences(QObject* Obj);

  // The entries of the living Source whose property name equals SourcePropertyName ignoring case (any
  // name when it is empty), newest first.
  QList<TSourceBindInfo*> Filter(const QObject* Source, const QString& SourcePropertyName = QString()) const;
  // The same, without allocating for the usual few entries (the notice path).
  using TFiltered = QVarLengthArray<TSourceBindInfo*, 8>;
  void Filter(const QObject* Source, const QString& SourcePropertyName, TFiltered& Result) const;
  // Whether Info is still registered under Source (an update may have deleted it; Info is not touched).
  bool Contains(const QObject* Source, const TSourceBindInfo* Info) const;
  // The newest such entry, or null.
  TSourceBindInfo* FindFirst(const QObject* Source, const QString& SourcePropertyName) const;
};

// One binding that copies something from its source when the source changes.
class TBindInfo : public TSourceBindInfo {
  Q_OBJECT

public:
  using TSourceBindInfo::TSourceBindInfo;
  virtual void UpdateTarget() = 0;
};
