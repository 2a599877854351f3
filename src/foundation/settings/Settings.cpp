/*
 * Keeps the application's settings in one global object and moves it between memory and a JSON
 * file. On start the object gets its defaults, then the user's file or, when there is none, the
 * shared one, and then the fix-ups; on stop it is saved and freed. Both directions pass the JSON
 * tree through a filter that opens or protects encryption keys, so the settings hold opened keys
 * while the file holds protected ones. Each change of a setting is announced by its property name,
 * which observers such as the highlighter container match.
 */
#include "Settings.h"

#include "DataProtection.h"
#include "Folders.h"
#include "System.FileTools.h"
#include "System.JSON.Serialization.h"
#include "System.Logging.h"
#include "System.Rtti.h"
#include "System.ScopeGuard.h"
#include "System.ServicesMark.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPalette>
#include <QSaveFile>
#include "System.ScopeGuard.h"
#include <QSet>
#include <QStringDecoder>
#include <optional>

namespace {

const QString cNativeLook = QStringLiteral("Native");

} // namespace

TQuenlorSettings::TQuenlorSettings(QObject* parent)
    : TQuenlorBaseSettings(parent), FApplicationFont(std::make_unique<TFont>()), FMenuFont(std::make_unique<TFont>()),
      FEditorFont(std::make_unique<TFont>()), FDbCache(std::make_unique<TDbCache>()),
      FAutoExtensions(std::make_unique<TExtensionListExt>()), FColumnsCache(std::make_unique<TColumnsCache>()),
      FHighlighters(std::make_unique<TDroqSyntaxHighlighterList>()) {
  const auto scope = TLogging::BeginProc(QStringLiteral("TQuenlorSettings.Create"));
  // A change of the application's look reaches the settings as a palette change.
  if (QCoreApplication::instance())
    QCoreApplication::instance()->installEventFilter(this);
  AssignIconTitleFont(FApplicationFont.get());
  AssignIconTitleFont(FMenuFont.get());
  FEditorFont->SetFallback(TFont::TFallback::Fixed);
  // Attached after the two assignments above, so those raise no notification; one handler serves
  // all three fonts and tells them apart by sender.
  for (TFont* font : {FApplicationFont.get(), FMenuFont.get(), FEditorFont.get()})
    font->SetOnChange(TNotifyEvent(this, &TQuenlorSettings::FontChanged));
  for (TDroqObjectListBase* list :
       std::initializer_list<TDroqObjectListBase*>{FDbCache.get(), FColumnsCache.get(), FAutoExtensions.get()})
    list->AddObserver(TDroqCollectionNotifyEvent(this, &TQuenlorSettings::ListNotify));
  Reset();
}

// The fonts and lists are members and outlive this body. Detached here, they cannot call back into
// a settings object that is already being torn down.
TQuenlorSettings::~TQuenlorSettings() {
  for (TDroqObjectListBase* list :
       std::initializer_list<TDroqObjectListBase*>{FDbCache.get(), FColumnsCache.get(), FAutoExtensions.get()})
    list->RemoveObserver(TDroqCollectionNotifyEvent(this, &TQuenlorSettings::ListNotify));
  for (TFont* font : {FApplicationFont.get(), FMenuFont.get(), FEditorFont.get()})
    font->SetOnChange(TNotifyEvent());
}

// The comparison comes first, so setting an equal value tells nobody. Key must be spelled exactly
// like the property, because observers compare it as text.
template <class V> void TQuenlorSettings::Change(V& Field, const V& Value, const char* Key) {
  if (Field == Value)
    return;
  Field = Value;
  NotifyPropertyChanged(QString::fromLatin1(Key));
}

void TQuenlorSettings::FontChanged(QObject* Sender) {
  if (Sender == FApplicationFont.get())
    NotifyPropertyChanged(QStringLiteral("ApplicationFont"));
  else if (Sender == FMenuFont.get())
    NotifyPropertyChanged(QStringLiteral("MenuFont"));
  else if (Sender == FEditorFont.get())
    NotifyPropertyChanged(QStringLiteral("EditorFont"));
}

