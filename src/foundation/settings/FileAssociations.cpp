#include "FileAssociations.h"

#include "AppFolders.h"
#include "BaseSettings.h"
#include "System.Logging.h"
#include "System.RegFileType.h"
#include "System.Rtti.h"
#include "System.ScopeGuard.h"

#include <algorithm>
#include <exception>

void TFileAssociation::SetSelected(bool Value) {
  if (FSelected == Value)
    return;
  FSelected = Value;
  NotifyPropertyChanged(QStringLiteral("Selected"));
}

void TFileAssociation::SetExtension(const QString& Value) {
  if (FExtension == Value)
    return;
  FExtension = Value;
  NotifyPropertyChanged(QStringLiteral("Extension"));
}

int CompareFileAssociations(const TFileAssociation* Left, const TFileAssociation* Right) {
  const int byExtension = QString::compare(Left->Extension(), Right->Extension(), Qt::CaseInsensitive);
  if (byExtension != 0)
    return byExtension;
  return int(Right->Selected()) - int(Left->Selected());
}

namespace {

QList<const TFileAssociation*> SortedItems(const TFileAssociationList* List) {
  QList<const TFileAssociation*> items;
  for (int i = 0; i < List->Count(); ++i)
    items.append(List->Items(i));
  std::stable_sort(items.begin(), items.end(), [](const TFileAssociation* a, const TFileAssociation* b) {
    return CompareFileAssociations(a, b) < 0;
  });
  return items;
}

QStringList AssociatedExtensions() {
  QStringList extensions;
  GetAssociatedExtensions(extensions, cFileAssociationProgID, ApplicationExeName());
  return extensions;
}

} // namespace

void TFileAssociationList::Refresh() {
  const auto logItem = TLogging::BeginProc(QStringLiteral("TFileAssociationList.Refresh"));
  FFileExtensions = AssociatedExtensions();
  auto settings = TryGetService<IQuenlorBaseSettings>();
  // Copied before the list changes: the settings derive their database extensions from their own list.
  const QStringList known = settings ? settings->DefaultDBExtensions() : DefaultDBExtensionList();
  QStringList merged;
  for (const QString& extension : FFileExtensions + known) {
    const QString normal = NormalFileExtension(extension);
    if (IsValidFileExtension(normal) && !merged.contains(normal, Qt::CaseInsensitive))
      merged.append(normal);
  }
  std::sort(merged.begin(), merged.end(),
            [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
  BeginUpdate();
  auto endUpdate = ScopeExit([this] { EndUpdate(); });
  Clear();
  for (const QString& extension : std::as_const(merged)) {
    auto* item = new TFileAssociation();
    item->SetExtension(extension);
    item->SetSelected(FFileExtensions.contains(extension, Qt::CaseInsensitive));
    Add(item);
  }
}

void TFileAssociationList::Apply() {
  const auto logItem = TLogging::BeginProc(QStringLiteral("TFileAssociationList.Apply"));
  if (Count() == 0)
    return;
  bool anySelected = false;
  for (int i = 0; i < Count(); ++i) {
    const TFileAssociation* item = Items(i);
    if (!item->Selected())
      continue;
    anySelected = true;
    // An extension becomes a file name and a pattern of the desktop: refused before anything is written.
    if (!IsValidFileExtension(item->Extension()))
      throw EArgumentException(
          tr("The file extension \"%1\" cannot be associated: an extension may not be empty or hold \"/\", "
             "\"\\\", wildcards, blanks or control characters.")
              .arg(item->Extension()));
  }
  // The desktop as it is now, not as it was at the last Refresh: the list may be a copy of another.
  FFileExtensions = AssociatedExtensions();
  std::exception_ptr failure;
  try {
    QStringList kept;
    for (int i = 0; i < Count(); ++i) {
      const TFileAssociation* item = Items(i);
      const QString extension = NormalFileExtension(item->Extension());
      const bool associated = FFileExtensions.contains(extension, Qt::CaseInsensitive);
      if (item->Selected() && !associated)
        RegisterFileType(extension, cFileAssociationProgID, cFileAssociationDescription, QString(),
                         ApplicationExeName());
      else if (!item->Selected() && associated)
        UnregisterFileType(extension);
    }
    // Nothing selected: nothing of the program's stays, also for extensions the list does not show.
    // Removing the last extension removes the type's description, entry and default line with it.
    if (!anySelected)
      for (const QString& extension : AssociatedExtensions())
        UnregisterFileType(extension);
  } catch (...) {
    failure = std::current_exception();
  }
  // The list shows what the desktop really holds, also after a failure.
  Refresh();
  if (failure)
    std::rethrow_exception(failure);
}

void TFileAssociationList::Sort() {
  const QList<const TFileAssociation*> sorted = SortedItems(this);
  BeginUpdate();
  auto endUpdate = ScopeExit([this] { EndUpdate(); });
  for (int i = 0; i < sorted.size(); ++i) {
    const int from = IndexOf(sorted[i]);
    if (from != i)
      Exchange(i, from);
  }
}

bool TFileAssociationList::SameAs(const TFileAssociationList* Source) const {
  if (!Source || Source->Count() != Count())
    return false;
  const QList<const TFileAssociation*> mine = SortedItems(this);
  const QList<const TFileAssociation*> theirs = SortedItems(Source);
  for (int i = 0; i < mine.size(); ++i)
    if (CompareFileAssociations(mine[i], theirs[i]) != 0)
      return false;
  return true;
}

void FileAssociationsModuleStart() { RegisterClass<TFileAssociation>(); }
