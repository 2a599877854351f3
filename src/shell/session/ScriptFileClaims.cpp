/*
 * Holds one lock object per claimed script in a map whose keys Holds, Claim and Release compute
 * alike with CanonicalFileName. ClaimNew tries numbered names through Claim, and erasing an entry
 * or destroying the map destroys the QLockFile, which unlocks it.
 */
#include "ScriptFileClaims.h"

#include "SysUtils.h"
#include "System.FileTools.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

TScriptFileClaims::TScriptFileClaims() = default;
// Defined here because the header only declares QLockFile, and destroying the map needs the full
// type.
TScriptFileClaims::~TScriptFileClaims() = default;

bool TScriptFileClaims::Holds(const QString& FileName) const {
  return FLocks.count(CanonicalFileName(FileName)) != 0;
}

QString TScriptFileClaims::ClaimNew(const std::function<QString(int)>& Generator, const QStringList& Taken) {
  // A folder where no lock can be made would otherwise be searched for ever.
  constexpr int cMaxScripts = 100000;
  for (int n = 1; n <= cMaxScripts; ++n) {
    const QString name = Generator(n);
    const bool taken =
        std::any_of(Taken.begin(), Taken.end(), [&](const QString& entry) { return SameFileName(entry, name); });
    // Claim comes last because it creates the folder and the lock file.
    if (!taken && !QFileInfo::exists(name) && Claim(name))
      return name;
  }
  throw EInOutError(QStringLiteral("No file for an untitled SQL tab can be claimed: %1").arg(Generator(1)));
}

bool TScriptFileClaims::Claim(const QString& FileName) {
  const QString key = CanonicalFileName(FileName);
  // A second QLockFile on a file already locked here would fail, so a repeated claim is answered
  // from the map.
  if (FLocks.count(key))
    return true;
  QDir().mkpath(QFileInfo(key).absolutePath());
  auto lock = std::make_unique<QLockFile>(key + QStringLiteral(".lock"));
  // A lock whose process is gone counts as free.
  lock->setStaleLockTime(0);
  // A timeout of 0 fails at once instead of waiting for the other holder.
  if (!lock->tryLock(0))
    return false;
  FLocks.emplace(key, std::move(lock));
  return true;
}

void TScriptFileClaims::Release(const QString& FileName) { FLocks.erase(CanonicalFileName(FileName)); }
