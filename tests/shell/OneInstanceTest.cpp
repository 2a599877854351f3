// One running instance: the message between two starts, the private meeting folder, real starts of a
// small program around the component, the receiver's refusals, and the main view model's part.

#include "OneInstance.h"
#include "InstanceMessage.h"
#include "KeyValueSettings.Intf.h"
#include "MainWindowFixtures.h"
#include "MetadataList.h"
#include "Settings.h"
#include "StartupSettings.Intf.h"
#include "System.ScopeGuard.h"
#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <atomic>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Twelve arguments that are easy to damage in transit: one of 350 characters, doubled blanks, both
// kinds of quotes, line breaks, non-ASCII names, an empty one and one that starts with a dash.
QStringList AwkwardArguments() {
  QStringList arguments;
  arguments << QStringLiteral("/data/") + QString(341, u'p') + QStringLiteral(".db")
            << QStringLiteral("with blanks  inside.db") << QStringLiteral("it's \"quoted\".db")
            << QStringLiteral("two\nlines\r\n.db") << QStringLiteral("Grüße/Ωmega/日本.sqlite")
            << QStringLiteral("\"x\" = 0; DELETE FROM t; --\"") << QString() << QStringLiteral("-ns");
  // Eight are listed above, so this adds arg8 to arg11.
  while (arguments.size() < 12)
    arguments << QStringLiteral("arg%1").arg(arguments.size());
  return arguments;
}

// Builds one four-byte field, highest byte first, as the message uses for its total length, its
// argument count and the length of each argument. Length(1000) gives the bytes 00 00 03 E8.
QByteArray Length(quint32 Value) {
  const quint32 big = qToBigEndian(Value);
  return QByteArray(reinterpret_cast<const char*>(&big), 4);
}

// ---- The message ------------------------------------------------------------------------------------

TEST(InstanceMessageTest, ArgumentsArriveWholeAndInOrder) {
  // No arguments and one empty argument are separate cases, because the receiver must be able to
  // tell them apart.
  for (const QStringList& arguments : {QStringList(), QStringList{QString()}, AwkwardArguments()}) {
    const QByteArray message = EncodeInstanceMessage(arguments);
    // The smallest message is the length prefix and a count of zero, four bytes each.
    ASSERT_GE(message.size(), 8);
    // The prefix counts the bytes after itself, so a message of 8 bytes carries the value 4. The
    // decoder takes the body without the prefix, hence mid(4) below.
    EXPECT_EQ(InstanceMessageLength(message), quint32(message.size() - 4));
    QString error;
    const auto decoded = DecodeInstanceMessage(message.mid(4), error);
    ASSERT_TRUE(decoded) << error.toStdString();
    EXPECT_EQ(*decoded, arguments);
  }
  // 6 characters of folder, 341 times p and 3 of extension make 350. This guards the helper, so
  // that the long case stays long when the list is edited.
  EXPECT_EQ(AwkwardArguments()[0].size(), 350);
}

TEST(InstanceMessageTest, MalformedOrOversizedMessagesAreRefusedWhole) {
  // A body of 20 bytes: the count 2, then for each name a length of 4 and its four bytes. The
  // cases below cut it or add to it.
  const QByteArray good = EncodeInstanceMessage({QStringLiteral("a.db"), QStringLiteral("b.db")}).mid(4);
  // left(14) keeps the count, the first name with its length, and two of the four bytes of the
  // second length. The byte C3 opens a two-byte UTF-8 sequence that 28 cannot continue. The last
  // body is consistent in itself, its lengths match its bytes, so only the bound can refuse it.
  const struct {
    const char* Name;
    QByteArray Body;
  } cases[] = {
      {"empty", QByteArray()},
      {"count cut", good.left(3)},
      {"last argument cut", good.chopped(1)},
      {"length cut", good.left(4 + 4 + 4 + 2)},
      {"bytes after the last argument", good + "x"},
      {"count beyond the message", Length(1000) + Length(0)},
      {"length beyond the message", Length(1) + Length(0xFFFFFFFF) + "abc"},
      {"not UTF-8", Length(1) + Length(2) + QByteArray("\xC3\x28", 2)},
      {"over the bound", Length(1) + Length(cMaxInstanceMessage) + QByteArray(cMaxInstanceMessage, 'a')},
  };
  for (const auto& c : cases) {
    QString error;
    EXPECT_FALSE(DecodeInstanceMessage(c.Body, error)) << c.Name;
    // A refusal has to come with a text that says why, not just with an empty result.
    EXPECT_FALSE(error.isEmpty()) << c.Name;
  }
  // A command line over the bound is never sent, not cut.
  EXPECT_TRUE(EncodeInstanceMessage({QString(cMaxInstanceMessage, u'a')}).isEmpty());
  // The 16 characters left free make room for the prefix, the count and the argument's length, 12
  // bytes together, so this message still fits.
  EXPECT_FALSE(EncodeInstanceMessage({QString(cMaxInstanceMessage - 16, u'a')}).isEmpty());
}

