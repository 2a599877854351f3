#include "EngineLibraries.h"

#include "SQLite3.Driver.h"
#include "System.Logging.h"

namespace {

// Probes a library without the load hooks of the live driver (the shared keyword list stays).
class TEngineProbe final : public TSQLite3Driver {
public:
  ~TEngineProbe() override { sqlite3drv_unload_library(); }

protected:
  void DoAfterLoad() override {}
  void DoBeforeUnload() override {}
};

// The description of the library when it loads as the engine; empty otherwise.
QString Describe(const QString& Name) {
  const TSQLite3Driver* current = SQLite3DriverList().SQLite3Driver();
  if (current->DriverLoaded() && current->sqlite3drv_filename() == Name)
    return current->GetDescription();
  TEngineProbe probe;
  return probe.sqlite3drv_load_library(Name) ? probe.GetDescription() : QString();
}

} // namespace

QStringList& SystemEngineLibraryNames() {
  static QStringList names{cSystemSQLiteLibrary, QStringLiteral("libsqlcipher.so.0")};
  return names;
}

void GetEngineLibraries(const QString& Named, QStringList& Names, QStringList& Descriptions) {
  const auto logItem = TLogging::BeginProc(QStringLiteral("GetEngineLibraries"));
  Names.clear();
  Descriptions.clear();
  auto add = [&](const QString& name, const QString& description) {
    if (!name.isEmpty() && !description.isEmpty() && !Names.contains(name)) {
      Names.append(name);
      Descriptions.append(description);
    }
  };
  for (const QString& name : std::as_const(SystemEngineLibraryNames()))
    add(name, Describe(name));
  QStringList beside;
  QStringList besideDescriptions;
  GetSQLiteDrivers(QString(), EngineLibraryNameFilters(), beside, &besideDescriptions);
  for (int i = 0; i < beside.size(); ++i)
    add(beside[i], besideDescriptions.value(i));
  if (!Named.isEmpty() && !Names.contains(Named))
    add(Named, Describe(Named));
}
