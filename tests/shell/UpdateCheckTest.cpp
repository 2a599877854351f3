// The update check and the update dialog against a local HTTPS server with a test CA, and setup files
// signed with a test key.

#include "DialogAnswers.h"
#include "HttpsTestServer.h"
#include "TestSupport.h"

#include "Button.h"
#include "Labels.h"
#include "MessageDlg.h"
#include "ProgressBar.h"
#include "System.MD5.h"
#include "System.Version.h"
#include "UI.Application.h"
#include "UxGuide.h"
#include "UpdateSignature.h"
#include "Version.h"
#include "VersionCheck.h"
#include "WebUpdate.Consts.h"
#include "WebUpdate.Tools.h"
#include "WebUpdate.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <array>
#include <gtest/gtest.h>
#include <openssl/evp.h>

namespace {

// An Ed25519 key pair made for the test.
class TTestKey {
public:
  // Each object generates its own random key pair, so a second TTestKey gives signatures that do
  // not verify under the fixture's Key.
  TTestKey() { FKey = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"); }
  ~TTestKey() { EVP_PKEY_free(FKey); }
  QByteArray PublicKey() const {
    // A raw Ed25519 public key is exactly 32 bytes. The size variable holds the buffer's capacity
    // on entry and the number of bytes written on return.
    QByteArray raw(32, '\0');
    size_t size = raw.size();
    EVP_PKEY_get_raw_public_key(FKey, reinterpret_cast<unsigned char*>(raw.data()), &size);
    return raw;
  }
  QByteArray Sign(const QByteArray& Data) const {
    QByteArray signature(64, '\0');
    size_t size = signature.size();
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // The digest argument stays null because Ed25519 does its own hashing and takes no separate
    // one. For the same reason the data goes in whole through the one-shot EVP_DigestSign, not
    // through update calls.
    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, FKey);
    EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &size,
                   reinterpret_cast<const unsigned char*>(Data.constData()), Data.size());
    EVP_MD_CTX_free(context);
    return signature;
  }

private:
  EVP_PKEY* FKey = nullptr;
};

// Builds the line the MD5 file holds: 32 upper-case hex digits, one blank, then the file name. The
// failure cases further down derive their refused variants from it, by lower-casing the line or by
// dropping the blank and the name.
QString Md5Line(const QByteArray& Data, const char* Name) {
  return QString::fromLatin1(QCryptographicHash::hash(Data, QCryptographicHash::Md5).toHex().toUpper()) +
         QLatin1Char(' ') + QLatin1String(Name);
}

// What one modal dialog showed: its class and, for a message, its text.
struct TShown {
  QString Class;
  QString Text;
};

// Gives an answer that notes the dialog and then rejects it, so a modal loop ends without a user.
// It keeps a reference to Shown, so the list has to outlive the TDialogAnswers object the answer
// is added to. Text stays empty for a form that is no TMessageForm.
TDialogAnswers::TAnswer Record(QList<TShown>& Shown) {
  return [&Shown](QWidget* Form) {
    auto* message = qobject_cast<TMessageForm*>(Form);
    Shown.append(
        {QString::fromLatin1(Form->metaObject()->className()), message ? message->Message->Caption() : QString()});
    qobject_cast<QDialog*>(Form)->reject();
  };
}

// The condition never holds, so the wait lasts its full time. Tests call it before asserting that
// something did not happen, to give a late program start or a second dialog the time to show up.
void Settle(int Milliseconds) {
  WaitFor([] { return false; }, Milliseconds);
}

// A plain window standing in for the main window: it records close requests and refuses them.
class TStandInMainForm : public QWidget {
public:
  int CloseRequests = 0;

protected:
  void closeEvent(QCloseEvent* Event) override {
    ++CloseRequests;
    // An ignored close event keeps the window open, so the object stays usable and the requests
    // can be counted.
    Event->ignore();
  }
};

} // namespace

// Gives each test its own server, signing key and folders, and points the process-wide download
// settings at them. SetUp installs the test CA, the public key and TMPDIR, then Arrange publishes
// a good update. A test changes routes or Info before it starts a check or opens the dialog, and
// TearDown takes the process-wide settings back so that later tests do not inherit them.
class UpdateCheckTest : public ::testing::Test {
protected:
  // The message dialog needs the layout guide: with the module stopped, building it raises
  // "Service factory not found", which one of the tests provokes on purpose.
  static void SetUpTestSuite() { UxGuideModuleStart(); }
  static void TearDownTestSuite() { UxGuideModuleStop(); }