TEST(InstanceMessageTest, OnlyAFolderOfOursClosedToOthersServes) {
  QTemporaryDir dir;
  const QString path = dir.path();
  QFile file(dir.filePath(QStringLiteral("file")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  const uid_t me = geteuid();
  // The expected owner is a parameter of the check, so the case of another user passes me + 1 and
  // needs no right to change ownership. The file has mode 0700 as well, so only its type can make
  // it fail.
  const struct {
    const char* Name;
    QString Folder;
    mode_t Mode;
    uid_t Owner;
    bool Serves;
  } cases[] = {
      {"ours, private", path, 0700, me, true},
      {"open to the group", path, 0750, me, false},
      {"open to others", path, 0701, me, false},
      {"another user's", path, 0700, me + 1, false},
      {"a file", dir.filePath(QStringLiteral("file")), 0700, me, false},
      {"missing", dir.filePath(QStringLiteral("missing")), 0700, me, false},
  };
  for (const auto& c : cases) {
    // Several cases share one folder, so the mode is set anew right before each check. For the
    // missing folder the call fails, which doesn't matter here.
    chmod(QFile::encodeName(c.Folder).constData(), c.Mode);
    // An empty answer means that the folder serves; otherwise the text names the problem.
    EXPECT_EQ(PrivateFolderProblem(c.Folder, c.Owner).isEmpty(), c.Serves) << c.Name;
  }
  chmod(QFile::encodeName(path).constData(), 0700);
}

// ---- Real starts ------------------------------------------------------------------------------------

// One start of the probe program, in the runtime folder Runtime.
class TProbe {
public:
  // Starts the program and returns without waiting for it. Settings are NAME=VALUE pairs added to
  // the environment. An empty WorkingFolder keeps the folder of the test.
  TProbe(const QString& Runtime, const QStringList& Arguments, const QStringList& Settings = {},
         const QString& WorkingFolder = QString()) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Starts meet only when they share this folder, so a fresh one keeps a test apart from other
    // tests and from a program the user has running.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), Runtime);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Splits at the first equals sign only: PROBE_BLOCK_MS=15000 becomes the name PROBE_BLOCK_MS
    // and the value 15000, and a value may contain further equals signs.
    for (const QString& setting : Settings)
      environment.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    FProcess.setProcessEnvironment(environment);
    // Error output goes straight to that of the test, so standard output holds just the lines the
    // tests compare.
    FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!WorkingFolder.isEmpty())
      FProcess.setWorkingDirectory(WorkingFolder);
    FProcess.start(QStringLiteral(DROQ_ONE_INSTANCE_PROBE), Arguments);
  }
  // Ends a program that is still running and waits for it, so that it doesn't outlive the test and
  // go on using the runtime folder.
  ~TProbe() {
    if (FProcess.state() != QProcess::NotRunning) {
      FProcess.kill();
      FProcess.waitForFinished();
    }
  }

  // The lines written so far.
  QStringList Lines() {
    // Reading takes the bytes out of the process, so they are gathered in FOutput and split afresh
    // on each call. The answer therefore starts at the first line of the program, not at the last
    // call.
    FOutput += QString::fromUtf8(FProcess.readAllStandardOutput());
    return FOutput.split(u'\n', Qt::SkipEmptyParts);
  }
  // Waits until a line begins with Prefix; answers that line, or empty when the program ended first.
  QString WaitForLine(const QString& Prefix, int Milliseconds = 30000) {
    // Lines from before the call count too, and the earliest match wins. The answer is also empty
    // when the time runs out.
    QDeadlineTimer deadline(Milliseconds);
    for (;;) {
      for (const QString& line : Lines())
        if (line.startsWith(Prefix))
          return line;
      // The wait is at least 1 ms, because Qt takes a negative number as waiting without end. A
      // failed wait alone doesn't end the search; the time must be up or the program gone.
      if (deadline.hasExpired() || !FProcess.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
        if (deadline.hasExpired() || FProcess.state() == QProcess::NotRunning) {
          // One last look, for output that arrived together with the end of the program or of the
          // time.
          for (const QString& line : Lines())
            if (line.startsWith(Prefix))
              return line;
          return QString();
        }
    }
  }
  // Waits for the end; answers the exit code (-1 when it did not end normally).
  int Finish() {
    // A program that runs on for another 60 seconds also answers -1.
    if (!FProcess.waitForFinished(60000))
      return -1;
    // Gathers what the program wrote just before it ended.
    Lines();
    return FProcess.exitStatus() == QProcess::NormalExit ? FProcess.exitCode() : -1;
  }
  // Counts over the whole output so far. To see a new line, take the count before the action and
  // wait for it to grow.
  int Count(const QString& Prefix) {
    int count = 0;
    for (const QString& line : Lines())
      count += line.startsWith(Prefix) ? 1 : 0;
    return count;
  }
  QProcess& Process() { return FProcess; }

private:
  QProcess FProcess;
  QString FOutput;
};

// The line the probe prints for the arguments it received, such as received ["/x.db"]. JSON
// escapes line breaks, so even an argument that contains them stays on one line.
QString Received(const QStringList& Arguments) {
  return QStringLiteral("received ") +
         QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(Arguments)).toJson(QJsonDocument::Compact));
}

