#pragma once
// The one settings object of the program: the base settings plus the keys of the user interface
// (fonts, toolbars, grids, editors, the schema tree), window placements, the caches of open
// databases, table columns and automatic extensions, the highlighter schemes and a few start-up keys.
// Each published property is one settings key, in the order of the settings file.
//
// The settings module creates the object when it starts, reads the settings file into it, serves it
// through the service registry (every settings interface) and writes it back when it ends; nothing
// is written while the program runs. The options dialog edits a copy made through the constructor.
//
// Setters notify the key's name when the value changes. MaxBlobSize is held between 1000 and
// 1000000, MaxTextSize at 1 or more and TabWidth at 2 or more (the constants below, which the options
// form's editors take as their ranges). The fonts and the three caches notify
// their key on every change of their own; AlignmentFixed never notifies.

#include "BaseSettings.h"
#include "DbCacheSettings.Intf.h"
#include "Graphics.h"
#include "ObjectEditor.Resetable.h"
#include "StartupSettings.Intf.h"
#include "SyntaxHighlighters.h"
#include "UI.FormPlacement.Intf.h"
#include "UI.Settings.Intf.h"
#include "UISettings.Intf.h"

#include <QStringList>
#include <memory>

// The largest BLOB value that connections and grids load, in bytes; the default of MaxBlobSize.
inline int DefaultMaxBlobSize = 100000;

// The ranges the setters hold their keys to.
constexpr int cMinMaxBlobSize = 1000;
constexpr int cMaxMaxBlobSize = 1000000;
constexpr int cMinMaxTextSize = 1;
constexpr int cMinTabWidth = 2;