  void SetUp() override {
    // A fatal failure here makes the test framework skip the test's body, so no test runs against
    // a server without a certificate.
    ASSERT_FALSE(THttpsTestServer::CaCertificate().isNull()) << "the openssl command made no test CA";
    SetDownloadCaCertificates({THttpsTestServer::CaCertificate()});
    SetUpdatePublicKey(Key.PublicKey());
    FOldTemp = qgetenv("TMPDIR");
    // Redirects new temporary folders into Temp, where TempEntries() can count them. Temp and
    // Outside are members and were created before this line, so both lie in the previous temporary
    // directory and Temp starts out empty.
    qputenv("TMPDIR", Temp.path().toLocal8Bit());
    Arrange();
  }

  // The server's files and the addresses of a good update.
  void Arrange() {
    // Loops over cases call Arrange() again before each case, so whatever the previous case
    // changed in Info or in the setup routes is restored here.
    Info.CompanyName = QStringLiteral("Varnhollow Software");
    Info.ProductName = QStringLiteral("Quenlor Plurn (x64)");
    Info.UrlHomePage = QStringLiteral("https://home.example/");
    Info.UrlVersion = Server.Url(QStringLiteral("/v5/version.txt"));
    Info.UrlInstaller = Server.Url(QStringLiteral("/v5/setup.sh"));
    Info.UrlMD5 = Server.Url(QStringLiteral("/v5/setup.md5"));
    Info.UrlSignature = Server.Url(QStringLiteral("/v5/setup.sh.sig"));
    // Must be set before Installer is built, since the script carries this path. It lies in
    // Outside and not in Temp, so a marker could not be mistaken for a leftover download.
    Marker = Outside.path() + QStringLiteral("/installed");
    // A setup program that leaves a marker, padded to many transfer blocks.
    Installer = "#!/bin/sh\necho ran > '" + Marker.toLocal8Bit() + "'\nexit 0\n# " + QByteArray(200000, 'x') + '\n';
    ServeSetup("/v5/setup.sh", Installer);
  }

  void TearDown() override {
    SetDownloadCaCertificates({});
    SetUpdatePublicKey({});
    if (FOldTemp.isNull())
      qunsetenv("TMPDIR");
    else
      qputenv("TMPDIR", FOldTemp);
  }

  // Installer, MD5 file and signature of Data under Path.
  void ServeSetup(const QByteArray& Path, const QByteArray& Data) {
    // The MD5 route is the same for every Path, while the signature route follows Path. A test
    // that serves the setup under another name must therefore adjust UrlInstaller and
    // UrlSignature, but not UrlMD5.
    Server.Set(Path, {200, Data});
    Server.Set("/v5/setup.md5", {200, Md5Line(Data, "setup.sh").toLatin1()});
    Server.Set(Path + ".sig", {200, Key.Sign(Data)});
  }

  // Runs a check and waits for its end, answering every dialog it opens.
  QList<TShown> Check(const QString& Installed, bool Silent) {
    QList<TShown> shown;
    TDialogAnswers answers;
    // Callers expect at most one dialog. The spare answers let a surplus one be recorded, so that
    // it fails the caller's size check. The list is declared before the answers and so outlives
    // the recorders that refer to it.
    for (int i = 0; i < 3; ++i)
      answers.Add(Record(shown));
    StartVersionCheck(Installed, Info, Silent);
    // StartVersionCheck returns while the check is still running, and the flag falls when it has
    // ended. This is an EXPECT because the ASSERT macros cannot be used in a function that returns
    // a value.
    EXPECT_TRUE(WaitFor([] { return !VersionCheckRunning; }));
    return shown;
  }