// Adding, removing or changing an item all end in the same message: the whole list property counts
// as changed, without naming the item.
void TQuenlorSettings::ListNotify(QObject* Sender, QObject*, TDroqCollectionNotification) {
  if (Sender == FDbCache.get())
    NotifyPropertyChanged(QStringLiteral("DbCache"));
  else if (Sender == FColumnsCache.get())
    NotifyPropertyChanged(QStringLiteral("ColumnsCache"));
  else if (Sender == FAutoExtensions.get())
    NotifyPropertyChanged(QStringLiteral("AutoExtensions"));
}

// Most values go through their setters, so observers hear of those that differ. The look, the
// hidden toolbars and the highlighters are set directly and are not announced from here.
void TQuenlorSettings::SetDefaults() {
  TQuenlorBaseSettings::SetDefaults();
  AssignIconTitleFont(FApplicationFont.get());
  AssignIconTitleFont(FMenuFont.get());
  FEditorFont->SetName(QStringLiteral("Courier new"));
  // Size and colour are taken from the application font, so that font must have been assigned
  // before the editor and menu fonts are adjusted.
  FEditorFont->SetSize(FApplicationFont->Size());
  FEditorFont->SetColor(FApplicationFont->Color());
  FMenuFont->SetSize(FApplicationFont->Size());
  FMenuFont->SetColor(FApplicationFont->Color());
  FLookAndFeel = cNativeLook;
  SetShowToolbar(true);
  SetLargeToolbarIcons(true);
  SetWordWrap(true);
  SetTabWidth(2);
  SetSmartTabs(true);
  SetHighlightSuspiciousValues(true);
  SetAutoSaveFiles(true);
  SetShowObjectDetails(false);
  SetShowEditButtons(true);
  SetShowRecordCounts(false);
  SetShowSystemTables(false);
  SetShowShadowTables(false);
  SetGroupObjectsByType(false);
  SetGroupObjectsByAttached(false);
  SetShowNullValues(true);
  SetShowHyperlinks(false);
  SetShowFilter(false);
  SetCellSelect(false);
  SetShowCellHints(false);
  SetCellAutoHeight(false);
  SetShowFilter(true);
  SetShowRowid(true);
  SetShowImages(false);
  SetThumbTracking(false);
  SetImmediateEditor(false);
  SetMaxTextSize(1);
  SetShowResults(srGrid);
  SetSingleInstance(false);
  SetMaxBlobSize(DefaultMaxBlobSize);
  SetDblClickOpensRecordEditor(false);
  FHiddenToolbars.clear();
  FHighlighters->SetDefaultHighlighters();
}

// Repairs what a load can leave empty or outdated. LoadSettings calls it after every load, also a
// failed one, so it must cope with defaults, a whole file and a partly applied one.
void TQuenlorSettings::ApplyLoadFixUps() {
  TDLTypeMappingsExt* mappings = TypeMappings();
  {
    mappings->BeginUpdate();
    // The inner block ends the update before the later steps run, and the guard ends it also when
    // one of the mapping calls raises an exception.
    auto endUpdate = ScopeExit([mappings] { mappings->EndUpdate(); });
    // An empty list is filled with the defaults; a list that has entries keeps them and is
    // completed by the next call.
    if (mappings->Count() == 0)
      mappings->Assign(SQLiteDefaultTypeMappings());
    mappings->EnsureSQLiteTypeMappings();
    mappings->Sort();
  }
  if (FHighlighters->Count() == 0)
    FHighlighters->SetDefaultHighlighters();
  // Resets both alignments one time, then sets the flag. Once the flag is set, later calls leave
  // the alignments the user has chosen.
  if (!FAlignmentFixed) {
    SetHorzAlignment(taDefault);
    SetVertAlignment(taVDefault);
    SetAlignmentFixed(true);
  }
}

// The native look uses the system's window text colour; another look uses the text colour of the
// current palette. A program with just a QCoreApplication has no palette, so it also gets the
// system colour.
void TQuenlorSettings::UpdateFontColors() {
  TColor color = clWindowText;
  if (FLookAndFeel != cNativeLook && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    color = QColorToColor(QGuiApplication::palette().color(QPalette::Text));
  for (TFont* font : {FApplicationFont.get(), FMenuFont.get(), FEditorFont.get()})
    font->SetColor(color);
}

// A filter on the application object sees the events of other objects too, hence the test of
// Watched. The event is passed on to the base class and not consumed here.
bool TQuenlorSettings::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == QCoreApplication::instance() && Event->type() == QEvent::ApplicationPaletteChange)
    UpdateFontColors();
  return TQuenlorBaseSettings::eventFilter(Watched, Event);
}