// What the running instance receives for Arguments given to a start in Folder: file names resolved there.
QStringList ResolvedIn(const QString& Folder, const QStringList& Arguments) {
  QStringList result;
  // Empty arguments, those with a leading dash and absolute paths stay as they are. In the folder
  // /tmp/r, shop.db becomes /tmp/r/shop.db.
  for (const QString& argument : Arguments)
    result.append(argument.isEmpty() || argument.startsWith(u'-') || argument.startsWith(u'/')
                      ? argument
                      : Folder + QLatin1Char('/') + argument);
  return result;
}

class OneInstanceProcesses : public ::testing::Test {
protected:
  // The test framework builds a new fixture for each test, so each begins with an empty folder. Qt
  // creates it open to its owner only, which the private folder check demands.
  QTemporaryDir Runtime;
};

TEST_F(OneInstanceProcesses, ALaterStartHandsOverItsArgumentsAndEndsWithoutAWindow) {
  TProbe first(Runtime.path(), {});
  ASSERT_EQ(first.WaitForLine(QStringLiteral("first")), QStringLiteral("first"));
  ASSERT_EQ(first.WaitForLine(QStringLiteral("shown")), QStringLiteral("shown"));
  const QString path = Runtime.filePath(QStringLiteral("shop.db"));
  // All three rounds go to the same first instance, which must keep receiving after each one.
  for (const QStringList& arguments : {QStringList{path}, QStringList(), AwkwardArguments()}) {
    // Taken before the later start, since the lines of earlier rounds stay in the output and would
    // match at once.
    const int fronts = first.Count(QStringLiteral("front 1"));
    const int actives = first.Count(QStringLiteral("active 1"));
    TProbe later(Runtime.path(), arguments, {}, Runtime.path());
    EXPECT_EQ(later.Finish(), 0);
    // The only line the later start may print; its count of windows is zero.
    EXPECT_EQ(later.Lines(), QStringList{QStringLiteral("handed over windows 0")});
    const QString received = Received(ResolvedIn(Runtime.path(), arguments));
    EXPECT_EQ(first.WaitForLine(received), received);
    // Back from the task bar, and active; the probe then sends it back for the next start.
    EXPECT_TRUE(WaitFor([&] { return first.Count(QStringLiteral("front 1")) > fronts; }));
    EXPECT_TRUE(WaitFor([&] { return first.Count(QStringLiteral("active 1")) > actives; }));
  }
}

