// Build-time tool: runs an SQL script into a new database file. The engine is loaded at run time as
// the program loads it, so nothing links it. Usage: make_demo_database <script.sql> <database file>.
// The file is written under a temporary name and renamed at the end, so a failed run leaves no file
// that looks finished.

#include <sqlite3.h>

#include <cstdio>
#include <dlfcn.h>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using TOpen = int (*)(const char*, sqlite3**, int, const char*);
using TExec = int (*)(sqlite3*, const char*, int (*)(void*, int, char**, char**), void*, char**);
using TClose = int (*)(sqlite3*);
using TErrmsg = const char* (*)(sqlite3*);
using TFree = void (*)(void*);

template <typename T> T Entry(void* Library, const char* Name) {
  return reinterpret_cast<T>(dlsym(Library, Name));
}

int Fail(const std::string& Text) {
  std::fprintf(stderr, "make_demo_database: %s\n", Text.c_str());
  return 1;
}

} // namespace

int main(int argc, char* argv[]) {
  if (argc != 3)
    return Fail("usage: make_demo_database <script.sql> <database file>");
  std::ifstream input(argv[1], std::ios::binary);
  if (!input)
    return Fail(std::string("cannot read ") + argv[1]);
  std::stringstream script;
  script << input.rdbuf();

  void* library = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!library)
    return Fail(std::string("cannot load the engine: ") + dlerror());
  const auto open = Entry<TOpen>(library, "sqlite3_open_v2");
  const auto exec = Entry<TExec>(library, "sqlite3_exec");
  const auto close = Entry<TClose>(library, "sqlite3_close");
  const auto errmsg = Entry<TErrmsg>(library, "sqlite3_errmsg");
  const auto release = Entry<TFree>(library, "sqlite3_free");
  if (!open || !exec || !close || !errmsg || !release)
    return Fail("the engine lacks an entry point");

  const std::string target = argv[2];
  const std::string temporary = target + ".part";
  std::remove(temporary.c_str());
  sqlite3* db = nullptr;
  if (open(temporary.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    const std::string message = db ? errmsg(db) : "out of memory";
    close(db);
    return Fail("cannot create " + temporary + ": " + message);
  }
  char* error = nullptr;
  const int rc = exec(db, script.str().c_str(), nullptr, nullptr, &error);
  const std::string message = error ? error : "";
  release(error);
  if (close(db) != SQLITE_OK || rc != SQLITE_OK) {
    std::remove(temporary.c_str());
    return Fail(std::string(argv[1]) + ": " + message);
  }
  if (std::rename(temporary.c_str(), target.c_str()) != 0) {
    std::remove(temporary.c_str());
    return Fail("cannot write " + target);
  }
  return 0;
}