// The value is clamped before it is compared: with the maximum already set, a larger Value ends as
// the same number and sends no notification.
void TQuenlorSettings::SetMaxBlobSize(int Value) { Change(FMaxBlobSize, qBound(cMinMaxBlobSize, Value, cMaxMaxBlobSize), "MaxBlobSize"); }

// Limited from below only; there is no upper bound here.
void TQuenlorSettings::SetMaxTextSize(int Value) { Change(FMaxTextSize, qMax(cMinMaxTextSize, Value), "MaxTextSize"); }

void TQuenlorSettings::SetTabWidth(int Value) { Change(FTabWidth, qMax(cMinTabWidth, Value), "TabWidth"); }

// The content is copied into the settings' own list, so pointers handed out earlier and the
// attached observer stay valid. The observer announces the change, and null is ignored.
void TQuenlorSettings::SetDbCache(TDbCache* Value) {
  if (Value)
    FDbCache->CopyFrom(Value);
}

void TQuenlorSettings::SetAutoExtensions(TExtensionListExt* Value) {
  if (Value)
    FAutoExtensions->CopyFrom(Value);
}

void TQuenlorSettings::SetColumnsCache(TColumnsCache* Value) {
  if (Value)
    FColumnsCache->CopyFrom(Value);
}

// The constructor attaches no observer to this list, so the notification is sent by hand.
// Comparing the properties first keeps an equal list from causing one.
void TQuenlorSettings::SetHighlighters(TDroqSyntaxHighlighterList* Value) {
  if (!Value || SameObjectProperties(Value, FHighlighters.get()))
    return;
  FHighlighters->Assign(Value);
  NotifyPropertyChanged(QStringLiteral("Highlighters"));
}