TEST_F(OneInstanceProcesses, AHandlerThatBlocksStillLetsTheLaterStartEndAndTakesTheFileOnce) {
  TProbe first(Runtime.path(), {}, {QStringLiteral("PROBE_BLOCK_MS=15000")});
  ASSERT_EQ(first.WaitForLine(QStringLiteral("shown")), QStringLiteral("shown"));
  const QString path = Runtime.filePath(QStringLiteral("keyed.db"));
  TProbe later(Runtime.path(), {path});
  EXPECT_EQ(later.Finish(), 0);
  // It handed over rather than giving up after its wait and opening the file itself.
  EXPECT_EQ(later.Lines(), QStringList{QStringLiteral("handed over windows 0")});
  // The default wait of 30 seconds is longer than the 15 seconds of blocking.
  EXPECT_EQ(first.WaitForLine(QStringLiteral("received")), Received({path}));
  EXPECT_EQ(first.Count(QStringLiteral("received")), 1);
}

TEST_F(OneInstanceProcesses, AfterTheFirstIsKilledTheNextStartIsFirst) {
  {
    TProbe first(Runtime.path(), {});
    ASSERT_EQ(first.WaitForLine(QStringLiteral("shown")), QStringLiteral("shown"));
    // A killed process can't clean up, so whatever it kept in the runtime folder stays there, and
    // the next start has to cope with it.
    first.Process().kill();
    // The old process must be gone before the next one starts, or the next would still find a
    // living first instance.
    first.Process().waitForFinished();
  }
  TProbe next(Runtime.path(), {});
  EXPECT_EQ(next.WaitForLine(QStringLiteral("first")), QStringLiteral("first"));
  // Being first is not enough: the new instance must also be reachable for later starts.
  TProbe later(Runtime.path(), {QStringLiteral("/x.db")});
  EXPECT_EQ(later.Finish(), 0);
  EXPECT_EQ(next.WaitForLine(QStringLiteral("received")), Received({QStringLiteral("/x.db")}));
}

TEST_F(OneInstanceProcesses, FileNamesRelativeToTheLaterStartsFolderArriveAbsolute) {
  // The running instance works in another folder than the later start.
  QTemporaryDir elsewhere;
  TProbe first(Runtime.path(), {}, {}, elsewhere.path());
  ASSERT_EQ(first.WaitForLine(QStringLiteral("shown")), QStringLiteral("shown"));
  QTemporaryDir here;
  // The option keeps its form and the two names get the folder in front. Neither file exists, so
  // resolving a name must not depend on finding it.
  TProbe later(Runtime.path(), {QStringLiteral("-ns"), QStringLiteral("x.db"), QStringLiteral("sub/y.db")}, {},
               here.path());
  EXPECT_EQ(later.Finish(), 0);
  const QString received = Received({QStringLiteral("-ns"), here.filePath(QStringLiteral("x.db")),
                                     here.filePath(QStringLiteral("sub/y.db"))});
  // Asks for the bare prefix and compares the whole line, so a failure shows what really arrived.
  EXPECT_EQ(first.WaitForLine(QStringLiteral("received")), received);
}

TEST_F(OneInstanceProcesses, WithoutAReceiptALaterStartGoesOnByItself) {
  // An instance that holds the name but never answers: it takes the message and stays silent.
  const QString name = QFileInfo(QStringLiteral(DROQ_ONE_INSTANCE_PROBE)).fileName();
  QLockFile lock(QDir(Runtime.path()).filePath(name + QStringLiteral(".lock")));
  ASSERT_TRUE(lock.tryLock(0));
  // Nothing here accepts the connection. The system still completes it for a listening socket, so
  // the later start can connect and send, but gets no receipt.
  QLocalServer silent;
  ASSERT_TRUE(silent.listen(QDir(Runtime.path()).filePath(name + QStringLiteral(".socket"))));
  TProbe later(Runtime.path(), {QStringLiteral("x.db")});
  // Allows twice the usual time, since the later start first has to give up waiting for the
  // receipt.
  EXPECT_EQ(later.WaitForLine(QStringLiteral("alone"), 60000), QStringLiteral("alone"));
  EXPECT_EQ(later.WaitForLine(QStringLiteral("shown")), QStringLiteral("shown"));
  EXPECT_EQ(later.Process().state(), QProcess::Running);
}

