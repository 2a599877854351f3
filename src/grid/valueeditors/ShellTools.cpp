/*
 * Hands a file either to the desktop's default program or to one picked from a list of matching
 * applications. For the list, the file's MIME type is widened to its aliases and ancestors, the
 * desktop entries below the application folders are parsed one by one, and the matching ones are
 * sorted for the chooser. The Exec line of the chosen entry is then split into a program and its
 * arguments, which start as a detached process. Entry text is decoded in two stages that must stay
 * in this order: value escapes while the entry is read, quoting and field codes when the command
 * is built.
 */
#include "ShellTools.h"

#include "Button.h"
#include "MessageDlg.h"
#include "SysUtils.h"
#include "UI.Application.h"
#include "UI.UxGuide.Intf.h"
#include "ViewForm.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QLocale>
#include <QMimeDatabase>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QString Tr(const char* Text) { return QCoreApplication::translate("ShellTools", Text); }

// The string escapes of desktop entry values: \s, \n, \t, \r and \\.
QString UnescapeValue(const QString& Value) {
  // An unknown escape keeps its backslash, and so does a backslash at the very end. This matters
  // for Exec: a \" passes through here unchanged and is resolved later, inside quotes, by
  // DesktopExecArguments.
  QString result;
  result.reserve(Value.size());
  for (qsizetype i = 0; i < Value.size(); ++i) {
    const QChar c = Value[i];
    if (c != QLatin1Char('\\') || i + 1 == Value.size()) {
      result += c;
      continue;
    }
    const QChar next = Value[++i];
    switch (next.unicode()) {
    case 's': result += QLatin1Char(' '); break;
    case 'n': result += QLatin1Char('\n'); break;
    case 't': result += QLatin1Char('\t'); break;
    case 'r': result += QLatin1Char('\r'); break;
    case '\\': result += QLatin1Char('\\'); break;
    default:
      result += c;
      result += next;
    }
  }
  return result;
}

bool IsTrue(const QString& Value) { return Value.trimmed() == QLatin1String("true"); }

// An absolute path must be an executable file itself; a bare name is looked up in the executable
// search path.
bool ProgramExists(const QString& Program) {
  if (QDir::isAbsolutePath(Program)) {
    const QFileInfo info(Program);
    return info.isFile() && info.isExecutable();
  }
  return !QStandardPaths::findExecutable(Program).isEmpty();
}

// The chooser of Open with: the applications by name, OK starts the selected one.
class TfrmOpenWith : public TViewForm {
public:
  // Rows are added in the order of Applications and the list is not sorted afterwards, so the row
  // number that Selected returns is also the index into the caller's list.
  TfrmOpenWith(QWidget* Owner, const QString& FileName, const QList<TDesktopApplication>& Applications)
      : TViewForm(Owner) {
    setObjectName(QStringLiteral("OpenWith"));
    SetCaption(Tr("Open with"));
    const std::shared_ptr<IUxGuide> guide = GetUxGuide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(guide->GetSpacingDialogBoxMarginHorz(), guide->GetSpacingDialogBoxMarginVert(),
                               guide->GetSpacingDialogBoxMarginHorz(), guide->GetSpacingDialogBoxMarginVert());
    layout->setSpacing(guide->GetSpacingUnrelatedControlsVert());
    FList = new QListWidget(this);
    FList->setObjectName(QStringLiteral("ApplicationList"));
    FList->setToolTip(QDir::toNativeSeparators(FileName));
    for (const TDesktopApplication& application : Applications) {
      auto* item = new QListWidgetItem(QIcon::fromTheme(application.Icon), application.Name, FList);
      item->setToolTip(application.Id);
    }
    // Row 0 exists because ShowOpenWithDialog returns before building the chooser when there are
    // no applications. With it preselected, Enter on the default button starts the first one.
    FList->setCurrentRow(0);
    layout->addWidget(FList, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(guide->GetSpacingBetweenButtonsHorz());
    buttons->addStretch(1);
    auto* ok = new TDroqButton(this);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->SetCaption(Tr("OK"));
    ok->SetModalResult(mrOk);
    ok->SetDefault(true);
    auto* cancel = new TDroqButton(this);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    cancel->SetCaption(Tr("Cancel"));
    cancel->SetModalResult(mrCancel);
    cancel->SetCancel(true);
    for (TDroqButton* button : {ok, cancel}) {
      button->setFixedSize(button->GetOptimalWidth(), guide->GetCommandButtonHeight());
      buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    // A double click goes through the OK button, so it ends the dialog with the same modal result
    // as a click on it.
    QObject::connect(FList, &QListWidget::itemDoubleClicked, ok, [ok] { ok->click(); });
    resize(360, 400);
  }
  int Selected() const { return FList->currentRow(); }

private:
  QListWidget* FList;
};

} // namespace

QStringList ApplicationFolders() { return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation); }