// The font setters send nothing themselves: a change of the settings' own font object reaches
// FontChanged, which announces it.
void TQuenlorSettings::SetApplicationFont(TFont* Value) { FApplicationFont->Assign(Value); }
void TQuenlorSettings::SetMenuFont(TFont* Value) { FMenuFont->Assign(Value); }
void TQuenlorSettings::SetEditorFont(TFont* Value) { FEditorFont->Assign(Value); }
void TQuenlorSettings::SetShowToolbar(bool Value) { Change(FShowToolbar, Value, "ShowToolbar"); }
void TQuenlorSettings::SetLargeToolbarIcons(bool Value) { Change(FLargeToolbarIcons, Value, "LargeToolbarIcons"); }
void TQuenlorSettings::SetLookAndFeel(const QString& Value) { Change(FLookAndFeel, Value, "LookAndFeel"); }
void TQuenlorSettings::SetShowFilter(bool Value) { Change(FShowFilter, Value, "ShowFilter"); }
void TQuenlorSettings::SetCellSelect(bool Value) { Change(FCellSelect, Value, "CellSelect"); }
void TQuenlorSettings::SetShowCellHints(bool Value) { Change(FShowCellHints, Value, "ShowCellHints"); }
void TQuenlorSettings::SetCellAutoHeight(bool Value) { Change(FCellAutoHeight, Value, "CellAutoHeight"); }
void TQuenlorSettings::SetShowImages(bool Value) { Change(FShowImages, Value, "ShowImages"); }
void TQuenlorSettings::SetShowEditButtons(bool Value) { Change(FShowEditButtons, Value, "ShowEditButtons"); }
void TQuenlorSettings::SetShowNullValues(bool Value) { Change(FShowNullValues, Value, "ShowNullValues"); }
void TQuenlorSettings::SetShowHyperlinks(bool Value) { Change(FShowHyperlinks, Value, "ShowHyperlinks"); }
void TQuenlorSettings::SetShowResults(TShowResults Value) { Change(FShowResults, Value, "ShowResults"); }
void TQuenlorSettings::SetThumbTracking(bool Value) { Change(FThumbTracking, Value, "ThumbTracking"); }
void TQuenlorSettings::SetHighlightSuspiciousValues(bool Value) {
  Change(FHighlightSuspiciousValues, Value, "HighlightSuspiciousValues");
}
void TQuenlorSettings::SetDblClickOpensRecordEditor(bool Value) {
  Change(FDblClickOpensRecordEditor, Value, "DblClickOpensRecordEditor");
}
void TQuenlorSettings::SetWordWrap(bool Value) { Change(FWordWrap, Value, "WordWrap"); }
void TQuenlorSettings::SetSmartTabs(bool Value) { Change(FSmartTabs, Value, "SmartTabs"); }
void TQuenlorSettings::SetSingleInstance(bool Value) { Change(FSingleInstance, Value, "SingleInstance"); }
void TQuenlorSettings::SetShowObjectDetails(bool Value) { Change(FShowObjectDetails, Value, "ShowObjectDetails"); }
void TQuenlorSettings::SetShowRecordCounts(bool Value) { Change(FShowRecordCounts, Value, "ShowRecordCounts"); }
void TQuenlorSettings::SetAutoSaveFiles(bool Value) { Change(FAutoSaveFiles, Value, "AutoSaveFiles"); }
void TQuenlorSettings::SetGroupObjectsByType(bool Value) { Change(FGroupObjectsByType, Value, "GroupObjectsByType"); }
void TQuenlorSettings::SetGroupObjectsByAttached(bool Value) {
  Change(FGroupObjectsByAttached, Value, "GroupObjectsByAttached");
}
void TQuenlorSettings::SetShowSystemTables(bool Value) { Change(FShowSystemTables, Value, "ShowSystemTables"); }
void TQuenlorSettings::SetShowShadowTables(bool Value) { Change(FShowShadowTables, Value, "ShowShadowTables"); }
void TQuenlorSettings::SetShowConstraintNames(bool Value) {
  Change(FShowConstraintNames, Value, "ShowConstraintNames");
}
void TQuenlorSettings::SetDataTransferWizardState(const QStringList& Value) {
  Change(FDataTransferWizardState, Value, "DataTransferWizardState");
}
void TQuenlorSettings::SetHorzAlignment(TDroqHorzAlignment Value) { Change(FHorzAlignment, Value, "HorzAlignment"); }
void TQuenlorSettings::SetVertAlignment(TDroqVertAlignment Value) { Change(FVertAlignment, Value, "VertAlignment"); }
void TQuenlorSettings::SetPlacements(const QStringList& Value) { Change(FPlacements, Value, "Placements"); }
void TQuenlorSettings::SetExpandedNodes(const QStringList& Value) { Change(FExpandedNodes, Value, "ExpandedNodes"); }
void TQuenlorSettings::SetSQLFiles(const QStringList& Value) { Change(FSQLFiles, Value, "SQLFiles"); }
void TQuenlorSettings::SetScriptLanguage(const QString& Value) { Change(FScriptLanguage, Value, "ScriptLanguage"); }
void TQuenlorSettings::SetScriptFile(const QString& Value) { Change(FScriptFile, Value, "ScriptFile"); }
void TQuenlorSettings::SetHiddenToolbars(const QStringList& Value) { Change(FHiddenToolbars, Value, "HiddenToolbars"); }
void TQuenlorSettings::SetImmediateEditor(bool Value) { Change(FImmediateEditor, Value, "ImmediateEditor"); }
// Internal bookkeeping of the one-time alignment reset, so it is set without a notification.
void TQuenlorSettings::SetAlignmentFixed(bool Value) { FAlignmentFixed = Value; }
// Takes the current highlighters at once and then follows later changes; subscribing alone would
// leave the container without them until the next change.
void THighlighterContainer::Bind(TQuenlorSettings* Settings) {
  SetHighlighters(Settings->Highlighters());
  Settings->AddObserver(TPropertyChangedEvent(this, &THighlighterContainer::SettingsChanged));
}

// Called for every changed property, so all names but one are passed over; a sender of another
// class is ignored.
void THighlighterContainer::SettingsChanged(QObject* Sender, const QString& PropertyName) {
  if (PropertyName == QLatin1String("Highlighters"))
    if (auto* settings = qobject_cast<TQuenlorSettings*>(Sender))
      SetHighlighters(settings->Highlighters());
}