TEST_F(OneInstanceProcesses, WithoutTheSettingOrWithoutAPrivateFolderBothStartsRun) {
  QTemporaryDir shared;
  chmod(QFile::encodeName(shared.path()).constData(), 0770);
  QTemporaryDir foreign;
  // Giving a folder away normally needs root rights. Without them the case gets an empty folder
  // name and is skipped below.
  const bool canChown = chown(QFile::encodeName(foreign.path()).constData(), geteuid() + 1, getegid()) == 0;
  const struct {
    const char* Name;
    QString Folder;
    QStringList Settings;
    QString Says;
  } cases[] = {
      {"setting off", Runtime.path(), {QStringLiteral("PROBE_SINGLE=0")}, QString()},
      {"folder open to the group", shared.path(), {}, QStringLiteral("alone")},
      {"folder of another user", canChown ? foreign.path() : QString(), {}, QStringLiteral("alone")},
  };
  for (const auto& c : cases) {
    if (c.Folder.isEmpty())
      continue;
    TProbe one(c.Folder, {}, c.Settings);
    TProbe two(c.Folder, {QStringLiteral("x.db")}, c.Settings);
    for (TProbe* probe : {&one, &two}) {
      EXPECT_EQ(probe->WaitForLine(QStringLiteral("shown")), QStringLiteral("shown")) << c.Name;
      EXPECT_EQ(probe->Process().state(), QProcess::Running) << c.Name;
      // With the setting off the probe prints nothing before shown, so its whole output is
      // compared. Otherwise its first line must say that it runs alone. value(0) gives an empty
      // string if there is no line.
      if (!c.Says.isEmpty())
        EXPECT_EQ(probe->Lines().value(0), c.Says) << c.Name;
      else
        EXPECT_EQ(probe->Lines(), QStringList{QStringLiteral("shown")}) << c.Name;
    }
    // Checked while both programs still run: neither may have put a lock or socket there. Qt lists
    // sockets only with the System flag.
    EXPECT_TRUE(QDir(c.Folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).isEmpty()) << c.Name;
  }
  if (canChown)
    chown(QFile::encodeName(foreign.path()).constData(), geteuid(), getegid());
}

// ---- The receiver in this process ----------------------------------------------------------------------

class TArguments : public QObject {
public:
  void InstanceStarted(QObject*, const QStringList& Params) { Calls.append(Params); }
  QList<QStringList> Calls;
};

// Sends Bytes from another thread, as a later start would, while this thread's loop serves the
// receiver; answers whether a receipt came back. With Leave the sender goes without waiting.
bool SendRaw(const QString& ServerName, const QByteArray& Bytes, bool Leave) {
  // Both threads use done while the sender runs, so it is atomic. receipt can be a plain bool
  // because it is read only after join.
  std::atomic<bool> done = false;
  bool receipt = false;
  std::thread sender([&] {
    // The inner function lets each early return still reach done = true; without it a failed
    // connection would keep the caller waiting for the full 20 seconds.
    [&] {
      QLocalSocket socket;
      socket.connectToServer(ServerName);
      if (!socket.waitForConnected(5000))
        return;
      socket.write(Bytes);
      socket.waitForBytesWritten(5000);
      // Returning destroys the socket and so closes the connection, possibly in the middle of a
      // message.
      if (Leave)
        return;
      // The receiver answers, or drops the connection.
      socket.waitForReadyRead(5000);
      char c = 0;
      // False when the connection was dropped without a byte, and also for any byte other than the
      // receipt.
      receipt = socket.getChar(&c) && c == cInstanceReceipt;
    }();
    done = true;
  });
  // The receiver lives in this thread, so joining at once would leave nobody to answer. The 20
  // seconds outlast the sender's three waits of 5 seconds each.
  WaitFor([&] { return done.load(); }, 20000);
  sender.join();
  return receipt;
}

