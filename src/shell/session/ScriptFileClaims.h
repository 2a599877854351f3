#pragma once
// The files of the settings folder that this instance keeps its untitled SQL tabs in. Each one is
// claimed with a lock file beside it ("Query_3.sql.lock") for as long as the instance runs, so that a
// second instance never writes into the first one's scripts; a lock left by an instance that died is
// taken over.

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>

class QLockFile;

class TScriptFileClaims {
public:
  TScriptFileClaims();
  ~TScriptFileClaims();
  TScriptFileClaims(const TScriptFileClaims&) = delete;
  TScriptFileClaims& operator=(const TScriptFileClaims&) = delete;

  // True when this instance holds FileName now (claimed before, or its lock was free).
  bool Claim(const QString& FileName);
  // The first name of Generator(1), Generator(2) ... that is not in Taken (names compare as files),
  // names no existing file (it may belong to a tab of an earlier run) and that this instance can
  // claim; it is claimed.
  QString ClaimNew(const std::function<QString(int)>& Generator, const QStringList& Taken);
  // Lets FileName go.
  void Release(const QString& FileName);
  bool Holds(const QString& FileName) const;

private:
  std::map<QString, std::unique_ptr<QLockFile>> FLocks;
};