class TQuenlorSettings : public TQuenlorBaseSettings,
                         public IResetable,
                         public IQuenlorStartupSettings,
                         public IQuenlorUISettings,
                         public IQuenlorDbCacheSettings,
                         public IPlacementSettings,
                         public IUISettings {
  Q_OBJECT
  Q_INTERFACES(
      IResetable IQuenlorStartupSettings IQuenlorUISettings IQuenlorDbCacheSettings IPlacementSettings IUISettings)
  Q_PROPERTY(TFont* ApplicationFont READ ApplicationFont WRITE SetApplicationFont)
  Q_PROPERTY(TFont* MenuFont READ MenuFont WRITE SetMenuFont)
  Q_PROPERTY(TFont* EditorFont READ EditorFont WRITE SetEditorFont)
  Q_PROPERTY(bool ShowToolbar READ ShowToolbar WRITE SetShowToolbar)
  Q_PROPERTY(bool LargeToolbarIcons READ LargeToolbarIcons WRITE SetLargeToolbarIcons)
  Q_PROPERTY(QString LookAndFeel READ LookAndFeel WRITE SetLookAndFeel)
  Q_PROPERTY(bool ShowFilter READ ShowFilter WRITE SetShowFilter)
  Q_PROPERTY(bool CellSelect READ CellSelect WRITE SetCellSelect)
  Q_PROPERTY(bool ShowCellHints READ ShowCellHints WRITE SetShowCellHints)
  Q_PROPERTY(bool CellAutoHeight READ CellAutoHeight WRITE SetCellAutoHeight)
  Q_PROPERTY(bool ShowImages READ ShowImages WRITE SetShowImages)
  Q_PROPERTY(int MaxBlobSize READ MaxBlobSize WRITE SetMaxBlobSize)
  Q_PROPERTY(bool ShowEditButtons READ ShowEditButtons WRITE SetShowEditButtons)
  Q_PROPERTY(bool ShowNullValues READ ShowNullValues WRITE SetShowNullValues)
  Q_PROPERTY(bool ShowHyperlinks READ ShowHyperlinks WRITE SetShowHyperlinks)
  Q_PROPERTY(UISettingsTypes::TShowResults ShowResults READ ShowResults WRITE SetShowResults)
  Q_PROPERTY(bool ThumbTracking READ ThumbTracking WRITE SetThumbTracking)
  Q_PROPERTY(int MaxTextSize READ MaxTextSize WRITE SetMaxTextSize)
  Q_PROPERTY(bool HighlightSuspiciousValues READ HighlightSuspiciousValues WRITE SetHighlightSuspiciousValues)
  Q_PROPERTY(bool DblClickOpensRecordEditor READ DblClickOpensRecordEditor WRITE SetDblClickOpensRecordEditor)
  Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
  Q_PROPERTY(int TabWidth READ TabWidth WRITE SetTabWidth)
  Q_PROPERTY(bool SmartTabs READ SmartTabs WRITE SetSmartTabs)
  Q_PROPERTY(bool SingleInstance READ SingleInstance WRITE SetSingleInstance)
  Q_PROPERTY(bool ShowObjectDetails READ ShowObjectDetails WRITE SetShowObjectDetails)
  Q_PROPERTY(bool ShowRecordCounts READ ShowRecordCounts WRITE SetShowRecordCounts)
  Q_PROPERTY(bool AutoSaveFiles READ AutoSaveFiles WRITE SetAutoSaveFiles)
  Q_PROPERTY(bool GroupObjectsByType READ GroupObjectsByType WRITE SetGroupObjectsByType)
  Q_PROPERTY(bool GroupObjectsByAttached READ GroupObjectsByAttached WRITE SetGroupObjectsByAttached)
  Q_PROPERTY(bool ShowSystemTables READ ShowSystemTables WRITE SetShowSystemTables)
  Q_PROPERTY(bool ShowShadowTables READ ShowShadowTables WRITE SetShowShadowTables)
  Q_PROPERTY(bool ShowConstraintNames READ ShowConstraintNames WRITE SetShowConstraintNames)
  Q_PROPERTY(QStringList DataTransferWizardState READ DataTransferWizardState WRITE SetDataTransferWizardState)
  Q_PROPERTY(UISettingsTypes::TDroqHorzAlignment HorzAlignment READ HorzAlignment WRITE SetHorzAlignment)
  Q_PROPERTY(UISettingsTypes::TDroqVertAlignment VertAlignment READ VertAlignment WRITE SetVertAlignment)
  Q_PROPERTY(QStringList Placements READ Placements WRITE SetPlacements)
  Q_PROPERTY(TDbCache* DbCache READ DbCache WRITE SetDbCache)
  Q_PROPERTY(TExtensionListExt* AutoExtensions READ AutoExtensions WRITE SetAutoExtensions)
  Q_PROPERTY(QStringList ExpandedNodes READ ExpandedNodes WRITE SetExpandedNodes)
  Q_PROPERTY(QStringList SQLFiles READ SQLFiles WRITE SetSQLFiles)
  Q_PROPERTY(TColumnsCache* ColumnsCache READ ColumnsCache WRITE SetColumnsCache)
  Q_PROPERTY(QString ScriptLanguage READ ScriptLanguage WRITE SetScriptLanguage)
  Q_PROPERTY(QString ScriptFile READ ScriptFile WRITE SetScriptFile)
  Q_PROPERTY(QStringList HiddenToolbars READ HiddenToolbars WRITE SetHiddenToolbars)
  Q_PROPERTY(TDroqSyntaxHighlighterList* Highlighters READ Highlighters WRITE SetHighlighters)
  Q_PROPERTY(bool ImmediateEditor READ ImmediateEditor WRITE SetImmediateEditor)
  Q_PROPERTY(bool AlignmentFixed READ AlignmentFixed WRITE SetAlignmentFixed)

public:
  Q_INVOKABLE explicit TQuenlorSettings(QObject* parent = nullptr);
  ~TQuenlorSettings() override;

  void SetDefaults() override;
  void Reset() override { SetDefaults(); }

  // The fonts take the look's text colour: the palette's text colour under a look other than
  // "Native", else the system's window text colour. Runs when the application palette changes.
  void UpdateFontColors();
  // After the settings file was read, whether or not that worked: default type mappings and
  // highlighters where none were read, and the one-time reset of the grid alignment.
  void ApplyLoadFixUps();

  TFont* ApplicationFont() const override { return FApplicationFont.get(); }
  void SetApplicationFont(TFont* Value) override;
  TFont* MenuFont() const override { return FMenuFont.get(); }
  void SetMenuFont(TFont* Value) override;
  TFont* EditorFont() const override { return FEditorFont.get(); }
  void SetEditorFont(TFont* Value) override;
  bool ShowToolbar() const { return FShowToolbar; }
  void SetShowToolbar(bool Value);
  bool LargeToolbarIcons() const override { return FLargeToolbarIcons; }
  void SetLargeToolbarIcons(bool Value) override;
  QString LookAndFeel() const override { return FLookAndFeel; }
  void SetLookAndFeel(const QString& Value) override;
  bool ShowFilter() const override { return FShowFilter; }
  void SetShowFilter(bool Value) override;
  bool CellSelect() const override { return FCellSelect; }
  void SetCellSelect(bool Value) override;
  bool ShowCellHints() const override { return FShowCellHints; }
  void SetShowCellHints(bool Value) override;
  bool CellAutoHeight() const override { return FCellAutoHeight; }
  void SetCellAutoHeight(bool Value) override;
  bool ShowImages() const override { return FShowImages; }
  void SetShowImages(bool Value) override;
  int MaxBlobSize() const { return FMaxBlobSize; }
  void SetMaxBlobSize(int Value);
  bool ShowEditButtons() const override { return FShowEditButtons; }
  void SetShowEditButtons(bool Value) override;
  bool ShowNullValues() const override { return FShowNullValues; }
  void SetShowNullValues(bool Value) override;
  bool ShowHyperlinks() const override { return FShowHyperlinks; }
  void SetShowHyperlinks(bool Value) override;
  TShowResults ShowResults() const override { return FShowResults; }
  void SetShowResults(TShowResults Value) override;
  bool ThumbTracking() const override { return FThumbTracking; }
  void SetThumbTracking(bool Value) override;
  int MaxTextSize() const override { return FMaxTextSize; }
  void SetMaxTextSize(int Value) override;
  bool HighlightSuspiciousValues() const override { return FHighlightSuspiciousValues; }
  void SetHighlightSuspiciousValues(bool Value) override;
  bool DblClickOpensRecordEditor() const { return FDblClickOpensRecordEditor; }
  void SetDblClickOpensRecordEditor(bool Value);
  bool WordWrap() const override { return FWordWrap; }
  void SetWordWrap(bool Value) override;
  int TabWidth() const override { return FTabWidth; }
  void SetTabWidth(int Value) override;
  bool SmartTabs() const override { return FSmartTabs; }
  void SetSmartTabs(bool Value) override;
  bool SingleInstance() const override { return FSingleInstance; }
  void SetSingleInstance(bool Value) override;
  bool ShowObjectDetails() const override { return FShowObjectDetails; }
  void SetShowObjectDetails(bool Value) override;
  bool ShowRecordCounts() const override { return FShowRecordCounts; }
  void SetShowRecordCounts(bool Value) override;
  bool AutoSaveFiles() const override { return FAutoSaveFiles; }
  void SetAutoSaveFiles(bool Value) override;
  bool GroupObjectsByType() const override { return FGroupObjectsByType; }
  void SetGroupObjectsByType(bool Value) override;
  bool GroupObjectsByAttached() const { return FGroupObjectsByAttached; }
  void SetGroupObjectsByAttached(bool Value);
  bool ShowSystemTables() const override { return FShowSystemTables; }
  void SetShowSystemTables(bool Value) override;
  bool ShowShadowTables() const override { return FShowShadowTables; }
  void SetShowShadowTables(bool Value) override;
  bool ShowConstraintNames() const override { return FShowConstraintNames; }
  void SetShowConstraintNames(bool Value) override;
  QStringList DataTransferWizardState() const override { return FDataTransferWizardState; }
  void SetDataTransferWizardState(const QStringList& Value) override;
  TDroqHorzAlignment HorzAlignment() const override { return FHorzAlignment; }
  void SetHorzAlignment(TDroqHorzAlignment Value) override;
  TDroqVertAlignment VertAlignment() const override { return FVertAlignment; }
  void SetVertAlignment(TDroqVertAlignment Value) override;
  QStringList Placements() const override { return FPlacements; }
  void SetPlacements(const QStringList& Value) override;
  TDbCache* DbCache() const override { return FDbCache.get(); }
  void SetDbCache(TDbCache* Value) override;
  TExtensionListExt* AutoExtensions() const override { return FAutoExtensions.get(); }
  void SetAutoExtensions(TExtensionListExt* Value) override;
  QStringList ExpandedNodes() const override { return FExpandedNodes; }
  void SetExpandedNodes(const QStringList& Value) override;
  QStringList SQLFiles() const override { return FSQLFiles; }
  void SetSQLFiles(const QStringList& Value) override;
  TColumnsCache* ColumnsCache() const override { return FColumnsCache.get(); }
  void SetColumnsCache(TColumnsCache* Value) override;
  QString ScriptLanguage() const override { return FScriptLanguage; }
  void SetScriptLanguage(const QString& Value) override;
  QString ScriptFile() const override { return FScriptFile; }
  void SetScriptFile(const QString& Value) override;
  QStringList HiddenToolbars() const override { return FHiddenToolbars; }
  void SetHiddenToolbars(const QStringList& Value) override;
  TDroqSyntaxHighlighterList* Highlighters() const override { return FHighlighters.get(); }
  void SetHighlighters(TDroqSyntaxHighlighterList* Value) override;
  bool ImmediateEditor() const override { return FImmediateEditor; }
  void SetImmediateEditor(bool Value) override;
  bool AlignmentFixed() const override { return FAlignmentFixed; }
  void SetAlignmentFixed(bool Value) override;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  template <class V> void Change(V& Field, const V& Value, const char* Key);
  void FontChanged(QObject* Sender);
  void ListNotify(QObject* Sender, QObject* Item, TDroqCollectionNotification Action);

  std::unique_ptr<TFont> FApplicationFont;
  std::unique_ptr<TFont> FMenuFont;
  std::unique_ptr<TFont> FEditorFont;
  bool FShowToolbar = false;
  bool FLargeToolbarIcons = false;
  QString FLookAndFeel;
  bool FShowFilter = false;
  bool FCellSelect = false;
  bool FShowCellHints = false;
  bool FCellAutoHeight = false;
  bool FShowImages = false;
  int FMaxBlobSize = 0;
  bool FShowEditButtons = false;
  bool FShowNullValues = false;
  bool FShowHyperlinks = false;
  TShowResults FShowResults = srGrid;
  bool FThumbTracking = false;
  int FMaxTextSize = 0;
  bool FHighlightSuspiciousValues = false;
  bool FDblClickOpensRecordEditor = false;
  bool FWordWrap = false;
  int FTabWidth = 0;
  bool FSmartTabs = false;
  bool FSingleInstance = false;
  bool FShowObjectDetails = false;
  bool FShowRecordCounts = false;
  bool FAutoSaveFiles = false;
  bool FGroupObjectsByType = false;
  bool FGroupObjectsByAttached = false;
  bool FShowSystemTables = false;
  bool FShowShadowTables = false;
  bool FShowConstraintNames = false;
  QStringList FDataTransferWizardState;
  TDroqHorzAlignment FHorzAlignment = taLeftJustify;
  TDroqVertAlignment FVertAlignment = taTopJustify;
  QStringList FPlacements;
  std::unique_ptr<TDbCache> FDbCache;
  std::unique_ptr<TExtensionListExt> FAutoExtensions;
  QStringList FExpandedNodes;
  QStringList FSQLFiles;
  std::unique_ptr<TColumnsCache> FColumnsCache;
  QString FScriptLanguage;
  QString FScriptFile;
  QStringList FHiddenToolbars;
  std::unique_ptr<TDroqSyntaxHighlighterList> FHighlighters;
  bool FImmediateEditor = false;
  bool FAlignmentFixed = false;
};

