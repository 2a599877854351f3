/*
 * Keeps a list of extension records in step with a driver's automatic extensions and a database's
 * loaded ones. Update builds a temporary list of the wanted entries and MergeExtensionInfos
 * applies the difference to the lasting list. Only entries that join it go through
 * UpdateExtensionInfo and CollectExtensionDetail, which run the library's entry point against a
 * recording copy of the engine's API table. That copy needs a captured APIRoutines, is made at the
 * first inspection and is dropped before the engine unloads.
 */
#include "SQLite3.DriverHackExtensionDetail.h"

#include "SQLite3.DatabaseExt.h"
#include "SQLite3.ExtensionRecorders.h"
#include "SysUtils.h"
#include "System.ScopeGuard.h"
#include "System.Unicode.Tools.h"

TSQLite3DriverHackExtensionDetail::TSQLite3DriverHackExtensionDetail() = default;

// Once a base destructor runs, virtual calls no longer reach this class's DoBeforeUnload, so the
// unload starts here.
TSQLite3DriverHackExtensionDetail::~TSQLite3DriverHackExtensionDetail() { sqlite3drv_unload_library(); }

void TSQLite3DriverHackExtensionDetail::DoBeforeUnload() {
  // Dropped with the engine it was made for: after another load, the next inspection builds a new
  // one from the APIRoutines captured then.
  FRecordingRoutines.reset();
  TSQLite3DriverHackExtensions::DoBeforeUnload();
}

void TSQLite3DriverHackExtensionDetail::UpdateExtensionInfo(TSQLiteExtensionInfo* Info) {
  Info->Functions()->Clear();
  Info->Collations()->Clear();
  CollectExtensionDetail(Info->FileName(), Info->EntryPoint(), *Info->Functions(), *Info->Collations());
}

void TSQLite3DriverHackExtensionDetail::CollectExtensionDetail(const QString& FileName, const QString& EntryPoint,
                                                               TSQLiteFunctionList& Functions,
                                                               TSQLiteCollationList& Collations) {
  Functions.Clear();
  Collations.Clear();
  // The lists are already empty here, so a caller without a usable engine gets no leftovers from
  // an earlier inspection.
  if (!DriverLoaded() || !APIRoutines)
    return;
  // The lock also covers the creation of FRecordingRoutines below. It is a plain std::mutex, so
  // the caller must not hold it already.
  Lock();
  auto unlock = ScopeExit([] { Unlock(); });
  if (!FRecordingRoutines)
    FRecordingRoutines = std::make_unique<TRecordingRoutines>(APIRoutines);
  InspectExtensionLibrary(*this, *FRecordingRoutines, FileName, EntryPoint, Functions, Collations);
}

bool TExtensionInfoList::Update(TDLSQLiteDatabaseExt* Database) {
  if (Database)
    if (auto* driver = dynamic_cast<TSQLite3DriverHackExtensionDetail*>(Database->GetSQLite3Driver()))
      return Update(*driver, &Database->Extensions());
  // Reached without a database, and also when the database's driver is of another class.
  auto* driver = dynamic_cast<TSQLite3DriverHackExtensionDetail*>(SQLite3DriverList().SQLite3Driver());
  if (!driver)
    throw EInvalidCast(QStringLiteral("Invalid class typecast"));
  return Update(*driver, nullptr);
}

bool TExtensionInfoList::Update(TSQLite3DriverHackExtensionDetail& Driver, const TExtensionList* Loaded) {
  TExtensionInfoList infos;
  auto add = [&infos](const TSQLiteExtension* extension, bool loaded) {
    // A library and entry point listed twice (an automatic extension that the database recorded when
    // it connected) is one entry with both flags.
    if (TSQLiteExtensionInfo* present = infos.FindExtensionInfo(extension->FileName(), extension->EntryPoint())) {
      present->SetAuto(present->Auto() || extension->Auto());
      present->SetLoaded(present->Loaded() || loaded);
      return;
    }
    auto info = std::make_unique<TSQLiteExtensionInfo>(extension->FileName(), extension->EntryPoint(),
                                                       extension->Auto(), loaded);
    // Add comes before release, so the unique_ptr still frees the record if Add throws.
    infos.Add(info.get());
    info.release();
  };
  const TExtensionList& autoExtensions = Driver.AutoExtensions();
  for (int i = 0; i < autoExtensions.Count(); ++i)
    add(autoExtensions.Items(i), false);
  for (int i = 0; Loaded && i < Loaded->Count(); ++i)
    add(Loaded->Items(i), true);
  return MergeExtensionInfos(infos, Driver);
}

bool TExtensionInfoList::MergeExtensionInfos(const TExtensionInfoList& NewList,
                                             TSQLite3DriverHackExtensionDetail& Driver) {
  bool changed = false;
  // Backwards, because Delete shifts the later entries down: after deleting 1 of 0 to 2, the old 2
  // sits at 1 but has been checked already.
  for (int i = Count() - 1; i >= 0; --i)
    if (!NewList.FindExtensionInfo(Items(i)->FileName(), Items(i)->EntryPoint())) {
      Delete(i);
      changed = true;
    }
  for (int i = 0; i < NewList.Count(); ++i) {
    const TSQLiteExtensionInfo* source = NewList.Items(i);
    // A known entry keeps its object and its inspected lists; only the flags are refreshed, even
    // if the library file has changed since.
    if (TSQLiteExtensionInfo* present = FindExtensionInfo(source->FileName(), source->EntryPoint())) {
      if (present->Auto() != source->Auto() || present->Loaded() != source->Loaded()) {
        present->SetAuto(source->Auto());
        present->SetLoaded(source->Loaded());
        changed = true;
      }
      continue;
    }
    auto info = std::make_unique<TSQLiteExtensionInfo>(source->FileName(), source->EntryPoint(), source->Auto(),
                                                       source->Loaded());
    // Inspected before it joins: if this throws, the record is freed and never listed, while
    // changes already merged stay.
    Driver.UpdateExtensionInfo(info.get());
    Add(info.get());
    info.release();
    changed = true;
  }
  return changed;
}

// An empty entry point matches only an empty one, so a library listed once by default and once by
// name gives two entries.
TSQLiteExtensionInfo* TExtensionInfoList::FindExtensionInfo(const QString& FileName, const QString& EntryPoint) const {
  for (int i = 0; i < Count(); ++i)
    if (SameTextAscii(Items(i)->FileName(), FileName) && SameTextAscii(Items(i)->EntryPoint(), EntryPoint))
      return Items(i);
  return nullptr;
}

void SQLite3DriverHackExtensionDetailModuleStart() {
  SQLite3ExtensionInfoModuleStart();
  SQLite3DriverList().SetDriverClass(&CreateSQLite3Driver<TSQLite3DriverHackExtensionDetail>);
}
