/*
 * Ties file extensions to a program on a freedesktop.org desktop by writing small files under the
 * user's data folder. Registration writes one MIME package that maps the extension to a type, one
 * that describes the type, a desktop entry that runs the program, and a line in mimeapps.list that
 * makes the entry the default. The ProgID links them: in lower case it yields the MIME type and
 * the file names, so removal and lookup can rebuild those names without a separate index. Each
 * write reports whether the bytes changed, and the MIME database is rebuilt after registration
 * only if one did. Removal starts from the extension's package and clears the shared files once no
 * other extension package names the same type.
 */
#include "System.RegFileType.h"

#include "AppFolders.h"
#include "SysUtils.h"
#include "System.FileTools.h"
#include "System.Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>

namespace {

// Marks the files this program writes, so that it never removes another program's association.
const QString cFilePrefix = QStringLiteral("plurn-");
const QString cMimeNamespace = QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info");

// The extension without dots, in lower case (the desktop matches extensions in any letter case).
QString BareExtension(const QString& extension) {
  QString bare = extension;
  // Removes inner dots too, not just a leading one: ".TXT" becomes "txt" and "tar.gz" becomes
  // "targz".
  bare.remove(QLatin1Char('.'));
  return bare.toLower();
}

// An extension becomes part of a file name and of a glob pattern: no path or pattern characters.
bool IsValidExtension(const QString& bare) {
  static const QRegularExpression valid(QStringLiteral("^[^/\\\\*?\\[\\]\\s\\x{0}-\\x{1f}\\x{7f}]+$"));
  return valid.match(bare).hasMatch();
}

// A ProgID names a MIME type and files: the characters a media subtype allows.
QString CheckedProgID(const QString& progID) {
  // The first character must be a letter or digit, and an empty name fails. Lower case is applied
  // after the check, so "My.Doc" and "my.doc" lead to the same MIME type and the same files.
  static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9!#$&^_.+-]*$"));
  if (!valid.match(progID).hasMatch())
    throw EArgumentException(QStringLiteral("Invalid file type name \"%1\"").arg(progID));
  return progID.toLower();
}

// Expects a name that CheckedProgID has returned. UnregisterFileType cuts the same prefix off to
// get the name back, so both places must change together.
QString MimeTypeOf(const QString& progID) { return QStringLiteral("application/x-") + progID; }

// The program's path: the caller may hand it over in double quotation marks.
QString ProgramPath(const QString& command) {
  const QString text = command.trimmed();
  // The size test keeps a lone quotation mark, which both starts and ends the text, from being
  // treated as a quoted pair.
  if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
    return text.mid(1, text.size() - 2);
  return text;
}

// The program as one quoted argument of an Exec line, then the value escapes of a desktop entry.
QString ExecLine(const QString& program) {
  // Callers must pass the result through DesktopValue, in that order, because a reader undoes the
  // value escapes first and the quoting second. A program /opt/a$b gives "/opt/a\$b" %f here and
  // "/opt/a\\$b" %f in the file.
  QString quoted;
  for (const QChar c : program) {
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
      quoted += QLatin1Char('\\');
    // A percent sign starts a field code in an Exec line, so a literal one is doubled. The %f
    // added at the end is such a code and stands for the file being opened.
    if (c == QLatin1Char('%'))
      quoted += QLatin1Char('%');
    quoted += c;
  }
  return QLatin1Char('"') + quoted + QStringLiteral("\" %f");
}

// A desktop entry holds one key per line, so a raw line break inside a value would end it early
// and turn the rest into a separate line.
QString DesktopValue(const QString& value) {
  QString escaped;
  for (const QChar c : value) {
    switch (c.unicode()) {
    case '\\':
      escaped += QStringLiteral("\\\\");
      break;
    case '\n':
      escaped += QStringLiteral("\\n");
      break;
    case '\r':
      escaped += QStringLiteral("\\r");
      break;
    case '\t':
      escaped += QStringLiteral("\\t");
      break;
    default:
      escaped += c;
    }
  }
  return escaped;
}

// A package with one MIME type; Fill writes the type's elements.
template <typename F> QString MimePackage(const QString& mimeType, F fill) {
  QString text;
  QXmlStreamWriter xml(&text);
  xml.setAutoFormatting(true);
  xml.setAutoFormattingIndent(2);
  xml.writeStartDocument();
  xml.writeDefaultNamespace(cMimeNamespace);
  xml.writeStartElement(cMimeNamespace, QStringLiteral("mime-info"));
  xml.writeStartElement(cMimeNamespace, QStringLiteral("mime-type"));
  xml.writeAttribute(QStringLiteral("type"), mimeType);
  // Called while the mime-type element is still open, so whatever the callback writes becomes its
  // child. writeEndDocument then closes both open elements.
  fill(xml);
  xml.writeEndDocument();
  return text;
}

// The MIME type a package of ours names, or an empty text.
QString PackageMimeType(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    return QString();
  QXmlStreamReader xml(&file);
  // The root mime-info is entered rather than skipped, so the next round sees its children. Other
  // elements are skipped whole, and the first mime-type decides the result.
  while (xml.readNextStartElement()) {
    if (xml.name() == QLatin1String("mime-type"))
      return xml.attributes().value(QLatin1String("type")).toString();
    if (xml.name() != QLatin1String("mime-info"))
      xml.skipCurrentElement();
  }
  return QString();
}

// The user's default applications: a file other programs edit too, so only our own line is touched.
const QString cDefaultsSection = QStringLiteral("[Default Applications]");

QString DefaultsFileName() { return DesktopEntriesFolder() + QStringLiteral("mimeapps.list"); }

QStringList Lines(const QString& text) {
  QStringList lines = text.split(QLatin1Char('\n'));
  // A final line break leaves an empty last piece; dropping it lets Joined restore the text
  // exactly. "a\nb\n" becomes two lines, and empty text becomes none.
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();
  return lines;
}

QString Joined(const QStringList& lines) {
  // No lines give empty text rather than a lone line break.
  return lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString KeyOf(const QString& line) {
  const QString trimmed = line.trimmed();
  const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
  // Comment lines and lines without "=" give an empty key, which matches no MIME type. Spaces
  // around the key are ignored, so "a/b = x.desktop" has the key "a/b".
  return trimmed.startsWith(QLatin1Char('#')) || equals < 0 ? QString() : trimmed.left(equals).trimmed();
}

// The first line of the defaults section and the line after its end (the next section or the end).
std::pair<qsizetype, qsizetype> DefaultsSection(const QStringList& lines) {
  const qsizetype start = lines.indexOf(cDefaultsSection);
  // Callers test for -1 before using either index.
  if (start < 0)
    return {-1, -1};
  qsizetype end = start + 1;
  while (end < lines.size() && !lines[end].trimmed().startsWith(QLatin1Char('[')))
    ++end;
  return {start, end};
}

// Returns the whole new text of the defaults file. An existing line for the type is replaced in
// place, including any further entries it listed; otherwise a line is added, with the section
// header if that is absent too.
QString WithDefaultApplication(const QString& text, const QString& mimeType, const QString& desktopId) {
  QStringList lines = Lines(text);
  const QString line = mimeType + QLatin1Char('=') + desktopId + QLatin1Char(';');
  const auto [start, end] = DefaultsSection(lines);
  if (start < 0) {
    lines << cDefaultsSection << line;
    return Joined(lines);
  }
  // Tracks the last line with content, starting at the header, so that a new line goes before the
  // blank lines that separate sections. With the header at 0, a value at 1, a blank at 2 and the
  // next section at 3, the insertion is at 2.
  qsizetype lastValue = start;
  for (qsizetype i = start + 1; i < end; ++i) {
    if (KeyOf(lines[i]) == mimeType) {
      lines[i] = line;
      return Joined(lines);
    }
    if (!lines[i].trimmed().isEmpty())
      lastValue = i;
  }
  lines.insert(lastValue + 1, line);
  return Joined(lines);
}

// Removes the default for the type only while it still names our entry; a section left empty goes too.
QString WithoutDefaultApplication(const QString& text, const QString& mimeType, const QString& desktopId) {
  QStringList lines = Lines(text);
  const auto [start, end] = DefaultsSection(lines);
  // The test of start stops the loop at once when the section is absent, since i would otherwise
  // begin at 0.
  for (qsizetype i = start + 1; start >= 0 && i < end; ++i) {
    if (KeyOf(lines[i]) != mimeType)
      continue;
    const QString value = lines[i].mid(lines[i].indexOf(QLatin1Char('=')) + 1).trimmed();
    // A value that names another program, or ours along with others, leaves the text untouched.
    // The caller compares the result with its input to see whether anything was removed.
    if (value != desktopId + QLatin1Char(';') && value != desktopId)
      return text;
    lines.removeAt(i);
    // After the removal the section ends one line earlier, at end - 1. With the header at 0 and
    // end at 3, a blank line is left at index 1, so the section counts as empty and two lines,
    // header and blank, are removed.
    const bool empty = std::all_of(lines.begin() + start + 1, lines.begin() + end - 1,
                                   [](const QString& other) { return other.trimmed().isEmpty(); });
    if (empty)
      lines.remove(start, end - 1 - start);
    return Joined(lines);
  }
  return text;
}

const QString cDesktopEntrySection = QStringLiteral("[Desktop Entry]");

QString ReadText(const QString& fileName) {
  QFile file(fileName);
  // A missing file reads as empty text, so the first default can be added without a separate case
  // for creating the file.
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A file that does not exist also fails here, so callers check for it or have just read it.
void RemoveFile(const QString& fileName) {
  QFile file(fileName);
  if (!file.remove())
    throw EInOutError(QStringLiteral("Cannot delete file \"%1\": %2").arg(fileName, file.errorString()));
}

// Rebuilds the user's MIME database so that the desktop sees the change at once.
void RefreshMimeDatabase() {
  const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
  // Without the tool the written files simply stay in place, and the caller sees no error.
  if (tool.isEmpty())
    return;
  // The tool takes the parent of the packages folder, so this path and MimePackagesFolder must
  // stay in step.
  const QString folder = IncludeTrailingPathDelimiter(GetUserAppDataFolder()) + QStringLiteral("mime");
  QProcess process;
  process.start(tool, {folder});
  // Covers a tool that cannot start, runs longer than 60 seconds, crashes or returns a nonzero
  // code.
  if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    // Error output is collected before the kill; when it is empty, the process's own error text is
    // reported instead.
    const QString details = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    process.kill();
    throw EInOutError(QStringLiteral("update-mime-database failed for \"%1\": %2")
                          .arg(folder, details.isEmpty() ? process.errorString() : details));
  }
}

} // namespace

QString NormalFileExtension(const QString& extension) {
  const QString bare = BareExtension(extension);
  // Both "TXT" and ".txt" give ".txt"; a text made up of dots alone gives an empty result.
  return bare.isEmpty() ? QString() : QLatin1Char('.') + bare;
}

bool IsValidFileExtension(const QString& extension) {
  const QString bare = BareExtension(extension);
  return !bare.isEmpty() && IsValidExtension(bare);
}

QString MimePackagesFolder() {
  return IncludeTrailingPathDelimiter(GetUserAppDataFolder()) + QStringLiteral("mime/packages/");
}

QString DesktopEntriesFolder() {
  return IncludeTrailingPathDelimiter(GetUserAppDataFolder()) + QStringLiteral("applications/");
}

QString ExtensionPackageFileName(const QString& extension) {
  // One package per extension, so registering an extension again under another ProgID overwrites
  // its mapping. UnregisterFileType finds these files by the pattern "ext-*.xml" after the prefix,
  // which must keep matching this name.
  return MimePackagesFolder() + cFilePrefix + QStringLiteral("ext-") + BareExtension(extension) +
         QStringLiteral(".xml");
}

QString FileTypePackageFileName(const QString& progID) {
  // Shared by all extensions of the type, so it must outlive the removal of any single one of
  // them.
  return MimePackagesFolder() + cFilePrefix + QStringLiteral("type-") + progID.toLower() + QStringLiteral(".xml");
}

QString DesktopEntryFileName(const QString& progID) {
  // The name without its folder is also the id that mimeapps.list stores for the entry.
  return DesktopEntriesFolder() + cFilePrefix + progID.toLower() + QStringLiteral(".desktop");
}

bool WriteRegStringIfChanged(const QString& fileName, const QString& value) {
  const QByteArray wanted = value.toUtf8();
  {
    // The inner block closes the file before it is saved again. A file that cannot be opened
    // counts as changed, so the write is attempted and the result is true.
    QFile current(fileName);
    if (current.open(QIODevice::ReadOnly) && current.readAll() == wanted)
      return false;
  }
  const QString folder = QFileInfo(fileName).absolutePath();
  if (!QDir().mkpath(folder))
    throw EInOutError(QStringLiteral("Cannot create folder \"%1\"").arg(folder));
  SaveBytesToFile(wanted, fileName);
  return true;
}

// An empty extension or program is ignored silently, while an invalid extension or ProgID raises
// EArgumentException. Both checks come before the first write, so bad names leave nothing behind.
void RegisterFileType(const QString& extension, const QString& progID, const QString& description, const QString& icon,
                      const QString& command) {
  const QString bare = BareExtension(extension);
  const QString program = ProgramPath(command);
  if (bare.isEmpty() || program.isEmpty())
    return;
  if (!IsValidExtension(bare))
    throw EArgumentException(QStringLiteral("Invalid file extension \"%1\"").arg(extension));
  // Without a ProgID the extension supplies one: "txt" gives "txt_auto_file" and the type
  // "application/x-txt_auto_file".
  const QString id = CheckedProgID(progID.isEmpty() ? bare + QStringLiteral("_auto_file") : progID);
  const QString mimeType = MimeTypeOf(id);

  bool changed = WriteRegStringIfChanged(ExtensionPackageFileName(bare), MimePackage(mimeType, [&](auto& xml) {
                                           xml.writeEmptyElement(cMimeNamespace, QStringLiteral("glob"));
                                           xml.writeAttribute(QStringLiteral("pattern"), QStringLiteral("*.") + bare);
                                         }));

  // The |= operator does not short-circuit, so this write and the later ones run even when an
  // earlier one already reported a change.
  changed |= WriteRegStringIfChanged(FileTypePackageFileName(id), MimePackage(mimeType, [&](auto& xml) {
                                       xml.writeTextElement(cMimeNamespace, QStringLiteral("comment"), description);
                                       // The type's icon must be a theme name; a file's path goes into the entry.
                                       if (!icon.isEmpty() && !icon.contains(QLatin1Char('/'))) {
                                         xml.writeEmptyElement(cMimeNamespace, QStringLiteral("icon"));
                                         xml.writeAttribute(QStringLiteral("name"), icon);
                                       }
                                     }));

  QString name = QFileInfo(program).completeBaseName();
  // A program file such as ".run" has nothing before its last dot, so the type's name is shown
  // instead.
  if (name.isEmpty())
    name = id;
  QStringList entry{QStringLiteral("[Desktop Entry]"), QStringLiteral("Type=Application"),
                    QStringLiteral("Name=") + DesktopValue(name),
                    QStringLiteral("Comment=") + DesktopValue(description),
                    QStringLiteral("Exec=") + DesktopValue(ExecLine(program))};
  if (!icon.isEmpty())
    entry.append(QStringLiteral("Icon=") + DesktopValue(icon));
  // NoDisplay keeps the entry out of application menus while it can still open files of its type.
  entry.append({QStringLiteral("MimeType=") + mimeType + QLatin1Char(';'), QStringLiteral("NoDisplay=true"),
                QStringLiteral("Terminal=false")});
  changed |= WriteRegStringIfChanged(DesktopEntryFileName(id), entry.join(QLatin1Char('\n')) + QLatin1Char('\n'));
  const QString desktopId = QFileInfo(DesktopEntryFileName(id)).fileName();
  changed |= WriteRegStringIfChanged(DefaultsFileName(),
                                     WithDefaultApplication(ReadText(DefaultsFileName()), mimeType, desktopId));

  // Registering the same data again leaves all four files as they are and skips the external tool.
  if (changed)
    RefreshMimeDatabase();
}

// An extension without a package of ours is left alone, so associations made by other programs
// stay.
void UnregisterFileType(const QString& extension) {
  const QString bare = BareExtension(extension);
  // Nothing of ours can carry a name that Register refuses.
  if (bare.isEmpty() || !IsValidExtension(bare))
    return;
  const QString package = ExtensionPackageFileName(bare);
  if (!QFileInfo::exists(package))
    return;
  // The type must be read before the package is deleted, and the deletion must come before the
  // search below, or this package would count as a remaining user of the type.
  const QString mimeType = PackageMimeType(package);
  RemoveFile(package);

  // The type's description and entry go once no extension of ours maps to the type any more.
  const QString typePrefix = QStringLiteral("application/x-");
  if (mimeType.startsWith(typePrefix)) {
    const QDir folder(MimePackagesFolder());
    const QStringList others =
        folder.entryList({cFilePrefix + QStringLiteral("ext-*.xml")}, QDir::Files | QDir::Hidden);
    const bool inUse = std::any_of(others.begin(), others.end(), [&](const QString& other) {
      return PackageMimeType(folder.filePath(other)) == mimeType;
    });
    const QString id = mimeType.mid(typePrefix.size());
    // The id comes from the content of a file and is about to become part of file names, so one
    // with a slash is not used.
    if (!inUse && !id.contains(QLatin1Char('/'))) {
      for (const QString& fileName : {FileTypePackageFileName(id), DesktopEntryFileName(id)})
        if (QFileInfo::exists(fileName))
          RemoveFile(fileName);
      const QString defaults = ReadText(DefaultsFileName());
      const QString remaining =
          WithoutDefaultApplication(defaults, mimeType, QFileInfo(DesktopEntryFileName(id)).fileName());
      // When nothing but blank text would remain, the defaults file itself goes. An unchanged text
      // is neither deleted nor rewritten.
      if (remaining != defaults && remaining.trimmed().isEmpty())
        RemoveFile(DefaultsFileName());
      else if (remaining != defaults)
        WriteRegStringIfChanged(DefaultsFileName(), remaining);
    }
  }
  RefreshMimeDatabase();
}

void GetAssociatedExtensions(QStringList& list, const QString& progID, const QString& command) {
  auto log = TLogging::BeginProc(QStringLiteral("GetAssociatedExtensions"), progID);
  // Clearing first means that each early return below reports no extensions.
  list.clear();
  const QString program = ProgramPath(command);
  if (program.isEmpty())
    return;
  QString id;
  try {
    // An invalid ProgID cannot have been registered, so it yields an empty list instead of an
    // error. An empty one fails the check as well; types registered without a ProgID are found by
    // their "_auto_file" name.
    id = CheckedProgID(progID);
  } catch (const EArgumentException&) {
    return;
  }
  // The entry must run exactly this program: its Exec line is the one RegisterFileType writes.
  const QString wanted = QStringLiteral("Exec=") + DesktopValue(ExecLine(program));
  const QStringList entry = Lines(ReadText(DesktopEntryFileName(id)));
  // The ProgID alone is not enough: if its entry is missing or runs a different program, the list
  // stays empty.
  if (!entry.contains(cDesktopEntrySection) ||
      std::none_of(entry.begin(), entry.end(), [&](const QString& line) { return line.trimmed() == wanted; }))
    return;

  const QString mimeType = MimeTypeOf(id);
  const QDir folder(MimePackagesFolder());
  // Looks at packages from any program, since others may map further extensions to the same type.
  const QStringList packages = folder.entryList({QStringLiteral("*.xml")}, QDir::Files | QDir::Hidden, QDir::Name);
  TLogging::Log(QStringLiteral("GetAssociatedExtensions 01 Keys.Count = %1").arg(packages.size()));
  for (const QString& package : packages) {
    QFile file(folder.filePath(package));
    if (!file.open(QIODevice::ReadOnly))
      continue;
    QXmlStreamReader xml(&file);
    bool inType = false;
    // Packages written elsewhere may hold several types, so the whole file is walked and inType
    // tells whether the current glob belongs to ours. Malformed XML ends the loop, keeping what
    // was found up to then.
    while (!xml.atEnd()) {
      const QXmlStreamReader::TokenType token = xml.readNext();
      if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("mime-type"))
        inType = false;
      if (token != QXmlStreamReader::StartElement)
        continue;
      if (xml.name() == QLatin1String("mime-type"))
        inType = xml.attributes().value(QLatin1String("type")) == mimeType;
      else if (inType && xml.name() == QLatin1String("glob")) {
        // Only plain "*.ext" patterns name an extension.
        const QString pattern = xml.attributes().value(QLatin1String("pattern")).toString();
        // "*.TXT" gives "txt". "*.tar.gz" gives "tar.gz", which the test below rejects for its
        // inner dot, as BareExtension could not produce it.
        const QString bare = pattern.mid(2).toLower();
        if (pattern.startsWith(QLatin1String("*.")) && IsValidExtension(bare) && !bare.contains(QLatin1Char('.')))
          list.append(QLatin1Char('.') + bare);
      }
    }
  }
  list.sort();
  // Several packages can name the same extension, for example ours and another program's.
  list.removeDuplicates();
}
