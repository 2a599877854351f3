// The extension header's layout of the API table, without its redirection of the engine's names (the
// engine is reached through the driver only).
#define SQLITE_CORE 1
#include <sqlite3ext.h>

#include "SQLite3.ExtensionRecorders.h"

#include "SQLite3.DriverHack.h"
#include "SQLite3.ExtensionInfo.h"
#include "SysUtils.h"
#include "System.ScopeGuard.h"

#include <QFile>
#include <QFileInfo>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <dlfcn.h>
#include <exception>
#include <memory>
#include <mutex>

namespace {

constexpr int Position(std::size_t Offset) { return static_cast<int>(Offset / sizeof(void*)); }

#define DROQ_API_POSITION(member) Position(offsetof(sqlite3_api_routines, member))

// The registration entries and their places in the table.
static_assert(DROQ_API_POSITION(create_collation) == 43);
static_assert(DROQ_API_POSITION(create_collation16) == 44);
static_assert(DROQ_API_POSITION(create_function) == 45);
static_assert(DROQ_API_POSITION(create_function16) == 46);
static_assert(DROQ_API_POSITION(create_collation_v2) == 126);
static_assert(DROQ_API_POSITION(create_function_v2) == 162);
static_assert(DROQ_API_POSITION(create_window_function) == 239);

// Where each release of the engine started to add entries: an engine older than a release has the
// entries before that release's first one.
struct TTableGrowth {
  int Version;
  int FirstEntry;
};
constexpr TTableGrowth cTableGrowth[] = {
    {3007016, DROQ_API_POSITION(close_v2)},
    {3008007, DROQ_API_POSITION(auto_extension)},
    {3008011, DROQ_API_POSITION(value_dup)},
    {3009000, DROQ_API_POSITION(value_subtype)},
    {3010000, DROQ_API_POSITION(status64)},
    {3012000, DROQ_API_POSITION(system_errno)},
    {3014000, DROQ_API_POSITION(trace_v2)},
    {3018000, DROQ_API_POSITION(set_last_insert_rowid)},
    {3020000, DROQ_API_POSITION(prepare_v3)},
    {3024000, DROQ_API_POSITION(keyword_count)},
    {3025000, DROQ_API_POSITION(create_window_function)},
    {3026000, DROQ_API_POSITION(normalized_sql)},
    {3028000, DROQ_API_POSITION(stmt_isexplain)},
    {3030000, DROQ_API_POSITION(drop_modules)},
    {3031000, DROQ_API_POSITION(hard_heap_limit64)},
    {3032000, DROQ_API_POSITION(create_filename)},
    {3034000, DROQ_API_POSITION(txn_state)},
    {3036001, DROQ_API_POSITION(changes64)},
    {3037000, DROQ_API_POSITION(autovacuum_pages)},
    {3038000, DROQ_API_POSITION(error_offset)},
    {3039000, DROQ_API_POSITION(deserialize)},
    {3040000, DROQ_API_POSITION(value_encoding)},
};
constexpr int cHeaderCount = Position(sizeof(sqlite3_api_routines));

// One private table per engine. The recorders are plain functions, one set per slot, so that a call
// through a table that a library kept still reaches the engine the table was copied from.
struct TSlot {
  std::atomic<const sqlite3_api_routines*> Engine{nullptr};
  std::unique_ptr<void*[]> Table;
  int Count = 0;
};
constexpr int cSlotCount = 8;
std::array<TSlot, cSlotCount> GSlots;
std::mutex GSlotsLock;

// The inspection under way: calls on this connection are noted into these lists. Only the thread
// that runs the entry point can call on the connection, so the lists need no lock of their own.
std::atomic<sqlite3*> GRecorded{nullptr};
TSQLiteFunctionList* GFunctions = nullptr;
TSQLiteCollationList* GCollations = nullptr;
// The first error met while noting; raised once the entry point has returned (never through it).
std::exception_ptr GNoteError;
std::mutex GRunLock;

QString NameText(const void* Name, bool Utf16) {
  if (!Name)
    return QString();
  return Utf16 ? QString::fromUtf16(static_cast<const char16_t*>(Name))
               : QString::fromUtf8(static_cast<const char*>(Name));
}

void NoteFunction(sqlite3* Db, const void* Name, bool Utf16, const char* InstallFunction, int Args, int TextRep) {
  if (!Db || Db != GRecorded.load())
    return;
  try {
    auto function =
        std::make_unique<TSQLiteFunction>(NameText(Name, Utf16), QLatin1String(InstallFunction), Args, TextRep);
    GFunctions->Add(function.get());
    function.release();
  } catch (...) {
    if (!GNoteError)
      GNoteError = std::current_exception();
  }
}

void NoteCollation(sqlite3* Db, const void* Name, bool Utf16, const char* InstallFunction, int TextRep) {
  if (!Db || Db != GRecorded.load())
    return;
  try {
    auto collation = std::make_unique<TSQLiteCollation>(NameText(Name, Utf16), QLatin1String(InstallFunction), TextRep);
    GCollations->Add(collation.get());
    collation.release();
  } catch (...) {
    if (!GNoteError)
      GNoteError = std::current_exception();
  }
}

using TCompare = int (*)(void*, int, const void*, int, const void*);
using TFunc = void (*)(sqlite3_context*, int, sqlite3_value**);
using TFinal = void (*)(sqlite3_context*);
using TDestroy = void (*)(void*);

template <int N> struct TRecorders {
  static const sqlite3_api_routines* Engine() { return GSlots[N].Engine.load(); }

  static int create_collation(sqlite3* db, const char* name, int rep, void* arg, TCompare compare) {
    const int result = Engine()->create_collation(db, name, rep, arg, compare);
    NoteCollation(db, name, false, "sqlite3_create_collation", rep);
    return result;
  }
  static int create_collation16(sqlite3* db, const void* name, int rep, void* arg, TCompare compare) {
    const int result = Engine()->create_collation16(db, name, rep, arg, compare);
    NoteCollation(db, name, true, "sqlite3_create_collation16", rep);
    return result;
  }
  static int create_function(sqlite3* db, const char* name, int args, int rep, void* arg, TFunc func, TFunc step,
                             TFinal final) {
    const int result = Engine()->create_function(db, name, args, rep, arg, func, step, final);
    NoteFunction(db, name, false, "sqlite3_create_function", args, rep);
    return result;
  }
  static int create_function16(sqlite3* db, const void* name, int args, int rep, void* arg, TFunc func, TFunc step,
                               TFinal final) {
    const int result = Engine()->create_function16(db, name, args, rep, arg, func, step, final);
    NoteFunction(db, name, true, "sqlite3_create_function16", args, rep);
    return result;
  }
  static int create_collation_v2(sqlite3* db, const char* name, int rep, void* arg, TCompare compare,
                                 TDestroy destroy) {
    const int result = Engine()->create_collation_v2(db, name, rep, arg, compare, destroy);
    NoteCollation(db, name, false, "sqlite3_create_collation_v2", rep);
    return result;
  }
  static int create_function_v2(sqlite3* db, const char* name, int args, int rep, void* arg, TFunc func, TFunc step,
                                TFinal final, TDestroy destroy) {
    const int result = Engine()->create_function_v2(db, name, args, rep, arg, func, step, final, destroy);
    NoteFunction(db, name, false, "sqlite3_create_function_v2", args, rep);
    return result;
  }
  static int create_window_function(sqlite3* db, const char* name, int args, int rep, void* arg, TFunc step,
                                    TFinal final, TFinal value, TFunc inverse, TDestroy destroy) {
    const int result = Engine()->create_window_function(db, name, args, rep, arg, step, final, value, inverse, destroy);
    NoteFunction(db, name, false, "sqlite3_create_window_function", args, rep);
    return result;
  }

  // Puts the recorders into Table, only where the engine has the entry.
  static void Install(void** Table, int Count) {
    auto put = [&](int position, auto recorder) {
      if (position < Count)
        std::memcpy(&Table[position], &recorder, sizeof(void*));
    };
    put(DROQ_API_POSITION(create_collation), &create_collation);
    put(DROQ_API_POSITION(create_collation16), &create_collation16);
    put(DROQ_API_POSITION(create_function), &create_function);
    put(DROQ_API_POSITION(create_function16), &create_function16);
    put(DROQ_API_POSITION(create_collation_v2), &create_collation_v2);
    put(DROQ_API_POSITION(create_function_v2), &create_function_v2);
    put(DROQ_API_POSITION(create_window_function), &create_window_function);
  }
};

template <int... N> void InstallRecorders(int Slot, void** Table, int Count, std::integer_sequence<int, N...>) {
  ((N == Slot ? TRecorders<N>::Install(Table, Count) : void()), ...);
}

bool IsRecorderPosition(int Entry) {
  for (const int recorder :
       {DROQ_API_POSITION(create_collation), DROQ_API_POSITION(create_collation16), DROQ_API_POSITION(create_function),
        DROQ_API_POSITION(create_function16), DROQ_API_POSITION(create_collation_v2),
        DROQ_API_POSITION(create_function_v2), DROQ_API_POSITION(create_window_function)})
    if (Entry == recorder)
      return true;
  return false;
}

// Slot holds a private copy of this very engine's table: same address, same entries.
bool HoldsCopyOf(const TSlot& Slot, const sqlite3_api_routines* Engine, int Count) {
  if (Slot.Engine.load() != Engine || Slot.Count != Count)
    return false;
  const void* const* entries = reinterpret_cast<const void* const*>(Engine);
  for (int i = 0; i < Count; ++i)
    if (!IsRecorderPosition(i) && Slot.Table[i] != entries[i])
      return false;
  return true;
}

// Whether the address still lies in a loaded library.
bool InProcess(const void* Address) {
  Dl_info info;
  return dladdr(Address, &info) != 0;
}

void* OpenExtension(const QString& FileName) {
  return dlopen(QFile::encodeName(FileName).constData(), RTLD_NOW | RTLD_LOCAL);
}

} // namespace