// The editors' shared highlighter schemes as a property (Highlighters) that the settings keep in step.
class THighlighterContainer : public QObject {
  Q_OBJECT
  Q_PROPERTY(TDroqSyntaxHighlighterList* Highlighters READ Highlighters WRITE SetHighlighters)

public:
  Q_INVOKABLE explicit THighlighterContainer(QObject* parent = nullptr) : QObject(parent) {}
  TDroqSyntaxHighlighterList* Highlighters() const { return SharedHighlighters(); }
  void SetHighlighters(TDroqSyntaxHighlighterList* Value) { SharedHighlighters()->Assign(Value); }
  // Copies the settings' schemes now and whenever the settings change them.
  void Bind(TQuenlorSettings* Settings);

private:
  void SettingsChanged(QObject* Sender, const QString& PropertyName);
};

// ---- The settings file ----------------------------------------------------------------------------
//
// One line of the settings' JSON form, ASCII only. Encryption keys (pairs "DefaultEncryptionKey" and
// "EncryptionKey" anywhere in the tree) are stored only in protected form: protected for the current
// user (DataProtection.h) and marked with cProtectedKeyPrefix. A key not in that form is read as it
// stands; one that does not open for this user reads as empty. Without a Secret Service new keys are
// not stored at all, keys read in protected form stay in that form (in memory too) and are written
// back unchanged, and the user is told once.
//
// A settings file that cannot be read whole is kept as a backup beside it and reported; it is never
// replaced without that backup. Saving writes a temporary file and renames it over the old one, so
// the old file stays whole until the new one is complete; the file is readable by its user only.