  // Hidden entries are included so that a folder with a leading dot would count as a leftover too.
  QStringList TempEntries() const {
    return QDir(Temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  }

  TTestKey Key;
  THttpsTestServer Server;
  QTemporaryDir Temp;
  QTemporaryDir Outside;
  TUpdateInfo Info;
  QString Marker;
  QByteArray Installer;

private:
  // The value of TMPDIR before SetUp. Null means it was not set at all, which TearDown must tell
  // from set but empty in order to restore it exactly.
  QByteArray FOldTemp;
};

TEST(VersionTextTest, PartsAreNumbersAndAnythingElseCountsZero) {
  struct TCase {
    const char* Text;
    qint32 Parts[4];
    const char* Value;
  } cases[] = {
      {"5.5.1", {5, 5, 1, 0}, "5.5.1"},           {" 5.6.0.12\r\n", {5, 6, 0, 12}, "5.6.0.12"},
      {"5.6.beta.1", {5, 6, 0, 1}, "5.6.beta.1"}, {"5.6.0.1; rm -rf ~", {5, 6, 0, 0}, "5.6.0.1; rm -rf ~"},
      {"1.2.3.4.5", {1, 2, 3, 4}, "1.2.3.4.5"},   {"", {0, 0, 0, 0}, ""},
      {"<html>", {0, 0, 0, 0}, "<html>"},
  };
  for (const TCase& c : cases) {
    VersionCheck::TVersion v;
    ParseVersion(v, QString::fromLatin1(c.Text));
    EXPECT_EQ(v.FValue, QString::fromLatin1(c.Value)) << c.Text;
    EXPECT_EQ((std::array<qint32, 4>{v.FMajor, v.FMinor, v.FRelease, v.FBuild}),
              (std::array<qint32, 4>{c.Parts[0], c.Parts[1], c.Parts[2], c.Parts[3]}))
        << c.Text;
  }

  // Parts compare as numbers, so 5.10 is above 5.9 although it sorts below it as text. The last
  // pair rules out comparing by a 32-bit subtraction: 2147483647 - (-2147483648) is 4294967295,
  // which does not fit and would wrap to -1, turning the order round.
  struct TOrder {
    const char* A;
    const char* B;
    int Sign;
  } orders[] = {{"5.5.1", "5.5.1.0", 0},
                {"5.10.0.0", "5.9.3.1", 1},
                {"5.9.3.1", "5.10.0.0", -1},
                {"2147483647.0.0.0", "-2147483648.0.0.0", 1}};
  for (const TOrder& o : orders) {
    VersionCheck::TVersion a, b;
    ParseVersion(a, QString::fromLatin1(o.A));
    ParseVersion(b, QString::fromLatin1(o.B));
    const int c = CompareVersions(a, b);
    // Reduces the result to -1, 0 or 1, because only the sign of CompareVersions is relied on.
    EXPECT_EQ((c > 0) - (c < 0), o.Sign) << o.A << " vs " << o.B;
  }
}

TEST(VersionInfoTest, TheRunningProgramHasTheBuildsVersionAndOtherFilesNone) {
  using namespace FileVersionInfo;
  const QString self = QCoreApplication::applicationFilePath();
  TVersion* mine = GetVersionInfo(self);
  EXPECT_FALSE(mine->FileVersion().isEmpty());
  EXPECT_EQ(mine->FileVersion(), mine->ProductVersion());
  // Compares pointers, not texts: the same object has to come back for a path that differs only in
  // case. On a case-sensitive file system the upper-case path normally names no file, so the
  // lookup itself must ignore case.
  EXPECT_EQ(GetVersionInfo(self.toUpper()), mine);
  EXPECT_EQ(GetVersionInfo(QStringLiteral("/bin/SH")), GetVersionInfo(QStringLiteral("/bin/sh")));
  EXPECT_TRUE(GetVersionInfo(QStringLiteral("/bin/sh"))->FileVersion().isEmpty());
}

TEST(DownloadToolsTest, UrlsLocalPathsAndExecutables) {
  // The scheme is dropped in any case of letters and the rest is cut at its first slash, with a
  // port staying in the host. Without a slash nothing counts as host and the whole rest becomes
  // the path, as the third row shows.
  struct TSplit {
    const char* Url;
    const char* Host;
    const char* Path;
  } splits[] = {{"https://a.example/v5/x.txt", "a.example", "/v5/x.txt"},
                {"HTTPS://a.example:8443/", "a.example:8443", "/"},
                {"https://a.example", "", "a.example"}};
  for (const TSplit& s : splits) {
    QString host, path;
    SplitUrl(QString::fromLatin1(s.Url), host, path);
    EXPECT_EQ(host, QString::fromLatin1(s.Host)) << s.Url;
    EXPECT_EQ(path, QString::fromLatin1(s.Path)) << s.Url;
  }
  EXPECT_TRUE(IsLocalPath(QStringLiteral("/tmp/x")));
  EXPECT_TRUE(IsLocalPath(QStringLiteral("file:///tmp/x")));
  EXPECT_FALSE(IsLocalPath(QStringLiteral("https://a.example/x")));
  EXPECT_FALSE(IsLocalPath(QStringLiteral("tmp/x")));

  QTemporaryDir dir;
  // The first literal is split after \x7f because the E that follows is a hex digit and would be
  // read as part of the escape. A script needs both characters of "#!", so a lone "#" is no
  // program, and neither is an empty file.
  const std::pair<QByteArray, bool> files[] = {{QByteArray("\x7f"
                                                           "ELF\x02\x01",
                                                           6),
                                                true},
                                               {"#!/bin/sh\n", true},
                                               {"MZ\x90\x00", false},
                                               {"#", false},
                                               {"", false}};
  int n = 0;
  for (const auto& [content, executable] : files) {
    const QString name = dir.path() + QStringLiteral("/f%1").arg(n++);
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    // Closing writes out the buffered bytes. Without it the check could read a file that is still
    // empty.
    file.close();
    EXPECT_EQ(IsExecutableFile(name), executable) << content.toHex().constData();
  }
  EXPECT_FALSE(IsExecutableFile(dir.path() + QStringLiteral("/missing")));
}

TEST(DownloadToolsTest, FileMD5EqualsMd5sumInUpperCase) {
  QTemporaryDir dir;
  // Covers an empty file, a single byte, and both sides of the 64 KiB mark, where reading in
  // blocks may end on a full block or leave one byte over.
  for (const int size : {0, 1, 65536, 65537}) {
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
      data[i] = static_cast<char>((i * 7919) >> 3);
    const QString name = dir.path() + QStringLiteral("/data%1").arg(size);
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
    file.close();
    QProcess md5sum;
    md5sum.start(QStringLiteral("md5sum"), {name});
    ASSERT_TRUE(md5sum.waitForFinished(10000));
    const QString expected = QString::fromLatin1(md5sum.readAllStandardOutput().split(' ').first()).toUpper();
    // Guards the comparison below: if md5sum printed nothing, an empty expected text could
    // otherwise match an empty result.
    EXPECT_EQ(expected.size(), 32);
    EXPECT_EQ(GetFileMD5(name), expected) << size;
  }
}

TEST_F(UpdateCheckTest, TransfersAreSecureWholeAndOfStatus200Only) {
  const QByteArray body(25000, 'v');
  Server.Set("/ok", {200, body});
  Server.Set("/chunked", THttpsRoute::Chunked(body));
  Server.Set("/500", {500, "<html>oops</html>"});
  // Announces 60,000 bytes but delivers the 25,000 of body, so the transfer ends early and has to
  // count as failed even though data arrived.
  Server.Set("/cut", THttpsRoute::Cut(body, 60000));
  Server.Set("/to-http", THttpsRoute::Redirect(Server.Url("/ok").replace("https:", "http:").toLatin1()));
  Server.Set("/to-https", THttpsRoute::Redirect(Server.Url("/ok").toLatin1()));

  // RequireSize refuses an answer that does not announce its length: the chunked route passes
  // without it, with a total of -1, and fails with it. A redirect is followed to https: but not to
  // http:. Total is compared only for cases that succeed.
  struct TCase {
    const char* Path;
    bool RequireSize;
    bool Ok;
    qint64 Total;
  } cases[] = {
      {"/ok", true, true, 25000},     {"/chunked", false, true, -1},     {"/chunked", true, false, -1},
      {"/missing", false, false, -1}, {"/500", false, false, -1},        {"/cut", false, false, 60000},
      {"/to-http", false, false, -1}, {"/to-https", false, true, 25000},
  };
  for (const TCase& c : cases) {
    // Starts as true to show that the transfer clears the flag itself. A caller can therefore
    // reuse one flag after a cancel, but a value set before the start has no effect.
    std::atomic_bool abort{true};
    qint64 total = 0, lastRead = 0, received = 0;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    int progress = 0;
    const bool ok = DownloadToStream(Server.Url(QString::fromLatin1(c.Path)), c.RequireSize, buffer, abort, total,
                                     lastRead, received, [&](qint64, qint64) { ++progress; });
    EXPECT_EQ(ok, c.Ok) << c.Path;
    EXPECT_FALSE(abort) << c.Path << ": cleared when the transfer starts";
    if (c.Ok) {
      EXPECT_EQ(buffer.data(), body) << c.Path;
      EXPECT_EQ(total, c.Total) << c.Path;
      EXPECT_EQ(received, body.size()) << c.Path;
      EXPECT_LE(lastRead, 10000) << c.Path;
      // 25,000 bytes in blocks of at most 10,000 take at least three blocks, for example 10,000 +
      // 10,000 + 5,000.
      EXPECT_GE(progress, 3) << c.Path << ": once per block of at most 10,000 bytes";
    }
  }

  // An http: address, or one without a path, opens no connection at all; an unknown CA is refused.
  const int connections = Server.Connections();
  QString text;
  std::atomic_bool abort{false};
  qint64 total = 0, lastRead = 0, received = 0;
  EXPECT_FALSE(
      DownloadToString(Server.Url("/ok").replace("https:", "http:"), false, text, abort, total, lastRead, received));
  EXPECT_FALSE(DownloadToString(Server.Url(QString()), false, text, abort, total, lastRead, received));
  EXPECT_EQ(Server.Connections(), connections);
  // Comes last because without the test CA no transfer from this server can succeed any more in
  // this test.
  SetDownloadCaCertificates({});
  EXPECT_FALSE(DownloadToString(Server.Url("/ok"), false, text, abort, total, lastRead, received));
  EXPECT_TRUE(text.isEmpty());
}

TEST_F(UpdateCheckTest, ANewerVersionOpensTheDialogAndOtherOutcomesSpeakOnlyWhenAsked) {
  const QString mostRecent = QStringLiteral("You are running the most recent version of Quenlor Plurn (x64): ");
  const QString couldNot =
      QStringLiteral("Could not connect to https://home.example/. Please check your Internet connection.");
  // Both places are filled by one arg() call, so a percent sequence inside the address or the
  // answer is not taken for a place marker and replaced again.
  const auto noVersion = [&](const char* Answer) {
    return QStringLiteral("The answer of %1 is no version number: %2").arg(Info.UrlVersion, QLatin1String(Answer));
  };
  const QString tooLarge = QStringLiteral("The answer of %1 is too large for a version number.").arg(Info.UrlVersion);
  // An answer of any size is read only as far as a version number can go.
  const QByteArray huge = "5.6.0.1" + QByteArray(4 << 20, ' ');
  // One answer of the server and what the user sees. Silent suppresses messages but not the update
  // dialog. An answer that begins like a version but is none is quoted back, while an HTML page or
  // an empty body reads as a failed connection. 4294967297 is 2^32 + 1 and would become 1 if cut
  // to 32 bits, so "5.4294967297" must be refused and not read as 5.1.
  struct TCase {
    const char* Name;
    THttpsRoute Route;
    const char* Installed;
    bool Silent;
    QString Class; // empty: nothing shown
    QString Text;
  } cases[] = {
      {"newer, silent", {200, "5.6.0.1\r\n"}, "5.5.0.0", true, "TfrmWebUpdate", {}},
      {"newer, asked", {200, "5.6.0.1"}, "5.5.0.0", false, "TfrmWebUpdate", {}},
      {"newer, chunked", THttpsRoute::Chunked("5.10.0.0"), "5.9.3.1", false, "TfrmWebUpdate", {}},
      {"equal, asked", {200, "5.5.1"}, "5.5.1.0", false, "TMessageForm", mostRecent + "5.5.1.0."},
      {"equal, silent", {200, "5.5.1"}, "5.5.1.0", true, {}, {}},
      {"older, asked", {200, "5.4"}, "5.5.1.0", false, "TMessageForm", mostRecent + "5.5.1.0."},
      {"hostile text", {200, "5.6.0.1; rm -rf ~"}, "5.6.0.0", false, "TMessageForm", noVersion("5.6.0.1; rm -rf ~")},
      {"hostile text, silent", {200, "5.6.0.1; rm -rf ~"}, "5.6.0.0", true, {}, {}},
      {"part beyond 32 bits", {200, "5.4294967297"}, "5.5.0.0", false, "TMessageForm", noVersion("5.4294967297")},
      {"five parts", {200, "5.6.0.1.2"}, "5.5.0.0", false, "TMessageForm", noVersion("5.6.0.1.2")},
      {"largest parts", {200, "2147483647.0.0.0"}, "5.5.0.0", true, "TfrmWebUpdate", {}},
      {"too large, asked", {200, huge}, "5.5.0.0", false, "TMessageForm", tooLarge},
      {"too large, silent", THttpsRoute::Chunked(huge), "5.5.0.0", true, {}, {}},
      {"404, asked", {404, "5.9"}, "5.5.0.0", false, "TMessageForm", couldNot},
      {"404, silent", {404, "5.9"}, "5.5.0.0", true, {}, {}},
      {"500, asked", {500, "5.9"}, "5.5.0.0", false, "TMessageForm", couldNot},
      {"HTML page, asked", {200, "<html><body>Moved</body></html>"}, "5.5.0.0", false, "TMessageForm", couldNot},
      {"empty body, asked", {200, ""}, "5.5.0.0", false, "TMessageForm", couldNot},
  };
  for (const TCase& c : cases) {
    Server.Set("/v5/version.txt", c.Route);
    LastVersionCheck = QDateTime();
    const QList<TShown> shown = Check(QString::fromLatin1(c.Installed), c.Silent);
    if (c.Class.isEmpty()) {
      EXPECT_TRUE(shown.isEmpty()) << c.Name;
    } else {
      ASSERT_EQ(shown.size(), 1) << c.Name;
      EXPECT_EQ(shown[0].Class, c.Class) << c.Name;
      EXPECT_EQ(shown[0].Text, c.Text) << c.Name;
    }
    EXPECT_LE(LastVersionCheck.secsTo(QDateTime::currentDateTime()), 5) << c.Name;
  }

  // No server at all.
  Info.UrlVersion = QStringLiteral("https://127.0.0.1:1/v5/version.txt");
  QList<TShown> shown = Check(QStringLiteral("5.5.0.0"), false);
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown[0].Text, couldNot);
  EXPECT_TRUE(Check(QStringLiteral("5.5.0.0"), true).isEmpty());

