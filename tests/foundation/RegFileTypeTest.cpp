/*
 * Checks how file types are registered for the desktop as plain files under the user's data
 * folder: MIME packages, a desktop entry and a default in mimeapps.list. The tests call
 * RegisterFileType and UnregisterFileType and then read the resulting text back, so they pin the
 * exact file format. Whole-state checks compare snapshots of both association folders, and checks
 * for needless rewriting set old modification times and see whether they survive. Checks on the
 * merged MIME database run only where its update tool is installed.
 */
#include "AppFolders.h"
#include "SysUtils.h"
#include "System.RegFileType.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// The space in the path makes quoting matter: unquoted, an Exec line would split it into two
// arguments. The second constant is the same path already quoted, and both forms have to name the
// same program.
const QString cProgram = QStringLiteral("/opt/my apps/plurn");
const QString cQuotedProgram = QStringLiteral("\"/opt/my apps/plurn\"");

// The type name, icon and program are fixed in Register, so two extensions registered through it
// share one type. That is what the tests for unregistering one of several extensions build on.
class RegFileTypeTest : public TempDataFolderTest {
protected:
  QString Data() const { return Folders.UserFolder() + QLatin1Char('/'); }

  // A file that cannot be opened reads as an empty string, so a missing file and an empty one look
  // alike here. Where the difference matters, the tests ask QFileInfo::exists instead.
  static QString Read(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

  // Every file of the association folders with its content; the MIME database's own cache is left out.
  QMap<QString, QString> Snapshot() const {
    // The map is sorted by path, so two snapshots compare equal whatever order the directory
    // iterator delivers the files in.
    QMap<QString, QString> files;
    for (const QString& folder : {MimePackagesFolder(), DesktopEntriesFolder()}) {
      // Hidden files count too, so a leftover of that kind would make a snapshot differ. A folder
      // that does not exist contributes nothing.
      QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
      while (it.hasNext()) {
        const QString name = it.next();
        files.insert(name, Read(name));
      }
    }
    return files;
  }

  void Register(const QString& extension, const QString& description = QStringLiteral("SQLite Database")) {
    RegisterFileType(extension, QStringLiteral("sqlitedb"), description, QStringLiteral("plurn"), cQuotedProgram);
  }

  // ReadWrite opens the file without truncating it. WriteOnly would empty it, and the next
  // registration would then find changed content and rewrite the file for the wrong reason.
  static void Age(const QString& fileName) {
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << fileName.toStdString();
    file.setFileTime(QDateTime(QDate(2001, 1, 1), QTime(0, 0)), QFileDevice::FileModificationTime);
  }
  // A later write moves the modification time to the present, so a time still equal to the one set
  // by Age means the file was left alone.
  static bool IsAged(const QString& fileName) {
    return QFileInfo(fileName).lastModified() == QDateTime(QDate(2001, 1, 1), QTime(0, 0));
  }
  static bool HaveMimeTool() {
    return !QStandardPaths::findExecutable(QStringLiteral("update-mime-database")).isEmpty();
  }
};

} // namespace

TEST_F(RegFileTypeTest, WritesThePackagesAndADesktopEntryThatOpensTheFile) {
  Register(QStringLiteral(".db"));
  // The leading dot is dropped from the file name. The extension's pattern and the type's
  // description live in separate packages, which lets several extensions share one type.
  EXPECT_EQ(ExtensionPackageFileName(QStringLiteral("db")), Data() + QStringLiteral("mime/packages/plurn-ext-db.xml"));
  const QString extension = Read(ExtensionPackageFileName(QStringLiteral("db")));
  EXPECT_TRUE(extension.contains(QStringLiteral("<mime-type type=\"application/x-sqlitedb\">")))
      << extension.toStdString();
  EXPECT_TRUE(extension.contains(QStringLiteral("<glob pattern=\"*.db\"/>")));
  const QString type = Read(FileTypePackageFileName(QStringLiteral("sqlitedb")));
  EXPECT_TRUE(type.contains(QStringLiteral("<comment>SQLite Database</comment>"))) << type.toStdString();
  EXPECT_TRUE(type.contains(QStringLiteral("<icon name=\"plurn\"/>")));

  const QString entry = Read(Data() + QStringLiteral("applications/plurn-sqlitedb.desktop"));
  // The whole file is compared, so the order of the keys and the final newline are fixed as well.
  // The %f after the quoted program is where the desktop puts the opened file.
  EXPECT_EQ(entry, QStringLiteral("[Desktop Entry]\nType=Application\nName=plurn\nComment=SQLite Database\n"
                                  "Exec=\"/opt/my apps/plurn\" %f\nIcon=plurn\nMimeType=application/x-sqlitedb;\n"
                                  "NoDisplay=true\nTerminal=false\n"));

  // The registered program is the type's default application.
  EXPECT_EQ(Read(Data() + QStringLiteral("applications/mimeapps.list")),
            QStringLiteral("[Default Applications]\napplication/x-sqlitedb=plurn-sqlitedb.desktop;\n"));

  if (HaveMimeTool()) {
    // The desktop's MIME database knows the extension at once.
    const QString globs = Read(Data() + QStringLiteral("mime/globs2"));
    // Lines of globs2 have the form weight:type:pattern. Starting the searched text at the colon
    // leaves the weight open.
    EXPECT_TRUE(globs.contains(QStringLiteral(":application/x-sqlitedb:*.db"))) << globs.toStdString();
    const QString merged = Read(Data() + QStringLiteral("mime/application/x-sqlitedb.xml"));
    EXPECT_TRUE(merged.contains(QStringLiteral("SQLite Database"))) << merged.toStdString();
  }

  UnregisterFileType(QStringLiteral(".db"));
  // Both packages, the desktop entry and mimeapps.list itself must be gone, since the list held
  // nothing but this one default.
  EXPECT_TRUE(Snapshot().isEmpty());
}

