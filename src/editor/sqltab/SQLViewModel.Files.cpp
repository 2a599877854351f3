// The script file of an SQL tab: its name, encoding and saved state, the caption that shows them,
// opening and saving with the file dialog, and the question asked before unsaved text is lost.

#include "SQLViewModel.h"

#include "AppFolders.h"
#include "BaseSettings.Intf.h"
#include "Folders.h"
#include "KeyValueSettings.Intf.h"
#include "SysUtils.h"
#include "System.Encoding.h"
#include "System.FileTools.h"
#include "System.Logging.h"
#include "UI.Dialogs.Intf.h"
#include "UI.OpenDialog.Intf.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {

constexpr int cMaxRecentScripts = 10;

// Puts FileName at the head of the recent scripts: an entry naming the same file goes first, and
// entries beyond the tenth are dropped.
void AddRecentScript(const QString& FileName) {
  auto settings = TryGetService<IQuenlorBaseSettings>();
  if (!settings || FileName.isEmpty())
    return;
  QStringList recent = settings->RecentSQLScripts();
  recent.erase(std::remove_if(recent.begin(), recent.end(),
                              [&](const QString& entry) { return SameFileName(entry, FileName); }),
               recent.end());
  recent.insert(0, FileName);
  while (recent.size() > cMaxRecentScripts)
    recent.removeLast();
  settings->SetRecentSQLScripts(recent);
}

// Whether Encoding gives Text back unchanged; the Unicode forms hold every text.
bool CanHold(const TEncoding& Encoding, const QString& Text) {
  switch (Encoding.Kind()) {
  case TEncoding::TKind::Utf8:
  case TEncoding::TKind::Utf16LE:
  case TEncoding::TKind::Utf16BE:
  case TEncoding::TKind::Utf32LE:
  case TEncoding::TKind::Utf32BE:
    return true;
  default:
    return Encoding.GetString(Encoding.GetBytes(Text)) == Text;
  }
}

// Writes Text to FileName through a temporary file beside it that replaces the file only when every
// byte is written: a full disk or a refused rename leaves the old file as it was.
void WriteWhole(const QString& FileName, const QString& Text, const TEncoding& Encoding) {
  QSaveFile file(FileName);
  if (!file.open(QIODevice::WriteOnly))
    throw EInOutError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, file.errorString()));
  try {
    SaveTextToStream(Text, &file, &Encoding);
  } catch (...) {
    file.cancelWriting();
    throw;
  }
  CommitSaveFile(file);
}

bool InSettingsFolder(const QString& Folder, const QString& DataFolder) {
  if (DataFolder.isEmpty())
    return false;
  return SameFileName(Folder, QDir(DataFolder).filePath(QStringLiteral("Settings")));
}

} // namespace

void TQuenlorSQLViewModel::SetFileName(const QString& Value) {
  if (FFileName == Value)
    return;
  FFileName = Value;
  NotifyPropertyChanged(QStringLiteral("FileName"));
  UpdateFileNameCaption();
}

void TQuenlorSQLViewModel::SetSaved(bool Value) {
  if (FSaved == Value)
    return;
  FSaved = Value;
  NotifyPropertyChanged(QStringLiteral("Saved"));
  UpdateFileNameCaption();
}

void TQuenlorSQLViewModel::SetTextEncoding(const std::optional<TEncoding>& Value) {
  if (FEncoding == Value)
    return;
  FEncoding = Value;
  NotifyPropertyChanged(QStringLiteral("Encoding"));
}

void TQuenlorSQLViewModel::UpdateFileNameCaption() {
  QString caption = FFileName.isEmpty() ? tr("<Untitled>") : QFileInfo(FFileName).fileName();
  QString hint = FFileName;
  if (!FSaved) {
    caption.prepend(QLatin1Char('*'));
    if (!hint.isEmpty())
      hint.prepend(QLatin1Char('*'));
  }
  if (FFileNameCaption != caption) {
    FFileNameCaption = caption;
    NotifyPropertyChanged(QStringLiteral("FileNameCaption"));
  }
  if (FFileNameHint != hint) {
    FFileNameHint = hint;
    NotifyPropertyChanged(QStringLiteral("FileNameHint"));
  }
  SetTitle(caption);
}

bool TQuenlorSQLViewModel::IsSettingsFolderFile(const QString& FileName) {
  if (FileName.isEmpty())
    return false;
  const QString folder = QFileInfo(FileName).absolutePath();
  return InSettingsFolder(folder, GetUserDataFolder()) || InSettingsFolder(folder, GetCommonDataFolder());
}

