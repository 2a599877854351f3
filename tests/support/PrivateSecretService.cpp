/*
 * Builds a throwaway desktop session in a temporary folder. The constructor writes a bus
 * configuration, starts dbus-daemon on it, hands the address the daemon prints to
 * gnome-keyring-daemon and puts that address into the process environment. It returns only after a
 * probe value has been protected through this whole chain. ClearSecret and Lock work from outside,
 * through command-line tools that inherit the changed environment and so reach the private bus.
 */
#include "PrivateSecretService.h"

#include "DataProtection.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <csignal>
#include <stdexcept>
#include <sys/prctl.h>

TPrivateSecretService::TPrivateSecretService() : FOldAddress(qgetenv("DBUS_SESSION_BUS_ADDRESS")) {
  if (!FDir.isValid())
    throw std::runtime_error("no temporary folder");
  QDir(FDir.path()).mkpath(QStringLiteral("home"));
  QDir(FDir.path()).mkpath(QStringLiteral("run"));
  // The XDG rules want the runtime folder open to its owner alone, mode 0700.
  QFile::setPermissions(FDir.filePath(QStringLiteral("run")),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const QString config = FDir.filePath(QStringLiteral("bus.conf"));
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly))
    throw std::runtime_error("cannot write the bus configuration");
  file.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
<type>session</type>
<listen>unix:path=%1</listen>
<auth>EXTERNAL</auth>
<policy context="default">
  <allow send_destination="*" eavesdrop="true"/>
  <allow eavesdrop="true"/>
  <allow own="*"/>
</policy>
</busconfig>
)")
                 .arg(FDir.filePath(QStringLiteral("bus")))
                 .toUtf8());
  // Closing flushes QFile's buffer; the daemon started below must find the whole configuration on
  // disk.
  file.close();

  // The daemons end with the test process, however it ends.
  for (QProcess* process : {&FBus, &FKeyring})
    process->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
  FBus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                                             QStringLiteral("--print-address=1")});
  // The daemon prints its address on standard output, so the first readable output means that the
  // address can be read.
  if (!FBus.waitForStarted(10000) || !FBus.waitForReadyRead(10000))
    throw std::runtime_error("dbus-daemon does not start: " + FBus.readAllStandardError().toStdString());
  // Trimmed because the line break would otherwise become part of the address.
  FAddress = FBus.readLine().trimmed();

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), FDir.filePath(QStringLiteral("home")));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), FDir.filePath(QStringLiteral("run")));
  env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(FAddress));
  env.remove(QStringLiteral("DISPLAY"));
  FKeyring.setProcessEnvironment(env);
  FKeyring.start(
      QStringLiteral("gnome-keyring-daemon"),
      {QStringLiteral("--unlock"), QStringLiteral("--components=secrets"), QStringLiteral("--foreground")});
  if (!FKeyring.waitForStarted(10000))
    throw std::runtime_error("gnome-keyring-daemon does not start");
  // The login keyring is made and unlocked with the password read from the standard input.
  FKeyring.write("test-password");
  FKeyring.waitForBytesWritten(5000);
  // Nothing in the written bytes marks the end of the password; closing the channel does.
  FKeyring.closeWriteChannel();

  // Must come before the probe, which runs in this process and needs the private bus.
  qputenv("DBUS_SESSION_BUS_ADDRESS", FAddress);
  // Ready once a value can be protected (which also makes the user's secret).
  const QDeadlineTimer deadline(20000);
  // Only EDataProtectionUnavailable is tried again; another exception leaves the constructor at
  // once. The deadline is looked at after a failed attempt, so at least one is made.
  for (;;) {
    try {
      TUserDataProtector protector;
      protector.Protect("probe");
      break;
    } catch (const EDataProtectionUnavailable& e) {
      if (deadline.hasExpired())
        throw std::runtime_error("the Secret Service does not answer: " + e.Message().toStdString() + "\n" +
                                 FKeyring.readAllStandardError().toStdString());
      // Waits while the daemon's pipes are served.
      FKeyring.waitForFinished(100);
    }
  }
}

// The keyring goes before the bus it talks over. The members are destroyed afterwards in reverse
// order, so FDir removes its folder once both daemons have been stopped.
TPrivateSecretService::~TPrivateSecretService() {
  Stop(FKeyring);
  Stop(FBus);
  // A null value means the variable was not set; one that was set but empty is put back as empty.
  if (FOldAddress.isNull())
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  else
    qputenv("DBUS_SESSION_BUS_ADDRESS", FOldAddress);
}

void TPrivateSecretService::ClearSecret() {
  Run(QStringLiteral("secret-tool"),
      {QStringLiteral("clear"), QStringLiteral("purpose"), QStringLiteral("settings")});
}
void TPrivateSecretService::Lock() {
  Run(QStringLiteral("dbus-send"),
      {QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--dest=org.freedesktop.secrets"),
       QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service.Lock"),
       QStringLiteral("array:objpath:/org/freedesktop/secrets/collection/login")});
}

void TPrivateSecretService::Run(const QString& Program, const QStringList& Arguments) {
  QProcess tool;
  tool.start(Program, Arguments);
  tool.closeWriteChannel();
  // waitForFinished also answers false when the program could not start, so a tool that is not
  // installed raises here too.
  if (!tool.waitForFinished(10000) || tool.exitCode() != 0)
    throw std::runtime_error(Program.toStdString() + " fails: " + tool.readAllStandardError().toStdString());
}

void TPrivateSecretService::Stop(QProcess& Process) {
  if (Process.state() == QProcess::NotRunning)
    return;
  Process.terminate();
  // SIGTERM gets five seconds, then SIGKILL follows; the second wait collects the killed process.
  if (!Process.waitForFinished(5000)) {
    Process.kill();
    Process.waitForFinished(5000);
  }
}