// ---- The settings file ----------------------------------------------------------------------------

namespace {

std::unique_ptr<TQuenlorSettings> GSettings;
std::unique_ptr<THighlighterContainer> GHighlighterContainer;
// An unreadable user file that could not be backed up: it must not be overwritten.
bool GKeepUserFile = false;
// Limits the message about keys to one per session; SettingsModuleStart clears it.
bool GToldKeysNotStored = false;
// Protected keys read while no Secret Service answered: written back as they are.
QSet<QString> GUnopenedKeys;

const QString cSettingsFile = QStringLiteral("Settings/Settings.json");

// Just the name is compared, in exact letter case, and Transform visits nested objects, so a pair
// of this name counts at any depth of the tree.
bool IsKeyPair(const QString& Name) {
  return Name == QLatin1String("DefaultEncryptionKey") || Name == QLatin1String("EncryptionKey");
}

// Pairs a shared file may not set: what they name is loaded and run.
bool IsLoadedCodePair(const QString& Name) {
  return Name == QLatin1String("SQLiteLibrary") || Name == QLatin1String("AutoExtensions") ||
         Name == QLatin1String("Extensions");
}

// Reports through the application's exception handler.
void Report(const QString& Message) {
  // Thrown and caught on the spot so that an exception is current when HandleException runs. The
  // caller goes on afterwards.
  try {
    throw Exception(Message);
  } catch (...) {
    HandleException();
  }
}

void TellKeysNotStored(const QString& Reason) {
  if (GToldKeysNotStored)
    return;
  // Set before reporting, so a further call made while the message is being handled stays silent.
  GToldKeysNotStored = true;
  Report(QStringLiteral("Encryption keys cannot be remembered: %1").arg(Reason));
}

// Applies Fn to every pair of the tree, depth first; Fn answers whether to keep the pair and may
// change its value.
template <class F> TJSONValue Transform(const TJSONValue& Value, F& Fn) {
  // Builds a new tree and leaves the input as it was. Children come first: for
  // {"Items":[{"EncryptionKey":"a"}]} Fn sees "EncryptionKey", then "Items" with its content
  // already changed. Array elements have no name and are not offered to Fn themselves, so Fn can
  // drop pairs but not elements.
  if (Value.isMap()) {
    TJSONObject result;
    const TJSONObject map = Value.toMap();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
      const QString name = it.key().toString();
      TJSONValue item = Transform(it.value(), Fn);
      if (Fn(name, item))
        result.insert(it.key(), item);
    }
    return result;
  }
  if (Value.isArray()) {
    TJSONArray result;
    for (const TJSONValue& item : Value.toArray())
      result.append(Transform(item, Fn));
    return result;
  }
  return Value;
}

QString ReadSettingsText(const QString& FileName) {
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
  const QByteArray data = file.readAll();
  // readAll has no failure result of its own: a read that breaks off just gives fewer bytes.
  // Without this test a cut-off file would be taken for the whole one.
  if (file.error() != QFileDevice::NoError)
    throw EInOutError(QStringLiteral("Cannot read file \"%1\". %2").arg(FileName, file.errorString()));
  // A byte-order mark chooses the encoding; without one the text is UTF-8 (the written file is ASCII).
  const std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(data);
  QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8), QStringConverter::Flag::ConvertInitialBom);
  return decoder.decode(data);
}

QString BackupName(const QString& FileName) {
  const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  QString name = FileName + QLatin1Char('.') + stamp + QStringLiteral(".bak");
  // A second backup within the same second gets "-2" before ".bak", a third "-3", so an earlier
  // backup keeps its name.
  for (int i = 2; QFileInfo::exists(name); ++i)
    name = FileName + QLatin1Char('.') + stamp + QLatin1Char('-') + QString::number(i) + QStringLiteral(".bak");
  return name;
}

// Keeps a copy of an unreadable user file; false when that failed.
bool BackUp(const QString& FileName, QString& Backup) {
  Backup = BackupName(FileName);
  if (!QFile::copy(FileName, Backup))
    return false;
  // The copy takes over the permissions of its source, so they are narrowed to the owner
  // afterwards. A failure here does not change the result.
  QFile::setPermissions(Backup, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  return true;
}

} // namespace