  // An http: address opens no connection and counts as no answer.
  const int connections = Server.Connections();
  Info.UrlVersion = Server.Url(QStringLiteral("/v5/version.txt")).replace("https:", "http:");
  shown = Check(QStringLiteral("5.5.0.0"), false);
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown[0].Text, couldNot);
  EXPECT_EQ(Server.Connections(), connections);
}

TEST_F(UpdateCheckTest, OneCheckAtATimeAndARaisingCheckLeavesLaterOnesWorking) {
  Server.Set("/v5/version.txt", {200, "5.5.1.0"});
  QList<TShown> shown;
  {
    TDialogAnswers answers;
    answers.Add(Record(shown));
    answers.Add(Record(shown));
    StartVersionCheck(QStringLiteral("5.5.1.0"), Info, false);
    // Started while the first check is still running, this call must do nothing. The single dialog
    // and the single request counted below prove it, and the second queued answer would have
    // recorded a surplus dialog.
    StartVersionCheck(QStringLiteral("5.5.1.0"), Info, false);
    EXPECT_TRUE(VersionCheckRunning);
    EXPECT_TRUE(WaitFor([] { return !VersionCheckRunning; }));
    Settle(100);
  }
  EXPECT_EQ(shown.size(), 1);
  EXPECT_EQ(Server.Requests().count("/v5/version.txt"), 1);

  // Without the layout guide the message cannot be built: the result step raises, and the error is
  // reported rather than lost.
  QStringList reported;
  // The handler is process-wide and refers to the local list, so it has to be replaced before the
  // test returns. The replacement below turns any later reported exception into a test failure.
  SetExceptionHandler([&](std::exception_ptr Error) {
    try {
      std::rethrow_exception(Error);
    } catch (const std::exception& e) {
      reported.append(QString::fromUtf8(e.what()));
    }
  });
  UxGuideModuleStop();
  StartVersionCheck(QStringLiteral("5.5.1.0"), Info, false);
  // The running flag must fall even though the result step raises. If it stayed set, each later
  // check would be taken for a second one and ignored.
  EXPECT_TRUE(WaitFor([] { return !VersionCheckRunning; }));
  UxGuideModuleStart();
  SetExceptionHandler([](std::exception_ptr) { ADD_FAILURE() << "an exception was reported"; });
  ASSERT_EQ(reported.size(), 1);
  EXPECT_TRUE(reported[0].startsWith(QStringLiteral("Service factory not found"))) << qPrintable(reported[0]);
  shown = Check(QStringLiteral("5.5.1.0"), false);
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown[0].Class, QStringLiteral("TMessageForm"));
  // One request from the pair of starts, one from the check that raised and one from the check
  // after it.
  EXPECT_EQ(Server.Requests().count("/v5/version.txt"), 3);

  // The installed version is the running program's, as the build numbered it.
  Server.Set("/v5/version.txt", {200, "0.0.0.1"});
  shown.clear();
  {
    TDialogAnswers answers;
    answers.Add(Record(shown));
    CheckForUpdate(false, Info);
    EXPECT_TRUE(WaitFor([] { return !VersionCheckRunning; }));
  }
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown[0].Text,
            QStringLiteral("You are running the most recent version of Quenlor Plurn (x64): " DROQ_VERSION_TEXT "."));
}