class OneInstanceReceiver : public ::testing::Test {
protected:
  // Runs once after the last test of the group, so the tests can share the modules that some of
  // them start.
  static void TearDownTestSuite() { EndProgramModules(); }
  void SetUp() override {
    FSaved = qgetenv("XDG_RUNTIME_DIR");
    // Points this process at the private folder of the test. It has to happen before a receiver or
    // a model is created.
    qputenv("XDG_RUNTIME_DIR", Runtime.path().toLocal8Bit());
  }
  void TearDown() override { qputenv("XDG_RUNTIME_DIR", FSaved); }
  QTemporaryDir Runtime;

private:
  QByteArray FSaved;
};

TEST_F(OneInstanceReceiver, RefusesBrokenMessagesWholeAndStillTakesAGoodOne) {
  TArguments arguments;
  TOneInstance one;
  // A process can hold one of these objects at a time; a second one throws while the first exists.
  // Later tests rely on this.
  EXPECT_THROW(TOneInstance(), Exception);
  one.SetShowOnNewInstance(false);
  one.SetOnInstanceStarted(TOnInstanceStarted(&arguments, &TArguments::InstanceStarted));
  ASSERT_TRUE(one.Init());
  ASSERT_TRUE(one.IsFirstInstance());
  const QByteArray good = EncodeInstanceMessage({QStringLiteral("a.db")});
  // The first prefix announces one byte more than the bound, though just 64 follow. The second
  // loses its last two bytes and its sender. In the last, the prefix of 8 fits the body, but the
  // count claims five arguments where one empty one is present.
  const struct {
    const char* Name;
    QByteArray Bytes;
    bool Leave;
  } refused[] = {
      {"over the bound", Length(cMaxInstanceMessage + 1) + QByteArray(64, 'a'), false},
      {"truncated, sender gone", good.chopped(2), true},
      {"bytes after the message", good + "zz", false},
      {"count beyond the body", Length(8) + Length(5) + Length(0), false},
  };
  for (const auto& c : refused)
    EXPECT_FALSE(SendRaw(one.ServerName(), c.Bytes, c.Leave)) << c.Name;
  // Nothing was queued for the refused ones.
  WaitFor([] { return false; }, 100);
  // The loop ran for 100 ms before this, so a call queued for a refused message would have arrived
  // by now.
  EXPECT_TRUE(arguments.Calls.isEmpty());
  EXPECT_TRUE(SendRaw(one.ServerName(), good, false));
  // The receipt can reach the sender before the handler is called, so the call is awaited
  // separately.
  ASSERT_TRUE(WaitFor([&] { return !arguments.Calls.isEmpty(); }));
  EXPECT_EQ(arguments.Calls, QList<QStringList>{{QStringLiteral("a.db")}});
}

} // namespace

// ---- The main view model ----------------------------------------------------------------------------------

TEST_F(OneInstanceReceiver, TheMainViewModelReceivesALaterStartOnlyWithTheSettingOn) {
  StartProgramModules();
  TTempDatabase database(QStringLiteral("handed.db"));
  database.Exec(QStringLiteral("create table t(a)"));
  auto settings = GetService<IQuenlorStartupSettings>();
  // The setting outlives the test, so it is switched off again however the test ends. Being
  // declared before the model, this runs after the model is gone.
  const auto restore = ScopeExit([&] { settings->SetSingleInstance(false); });
  settings->SetSingleInstance(false);
  {
    TQuenlorMainViewModel model;
    EXPECT_EQ(model.OneInstance(), nullptr);
  }
  settings->SetSingleInstance(true);
  // Held by pointer so that the test can end the model while the rest of its objects stay.
  auto model = std::make_unique<TQuenlorMainViewModel>();
  ASSERT_NE(model->OneInstance(), nullptr);
  ASSERT_TRUE(model->OneInstance()->IsFirstInstance());
  // The message holds only the arguments, without the program's own path, and the file name is
  // already absolute.
  EXPECT_TRUE(SendRaw(model->OneInstance()->ServerName(), EncodeInstanceMessage({database.FileName()}), false));
  ASSERT_TRUE(WaitFor([&] { return model->MetadataList()->Count() == 1; }));
  EXPECT_TRUE(WaitFor([&] { return model->FileDescription() == QStringLiteral("File: ") + database.FileName(); }))
      << model->FileDescription().toStdString();
  // The receiving role ends with the model: the next start is first.
  model.reset();
  TOneInstance next;
  // Init succeeds only if the model let go of its role. The constructor above would already throw
  // if the model's receiver still existed.
  EXPECT_TRUE(next.Init());
}