// Joined without a separator, so the folder must end with one, as cAppSubFolder does.
QString UserSettingsFileName() { return GetUserDataFolder() + cSettingsFile; }

QString CommonSettingsFileName() { return GetCommonDataFolder() + cSettingsFile; }

// False means just that the file does not exist, which lets LoadSettings turn to the shared file.
// An empty file gives true and changes nothing; one that cannot be read, is not JSON or is not a
// JSON object raises an exception.
bool LoadSettingsFromFile(TQuenlorSettings* Settings, const QString& FileName, bool SharedFile) {
  Assert(Settings != nullptr);
  if (!QFileInfo::exists(FileName))
    return false;
  const QString text = ReadSettingsText(FileName);
  // An empty file holds nothing to keep.
  if (text.trimmed().isEmpty())
    return true;
  QJsonParseError error;
  // The text is encoded again as UTF-8 for the parser, so the offset in the message counts those
  // bytes; for a UTF-16 file it is not the position in the file.
  const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError)
    throw Exception(
        QStringLiteral("The settings file is not JSON: %1 at offset %2").arg(error.errorString()).arg(error.offset));
  // A top-level array is valid JSON but has no names to match with properties, so it is refused.
  if (!document.isObject())
    throw EInvalidCast(QStringLiteral("Invalid class typecast"));

  // Shared by all keys of this load, so the Secret Service is asked once at most, and not at all
  // when no key has the protected prefix.
  TUserDataProtector protector;
  auto open = [&](const QString& Name, TJSONValue& Value) {
    // Dropped from the tree before the settings are filled, so these properties keep the value
    // they had.
    if (SharedFile && IsLoadedCodePair(Name))
      return false;
    // A key without the prefix is taken as it stands; the next save writes it in protected form.
    if (!IsKeyPair(Name) || !Value.isString() || !Value.toString().startsWith(cProtectedKeyPrefix))
      return true;
    // Another user's or another machine's key does not open: it reads as empty. While no Secret
    // Service answers, the protected form stays as it is, so the next save keeps the key.
    try {
      const QByteArray data = QByteArray::fromBase64(Value.toString().mid(cProtectedKeyPrefix.size()).toLatin1());
      Value = QString::fromUtf8(protector.Unprotect(data));
    } catch (const EDataProtectionUnavailable& e) {
      // SaveSettingsToFile looks the text up in this set. Without the entry it would protect the
      // already protected text a second time.
      GUnopenedKeys.insert(Value.toString());
      TellKeysNotStored(e.Message());
    } catch (const EDataProtectionFailed&) {
      // The save passes empty keys through, so the next one writes this key as empty.
      Value = QString();
    }
    return true;
  };
  // The filter has finished before the first property is set: a parsing error leaves Settings
  // untouched, while an error in JSONToObject may come after some properties have been changed.
  const TJSONObject tree = Transform(TJSONObject::fromJsonObject(document.object()), open).toMap();
  TSerializer::JSONToObject(tree, Settings);
  return true;
}

