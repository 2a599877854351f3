/*
 * Exercises the list of file extensions associated with this program on desktop folders in a
 * temporary directory, so that files are really written and read back. Refresh fills a list from
 * the desktop, the tests change its selections, and Apply writes the differences and refreshes the
 * list again. SetUp points the desktop's environment variables into that directory before a list
 * exists, and TearDown puts them back, as the whole process shares them. Snapshot compares file
 * names and contents, while Age and IsAged also reveal a rewrite that left the content the same.
 */
#include "AppFolders.h"
#include "FileAssociations.h"
#include "SysUtils.h"
#include "System.RegFileType.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <gtest/gtest.h>

namespace {

// Kept in the order in which Refresh lists them: the comparisons with Listed are sensitive to
// order, so a new default has to go in at its sorted place.
const QStringList cDefaults{".db", ".db3", ".dbsqlite", ".sqlite", ".sqlite3"};

// The desktop's folders of the user and of the system both lie in the temporary folder.
class FileAssociationListTest : public TempDataFolderTest {
protected:
  void SetUp() override {
    // The old values must be taken before the first qputenv below. All three variables have to
    // lead into the temporary folder, or Apply would work on the desktop settings of whoever runs
    // the tests.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS"})
      FSaved.insert(QLatin1String(name), qgetenv(name));
    qputenv("XDG_DATA_HOME", Folders.UserFolder().toUtf8());
    qputenv("XDG_CONFIG_HOME", (Folders.Root() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_DIRS", (Folders.Root() + QStringLiteral("/system")).toUtf8());
  }
  // A null value means the variable was not set at all, so it is removed again. Restoring it as an
  // empty string would leave it set, which is a different state for code that runs later in this
  // process.
  void TearDown() override {
    for (auto it = FSaved.cbegin(); it != FSaved.cend(); ++it)
      if (it.value().isNull())
        qunsetenv(it.key().toLatin1().constData());
      else
        qputenv(it.key().toLatin1().constData(), it.value());
  }

  // A file that cannot be opened reads as an empty string, so in a Snapshot it looks the same as
  // an empty file. Tests that need the file to exist check that separately.
  static QString Read(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }
  // Every file below Folder with its content; the MIME database's own output is left out.
  static QMap<QString, QString> Snapshot(const QString& Folder) {
    QMap<QString, QString> files;
    // Hidden files are included so that a leftover whose name starts with a dot also makes two
    // snapshots differ.
    QDirIterator it(Folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString name = it.next();
      const QString relative = QDir(Folder).relativeFilePath(name);
      // Below user/mime only the packages folder is compared. The rest is generated from the
      // packages and may change or appear without the list having written it.
      if (relative.startsWith(QLatin1String("user/mime/")) && !relative.startsWith(QLatin1String("user/mime/packages/")))
        continue;
      // The same rule for a Folder that holds mime directly. Neither test matches system/mime, so
      // a change anywhere in the system's folder shows up.
      if (relative.startsWith(QLatin1String("mime/")) && !relative.startsWith(QLatin1String("mime/packages/")))
        continue;
      files.insert(relative, Read(name));
    }
    return files;
  }
  // Our four files: the extension's package, the type's package, the desktop entry, the defaults list.
  QStringList OwnFiles(const QString& Extension) const {
    return {ExtensionPackageFileName(Extension), FileTypePackageFileName(cFileAssociationProgID),
            DesktopEntryFileName(cFileAssociationProgID), DesktopEntriesFolder() + QStringLiteral("mimeapps.list")};
  }
  // AllUnselected is only ever set to false here, never to true. The caller has to set it to true
  // before each call, or a result from an earlier call sticks.
  static QStringList Listed(const TFileAssociationList& List, bool* AllUnselected = nullptr) {
    QStringList extensions;
    for (int i = 0; i < List.Count(); ++i) {
      extensions.append(List.Items(i)->Extension());
      if (AllUnselected && List.Items(i)->Selected())
        *AllUnselected = false;
    }
    return extensions;
  }
  // Compares the extension exactly, with its dot and letter case, and does nothing when no item
  // matches. The list must therefore have been refreshed or filled first.
  static void Select(TFileAssociationList& List, const QString& Extension, bool Selected = true) {
    for (int i = 0; i < List.Count(); ++i)
      if (List.Items(i)->Extension() == Extension)
        List.Items(i)->SetSelected(Selected);
  }
  // Opens for reading and writing because the time is set through the open file and the content
  // must survive. The ASSERT leaves only this helper, not the calling test, though the test still
  // counts as failed.
  static void Age(const QString& fileName) {
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << fileName.toStdString();
    file.setFileTime(QDateTime(QDate(2001, 1, 1), QTime(0, 0)), QFileDevice::FileModificationTime);
  }
  static bool IsAged(const QString& fileName) {
    return QFileInfo(fileName).lastModified() == QDateTime(QDate(2001, 1, 1), QTime(0, 0));
  }

private:
  QMap<QString, QByteArray> FSaved;
};

} // namespace

TEST_F(FileAssociationListTest, RefreshListsTheDefaultsAndWhatTheDesktopAssociatesWithThisProgram) {
  TFileAssociationList list;
  list.Refresh();
  bool allUnselected = true;
  EXPECT_EQ(Listed(list, &allUnselected), cDefaults);
  EXPECT_TRUE(allUnselected);
  EXPECT_TRUE(list.FileExtensions().isEmpty());

  // Associated by hand, outside the defaults: listed, selected, in order.
  RegisterFileType(QStringLiteral("SQ3"), cFileAssociationProgID, cFileAssociationDescription, QString(),
                   ApplicationExeName());
  RegisterFileType(QStringLiteral("db"), cFileAssociationProgID, cFileAssociationDescription, QString(),
                   ApplicationExeName());
  list.Refresh();
  // Six entries: the five defaults plus .sq3. SQ3 comes back in lower case with a dot, and db
  // merges with the default .db instead of appearing twice.
  EXPECT_EQ(Listed(list), QStringList({".db", ".db3", ".dbsqlite", ".sq3", ".sqlite", ".sqlite3"}));
  EXPECT_EQ(list.FileExtensions(), QStringList({".db", ".sq3"}));
  for (int i = 0; i < list.Count(); ++i)
    EXPECT_EQ(list.Items(i)->Selected(), list.FileExtensions().contains(list.Items(i)->Extension()))
        << qPrintable(list.Items(i)->Extension());

  // The type's entry runs another program, or this one without the file: nothing counts as ours.
  const QString entryName = DesktopEntryFileName(cFileAssociationProgID);
  const QString entry = Read(entryName);
  const QString ours = QStringLiteral("Exec=\"") + ApplicationExeName() + QStringLiteral("\" %f");
  // Without this check a changed Exec format would make the replacement below do nothing, and the
  // loop would test the untouched entry.
  ASSERT_TRUE(entry.contains(ours)) << entry.toStdString();
  for (const QString& exec : {QStringLiteral("Exec=\"/usr/bin/other\" %f"),
                              QStringLiteral("Exec=\"") + ApplicationExeName() + QLatin1Char('"')}) {
    // Each pass starts from the original entry text, so the second variant does not depend on what
    // the first one wrote.
    ASSERT_TRUE(WriteRegStringIfChanged(entryName, QString(entry).replace(ours, exec)));
    list.Refresh();
    allUnselected = true;
    EXPECT_EQ(Listed(list, &allUnselected), cDefaults) << qPrintable(exec);
    EXPECT_TRUE(allUnselected) << qPrintable(exec);
  }
}

TEST_F(FileAssociationListTest, ApplyWritesOnlyTheDifferences) {
  TFileAssociationList list;
  list.Refresh();
  Select(list, QStringLiteral(".db"));
  list.Apply();
  for (const QString& file : OwnFiles(QStringLiteral("db")))
    EXPECT_TRUE(QFileInfo::exists(file)) << qPrintable(file);
  EXPECT_TRUE(Read(DesktopEntriesFolder() + QStringLiteral("mimeapps.list"))
                  .contains(QStringLiteral("application/x-sqlitedb=plurn-sqlitedb.desktop;")));
  // Apply ends with Refresh: the list shows the desktop.
  EXPECT_EQ(list.FileExtensions(), QStringList{".db"});
  EXPECT_EQ(Listed(list), cDefaults);

  // The same list again, and a copy of it (a list that never read the desktop): nothing is written.
  for (const QString& file : OwnFiles(QStringLiteral("db")))
    Age(file);
  // The files now carry a time in 2001, so any write by either Apply, even of identical content,
  // would move it and fail the check below.
  list.Apply();
  TFileAssociationList copy;
  copy.CopyFrom(&list);
  copy.Apply();
  for (const QString& file : OwnFiles(QStringLiteral("db")))
    EXPECT_TRUE(IsAged(file)) << qPrintable(file);
}

TEST_F(FileAssociationListTest, EveryWritingOfAnExtensionRegistersTheSameOne) {
  for (const QString& written : {QStringLiteral("db"), QStringLiteral(".db"), QStringLiteral("..db"), QStringLiteral(".DB")}) {
    TFileAssociationList list;
    // Selected is not set here, yet Apply is expected to register the extension: a new item starts
    // out selected.
    auto* item = new TFileAssociation();
    item->SetExtension(written);
    list.Add(item);
    list.Apply();
    EXPECT_EQ(list.FileExtensions(), QStringList{".db"}) << qPrintable(written);
    EXPECT_TRUE(QFileInfo::exists(ExtensionPackageFileName(QStringLiteral("db")))) << qPrintable(written);
    // Exactly one package may exist, so no writing leaves a second file beside that of db. Each
    // pass ends with the extension cleared, which lets the next one start without it.
    EXPECT_EQ(QDir(MimePackagesFolder()).entryList({QStringLiteral("plurn-ext-*")}, QDir::Files).size(), 1);
    // Cleared in another writing: the same extension goes.
    list.Refresh();
    Select(list, QStringLiteral(".db"), false);
    list.Apply();
    EXPECT_TRUE(list.FileExtensions().isEmpty()) << qPrintable(written);
  }
}

TEST_F(FileAssociationListTest, ClearingEverySelectionRemovesOnlyTheProgramsOwnFiles) {
  // Another program's package and its line for our type, another type's default, a system MIME file.
  Folders.WriteFile(QStringLiteral("user/mime/packages/other.xml"),
                    "<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                    "<mime-type type=\"application/x-other\"><glob pattern=\"*.db\"/></mime-type>\n</mime-info>\n");
  // This list exists before the program registers anything. Registering has to fit into it, and
  // clearing has to bring back the exact text, since the snapshots compare contents.
  Folders.WriteFile(QStringLiteral("user/applications/mimeapps.list"),
                    "[Default Applications]\napplication/x-other=other.desktop;\n\n"
                    "[Added Associations]\napplication/x-sqlitedb=other.desktop;\n");
  Folders.WriteFile(QStringLiteral("system/mime/packages/sqlite.xml"),
                    "<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                    "<mime-type type=\"application/vnd.sqlite3\"><glob pattern=\"*.sqlite\"/></mime-type>\n"
                    "</mime-info>\n");
  const QMap<QString, QString> before = Snapshot(Folders.Root());

  TFileAssociationList list;
  list.Refresh();
  Select(list, QStringLiteral(".db"));
  Select(list, QStringLiteral(".sqlite"));
  list.Apply();
  // One more associated by hand, not shown in this list's selection.
  RegisterFileType(QStringLiteral(".sq3"), cFileAssociationProgID, cFileAssociationDescription, QString(),
                   ApplicationExeName());
  // The five new files are the packages of .db, .sqlite and .sq3, the type's package and the
  // desktop entry. The defaults list was there already, so it changes but adds nothing to the
  // count.
  EXPECT_EQ(Snapshot(Folders.Root()).size(), before.size() + 5);

  // Needed for .sq3, which was registered past this list: only after reading the desktop again
  // does it have an item that can be cleared.
  list.Refresh();
  for (int i = 0; i < list.Count(); ++i)
    list.Items(i)->SetSelected(false);
  list.Apply();
  EXPECT_TRUE(list.FileExtensions().isEmpty());
  EXPECT_EQ(Snapshot(Folders.Root()), before);
}

TEST_F(FileAssociationListTest, AnExtensionThatCannotNameAFileIsRefusedBeforeAnythingIsWritten) {
  const QMap<QString, QString> before = Snapshot(Folders.Root());
  for (const QString& bad : {QStringLiteral("a/b"), QStringLiteral("*"), QStringLiteral("db x"),
                             QStringLiteral("\"x\" = 0; DELETE FROM t; --\""), QStringLiteral("d\tb"),
                             QStringLiteral("..")}) {
    TFileAssociationList list;
    list.Refresh();
    // A valid extension goes along with each bad one. If Apply checked items one by one while
    // writing, the files of .db could be left behind and the snapshot would differ.
    Select(list, QStringLiteral(".db"));
    auto* item = new TFileAssociation();
    // Outside the try block on purpose: the item accepts the text as given, and the refusal is
    // expected from Apply.
    item->SetExtension(bad);
    list.Add(item);
    try {
      list.Apply();
      ADD_FAILURE() << "accepted: " << qPrintable(bad);
    } catch (const EArgumentException& e) {
      // The message must quote the text as it was entered, so that the user can tell which of
      // several extensions was refused.
      EXPECT_TRUE(e.Message().contains(bad)) << qPrintable(e.Message());
    }
    EXPECT_EQ(Snapshot(Folders.Root()), before) << qPrintable(bad);
  }
  // Cleared, the same text is nothing to do.
  TFileAssociationList list;
  auto* item = new TFileAssociation();
  item->SetExtension(QStringLiteral("a/b"));
  item->SetSelected(false);
  list.Add(item);
  EXPECT_NO_THROW(list.Apply());
}

TEST_F(FileAssociationListTest, AFileThatCannotBeWrittenFailsOnceAndTheListShowsTheDesktop) {
  // The applications folder is a file: the desktop entry cannot be written.
  Folders.WriteFile(QStringLiteral("user/applications"), "not a folder");
  TFileAssociationList list;
  list.Refresh();
  Select(list, QStringLiteral(".db"));
  Select(list, QStringLiteral(".sqlite"));
  EXPECT_THROW(list.Apply(), EInOutError);
  // Apply threw, yet the list must have been read again: otherwise .db and .sqlite would still
  // show as selected although no association came about.
  bool allUnselected = true;
  EXPECT_EQ(Listed(list, &allUnselected), cDefaults);
  EXPECT_TRUE(allUnselected);
}

TEST_F(FileAssociationListTest, SortAndSameAsIgnoreLetterCaseAndPutSelectedFirst) {
  auto make = [](std::initializer_list<std::pair<const char*, bool>> Items) {
    auto list = std::make_unique<TFileAssociationList>();
    for (const auto& [extension, selected] : Items) {
      auto* item = new TFileAssociation();
      item->SetExtension(QLatin1String(extension));
      item->SetSelected(selected);
      list->Add(item);
    }
    return list;
  };
  // Two spellings of one extension with different selection make the tie: .db and .DB count as
  // equal names, so the selected one comes first.
  auto list = make({{".sqlite", false}, {".DB", false}, {".db", true}, {".a", false}});
  list->Sort();
  QStringList order;
  for (int i = 0; i < list->Count(); ++i)
    order.append(list->Items(i)->Extension() + (list->Items(i)->Selected() ? QStringLiteral("+") : QString()));
  EXPECT_EQ(order, QStringList({".a", ".db+", ".DB", ".sqlite"}));

  // Left unsorted and in other letter case, with the selection on .Db instead of .db. It still
  // matches, as both lists hold one selected and one unselected db.
  const auto same = make({{".A", false}, {".sqlite", false}, {".db", false}, {".Db", true}});
  EXPECT_TRUE(list->SameAs(same.get()));
  EXPECT_TRUE(same->SameAs(list.get()));
  // Same names and same count, but both .db items are selected here against one in the list, so
  // duplicates are matched together with their selection. The next check drops one duplicate,
  // leaving three items against four.
  EXPECT_FALSE(list->SameAs(make({{".a", false}, {".sqlite", false}, {".db", true}, {".db", true}}).get()));
  EXPECT_FALSE(list->SameAs(make({{".a", false}, {".sqlite", false}, {".db", true}}).get()));
  EXPECT_FALSE(list->SameAs(nullptr));
}