TEST_F(UpdateCheckTest, AVerifiedSetupStartsOnlyAfterInstallAndThenTheMainWindowIsAskedToClose) {
  // The raw pointer serves for reading the count, while ownership goes to the application's form
  // list. It is valid until FreeApplicationForms() at the end of the test.
  auto* main = new TStandInMainForm;
  AddApplicationForm(std::unique_ptr<QWidget>(main));
  TfrmWebUpdate form;
  form.SetUpdateInfo(QStringLiteral("5.5.0.0"), QStringLiteral("5.6.0.0"), Info);
  form.show();
  EXPECT_TRUE(form.FManualDownloadLabel->isVisible());
  EXPECT_EQ(form.FWebVersionTextLabel->Caption(), QStringLiteral("5.6.0.0"));
  // The click returns only when the download has ended, which is why the captions can be checked
  // at once without waiting.
  form.FUpdateButton->click();

  EXPECT_EQ(form.FFileTextLabel->Caption(), SDownloadVerified);
  EXPECT_EQ(form.FUpdateButton->Caption(), SInstall);
  const QString folder = form.DownloadFolder();
  ASSERT_FALSE(folder.isEmpty());
  EXPECT_EQ(QFileInfo(folder).absolutePath(), QFileInfo(Temp.path()).absoluteFilePath());
  // Qt also reports the current user's rights as separate User flags, so these are masked off.
  // What remains must be the owner's read, write and execute only, with nothing for group or
  // others.
  EXPECT_EQ(QFile::permissions(folder) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  EXPECT_EQ(form.FileName(), folder + QStringLiteral("/setup.sh"));
  Settle(200);
  EXPECT_FALSE(QFile::exists(Marker)) << "nothing starts before Install";
  EXPECT_EQ(main->CloseRequests, 0);

  // The same button now installs: it starts the verified file, ends the dialog with mrOk and asks
  // the main window to close once.
  form.FUpdateButton->click();
  EXPECT_TRUE(WaitFor([&] { return QFile::exists(Marker); }));
  EXPECT_TRUE(WaitFor([&] { return main->CloseRequests == 1; }));
  EXPECT_EQ(form.result(), mrOk);
  EXPECT_EQ(QFile::permissions(form.FileName()) &
                ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  FreeApplicationForms();
}

TEST_F(UpdateCheckTest, EveryFailedDownloadShowsItsMessageLeavesNoFolderAndStartsNothing) {
  const QByteArray other = "#!/bin/sh\necho other\n";
  // Arrange changes one thing in an otherwise good update, so each row isolates one check. In the
  // signature rows the MD5 still matches, and in the MD5 rows the signature is valid. The last row
  // passes both, since ServeSetup signs its data, and fails only because the file is no program.
  struct TCase {
    const char* Name;
    std::function<void()> Arrange;
    QString Status;  // the status line, when no message shows
    QString Message; // the error message, when one shows
  } cases[] = {
      {"bad signature",
       [&] {
         // The length is right for Ed25519, so it is the content that gets refused and not the
         // size.
         Server.Set("/v5/setup.sh.sig", {200, QByteArray(64, 'S')});
       },
       SFailedSignatureCheck,
       {}},
      {"another file's signature",
       [&] {
         Server.Set("/v5/setup.sh.sig", {200, Key.Sign(other)});
       },
       SFailedSignatureCheck,
       {}},
      {"another key's signature",
       [&] {
         Server.Set("/v5/setup.sh.sig", {200, TTestKey().Sign(Installer)});
       },
       SFailedSignatureCheck,
       {}},
      {"signature 404",
       [&] {
         // The body is a valid signature, so only the status can cause the refusal. The 500 row
         // and the two installer status rows work the same way.
         Server.Set("/v5/setup.sh.sig", {404, Key.Sign(Installer)});
       },
       SFailedSignatureCheck,
       {}},
      {"signature 500",
       [&] {
         Server.Set("/v5/setup.sh.sig", {500, Key.Sign(Installer)});
       },
       SFailedSignatureCheck,
       {}},
      {"matching MD5, no signature", [&] { Info.UrlSignature.clear(); }, SFailedSignatureCheck, {}},
      {"lower-case MD5",
       [&] {
         Server.Set("/v5/setup.md5", {200, Md5Line(Installer, "setup.sh").toLower().toLatin1()});
       },
       SFailedMD5Check,
       {}},
      {"MD5 without a blank",
       [&] {
         // An empty name leaves a trailing blank that trimmed() removes, so the file holds the
         // correct hash and nothing else, and is still refused.
         Server.Set("/v5/setup.md5", {200, Md5Line(Installer, "").trimmed().toLatin1()});
       },
       SFailedMD5Check,
       {}},
      {"installer 404",
       [&] {
         Server.Set("/v5/setup.sh", {404, Installer});
       },
       {},
       SCannotDownloadData},
      {"installer 500",
       [&] {
         Server.Set("/v5/setup.sh", {500, Installer});
       },
       {},
       SCannotDownloadData},
      {"truncated installer",
       [&] { Server.Set("/v5/setup.sh", THttpsRoute::Cut(Installer.left(50000), Installer.size())); },
       {},
       SCannotDownloadData},
      {"redirect to http:",
       [&] {
         Server.Set("/v5/setup.sh", THttpsRoute::Redirect(Server.Url("/v5/x").replace("https:", "http:").toLatin1()));
       },
       {},
       SCannotDownloadData},
      {"signed file that is no program",
       [&] { ServeSetup("/v5/setup.sh", "MZ not for here"); },
       {},
       SErrorDownloadingFile},
  };
  for (const TCase& c : cases) {
    // The fixture's Arrange() has to run before the case's own. Otherwise a change to Info, such
    // as the cleared signature address, would carry over into the next rows.
    Arrange();
    c.Arrange();
    QList<TShown> shown;
    TDialogAnswers answers;
    answers.Add(Record(shown));
    TfrmWebUpdate form;
    form.SetUpdateInfo(QStringLiteral("5.5.0.0"), QStringLiteral("5.6.0.0"), Info);
    form.show();
    form.FUpdateButton->click();
    if (c.Message.isEmpty()) {
      EXPECT_EQ(form.FFileTextLabel->Caption(), c.Status) << c.Name;
      EXPECT_TRUE(shown.isEmpty()) << c.Name;
    } else {
      ASSERT_EQ(shown.size(), 1) << c.Name;
      EXPECT_EQ(shown[0].Text, c.Message) << c.Name;
    }
    // After a failure the dialog is back at its starting point: the button offers the download
    // again, no folder is remembered and none is left on disk.
    EXPECT_EQ(form.FUpdateButton->Caption(), SDownloadAndInstall) << c.Name;
    EXPECT_TRUE(form.FManualDownloadLabel->isVisible()) << c.Name;
    EXPECT_TRUE(form.DownloadFolder().isEmpty()) << c.Name;
    EXPECT_EQ(TempEntries(), QStringList()) << c.Name;
    Settle(100);
    EXPECT_FALSE(QFile::exists(Marker)) << c.Name;
  }
}

TEST_F(UpdateCheckTest, CancelStopsTheTransferAndTheDialogStaysOpenMeanwhile) {
  Server.Set("/v5/setup.sh", THttpsRoute::Stalled(Installer, 30000));
  TfrmWebUpdate form;
  form.SetUpdateInfo(QStringLiteral("5.5.0.0"), QStringLiteral("5.6.0.0"), Info);
  form.show();
  bool refusedWhileDownloading = false;
  // The click that starts the download does not return before the transfer ends, so the steps
  // during it run from a timer inside the click's event loop.
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    // Waits until some data has arrived, so that the cancel meets a transfer in progress and not
    // one about to start.
    if (!form.Downloading() || form.FProgressBar->Position() == 0)
      return;
    poll.stop();
    EXPECT_EQ(form.FUpdateButton->Caption(), SCancel);
    form.close();
    form.FEscapeAction->trigger();
    form.reject();
    // Closing the window, Escape and reject() must all have been refused by now. If the poll never
    // gets this far the variable stays false and the test fails.
    refusedWhileDownloading = form.isVisible() && form.Downloading();
    form.FUpdateButton->click();
  });
  poll.start();
  form.FUpdateButton->click();
  EXPECT_TRUE(refusedWhileDownloading);
  EXPECT_EQ(form.FFileTextLabel->Caption(), SDownloadAborted);
  EXPECT_EQ(form.FUpdateButton->Caption(), SDownloadAndInstall);
  EXPECT_EQ(TempEntries(), QStringList());
  EXPECT_FALSE(QFile::exists(Marker));
  // Idle again: Escape closes it.
  form.FEscapeAction->trigger();
  EXPECT_FALSE(form.isVisible());
}