// Collects the keys of the main group first and judges the entry only after the loop, since keys
// may come in any order. On false, Application may already be partly filled, so callers must use
// it only on true.
bool ReadDesktopEntry(const QString& FileName, TDesktopApplication& Application) {
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
    return false;
  QTextStream in(&file);
  bool inEntry = false;
  QString type, name, localName, tryExec;
  // Hidden and NoDisplay share this flag, and it only ever goes up: a NoDisplay=false after
  // Hidden=true does not bring the entry back.
  bool hidden = false;
  const QString locale = QLocale().name();
  // For the locale "de_DE" this is "de", so the name is taken from Name[de_DE], then Name[de],
  // then plain Name.
  const QString language = locale.section(QLatin1Char('_'), 0, 0);
  QString languageName;
  Application = TDesktopApplication();
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
      continue;
    if (line.startsWith(QLatin1Char('['))) {
      // The next group header ends the reading. Later groups, such as those for extra actions,
      // have Name and Exec keys of their own that would overwrite the main ones.
      if (inEntry)
        break;
      inEntry = line == QLatin1String("[Desktop Entry]");
      continue;
    }
    if (!inEntry)
      continue;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // Skips lines without "=" and lines with nothing before it.
    if (eq <= 0)
      continue;
    const QString key = line.left(eq).trimmed();
    const QString value = UnescapeValue(line.mid(eq + 1).trimmed());
    if (key == QLatin1String("Type"))
      type = value;
    else if (key == QLatin1String("Name"))
      name = value;
    else if (key == QStringLiteral("Name[%1]").arg(locale))
      localName = value;
    else if (key == QStringLiteral("Name[%1]").arg(language))
      languageName = value;
    else if (key == QLatin1String("Icon"))
      Application.Icon = value;
    else if (key == QLatin1String("Exec"))
      Application.Exec = value;
    else if (key == QLatin1String("TryExec"))
      tryExec = value;
    else if (key == QLatin1String("MimeType"))
      Application.MimeTypes = value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    else if (key == QLatin1String("Hidden") || key == QLatin1String("NoDisplay"))
      hidden = hidden || IsTrue(value);
  }
  Application.Name = !localName.isEmpty() ? localName : !languageName.isEmpty() ? languageName : name;
  if (type != QLatin1String("Application") || hidden || Application.Exec.isEmpty() || Application.Name.isEmpty())
    return false;
  if (!tryExec.isEmpty() && !ProgramExists(tryExec))
    return false;
  // Just the bare file name; ApplicationsForMimeType replaces it with the id that includes
  // sub-folders.
  Application.Id = QFileInfo(FileName).fileName();
  return true;
}

QList<TDesktopApplication> ApplicationsForMimeType(const QString& MimeType, const QStringList& Folders) {
  const QMimeType type = QMimeDatabase().mimeTypeForName(MimeType);
  // The name as given stays in the set even when the MIME database does not know it. For a known
  // type, aliases and ancestors join it, so an editor that lists only text/plain is also offered
  // for a C source file.
  QSet<QString> wanted = {MimeType};
  if (type.isValid()) {
    wanted.insert(type.name());
    for (const QString& name : type.aliases() + type.allAncestors())
      wanted.insert(name);
  }
  QSet<QString> seen;
  QList<TDesktopApplication> result;
  for (const QString& folder : Folders) {
    const QDir root(folder);
    QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      // An entry in a sub-folder has the folder names, joined by "-", in its id.
      const QString id = root.relativeFilePath(path).replace(QLatin1Char('/'), QLatin1Char('-'));
      if (seen.contains(id))
        continue;
      // The id is marked before the entry is read, so a hidden or unusable entry in an earlier
      // folder still masks one of the same id in a later folder.
      seen.insert(id);
      TDesktopApplication application;
      if (!ReadDesktopEntry(path, application))
        continue;
      application.Id = id;
      if (std::any_of(application.MimeTypes.cbegin(), application.MimeTypes.cend(),
                      [&](const QString& name) { return wanted.contains(name.trimmed()); }))
        result.append(application);
    }
  }
  // Being stable, the sort leaves applications of equal name in the order of their folders.
  std::stable_sort(result.begin(), result.end(), [](const TDesktopApplication& a, const TDesktopApplication& b) {
    return QString::localeAwareCompare(a.Name, b.Name) < 0;
  });
  return result;
}