void SaveSettingsToFile(TQuenlorSettings* Settings, const QString& FileName) {
  Assert(Settings != nullptr);
  TUserDataProtector protector;
  auto protect = [&](const QString& Name, TJSONValue& Value) {
    // Passed through unchanged: other pairs, keys that are not text, empty keys, and protected
    // texts that could not be opened at load.
    if (!IsKeyPair(Name) || !Value.isString() || Value.toString().isEmpty() || GUnopenedKeys.contains(Value.toString()))
      return true;
    // Without protection the key is not stored: never in clear.
    QString stored;
    // When the Secret Service is missing, stored stays empty: the key is written as empty, the
    // other settings are still saved and the user is told once.
    try {
      stored = cProtectedKeyPrefix + QString::fromLatin1(protector.Protect(Value.toString().toUtf8()).toBase64());
    } catch (const EDataProtectionUnavailable& e) {
      TellKeysNotStored(e.Message());
    }
    // Changes just the tree that is about to be written; the settings object keeps the opened key
    // for the rest of the session.
    Value = stored;
    return true;
  };
  const TJSONValue tree = Transform(TSerializer::ObjectToJSON(Settings), protect);
  // The conversion loses nothing as long as JSONToText escapes the characters outside ASCII. The
  // content is complete before the disk is touched, so an error up to here leaves the old file
  // alone.
  const QByteArray content = (JSONToText(tree) + QStringLiteral("\r\n")).toLatin1();

  const QString folder = QFileInfo(FileName).absolutePath();
  if (!QDir().mkpath(folder))
    throw Exception(QStringLiteral("Failed to create folder: ") + folder + QLatin1Char('/'));
  // QSaveFile writes to a temporary file and replaces the target on commit, so a failure before
  // that leaves the previous settings in place.
  QSaveFile file(FileName);
  if (!file.open(QIODevice::WriteOnly))
    throw EInOutError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, file.errorString()));
  // Set before the content is written, so the keys do not go into a file with wider permissions.
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (file.write(content) != content.size()) {
    file.cancelWriting();
    throw EInOutError(QStringLiteral("Cannot write file \"%1\". %2").arg(FileName, file.errorString()));
  }
  CommitSaveFile(file);
}

void LoadSettings() {
  Assert(GSettings != nullptr);
  const QString userFile = UserSettingsFileName();
  // Follows the file being tried, so the handler below knows which one failed; just the user's own
  // file is backed up, as the shared one is not written here.
  QString failedFile = userFile;
  try {
    // The shared file counts only when the user has no file at all. An empty user file is a
    // successful load and leaves the defaults.
    if (!LoadSettingsFromFile(GSettings.get(), userFile)) {
      failedFile = CommonSettingsFileName();
      LoadSettingsFromFile(GSettings.get(), failedFile, true);
    }
  } catch (...) {
    QString message = QStringLiteral("The settings file \"%1\" could not be read whole: %2")
                          .arg(failedFile, ExceptionMessage(std::current_exception()));
    if (failedFile == userFile) {
      QString backup;
      if (BackUp(userFile, backup)) {
        message += QStringLiteral("\nIt was kept as \"%1\".").arg(backup);
      } else {
        // From now on SaveSettings does nothing, so the unreadable file survives the session;
        // settings changed meanwhile are not kept.
        GKeepUserFile = true;
        message += QStringLiteral("\nIt could not be backed up and will not be replaced in this session.");
      }
    }
    // Reported and not passed on: the program starts with the defaults and whatever was applied
    // before the failure.
    Report(message);
  }
  GSettings->ApplyLoadFixUps();
}

void SaveSettings() {
  Assert(GSettings != nullptr);
  if (!GKeepUserFile)
    SaveSettingsToFile(GSettings.get(), UserSettingsFileName());
}

std::shared_ptr<TQuenlorSettings> TQuenlorSettingsServiceFactory::CreateService() const {
  // GSettings keeps the ownership, so the object may be used only between SettingsModuleStart and
  // the end of SettingsModuleStop.
  return Singleton(GSettings.get());
}

void SettingsModuleStart() {
  BaseSettingsModuleStart();
  DbCacheModuleStart();
  ColumnsCacheModuleStart();
  GSettings = std::make_unique<TQuenlorSettings>();
  // Registered before the load, so code that runs during it can already ask for the settings as a
  // service.
  RegisterServiceFactoryOnce<TQuenlorSettingsServiceFactory>();
  // These three must be cleared before LoadSettings, which may set them again; cleared later, an
  // unreadable user file would be overwritten on stop.
  GKeepUserFile = false;
  GToldKeysNotStored = false;
  GUnopenedKeys.clear();
  LoadSettings();
  // Created after the load, so Bind hands over the loaded highlighters and not the defaults.
  GHighlighterContainer = std::make_unique<THighlighterContainer>();
  GHighlighterContainer->Bind(GSettings.get());
}

void SettingsModuleStop() {
  // Runs after SaveSettings, also when that raises an exception. The container goes first because
  // it is bound to the settings and their highlighters.
  const auto release = ScopeExit([] {
    GHighlighterContainer.reset();
    GSettings.reset();
  });
  SaveSettings();
}
