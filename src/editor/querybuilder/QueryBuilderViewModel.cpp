/*
 * Holds the SQL, the layout text and the current database for the view, and moves the layout
 * between memory, the cache kept per alias and files. Layout changes pass through SetLayout, which
 * writes the cache, drops Saved and notifies; Load and Save raise Saved again afterwards. The
 * setters ignore an equal value, which keeps a two-way binding from echoing.
 */
#include "QueryBuilderViewModel.h"

#include "AppFolders.h"
#include "KeyValueSettings.Intf.h"
#include "LayoutCache.Intf.h"
#include "SysUtils.h"
#include "System.Encoding.h"
#include "System.FileTools.h"
#include "System.Rtti.h"
#include "TextEncoding.h"
#include "UI.OpenDialog.Intf.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QString cLastLayoutFolder = QStringLiteral("LastLayoutFolder");

// Written to a temporary file beside the target that replaces it only once every byte is down.
void WriteAtomically(const QString& FileName, const QString& Text) {
  QSaveFile file(FileName);
  if (!file.open(QIODevice::WriteOnly))
    throw EInOutError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, file.errorString()));
  const TEncoding utf8 = TEncoding::UTF8();
  try {
    SaveTextToStream(Text, &file, &utf8);
  } catch (...) {
    // Discards the temporary file, so the target keeps its old content. The exception travels on
    // to Save, which then does not reach SetSaved(true).
    file.cancelWriting();
    throw;
  }
  CommitSaveFile(file);
}

} // namespace

TQuenlorQueryBuilderViewModel::TQuenlorQueryBuilderViewModel(QObject* parent) : TViewModel(parent) {
  SetTitle(tr("SQL builder"));
}

void TQuenlorQueryBuilderViewModel::SetSQL(const QString& Value) {
  if (Value == FSQL)
    return;
  FSQL = Value;
  NotifyPropertyChanged(QStringLiteral("SQL"));
}

void TQuenlorQueryBuilderViewModel::SetCurrentMetadata(TDLSQLiteMetadata* Value) {
  if (Value == FCurrentMetadata.data())
    return;
  // The old database's layout is in the cache already; clearing first keeps the next layout from
  // being stored under the old alias, or under the new one before it is read.
  FCurrentMetadata = nullptr;
  QString layout;
  if (Value)
    if (std::shared_ptr<ILayoutCache> cache = GetLayoutCacheService())
      layout = cache->GetLayout(Value->AliasName());
  // With no current database set, this announces the layout without writing the cache. A layout
  // that differs from the previous one also counts as unsaved, even though it came from the cache.
  SetLayout(layout);
  FCurrentMetadata = Value;
  // Announced after Layout, so a listener reacting to the new database already finds its layout in
  // place.
  NotifyPropertyChanged(QStringLiteral("CurrentMetadata"));
  emit OnMetadataChange(this);
}

void TQuenlorQueryBuilderViewModel::SetLayout(const QString& Value) {
  if (Value == FLayout)
    return;
  FLayout = Value;
  if (FCurrentMetadata)
    if (std::shared_ptr<ILayoutCache> cache = GetLayoutCacheService())
      cache->SetLayout(FCurrentMetadata->AliasName(), Value);
  SetSaved(false);
  NotifyPropertyChanged(QStringLiteral("Layout"));
}

void TQuenlorQueryBuilderViewModel::SetSaved(bool Value) {
  if (Value == FSaved)
    return;
  FSaved = Value;
  NotifyPropertyChanged(QStringLiteral("Saved"));
}

bool TQuenlorQueryBuilderViewModel::ChooseLayoutFile(QString& FileName, bool Save) {
  const std::shared_ptr<IOpenDialog> dialog = GetService<IOpenDialog>();
  // The settings are optional: without them no folder is remembered, and the dialog is given a
  // starting folder only by an existing file.
  const std::shared_ptr<IKeyValueSettings> keyValues = TryGetService<IKeyValueSettings>();
  if (Save) {
    dialog->SetIsSaveDialog(true);
    dialog->SetOptions(dialog->GetOptions() | ofOverwritePrompt);
  }
  dialog->SetDefaultExt(QStringLiteral("xml"));
  dialog->SetFilter(tr("XML files") + QStringLiteral(" (*.xml)|*.xml|") + tr("All files") +
                    QStringLiteral(" (*.*)|*.*"));
  // For an existing "/data/a.xml" the dialog starts in "/data"; a name whose file does not exist
  // yet falls back to the remembered folder.
  if (!FileName.isEmpty() && QFileInfo(FileName).isFile())
    dialog->SetInitialDir(QFileInfo(FileName).absolutePath());
  else if (keyValues)
    dialog->SetInitialDir(keyValues->GetValues(cLastLayoutFolder));
  dialog->SetFileName(FileName);
  // On cancel FileName is left untouched and the remembered folder stays as it was.
  if (!dialog->Execute())
    return false;
  FileName = dialog->GetFileName();
  if (keyValues)
    keyValues->SetValues(cLastLayoutFolder, IncludeTrailingPathDelimiter(QFileInfo(FileName).absolutePath()));
  return true;
}

void TQuenlorQueryBuilderViewModel::Load(const QString& FileName) {
  QString fileName = FileName;
  if (fileName.isEmpty() && !ChooseLayoutFile(fileName, false))
    return;
  const QString text = LoadTextFromFile(fileName);
  SetLayout(text);
  // Must follow SetLayout, which drops Saved when the text changes. It is also needed when the
  // text is equal, since SetLayout then returns early and leaves Saved alone.
  SetSaved(true);
}

bool TQuenlorQueryBuilderViewModel::Save(const QString& FileName) {
  QString fileName = FileName;
  // A cancelled dialog answers the present state, so true can stem from an earlier save or load
  // and does not prove that a file was written now.
  if (fileName.isEmpty() && !ChooseLayoutFile(fileName, true))
    return FSaved;
  const QString folder = QFileInfo(fileName).absolutePath();
  // mkpath also succeeds when the folder already exists, so only a real failure raises.
  if (!QDir().mkpath(folder))
    throw Exception(QStringLiteral("Failed to create folder: ") + folder);
  WriteAtomically(fileName, FLayout);
  SetSaved(true);
  return FSaved;
}

void QueryBuilderViewModelModuleStart() { RegisterClass<TQuenlorQueryBuilderViewModel>(); }
