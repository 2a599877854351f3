/*
 * Follows a file from its MIME type to the program that opens it, by way of freedesktop desktop
 * entries. The first test turns Exec lines into argument lists without touching the disk. The
 * second searches entries written to two temporary folders, given in order of precedence. The last
 * goes through the whole chooser dialog and starts a real script, with the XDG variables pointing
 * to a temporary folder so that the machine's own entries stay out.
 */
#include "GridFixtures.h"
#include "ShellTools.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// Makes the folders on the way as well. The file is closed on return, so its content can be read
// or run at once. A failed open ends only this helper, though the test is still marked as failed.
void Write(const QString& Path, const QByteArray& Text) {
  QDir().mkpath(QFileInfo(Path).path());
  QFile file(Path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(Text);
}

TEST(ShellToolsTest, ExecLinesBecomeArgumentLists) {
  // The blank and the dollar sign show that a path stays one argument, whatever it contains.
  const QString file = QStringLiteral("/tmp/my pictures/a $b.png");
  const QString url = QUrl::fromLocalFile(file).toString();
  struct TCase {
    const char* Exec;
    QStringList Expected;
  };
  // %f gives the path and %U the URL, and a line with neither gets the path added at the end. %c
  // is the name and %% a percent sign, while %i, %k and %d give no argument here. Inside quotes a
  // backslash keeps the next character, so \$HOME stays the text $HOME. An unclosed quote or an
  // empty line gives an empty list.
  const TCase cases[] = {
      {"viewer %f", {"viewer", file}},
      {"viewer %U", {"viewer", url}},
      {"viewer --new-window", {"viewer", "--new-window", file}},
      {"\"/opt/my app/bin\" --title \"%c\" %F", {"/opt/my app/bin", "--title", "My Viewer", file}},
      {"viewer --file=%f --rate 100%%", {"viewer", "--file=" + file, "--rate", "100%"}},
      {"viewer %i %k %f %d", {"viewer", file}},
      {"\"quoted \\\"name\\\" \\\\ \\$HOME\" %f", {"quoted \"name\" \\ $HOME", file}},
      {"sh -c \"rm -rf ~\" %f", {"sh", "-c", "rm -rf ~", file}},
      {"\"unterminated %f", {}},
      {"", {}},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(DesktopExecArguments(QString::fromLatin1(c.Exec), file, QStringLiteral("My Viewer")), c.Expected)
        << c.Exec;
}

TEST(ShellToolsTest, TheApplicationsOfAMimeTypeComeFromTheirDesktopEntries) {
  QTemporaryDir dir;
  const QString home = dir.filePath(QStringLiteral("home/applications"));
  const QString system = dir.filePath(QStringLiteral("system/applications"));
  Write(home + QStringLiteral("/zeta.desktop"), "[Desktop Entry]\nType=Application\nName=Zeta\nExec=zeta %f\n"
                                                "MimeType=image/png;image/jpeg;\n");
  // The user's entry hides the system's of the same id.
  Write(home + QStringLiteral("/paint.desktop"), "[Desktop Entry]\nType=Application\nName=My Paint\nExec=paint %f\n"
                                                 "MimeType=image/png;\n");
  Write(system + QStringLiteral("/paint.desktop"), "[Desktop Entry]\nType=Application\nName=Paint\nExec=paint\n"
                                                   "MimeType=image/png;\n");
  // The subfolder becomes part of the id: kde/alpha.desktop is kde-alpha.desktop. The MIME list
  // has no closing semicolon, and the Name in the action group must not replace Alpha.
  Write(system + QStringLiteral("/kde/alpha.desktop"), "[Desktop Entry]\nType=Application\nName=Alpha\n"
                                                       "Exec=alpha\nMimeType=image/png\n[Desktop Action x]\n"
                                                       "Name=Other\n");
  Write(system + QStringLiteral("/hidden.desktop"), "[Desktop Entry]\nType=Application\nName=Hidden\nExec=h\n"
                                                    "NoDisplay=true\nMimeType=image/png;\n");
  // TryExec names a program that does not exist, so the entry is not offered.
  Write(system + QStringLiteral("/missing.desktop"), "[Desktop Entry]\nType=Application\nName=Missing\nExec=m\n"
                                                     "TryExec=/nonexistent/program\nMimeType=image/png;\n");
  Write(system + QStringLiteral("/link.desktop"), "[Desktop Entry]\nType=Link\nName=Link\nURL=x\n"
                                                  "MimeType=image/png;\n");
  Write(system + QStringLiteral("/text.desktop"), "[Desktop Entry]\nType=Application\nName=Text\nExec=t\n"
                                                  "MimeType=text/plain;\n");
  QStringList names, ids;
  // The home folder comes first, so its paint.desktop wins over the system's.
  for (const TDesktopApplication& application : ApplicationsForMimeType(QStringLiteral("image/png"), {home, system})) {
    names << application.Name;
    ids << application.Id;
  }
  // The order is by name across both folders: Alpha comes from the second folder yet stands first.
  EXPECT_EQ(names, (QStringList{"Alpha", "My Paint", "Zeta"}));
  EXPECT_EQ(ids, (QStringList{"kde-alpha.desktop", "paint.desktop", "zeta.desktop"}));
  EXPECT_TRUE(ApplicationsForMimeType(QStringLiteral("image/gif"), {home, system}).isEmpty());
}

// Points the XDG data folders into a temporary directory for the time of a test, so that the
// chooser offers only what the test writes there.
class ShellToolsOpenWithTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The MIME database is found through the data folders too: it is read before they are moved.
    ASSERT_TRUE(QMimeDatabase().mimeTypeForName(QStringLiteral("image/png")).isValid());
    FOldHome = qgetenv("XDG_DATA_HOME");
    FOldDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_HOME", QFile::encodeName(FDir.filePath(QStringLiteral("data"))));
    // This folder is never made. Naming it keeps the search from falling back to the default
    // system folders, as an unset variable would.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(FDir.filePath(QStringLiteral("none"))));
  }
  void TearDown() override {
    // A variable that was not set before comes back empty, which the XDG rules treat like unset.
    qputenv("XDG_DATA_HOME", FOldHome);
    qputenv("XDG_DATA_DIRS", FOldDirs);
  }
  QTemporaryDir FDir;
  QByteArray FOldHome, FOldDirs;
};