// After registration the type's default is pointed at another program. Unregistering then has to
// delete its own desktop entry but leave that line, because it no longer names the entry being
// removed.
TEST_F(RegFileTypeTest, ADefaultTheUserChangedStays) {
  Register(QStringLiteral(".db"));
  const QString defaults = DesktopEntriesFolder() + QStringLiteral("mimeapps.list");
  Folders.WriteFile(QStringLiteral("user/applications/mimeapps.list"),
                    "[Default Applications]\napplication/x-sqlitedb=viewer.desktop;\n");
  UnregisterFileType(QStringLiteral(".db"));
  EXPECT_EQ(Read(defaults), QStringLiteral("[Default Applications]\napplication/x-sqlitedb=viewer.desktop;\n"));
  EXPECT_FALSE(QFileInfo::exists(DesktopEntryFileName(QStringLiteral("sqlitedb"))));
}

TEST_F(RegFileTypeTest, RegisteringAgainWritesNothing) {
  Register(QStringLiteral(".db"));
  const QMap<QString, QString> first = Snapshot();
  // The four files are the extension package, the type package, the desktop entry and
  // mimeapps.list.
  ASSERT_EQ(first.size(), 4);
  QStringList watched = first.keys();
  if (HaveMimeTool())
    watched.append(Data() + QStringLiteral("mime/mime.cache")); // not rebuilt either
  for (const QString& name : watched)
    Age(name);

  // Leading dots are dropped and letters lowered, so all three spellings mean the extension "db"
  // and lead to the same files with the same content.
  for (const QString& same : {QStringLiteral("db"), QStringLiteral(".db"), QStringLiteral("..DB")})
    Register(same);
  for (const QString& name : watched)
    EXPECT_TRUE(IsAged(name)) << name.toStdString();

  // A value that differs only in letter case is a change.
  Register(QStringLiteral("db"), QStringLiteral("SQLite database"));
  // The description is stored in the type package and not in the extension package, so only the
  // first of these two files may be rewritten.
  EXPECT_FALSE(IsAged(FileTypePackageFileName(QStringLiteral("sqlitedb"))));
  EXPECT_TRUE(IsAged(ExtensionPackageFileName(QStringLiteral("db"))));
  EXPECT_TRUE(Read(FileTypePackageFileName(QStringLiteral("sqlitedb"))).contains(QStringLiteral("SQLite database")));
}

TEST_F(RegFileTypeTest, ExecLineQuotesTheProgramAsOneArgument) {
  struct TCase {
    QString Command, Exec;
  };
  // Two escapes apply in turn. For /tmp/w\v the quoting turns one backslash into two and the value
  // escape turns those into four, which the C++ literal spells with eight.
  const QList<TCase> cases = {
      {"/usr/bin/plurn", "Exec=\"/usr/bin/plurn\" %f"},
      {"\"/opt/my apps/plurn\"", "Exec=\"/opt/my apps/plurn\" %f"},
      // Inside the quotes \ " $ ` take a backslash, which the entry's value escape doubles; % doubles.
      {"/tmp/a$b", "Exec=\"/tmp/a\\\\$b\" %f"},
      {"/tmp/x\"y", "Exec=\"/tmp/x\\\\\"y\" %f"},
      {"/tmp/w\\v", "Exec=\"/tmp/w\\\\\\\\v\" %f"},
      {"/tmp/100% `id`", "Exec=\"/tmp/100%% \\\\`id\\\\`\" %f"},
  };
  for (const TCase& c : cases) {
    RegisterFileType(QStringLiteral("db"), QStringLiteral("t"), QString(), QString(), c.Command);
    // Splitting into lines makes the check match the complete Exec line, so extra text before or
    // after it would fail.
    const QStringList lines = Read(DesktopEntryFileName(QStringLiteral("t"))).split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(c.Exec)) << c.Command.toStdString() << "\n" << lines.join('\n').toStdString();
  }
}