// A small state machine over the unescaped line. With the file "/tmp/a b.png" and the name "View",
// the line viewer --title "%c" %i %f gives viewer, --title, View and /tmp/a b.png. The %i vanishes
// with its whole token, and the space in the path does not split it, because replacements go
// straight into the current token and are not scanned again.
QStringList DesktopExecArguments(const QString& Exec, const QString& FileName, const QString& Name) {
  QStringList result;
  bool namesFile = false;
  QString current;
  bool inToken = false;
  bool quoted = false;
  // Whether the token held anything but dropped field codes.
  bool kept = false;
  const auto finish = [&] {
    if (inToken && kept)
      result.append(current);
    current.clear();
    inToken = kept = false;
  };
  // A field code, inside quotes too: %f %F %u %U the file, %c the name, %% a "%", the rest nothing.
  const auto fieldCode = [&](QChar Code) {
    switch (Code.unicode()) {
    case 'f':
    case 'F':
      current += FileName;
      namesFile = kept = true;
      break;
    case 'u':
    case 'U':
      current += QUrl::fromLocalFile(FileName).toString();
      namesFile = kept = true;
      break;
    case 'c':
      current += Name;
      kept = true;
      break;
    case '%':
      current += QLatin1Char('%');
      kept = true;
      break;
    default:
      break;
    }
  };
  for (qsizetype i = 0; i < Exec.size(); ++i) {
    const QChar c = Exec[i];
    // Checked before the quote state, so codes work in both places. A "%" as the last character
    // falls through and is kept as it is.
    if (c == QLatin1Char('%') && i + 1 < Exec.size()) {
      inToken = true;
      fieldCode(Exec[++i]);
      continue;
    }
    if (quoted) {
      if (c == QLatin1Char('"'))
        quoted = false;
      else if (c == QLatin1Char('\\') && i + 1 < Exec.size() && QStringLiteral("\"`$\\").contains(Exec[i + 1]))
        current += Exec[++i];
      else
        current += c;
      continue;
    }
    if (c.isSpace()) {
      finish();
      continue;
    }
    inToken = true;
    if (c == QLatin1Char('"')) {
      // Setting kept here makes an empty pair of quotes survive as an empty argument.
      quoted = kept = true;
      continue;
    }
    current += c;
    kept = true;
  }
  if (quoted)
    return {};
  finish();
  // Must come before the file is appended: otherwise a blank line would yield the file as the only
  // element, and the caller would start it as the program.
  if (result.isEmpty())
    return {};
  if (!namesFile)
    result.append(FileName);
  return result;
}

void ShowOpenWithDialog(const QString& FileName, bool OpenWith) {
  if (!OpenWith) {
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(FileName)))
      throw Exception(Tr("No program could open \"%1\".").arg(QDir::toNativeSeparators(FileName)));
    return;
  }
  const QMimeType type = QMimeDatabase().mimeTypeForFile(FileName);
  const QList<TDesktopApplication> applications = ApplicationsForMimeType(type.name(), ApplicationFolders());
  if (applications.isEmpty()) {
    MessageDlg(Tr("No program is known to open files of the type %1.").arg(type.name()), mtInformation, {mbOK});
    return;
  }
  int selected = -1;
  {
    // The inner block destroys the dialog before the program is started; only the row number
    // outlives it.
    TfrmOpenWith chooser(ApplicationMainForm(), FileName, applications);
    if (chooser.ShowModal() != mrOk)
      return;
    selected = chooser.Selected();
  }
  // The current row is -1 when nothing is selected, and then nothing is started.
  if (selected < 0 || selected >= applications.size())
    return;
  const TDesktopApplication& application = applications[selected];
  const QStringList arguments = DesktopExecArguments(application.Exec, FileName, application.Name);
  // The first element is the program and the rest its arguments. An Exec line that does not parse
  // and a failed start end in the same exception.
  if (arguments.isEmpty() || !QProcess::startDetached(arguments.first(), arguments.mid(1)))
    throw Exception(Tr("Could not start %1.").arg(application.Name));
}