int ExtensionAPIRoutineCount(int VersionNumber) {
  for (const TTableGrowth& growth : cTableGrowth)
    if (VersionNumber < growth.Version)
      return growth.FirstEntry;
  return cHeaderCount;
}

TRecordingRoutines::TRecordingRoutines(const sqlite3_api_routines* Engine) : FSlot(-1) {
  Assert(Engine != nullptr);
  const int count = ExtensionAPIRoutineCount(Engine->libversion_number());
  std::lock_guard<std::mutex> guard(GSlotsLock);
  for (int i = 0; i < cSlotCount; ++i)
    if (HoldsCopyOf(GSlots[i], Engine, count)) {
      FSlot = i;
      return;
    }
  // A table is never freed while its engine may be in the process: a library that was inspected may
  // call through it for as long as the engine runs its functions. A slot is taken again only once its
  // engine has left (or another engine was loaded at its address).
  for (int i = 0; i < cSlotCount && FSlot < 0; ++i) {
    const sqlite3_api_routines* engine = GSlots[i].Engine.load();
    if (!engine || engine == Engine || !InProcess(engine))
      FSlot = i;
  }
  Assert(FSlot >= 0, QStringLiteral("Too many engines for the extension inspection"));
  TSlot& slot = GSlots[FSlot];
  slot.Engine.store(nullptr);
  slot.Count = count;
  slot.Table = std::make_unique<void*[]>(count);
  std::memcpy(slot.Table.get(), Engine, sizeof(void*) * count);
  InstallRecorders(FSlot, slot.Table.get(), count, std::make_integer_sequence<int, cSlotCount>());
  slot.Engine.store(Engine);
}

