// The file services of opening: default aliases, the file filter, the kind of a dropped file, the
// exclusively created empty file and the recent list.

#include "DatabaseFiles.h"
#include "AppFolders.h"
#include "SysUtils.h"
#include "System.Services.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Checks the helpers that turn a file path into an alias, a file kind, a new empty file or a
// recent-list entry, and the one that builds the file dialog's filter. The alias and filter tests
// compare plain strings, while the tests on this fixture need real files in its data folder. There
// Path only spells a name and Write puts a file behind it, so a test picks between a missing and
// an existing file by which of the two it calls.
class DatabaseFilesTest : public TempDataFolderTest {
protected:
  QString Path(const QString& name) const { return Folders.Root() + QLatin1Char('/') + name; }
  QString Write(const QString& name, const QByteArray& data) const { return Folders.WriteFile(name, data); }
  // A file that cannot be opened reads as empty, so only a comparison with non-empty content
  // proves that the file is there.
  static QByteArray Read(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
};

} // namespace

TEST(DatabaseAliasTest, DefaultAliasIsTheBareFileNameMadeUnique) {
  struct TCase {
    const char* FileName;
    QStringList Used;
    const char* Alias;
  };
  for (const TCase& c : {
           // A used alias blocks a candidate whatever its letter case or enclosing brackets: SALES
           // takes sales, sales(1) and [sales(2)] take the next two, so sales(3) is the first free
           // one. Only the last extension is cut, and .db stays whole because cutting it would
           // leave no name. Percent signs and quotes must come through as plain text.
           TCase{"/data/sales.db", {}, "sales"},
           TCase{"/other/sales.db", {"sales"}, "sales(1)"},
           TCase{"/other/sales.db", {"SALES", "sales(1)", "[sales(2)]"}, "sales(3)"},
           TCase{":memory:", {}, "memory"},
           TCase{":MEMORY:", {"memory"}, "memory(1)"},
           TCase{"/data/archive.2024.db", {}, "archive.2024"},
           TCase{"/data/noext", {}, "noext"},
           TCase{"/data/.db", {}, ".db"},
           TCase{"/data/%1 %2.db", {"%1 %2"}, "%1 %2(1)"},
           TCase{"/data/\"x\" = 0; DELETE FROM t; --.db", {}, "\"x\" = 0; DELETE FROM t; --"},
       }) {
    EXPECT_EQ(MakeDefaultAlias(QString::fromUtf8(c.FileName), c.Used), QString::fromUtf8(c.Alias)) << c.FileName;
  }
}

TEST(DatabaseFilterTest, FilterListsEachExtensionOnceInBothLetterCases) {
  EXPECT_EQ(GetDefaultDatabaseExtension(), QStringLiteral(".db3"));
  // The second .DB repeats .db in another letter case and adds nothing; sqlite gains its missing
  // dot.
  EXPECT_EQ(BuildDatabaseFileFilter({QStringLiteral(".db"), QStringLiteral(".db3")},
                                    {QStringLiteral(".DB"), QStringLiteral("sqlite")}),
            QStringLiteral("SQLite database files (*.db *.DB *.db3 *.DB3 *.sqlite *.SQLITE);;All files (*)"));
  EXPECT_EQ(BuildDatabaseFileFilter({}, {}), QStringLiteral("SQLite database files ();;All files (*)"));

  // Layers below the shell reach both through the service.
  DatabaseFilesModuleStart();
  const std::shared_ptr<IDatabaseFileFilter> service = GetService<IDatabaseFileFilter>();
  EXPECT_EQ(service->GetDefaultDatabaseExtension(), QStringLiteral(".db3"));
  // The service's version takes no lists, so it must match the free function called with its
  // defaults.
  EXPECT_EQ(service->BuildDatabaseFileFilter(), BuildDatabaseFileFilter());
}

