// Which extension files may be loaded: only those nobody but their owner (the user or root) could
// have changed.

#include "ExtensionFiles.h"

#include "SysUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(ExtensionFilesTest, OnlyFilesOfTheUserOrRootThatOthersCannotWriteAreTaken) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  struct TCase {
    const char* Name;
    mode_t Mode;
    uid_t Owner; // (uid_t)-1: the user's own
    const char* Refusal;
  };
  const TCase cases[] = {
      {"own.so", 0644, static_cast<uid_t>(-1), ""},
      {"group.so", 0664, static_cast<uid_t>(-1), "writable by other users"},
      {"others.so", 0646, static_cast<uid_t>(-1), "writable by other users"},
      {"stranger.so", 0644, 4242, "owned by another user"},
  };
  for (const TCase& c : cases) {
    const QString name = dir.filePath(QString::fromLatin1(c.Name));
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(name).constData(), c.Mode), 0);
    if (c.Owner != static_cast<uid_t>(-1) && ::chown(QFile::encodeName(name).constData(), c.Owner, -1) != 0)
      continue; // not allowed to give a file away here
    EXPECT_EQ(ExtensionFileRefusal(name), QString::fromLatin1(c.Refusal)) << c.Name;
  }
  // A link is judged by the file it leads to; a folder or nothing is refused.
  ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("group.so")), dir.filePath(QStringLiteral("link.so"))));
  EXPECT_EQ(ExtensionFileRefusal(dir.filePath(QStringLiteral("link.so"))), QStringLiteral("writable by other users"));
  EXPECT_EQ(ExtensionFileRefusal(dir.path()), QStringLiteral("not a regular file"));
  EXPECT_EQ(ExtensionFileRefusal(dir.filePath(QStringLiteral("missing.so"))), QStringLiteral("the file does not exist"));
  EXPECT_THROW(CheckExtensionFile(dir.filePath(QStringLiteral("missing.so"))), EInOutError);
  EXPECT_NO_THROW(CheckExtensionFile(dir.filePath(QStringLiteral("own.so"))));
}