TRecordingRoutines::~TRecordingRoutines() = default;

const sqlite3_api_routines* TRecordingRoutines::Engine() const { return GSlots[FSlot].Engine.load(); }

const sqlite3_api_routines* TRecordingRoutines::Table() const {
  return reinterpret_cast<const sqlite3_api_routines*>(GSlots[FSlot].Table.get());
}

int TRecordingRoutines::Count() const { return GSlots[FSlot].Count; }

int TRecordingRoutines::Run(TExtensionEntryPoint Entry, sqlite3* Db, char** Error, TSQLiteFunctionList& Functions,
                            TSQLiteCollationList& Collations) const {
  std::lock_guard<std::mutex> guard(GRunLock);
  GFunctions = &Functions;
  GCollations = &Collations;
  GNoteError = nullptr;
  int result = SQLITE_ERROR;
  {
    GRecorded.store(Db);
    auto stopRecording = ScopeExit([] { GRecorded.store(nullptr); });
    result = Entry(Db, Error, Table());
  }
  GFunctions = nullptr;
  GCollations = nullptr;
  if (GNoteError)
    std::rethrow_exception(std::exchange(GNoteError, nullptr));
  return result;
}

void InspectExtensionLibrary(const TSQLite3Driver& Driver, const TRecordingRoutines& Routines, const QString& FileName,
                             const QString& EntryPoint, TSQLiteFunctionList& Functions,
                             TSQLiteCollationList& Collations) {
  Functions.Clear();
  Collations.Clear();
  if (FileName.isEmpty())
    return;
  void* library = OpenExtension(FileName);
  if (!library && !FileName.endsWith(QLatin1String(".so")))
    library = OpenExtension(FileName + QLatin1String(".so"));
  if (!library)
    return;
  // An entry point may ask to stay loaded: it may have registered something that outlives the
  // connection, such as a VFS.
  bool keepLoaded = false;
  auto unload = ScopeExit([&] {
    if (!keepLoaded)
      dlclose(library);
  });
  const QString entryName = EntryPoint.isEmpty() ? DefaultExtensionEntryPoint(library, FileName) : EntryPoint;
  auto* entry = entryName.isEmpty()
                    ? nullptr
                    : reinterpret_cast<TExtensionEntryPoint>(dlsym(library, entryName.toLatin1().constData()));
  if (!entry)
    return;

  sqlite3* db = nullptr;
  auto close = ScopeExit([&] {
    // A failed open still hands out a handle that must be closed.
    if (db)
      Driver.sqlite3_close(db);
  });
  if (Driver.sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
    return;
  char* error = nullptr;
  auto freeError = ScopeExit([&] {
    if (error)
      Driver.sqlite3_free(error);
  });
  keepLoaded = Routines.Run(entry, db, &error, Functions, Collations) == SQLITE_OK_LOAD_PERMANENTLY;
}
