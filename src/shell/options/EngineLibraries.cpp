#include "EngineLibraries.h"

#include "SQLite3.Driver.h"
#include "System.Logging.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Probes a library without the load hooks of the live driver (the shared keyword list stays).
class TEngineProbe final : public TSQLite3Driver {
public:
  ~TEngineProbe() override { sqlite3drv_unload_library(); }

protected:
  void DoAfterLoad() override {}
  void DoBeforeUnload() override {}
};

// The description of the library when it loads as the engine (empty otherwise), and the file the
// loader took.
QString Describe(const QString& Name, QString& Path) {
  Path.clear();
  const TSQLite3Driver* current = SQLite3DriverList().SQLite3Driver();
  if (current->DriverLoaded() && current->sqlite3drv_filename() == Name) {
    Path = current->LibraryPath();
    return current->GetDescription();
  }
  TEngineProbe probe;
  if (!probe.sqlite3drv_load_library(Name))
    return QString();
  Path = probe.LibraryPath();
  return probe.GetDescription();
}

QString PlatformLibraryFolder() {
#if defined(__x86_64__)
  return QStringLiteral("/usr/lib/x86_64-linux-gnu");
#elif defined(__aarch64__)
  return QStringLiteral("/usr/lib/aarch64-linux-gnu");
#elif defined(__i386__)
  return QStringLiteral("/usr/lib/i386-linux-gnu");
#else
  return QString();
#endif
}

} // namespace

QStringList& SystemEngineLibraryNames() {
  static QStringList names{cSystemSQLiteLibrary, QStringLiteral("libsqlcipher.so.0")};
  return names;
}

QStringList& SystemEngineLibraryFolders() {
  static QStringList folders = [] {
    QStringList list{QStringLiteral("/usr/local/lib")};
    if (!PlatformLibraryFolder().isEmpty())
      list.append(PlatformLibraryFolder());
    list.append(QStringLiteral("/usr/lib"));
    return list;
  }();
  return folders;
}

bool IsEngineLibraryFileName(const QString& FileName) {
  static const QRegularExpression pattern(QStringLiteral(R"(^lib[\w.+-]*(sqlite|sqlcipher)[\w.+-]*\.so\.\d+$)"),
                                          QRegularExpression::CaseInsensitiveOption);
  return pattern.match(FileName).hasMatch();
}

void GetEngineLibraries(const QString& Named, QStringList& Names, QStringList& Descriptions) {
  const auto logItem = TLogging::BeginProc(QStringLiteral("GetEngineLibraries"));
  Names.clear();
  Descriptions.clear();
  // The canonical files listed so far: a library reached by two names is offered once.
  QStringList files;
  auto add = [&](const QString& name, const QString& description, const QString& path) {
    if (name.isEmpty() || description.isEmpty() || Names.contains(name))
      return;
    const QString file = path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
    if (!file.isEmpty() && files.contains(file))
      return;
    Names.append(name);
    Descriptions.append(description);
    if (!file.isEmpty())
      files.append(file);
  };
  QString path;
  for (const QString& name : std::as_const(SystemEngineLibraryNames())) {
    const QString description = Describe(name, path);
    add(name, description, path);
  }
  // Where engines live on this system: a further one (a build of its own in /usr/local/lib, say) is
  // offered by its full path.
  for (const QString& folder : std::as_const(SystemEngineLibraryFolders())) {
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& entry : entries) {
      if (!IsEngineLibraryFileName(entry.fileName()) || files.contains(entry.canonicalFilePath()))
        continue;
      const QString description = Describe(entry.absoluteFilePath(), path);
      add(entry.absoluteFilePath(), description, path);
    }
  }
  QStringList beside;
  QStringList besideDescriptions;
  GetSQLiteDrivers(QString(), EngineLibraryNameFilters(), beside, &besideDescriptions);
  for (int i = 0; i < beside.size(); ++i)
    add(beside[i], besideDescriptions.value(i), QString());
  if (!Named.isEmpty() && !Names.contains(Named)) {
    const QString description = Describe(Named, path);
    add(Named, description, QString());
  }
}
