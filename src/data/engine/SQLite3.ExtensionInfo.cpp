/*
 * Turns the engine's encoding codes into display text and builds extension records whose function
 * and collation lists exist from construction on.
 */
#include "SQLite3.ExtensionInfo.h"

#include "System.Rtti.h"

#include <sqlite3.h>

// For example, SQLITE_UTF8 | SQLITE_DETERMINISTIC is 0x801, which the mask reduces to 1, giving
// "UTF-8".
QString TextRepToEncoding(int TextRep) {
  // The low three bits carry the encoding; SQLITE_DETERMINISTIC and its kin lie above them.
  switch (TextRep & 0x07) {
  case SQLITE_UTF8:
    return QStringLiteral("UTF-8");
  case SQLITE_UTF16LE:
    return QStringLiteral("UTF16-LE");
  case SQLITE_UTF16BE:
    return QStringLiteral("UTF16-BE");
  case SQLITE_UTF16:
    return QStringLiteral("UTF-16");
  case SQLITE_ANY:
    return QStringLiteral("ANY");
  default:
    // SQLITE_UTF16_ALIGNED (8) also ends here, since the mask leaves 0.
    return QString();
  }
}

TSQLiteExtensionInfo::TSQLiteExtensionInfo(QObject* parent)
    : QObject(parent), FFunctions(std::make_unique<TSQLiteFunctionList>()),
      FCollations(std::make_unique<TSQLiteCollationList>()) {}

// Delegates so that both lists are created; the record gets no QObject parent, so whoever holds it
// must free it.
TSQLiteExtensionInfo::TSQLiteExtensionInfo(const QString& FileName, const QString& EntryPoint, bool Auto, bool Loaded)
    : TSQLiteExtensionInfo() {
  FFileName = FileName;
  FEntryPoint = EntryPoint;
  FAuto = Auto;
  FLoaded = Loaded;
}

TSQLiteExtensionInfo::~TSQLiteExtensionInfo() = default;

void SQLite3ExtensionInfoModuleStart() {
  RegisterClass<TSQLiteFunction>();
  RegisterClass<TSQLiteCollation>();
  RegisterClass<TSQLiteExtensionInfo>();
}