inline const QString cProtectedKeyPrefix = QStringLiteral("$protected1$");

// "Settings/Settings.json" in the user data folder: read first; the only file written.
QString UserSettingsFileName();
// "Settings/Settings.json" in the common data folder: read only when the user's file does not exist.
QString CommonSettingsFileName();

// False when the file does not exist; otherwise reads it into Settings and answers true. Raises when
// the file cannot be read, is not the settings' JSON form, or holds values that could not be read (all
// other keys are read all the same). A SharedFile (not the user's own) never chooses the engine
// library, extensions or automatic extensions: those stay as they are.
bool LoadSettingsFromFile(TQuenlorSettings* Settings, const QString& FileName, bool SharedFile = false);
// Raises "Failed to create folder: <folder>/" when the folder cannot be made, EInOutError when the file
// cannot be written; the previous file then stays as it was.
void SaveSettingsToFile(TQuenlorSettings* Settings, const QString& FileName);

// The start-up load: the user's file, else the common file; a failure is reported, never raised; then
// the load fix-ups.
void LoadSettings();
// Writes the settings to the user's file (unless an unreadable file there could not be backed up).
void SaveSettings();

class TQuenlorSettingsServiceFactory
    : public TServiceFactoryOf<TQuenlorSettings, IQuenlorBaseSettings, IKeyValueSettings, IPersistedProperties,
                               IQuenlorStartupSettings, IQuenlorUISettings, IQuenlorDbCacheSettings, IPlacementSettings,
                               IUISettings> {
public:
  // The one settings object; null before the module starts and after it ends.
  std::shared_ptr<TQuenlorSettings> CreateService() const override;
};

// Creates the settings, offers them to the service registry, loads them and keeps the editors'
// highlighter schemes in step with them.
void SettingsModuleStart();
// Saves the settings (a failure passes on) and frees them.
void SettingsModuleStop();
