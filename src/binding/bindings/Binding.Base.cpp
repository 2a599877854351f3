/*
 * Keeps binding entries in 256 owning lists, chosen by the address of an entry's source.
 * TSourceBindInfo supplies the hash, TSourceBindInfoHashList files and removes entries by it, and
 * TBindInfoList searches them. A lookup by source reads one bucket, while RemoveReference and
 * ClearObjectReferences walk them all, since an entry may depend on objects other than its source.
 */
#include "Binding.Base.h"

// The plain pointer keeps its value when the source dies and the weak one turns null, so a dead
// source's entry can still be found in its bucket.
TSourceBindInfo::TSourceBindInfo(QObject* ASource, const QString& ASourcePropertyName)
    : FSourceId(ASource), FSource(ASource), FSourcePropertyName(ASourcePropertyName) {}

TSourceBindInfoHashList::TSourceBindInfoHashList() {
  for (auto& list : FLists)
    list = std::make_unique<TDroqObjectList<TSourceBindInfo>>(true);
}

TSourceBindInfoHashList::~TSourceBindInfoHashList() = default;

// A source at address 0x12340 gives (0x12340 >> 4) & 0xFF = 0x34, so its entries go into bucket
// 52.
void TSourceBindInfoHashList::Add(TSourceBindInfo* Info) { FLists[Info->Hash()]->Add(Info); }

TSourceBindInfo* TSourceBindInfoHashList::Extract(TSourceBindInfo* Info) { return FLists[Info->Hash()]->Extract(Info); }

void TSourceBindInfoHashList::Remove(TSourceBindInfo* Info) { FLists[Info->Hash()]->Remove(Info); }

void TSourceBindInfoHashList::Clear() {
  for (auto& list : FLists)
    list->Clear();
}

int TSourceBindInfoHashList::Count() const {
  int result = 0;
  for (const auto& list : FLists)
    result += list->Count();
  return result;
}

void TBindInfoList::RemoveReference(const QObject* Obj) {
  for (int b = 0; b < BucketCount; ++b) {
    auto& bucket = Bucket(b);
    // Runs backwards so that a deletion does not shift entries still to be visited. The test
    // against Count covers a deletion that takes other entries of the bucket with it.
    for (int i = bucket.Count() - 1; i >= 0; --i)
      if (i < bucket.Count() && bucket.Items(i)->References(Obj))
        bucket.Delete(i);
  }
}

void TBindInfoList::ClearObjectReferences(QObject* Obj) {
  for (int b = 0; b < BucketCount; ++b) {
    auto& bucket = Bucket(b);
    // An entry may write into its target here, and that may change the registry.
    QList<QPointer<TSourceBindInfo>> entries;
    for (int i = 0; i < bucket.Count(); ++i)
      entries.append(bucket.Items(i));
    // An entry deleted by an earlier one's write has become null in this copy and is skipped.
    for (const auto& entry : entries)
      if (entry)
        entry->ClearObjectReferences(Obj);
  }
}

QList<TSourceBindInfo*> TBindInfoList::Filter(const QObject* Source, const QString& SourcePropertyName) const {
  TFiltered found;
  Filter(Source, SourcePropertyName, found);
  return QList<TSourceBindInfo*>(found.begin(), found.end());
}

void TBindInfoList::Filter(const QObject* Source, const QString& SourcePropertyName, TFiltered& Result) const {
  Result.clear();
  if (!Source)
    return;
  const auto& bucket = Bucket(TSourceBindInfo::HashOf(Source));
  for (int i = bucket.Count() - 1; i >= 0; --i) {
    TSourceBindInfo* info = bucket.Items(i);
    if (info->SourceId() == Source && info->Source() &&
        (SourcePropertyName.isEmpty() || info->SourcePropertyName() == SourcePropertyName ||
         info->SourcePropertyName().compare(SourcePropertyName, Qt::CaseInsensitive) == 0))
      Result.append(info);
  }
}

bool TBindInfoList::Contains(const QObject* Source, const TSourceBindInfo* Info) const {
  return Bucket(TSourceBindInfo::HashOf(Source)).IndexOf(Info) >= 0;
}

TSourceBindInfo* TBindInfoList::FindFirst(const QObject* Source, const QString& SourcePropertyName) const {
  if (!Source)
    return nullptr;
  const auto& bucket = Bucket(TSourceBindInfo::HashOf(Source));
  for (int i = bucket.Count() - 1; i >= 0; --i) {
    TSourceBindInfo* info = bucket.Items(i);
    if (info->Source() == Source && info->SourcePropertyName().compare(SourcePropertyName, Qt::CaseInsensitive) == 0)
      return info;
  }
  return nullptr;
}