TEST_F(UpdateCheckTest, HostileInstallerNamesStayInsideThePrivateFolder) {
  // The first name decodes to "../../x", which would lead out of the folder if used as a path. The
  // second has a quote and a bracket in it.
  for (const char* name : {"..%2F..%2Fx", "a\"b]"}) {
    Arrange();
    const QByteArray path = QByteArray("/v5/") + name;
    // The route is registered under the fully encoded path, the form in which a request carries
    // it, so that the server finds it.
    ServeSetup(QUrl(Server.Url(QString::fromLatin1(path))).path(QUrl::FullyEncoded).toLatin1(), Installer);
    Info.UrlInstaller = Server.Url(QString::fromLatin1(path));
    Info.UrlSignature = Info.UrlInstaller + QStringLiteral(".sig");
    // No answer is queued, so a dialog that opens here is counted as unexpected and fails the
    // check below.
    TDialogAnswers answers;
    TfrmWebUpdate form;
    form.SetUpdateInfo(QStringLiteral("5.5.0.0"), QStringLiteral("5.6.0.0"), Info);
    form.show();
    form.FUpdateButton->click();
    EXPECT_EQ(form.FFileTextLabel->Caption(), SDownloadVerified)
        << name << ": " << Server.Requests().last().constData();
    EXPECT_EQ(answers.Unexpected, 0) << name;
    ASSERT_FALSE(form.DownloadFolder().isEmpty()) << name;
    EXPECT_EQ(QFileInfo(form.FileName()).absolutePath(), form.DownloadFolder()) << name;
    EXPECT_FALSE(QFileInfo(form.FileName()).fileName().startsWith('.')) << name;
    EXPECT_EQ(TempEntries().size(), 1) << name;
    // The next round again expects exactly one entry in Temp, so this form's folder must be gone
    // once the form has been rejected and destroyed.
    form.reject();
  }
}

TEST_F(UpdateCheckTest, WithoutAKeyNothingIsDownloadedAndTheManualDownloadIsOffered) {
  SetUpdatePublicKey({});
  // A build may hold a key of its own that remains after the test's key is taken away. The case
  // tested here cannot arise then, so the test is skipped.
  if (HasUpdatePublicKey())
    GTEST_SKIP() << "this build holds a key";
  TfrmWebUpdate form;
  form.SetUpdateInfo(QStringLiteral("5.5.0.0"), QStringLiteral("5.6.0.0"), Info);
  form.show();
  EXPECT_FALSE(form.FUpdateButton->isEnabled());
  EXPECT_TRUE(form.FManualDownloadLabel->isVisible());
  // A click on the disabled button must not start anything. The empty request list covers the MD5
  // file and the signature as well as the setup file.
  form.FUpdateButton->click();
  EXPECT_TRUE(Server.Requests().isEmpty());
  EXPECT_EQ(TempEntries(), QStringList());
}