TEST_F(RegFileTypeTest, EmptyOrUnusableArguments) {
  // An empty command, or an extension made only of dots, is ignored without an error, and not even
  // the folders are created.
  RegisterFileType(QStringLiteral("db"), QStringLiteral("sqlitedb"), QString(), QString(), QString());
  RegisterFileType(QStringLiteral(".."), QStringLiteral("sqlitedb"), QString(), QString(), cProgram);
  EXPECT_FALSE(QDir(Data() + QStringLiteral("mime")).exists());
  EXPECT_FALSE(QDir(Data() + QStringLiteral("applications")).exists());

  // Separators, spaces and wildcards are refused, since the extension becomes part of a file name
  // and of a glob pattern.
  for (const QString& bad : {QStringLiteral("../x"), QStringLiteral("d b"), QStringLiteral("*"), QStringLiteral("a/b")})
    EXPECT_THROW(RegisterFileType(bad, QString(), QString(), QString(), cProgram), EArgumentException)
        << bad.toStdString();
  EXPECT_THROW(RegisterFileType(QStringLiteral("db"), QStringLiteral("a/b"), QString(), QString(), cProgram),
               EArgumentException);
  // The arguments are checked before anything is written, so the failed calls leave no partial
  // registration behind.
  EXPECT_TRUE(Snapshot().isEmpty());

  // No ProgID: one is made from the extension; no icon: none is written.
  RegisterFileType(QStringLiteral(".sdb"), QString(), QString(), QString(), cProgram);
  EXPECT_TRUE(
      Read(ExtensionPackageFileName(QStringLiteral("sdb"))).contains(QStringLiteral("application/x-sdb_auto_file")));
  const QString entry = Read(DesktopEntryFileName(QStringLiteral("sdb_auto_file")));
  // The newlines on both sides pin an empty value: a missing description still writes its key,
  // whereas a missing icon drops the key altogether.
  EXPECT_TRUE(entry.contains(QStringLiteral("\nComment=\n")));
  EXPECT_FALSE(entry.contains(QStringLiteral("Icon=")));
  EXPECT_FALSE(Read(FileTypePackageFileName(QStringLiteral("sdb_auto_file"))).contains(QStringLiteral("<icon")));
}

TEST_F(RegFileTypeTest, UnregisteringRestoresTheEarlierStateAndSparesOtherPrograms) {
  // Another program already claims "*.db" in the user's folders.
  const QString otherPackage = Folders.WriteFile(
      QStringLiteral("user/mime/packages/other.xml"),
      "<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
      "<mime-type type=\"application/x-other\"><glob pattern=\"*.db\"/></mime-type>\n</mime-info>\n");
  Folders.WriteFile(QStringLiteral("user/applications/other.desktop"),
                    "[Desktop Entry]\nType=Application\nName=Other\nExec=other %f\nMimeType=application/x-other;\n");
  // The second section shows that a new default goes at the end of its own section, not at the end
  // of the file.
  const QByteArray otherDefaults = "[Default Applications]\napplication/x-other=other.desktop;\n\n"
                                   "[Added Associations]\napplication/x-other=other.desktop;\n";
  Folders.WriteFile(QStringLiteral("user/applications/mimeapps.list"), otherDefaults);
  const QMap<QString, QString> before = Snapshot();

  UnregisterFileType(QStringLiteral(".db")); // never registered: nothing happens
  EXPECT_EQ(Snapshot(), before);

  Register(QStringLiteral(".db"));
  Register(QStringLiteral(".sqlite"));
  // Two extension packages, one shared type package and one shared desktop entry make four. The
  // list of defaults existed before and only changes its content.
  EXPECT_EQ(Snapshot().size(), before.size() + 4);
  EXPECT_EQ(Read(DesktopEntriesFolder() + QStringLiteral("mimeapps.list")),
            QStringLiteral("[Default Applications]\napplication/x-other=other.desktop;\n"
                           "application/x-sqlitedb=plurn-sqlitedb.desktop;\n\n"
                           "[Added Associations]\napplication/x-other=other.desktop;\n"));

  UnregisterFileType(QStringLiteral(".db"));
  EXPECT_FALSE(QFileInfo::exists(ExtensionPackageFileName(QStringLiteral("db"))));
  // The type is still in use by ".sqlite".
  EXPECT_TRUE(QFileInfo::exists(DesktopEntryFileName(QStringLiteral("sqlitedb"))));
  EXPECT_TRUE(QFileInfo::exists(otherPackage));

  UnregisterFileType(QStringLiteral("sqlite")); // with or without its dot
  // With the last extension gone, the type package, the entry and the default line go too, and the
  // other program's list is back to its exact earlier text.
  EXPECT_EQ(Snapshot(), before);
  if (HaveMimeTool()) {
    const QString globs = Read(Data() + QStringLiteral("mime/globs2"));
    EXPECT_FALSE(globs.contains(QStringLiteral("x-sqlitedb"))) << globs.toStdString();
    EXPECT_TRUE(globs.contains(QStringLiteral(":application/x-other:*.db"))) << globs.toStdString();
  }
}