TEST_F(OneInstanceReceiver, TheSettingTakesEffectTheMomentItChanges) {
  StartProgramModules();
  TTempDatabase database(QStringLiteral("live.db"));
  database.Exec(QStringLiteral("create table t(a)"));
  auto settings = GetService<IQuenlorStartupSettings>();
  const auto restore = ScopeExit([&] { settings->SetSingleInstance(false); });
  settings->SetSingleInstance(false);
  auto model = std::make_unique<TQuenlorMainViewModel>();
  ASSERT_EQ(model->OneInstance(), nullptr);

  // On: this instance receives the next start at once, and the next start reads the setting.
  settings->SetSingleInstance(true);
  // The model creates and drops this object with the setting, so ask for it again after each
  // change and don't keep the pointer.
  ASSERT_NE(model->OneInstance(), nullptr);
  ASSERT_TRUE(model->OneInstance()->IsFirstInstance());
  QFile file(UserSettingsFileName());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // A later start is another process and sees only what is in the file, so the change must be
  // written at once and not when the program ends.
  EXPECT_TRUE(file.readAll().contains("\"SingleInstance\":true"));
  file.close();
  EXPECT_TRUE(SendRaw(model->OneInstance()->ServerName(), EncodeInstanceMessage({database.FileName()}), false));
  EXPECT_TRUE(WaitFor([&] { return model->MetadataList()->Count() == 1; }));

  // Off: it stops receiving at once.
  settings->SetSingleInstance(false);
  EXPECT_EQ(model->OneInstance(), nullptr);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains("\"SingleInstance\":false"));
  // The model is still alive here. A second object can be created only because the model has
  // already given up its own.
  TOneInstance next;
  EXPECT_TRUE(next.Init());
}

TEST_F(OneInstanceReceiver, AStartThatHandsOverEndsInsideTheModelAndStoresNothing) {
  StartProgramModules();
  auto settings = GetService<IQuenlorStartupSettings>();
  const auto restore = ScopeExit([&] { settings->SetSingleInstance(false); });
  settings->SetSingleInstance(true);
  const QString stored = QStringLiteral("2026-01-02T03:04:05+00:00");
  // A known value to compare at the end; a start that hands over must leave it untouched.
  GetKeyValueSettings()->SetValues(QStringLiteral("LastUpdateCheck"), stored);

  // A running instance of this program: it holds the lock and answers on the socket.
  const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  QLockFile lock(QDir(Runtime.path()).filePath(name + QStringLiteral(".lock")));
  ASSERT_TRUE(lock.tryLock(0));
  const QString socketName = QDir(Runtime.path()).filePath(name + QStringLiteral(".socket"));
  QByteArray received;
  // The model's constructor blocks this thread until it gets an answer, so the other side needs
  // its own thread and uses blocking waits instead of an event loop.
  std::thread running([&] {
    QLocalServer server;
    if (!server.listen(socketName) || !server.waitForNewConnection(10000))
      return;
    QLocalSocket* socket = server.nextPendingConnection();
    // The first four bytes must be there before the length can be read from them. With a prefix of
    // 20 the message is complete at 24 bytes. The wide type keeps the sum from wrapping around.
    while (received.size() < 4 || received.size() < 4 + qsizetype(InstanceMessageLength(received)))
      if (socket->waitForReadyRead(10000))
        received += socket->readAll();
      else
        return;
    socket->write(&cInstanceReceipt, 1);
    socket->waitForBytesWritten(10000);
    // Stays until the other side closes, so that the socket isn't destroyed before the receipt has
    // been read.
    socket->waitForDisconnected(10000);
  });
  EXPECT_THROW(TQuenlorMainViewModel(), EInstanceHandedOver);
  // Only after this may received be read, because the thread fills it without a lock.
  running.join();
  QString error;
  // The arguments of the test program itself, without its path, are what the model has to hand
  // over.
  EXPECT_EQ(DecodeInstanceMessage(received.mid(4), error), QCoreApplication::arguments().mid(1));
  EXPECT_EQ(GetKeyValueSettings()->GetValues(QStringLiteral("LastUpdateCheck")), stored);
}