bool TQuenlorSQLViewModel::PromptSQLFileName(QString& FileName, bool SaveMode) {
  const std::shared_ptr<IOpenDialog> dialog = GetService<IOpenDialog>();
  const std::shared_ptr<IKeyValueSettings> keyValues = TryGetService<IKeyValueSettings>();
  // The kind of the dialog is fixed before anything else is set.
  if (SaveMode) {
    dialog->SetIsSaveDialog(true);
    dialog->SetOptions(dialog->GetOptions() | ofOverwritePrompt);
  }
  dialog->SetDefaultExt(QStringLiteral("sql"));
  dialog->SetFilter(tr("SQL files") + QStringLiteral(" (*.sql *.SQL);;") + tr("All files") + QStringLiteral(" (*)"));
  if (!FileName.isEmpty() && QFileInfo(FileName).isFile())
    dialog->SetInitialDir(QFileInfo(FileName).absolutePath());
  else if (keyValues)
    dialog->SetInitialDir(keyValues->GetValues(QStringLiteral("LastSQLScriptFolder")));
  dialog->SetFileName(FileName);
  if (!dialog->Execute())
    return false;
  FileName = dialog->GetFileName();
  if (keyValues)
    keyValues->SetValues(QStringLiteral("LastSQLScriptFolder"),
                         IncludeTrailingPathDelimiter(QFileInfo(FileName).absolutePath()));
  return true;
}

void TQuenlorSQLViewModel::Open(const QString& FileName) {
  QString fileName = FileName;
  if (!CanClose())
    return;
  if (fileName.isEmpty() && !PromptSQLFileName(fileName, false))
    return;
  const auto logItem = TLogging::BeginProc(QStringLiteral("TQuenlorSQLViewModel.Open"), fileName);
  // Read first: a file that cannot be read leaves the tab as it was.
  const TEncoding encoding = DetectFileEncoding(fileName);
  const QString text = LoadTextFromFile(fileName, &encoding);
  SetSQL(text);
  SetTextEncoding(encoding);
  if (IsSettingsFolderFile(fileName)) {
    SetFileName(QString());
  } else {
    SetFileName(fileName);
    AddRecentScript(fileName);
  }
  SetSaved(true);
}

bool TQuenlorSQLViewModel::Save() { return SaveAs(FFileName); }

bool TQuenlorSQLViewModel::SaveAs(const QString& FileName, bool MayAsk) {
  QString fileName = FileName;
  if (fileName.isEmpty() && !PromptSQLFileName(fileName, true))
    return FSaved;
  const auto logItem = TLogging::BeginProc(QStringLiteral("TQuenlorSQLViewModel.SaveAs"), fileName);
  const QString text = SQL();
  std::optional<TEncoding> encoding = FEncoding;
  if (encoding && !CanHold(*encoding, text)) {
    // Writing "?" for what the charset lacks would lose text without a word.
    const QString problem = tr("The text holds characters that %1 cannot hold.").arg(encoding->EncodingName());
    if (!MayAsk)
      throw EInOutError(problem + QLatin1Char(' ') + QFileInfo(fileName).fileName());
    const int choice = GetOptionDialog()->GetOption(
        tr("Save SQL script"), problem + QLatin1Char('\n') + tr("Save it as UTF-8 with a byte-order mark?"),
        {tr("Save as UTF-8"), tr("Cancel")}, 0, 1);
    if (choice != 0)
      return FSaved;
    encoding = TEncoding::UTF8();
  }
  const QString folder = QFileInfo(fileName).absolutePath();
  if (!QDir().mkpath(folder))
    throw Exception(QStringLiteral("Failed to create folder: ") + folder);
  WriteWhole(fileName, text, encoding ? *encoding : TEncoding::UTF8());
  SetTextEncoding(encoding);
  if (!IsSettingsFolderFile(fileName)) {
    AddRecentScript(fileName);
    SetFileName(fileName);
  }
  SetSaved(true);
  return FSaved;
}

void TQuenlorSQLViewModel::DropFile(QObject* /*Sender*/, const QString& FileName) { Open(FileName); }

bool TQuenlorSQLViewModel::CanClose() {
  if (FSaved)
    return true;
  const int choice = GetOptionDialog()->GetOption(tr("Warning"), tr("Save SQL script?"),
                                                  {tr("Yes"), tr("No"), tr("Cancel")}, 0, 2);
  switch (choice) {
  case 0:
    return Save();
  case 1:
    return true;
  default:
    return false;
  }
}