TEST_F(RegFileTypeTest, WriteIfChangedComparesTheWholeContent) {
  const QString fileName = Folders.Root() + QStringLiteral("/deep/folder/value.txt");
  // The missing folders are created on the way. The result tells whether the file was written.
  EXPECT_TRUE(WriteRegStringIfChanged(fileName, QStringLiteral("Value")));
  EXPECT_FALSE(WriteRegStringIfChanged(fileName, QStringLiteral("Value")));
  EXPECT_TRUE(WriteRegStringIfChanged(fileName, QStringLiteral("value")));
  // An empty value empties the file rather than deleting it, and writing it again counts as
  // unchanged.
  EXPECT_TRUE(WriteRegStringIfChanged(fileName, QString()));
  EXPECT_FALSE(WriteRegStringIfChanged(fileName, QString()));
  EXPECT_EQ(QFileInfo(fileName).size(), 0);
  EXPECT_THROW(WriteRegStringIfChanged(fileName + QStringLiteral("/below-a-file"), QStringLiteral("x")), EInOutError);
}

TEST_F(RegFileTypeTest, AssociatedExtensionsAreThoseWhoseTypeOpensTheProgram) {
  // The leftover entry proves that the list is replaced, not appended to.
  QStringList list{QStringLiteral("stale")};
  GetAssociatedExtensions(list, QStringLiteral("sqlitedb"), cProgram);
  EXPECT_TRUE(list.isEmpty()) << "nothing registered";

  Register(QStringLiteral(".sqlite"));
  Register(QStringLiteral("DB"));
  // A package of the user's own maps one more pattern to the type; another type's package is not ours.
  ASSERT_TRUE(WriteRegStringIfChanged(
      MimePackagesFolder() + QStringLiteral("user.xml"),
      QStringLiteral(
          "<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">"
          "<mime-type type=\"text/x-other\"><glob pattern=\"*.txt\"/></mime-type>"
          "<mime-type type=\"application/x-sqlitedb\"><glob pattern=\"*.Sq3\"/><glob pattern=\"data*\"/>"
          "</mime-type></mime-info>\n")));
  for (const QString& program : {cProgram, cQuotedProgram}) {
    GetAssociatedExtensions(list, QStringLiteral("SQLiteDB"), program);
    // The result is sorted, lowered and dotted: "*.Sq3" comes back as ".sq3". The pattern "data*"
    // names no extension and is left out. The type name matches in any letter case.
    EXPECT_EQ(list, QStringList({".db", ".sq3", ".sqlite"})) << qPrintable(program);
  }
  // The type opens another program, or the name is no type at all: none of them is ours.
  for (const auto& [progID, program] : {std::pair{QStringLiteral("sqlitedb"), QStringLiteral("/opt/my apps/plurn2")},
                                        std::pair{QStringLiteral("sqlitedb"), QStringLiteral("/opt/my Apps/plurn")},
                                        std::pair{QStringLiteral("../x"), cProgram}}) {
    // Program paths must match completely and in letter case, so neither plurn2 nor "my Apps"
    // counts. An unusable type name gives an empty list here, while RegisterFileType throws for
    // one.
    GetAssociatedExtensions(list, progID, program);
    EXPECT_TRUE(list.isEmpty()) << qPrintable(progID + QLatin1Char(' ') + program);
  }
}