TEST_F(DatabaseFilesTest, DroppedFilesAreToldByExtensionOrHeader) {
  // The terminating zero belongs to the 16-byte signature and is appended separately, because
  // building from a literal stops at the first zero. With 84 filler bytes this makes 100, the size
  // of a full SQLite header.
  const QByteArray header = QByteArray("SQLite format 3") + '\0' + QByteArray(84, '\1');
  struct TCase {
    QString Name;
    QByteArray Data;
    bool Script;
    bool Database;
  };
  for (const TCase& c : {
           TCase{QStringLiteral("script.SQL"), "select 1;", true, false},
           TCase{QStringLiteral("script.sql.txt"), "select 1;", false, false},
           TCase{QStringLiteral("data.bin"), header, false, true},
           TCase{QStringLiteral("notes.txt"), "just text, long enough to hold a header of fifty bytes", false, false},
           TCase{QStringLiteral("old.bin"), "** This file contains an SQLite 2.1 database **", false, false},
           TCase{QStringLiteral("empty.DB3"), "", false, true},
           TCase{QStringLiteral("empty.Sqlite"), "", false, true},
           TCase{QStringLiteral("missing.db"), QByteArray(), false, true},
       }) {
    // A null array means the file must not exist, whereas "" gives an empty but non-null one. So
    // empty.DB3 is written with no bytes, and missing.db is only named.
    const QString file = c.Data.isNull() ? Path(c.Name) : Write(c.Name, c.Data);
    EXPECT_EQ(IsSQLScriptFile(file), c.Script) << qPrintable(c.Name);
    EXPECT_EQ(IsDatabaseFile(file), c.Database) << qPrintable(c.Name);
  }
}

TEST_F(DatabaseFilesTest, AnEmptyFileIsNeverMadeOverAnExistingOne) {
  const QString fresh = Path(QStringLiteral("fresh.db"));
  CreateEmptyFile(fresh);
  EXPECT_TRUE(QFile::exists(fresh));
  EXPECT_EQ(QFile(fresh).size(), 0);

  const QString existing = Write(QStringLiteral("existing.db"), "keep me");
  const QString dangling = Path(QStringLiteral("dangling.db"));
  // QFile::exists follows links and reports false for this one, so a check made that way before
  // creating would miss it.
  ASSERT_TRUE(QFile::link(Path(QStringLiteral("nowhere.db")), dangling));
  for (const QString& name : {existing, dangling}) {
    try {
      CreateEmptyFile(name);
      // Reached only when nothing was thrown; the failure does not end the loop, so the second
      // name is still tried.
      ADD_FAILURE() << "created over " << qPrintable(name);
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("File already exists: ") + name);
    }
  }
  EXPECT_EQ(Read(existing), QByteArray("keep me"));
  // Creating through the link would have made its target.
  EXPECT_FALSE(QFile::exists(Path(QStringLiteral("nowhere.db"))));
  EXPECT_THROW(CreateEmptyFile(Path(QStringLiteral("no/such/folder.db"))), EInOutError);
}

TEST_F(DatabaseFilesTest, RecentListKeepsTenNewestFirstAndEachFileOnce) {
  QStringList list;
  for (int i = 1; i <= 12; ++i)
    AddRecentItem(Write(QStringLiteral("f%1.db").arg(i), "x"), list);
  // Asserted, since the lines below index into the list. Twelve additions push out f1 and f2,
  // leaving f12 down to f3.
  ASSERT_EQ(list.size(), cMaxRecentItems);
  EXPECT_EQ(list.first(), Path(QStringLiteral("f12.db")));
  EXPECT_EQ(list.last(), Path(QStringLiteral("f3.db")));

  // This is f8, held as a copy because the call reorders the list it came from.
  const QString fifth = list[4];
  AddRecentItem(fifth, list);
  EXPECT_EQ(list.size(), cMaxRecentItems);
  EXPECT_EQ(list.first(), fifth);
  EXPECT_EQ(list.count(fifth), 1);

  // The same file by another name replaces its entry; a name differing in letter case is another file.
  ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("sub"))));
  const QString viaDots = Path(QStringLiteral("sub/../f10.db"));
  AddRecentItem(viaDots, list);
  EXPECT_EQ(list.first(), viaDots);
  EXPECT_FALSE(list.contains(Path(QStringLiteral("f10.db"))));
  AddRecentItem(Path(QStringLiteral("F10.db")), list);
  EXPECT_TRUE(list.contains(viaDots));
  AddRecentItem(QString(), list);
  AddRecentItem(QStringLiteral(":memory:"), list);
  // This name stands for no file on disk, yet its repeat must still be recognised.
  AddRecentItem(QStringLiteral(":memory:"), list);
  EXPECT_EQ(list.count(QStringLiteral(":memory:")), 1);
  EXPECT_EQ(list.size(), cMaxRecentItems);
}
