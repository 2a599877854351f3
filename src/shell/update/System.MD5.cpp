/*
 * Hashes a file in blocks of 65536 bytes, so memory use does not grow with its size.
 */
#include "System.MD5.h"

#include <QCryptographicHash>
#include <QFile>

QString GetFileMD5(const QString& FileName) {
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly))
    return QString();
  QCryptographicHash hash(QCryptographicHash::Md5);
  for (;;) {
    const QByteArray block = file.read(65536);
    if (block.isEmpty())
      break;
    hash.addData(block);
  }
  // An empty block ends the loop at end of file and on a read error alike; this test keeps a
  // partial digest from being returned.
  if (file.error() != QFileDevice::NoError)
    return QString();
  return QString::fromLatin1(hash.result().toHex().toUpper());
}