TEST_F(ShellToolsOpenWithTest, TheChosenProgramGetsItsArgumentsAsAList) {
  // The "program" records its arguments one a line.
  const QString record = FDir.filePath(QStringLiteral("arguments.txt"));
  const QString script = FDir.filePath(QStringLiteral("record.sh"));
  // The script is the observer: "$@" keeps each argument whole, so an argument split on its way
  // would show up as two lines.
  Write(script, QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'\n").arg(record).toUtf8());
  // Without the execute permission the script could not be started as a program.
  QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // QString::arg replaces only %1; %c and %f stay in the entry for the Exec line to expand.
  Write(FDir.filePath(QStringLiteral("data/applications/recorder.desktop")),
        QStringLiteral("[Desktop Entry]\nType=Application\nName=Recorder\nExec=%1 --name \"%c\" %f\n"
                       "MimeType=image/png;\n")
            .arg(script)
            .toUtf8());
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  // A shell would split this name at the blank and the semicolon and run the part in brackets; as
  // a list item it arrives whole.
  const QString picture = FDir.filePath(QStringLiteral("a picture; $(touch x).png"));
  ASSERT_TRUE(image.save(picture, "PNG"));

  QStringList offered;
  // Set up before ShowOpenWithDialog, which waits for the user's answer.
  WhenModal([&offered](QWidget* Modal) {
    if (auto* list = Modal->findChild<QListWidget*>(QStringLiteral("ApplicationList")))
      for (int i = 0; i < list->count(); ++i)
        offered << list->item(i)->text();
    if (auto* ok = Modal->findChild<QAbstractButton*>(QStringLiteral("OKButton")))
      ok->click();
    else
      Modal->close(); // not the chooser: the test fails rather than waits
  });
  ShowOpenWithDialog(picture, true);
  EXPECT_EQ(offered, QStringList{QStringLiteral("Recorder")});
  // The program runs on its own, so its record has to be waited for. The shell creates the file
  // before it writes to it, hence the check on size rather than existence.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFile(record).size() > 0; }, cEventTimeoutMs));
  QFile file(record);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
            (QStringList{"--name", "Recorder", picture}));
  EXPECT_FALSE(QFile::exists(FDir.filePath(QStringLiteral("x"))));

  // Cancelled: nothing starts.
  QFile::remove(record);
  WhenModal([](QWidget* Modal) { Modal->findChild<QAbstractButton*>(QStringLiteral("CancelButton"))->click(); });
  ShowOpenWithDialog(picture, true);
  // Gives a program started by mistake time to leave its record.
  QTest::qWait(200);
  EXPECT_FALSE(QFile::exists(record));
}

} // namespace
