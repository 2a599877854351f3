/*
 * Builds the descriptors from which the options form and the rows of its two list pages are shown.
 * The settings model turns each table row into an attribute string, adds a property under the
 * row's key, and refines some properties afterwards by looking them up under that key, so adding
 * must come before setting items or ranges. The two row models describe one file association and
 * one type mapping in the same way. Each model reports the class it describes through
 * SourceClassType, and the start and stop functions register and unregister the three together.
 */
#include "SettingsViewModel.h"

#include "BaseSettings.Intf.h"
#include "Data.BufferedData.h"
#include "DbCommon.TypeMappingExt.h"
#include "EngineLibraries.h"
#include "FileAssociations.h"
#include "PickListProperty.h"
#include "StringProperty.h"
#include "Settings.h"
#include "System.Logging.h"

#include <algorithm>
#include <optional>

namespace {

// One row of the form: the setting, where it shows, its label (none when empty) and further attributes.
struct TSettingRow {
  // The name the property is added under and found by later; it is never translated.
  const char* Key;
  const char* Page;
  const char* Group;
  const char* Label;
  // Appended as it stands, so it is either empty or starts with its own comma, as in
  // ",Min=0,Max=10000".
  const char* Extra;
};

// Joins the parts, unquoted, into one comma-separated text. Page "Editors", group "Editors", label
// "Tab width" and no extra give "Page=Editors,Group=Editors,Label=Tab width".
QString Attributes(const QString& Page, const QString& Group, const QString& Label, const QString& Extra) {
  QString text = QStringLiteral("Page=") + Page + QStringLiteral(",Group=") + Group;
  // Without a label the entry is left out altogether rather than written with an empty value.
  if (!Label.isEmpty())
    text += QStringLiteral(",Label=") + Label;
  return text + Extra;
}

// One caption serves as column title and as label: "Extension" gives
// "ColumnTitle=Extension,Label=Extension".
QString ColumnAttributes(const QString& Caption) {
  return QStringLiteral("ColumnTitle=") + Caption + QStringLiteral(",Label=") + Caption;
}

} // namespace

// Adds the properties page by page, from General to Updates, with a numbered log line between the
// blocks, so a log that breaks off shows which block was reached.
TQuenlorSettingsViewModel::TQuenlorSettingsViewModel() {
  const QString scope = QStringLiteral("TQuenlorSettingsViewModel.Create");
  const auto logItem = TLogging::BeginProc(scope);
  int step = 0;
  // The counter goes up before it is written and is padded to two digits, so the first line ends
  // in " 01" and the last in " 08".
  auto progress = [&] { TLogging::Log(scope + QStringLiteral(" %1").arg(++step, 2, 10, QLatin1Char('0'))); };
  Title = tr("Options");
  ShowApplyButton = false;
  ShowResetButton = true;
  progress();

  // Page, group and label are translated, while key and extra text pass unchanged because code
  // reads them. An empty label skips tr and makes Attributes drop its Label entry.
  auto add = [this](const QMetaObject* Kind, const TSettingRow& Row) {
    const QString label = *Row.Label ? tr(Row.Label) : QString();
    Add(Kind, QLatin1String(Row.Key),
        Attributes(tr(Row.Page), tr(Row.Group), label, QLatin1String(Row.Extra)));
  };
  // For settings that need neither a list of items nor a special property class.
  auto plain = [&](std::initializer_list<TSettingRow> Rows) {
    for (const TSettingRow& row : Rows)
      add(&TProperty::staticMetaObject, row);
  };
  // Positions are the enumeration's ordinals.
  auto pickList = [&](const TSettingRow& Row, TPickListEditorType EditorType, const QStringList& Items) {
    // The row has to be added first: the lookup below finds the property by its key, and the cast
    // succeeds because it was added with the pick list class.
    add(&TPickListProperty::staticMetaObject, Row);
    auto* list = qobject_cast<TPickListProperty*>(GetPropertyByName(QLatin1String(Row.Key)));
    list->ClearItems();
    list->SetEditorType(EditorType);
    list->SetItems(Items);
  };
  using P = TPickListProperty;
  // The editor of a key the setter holds to a range takes only that range: a value it would change
  // is never shown as kept.
  auto range = [this](const char* Key, int Min, std::optional<int> Max) {
    // Finds the property by key, so the row must have been added before. The limits go in as text
    // under the same attribute names that a row's extra text uses.
    TProperty* prop = GetPropertyByName(QLatin1String(Key));
    prop->SetValue(QStringLiteral("Min"), QString::number(Min));
    // Without a maximum the Max attribute is not touched.
    if (Max)
      prop->SetValue(QStringLiteral("Max"), QString::number(*Max));
  };

  // Rows that belong together repeat the same page and group texts. The three font rows have no
  // label; each has a group of its own that names it.
  plain({{"ShowToolbar", "General", "Toolbar", "Show Toolbar", ""},
         {"LargeToolbarIcons", "General", "Toolbar", "Use large icons", ""},
         {"GroupObjectsByType", "General", "Tree panel", "Group objects by type", ""},
         {"GroupObjectsByAttached", "General", "Tree panel", "Group objects by attached databases", ""},
         {"ShowObjectDetails", "General", "Tree panel", "Show object details", ""},
         {"ShowRecordCounts", "General", "Tree panel", "Show record counts", ""},
         {"ShowSystemTables", "General", "Tree panel", "Show system tables", ""},
         {"ShowShadowTables", "General", "Tree panel", "Show shadow tables", ""},
         {"SortDatabases", "General", "Tree panel", "Sort databases", ""},
         {"SingleInstance", "General", "Startup", "Application is single instance", ""},
         {"RememberOpenDatabases", "General", "Startup", "Remember open databases", ""},
         {"AutoSaveFiles", "Editors", "Editors", "Auto-save files", ""},
         {"WordWrap", "Editors", "Editors", "Word wrap", ""},
         {"TabWidth", "Editors", "Editors", "Tab width", ""},
         {"SmartTabs", "Editors", "Editors", "Smart tabs", ""},
         {"ShowConstraintNames", "Designer", "Table Designer", "Show constraint names", ""},
         {"ApplicationFont", "Fonts", "Application Font", "", ""},
         {"MenuFont", "Fonts", "Menu Font", "", ""},
         {"EditorFont", "Fonts", "Editor Font", "", ""},
         {"UseDefaultAlias", "Data", "General", "Use default alias", ""},
         {"AutoInstallGenericCollations", "Data", "General", "Auto install generic collations", ""}});
  progress();
  // "In grid" is position 0 and "As text" position 1. A text inserted between them would shift the
  // later one to another enumeration value.
  pickList({"ShowResults", "Data", "Results", "Display results", ""}, P::plDropDownList,
           {tr("In grid"), tr("As text")});
  // Kept out of the block above so that it is added after ShowResults, which needs the pick list
  // helper.
  plain({{"MaxTextSize", "Data", "Results", "Max text size (MB):", ""}});
  // Both rows exist by now, as the lookup requires. These two settings have a lower limit only.
  range("TabWidth", cMinTabWidth, std::nullopt);
  range("MaxTextSize", cMinMaxTextSize, std::nullopt);
  // The positions are 0 for the text with "T", 1 for the text with a space and 2 for numeric
  // values.
  pickList({"TimeType", "Data", "Date/Time", "Store DateTime values as", ""}, P::plDropDownList,
           {tr("ISO 8601 Text (YYYY-MM-DDTHH:MM:SS.SSS)"), tr("Text (YYYY-MM-DD HH:MM:SS.SSS)"), tr("Numeric")});
  // Six readings of a stored number, from Julian Day at position 0 to Microsoft Ticks at position
  // 5.
  pickList({"NumTimeType", "Data", "Date/Time", "Numeric DateTime values are", ""}, P::plDropDownList,
           {tr("Julian Day"), tr("Unix Time (seconds)"), tr("Unix Time (milliseconds)"), tr("Unix Time (microseconds)"),
            tr("Borland TDateTime"), tr("Microsoft Ticks")});
  // The BLOB form is position 0. The two text forms differ only in their braces, which the sample
  // value in each shows.
  pickList({"GuidType", "Data", "GUID", "Store GUID values as", ""}, P::plDropDownList,
           {tr("16 bytes BLOB"), tr("Text (no braces) 123E4567-E89B-12D3-A456-426655440000"),
            tr("Text (with braces) {123E4567-E89B-12D3-A456-426655440000}")});
  progress();
  plain({{"AutoRefreshData", "Grids", "Grids", "Auto refresh data", ""},
         {"ShowFilter", "Grids", "Grids", "Show Filter", ""},
         {"CellSelect", "Grids", "Grids", "Cell Select Mode", ""},
         {"CellAutoHeight", "Grids", "Grids", "Cell Auto Height", ""},
         {"ImmediateEditor", "Grids", "Grids", "Immediate editor", ""},
         {"ShowCellHints", "Grids", "Grids", "Show Cell Hints", ""},
         {"ShowImages", "Grids", "Grids", "Show Images", ""},
         {"ShowEditButtons", "Grids", "Grids", "Show edit buttons", ""},
         {"ShowNullValues", "Grids", "Grids", "Show Null Values", ""},
         {"ShowHyperlinks", "Grids", "Grids", "Show hyperlinks (slower)", ""},
         {"ShowRecordNumbers", "Grids", "Grids", "Show record numbers", ""},
         {"ShowRowid", "Grids", "Grids", "Show \"rowid\" on Data tab", ""},
         {"ThumbTracking", "Grids", "Grids", "Thumb Tracking", ""},
         {"DblClickOpensRecordEditor", "Grids", "Grids", "Dbl-click opens record editor", ""},
         {"HighlightSuspiciousValues", "Grids", "Grids", "Highlight values having possibly incorrect storage classes",
          ""},
         {"MaxBlobSize", "Grids", "Grids", "Max BLOB size to load in grids (bytes)", ""}});
  // Here both limits are given, so a Max is set as well as a Min.
  range("MaxBlobSize", cMinMaxBlobSize, cMaxMaxBlobSize);
  // "Default" is the last position, 3, in both alignment lists, so position 0 is a real alignment
  // and not the neutral choice.
  pickList({"HorzAlignment", "Grids", "Grids", "Horizontal Alignment", ""}, P::plDropDownList,
           {tr("Left"), tr("Right"), tr("Center"), tr("Default")});
  pickList({"VertAlignment", "Grids", "Grids", "Vertical Alignment", ""}, P::plDropDownList,
           {tr("Top"), tr("Bottom"), tr("Center"), tr("Default")});
  progress();
  // With no label, the group title alone names the radio buttons.
  pickList({"Capitalization", "Code generation", "Capitalization", "", ""}, P::plRadioGroup,
           {tr("Upper case"), tr("Lower case")});
  // The quote characters are added outside tr, so a translation cannot change them.
  pickList({"QuoteChars", "Code generation", "Quote identifiers", "", ""}, P::plRadioGroup,
           {tr("Double quotes") + QStringLiteral(" (\"\")"), tr("Square brackets") + QStringLiteral(" ([])")});
  progress();
  // The delay brings its limits, 0 to 10000, in its extra text, so no range call follows for it.
  plain({{"CodeCompletionEnabled", "Code completion", "Code completion", "Enabled", ""},
         {"CodeCompletionAutoInvoke", "Code completion", "Code completion", "Auto invoke", ""},
         {"CodeCompletionDelay", "Code completion", "Code completion", "Delay (ms)", ",Min=0,Max=10000"},
         {"CodeTemplateEnabled", "Code completion", "Code templates", "Enabled", ""}});
  // Goes through add directly because it needs the string property class, with its multi-line SQL
  // editor set by the extra text.
  add(&TStringProperty::staticMetaObject,
      {"CodeTemplates", "Code completion", "Code templates", "Code templates", ",MultiLine=True,Syntax=SQL,AlignToClient=True"});
  progress();
  {
    // The log item lives until the end of this inner block, so it spans the search for libraries
    // and nothing else.
    const auto engineItem = TLogging::BeginProc(QStringLiteral("InitSQLiteLibrary"));
    // The pick list helper does not fit here: it sets only one list of texts, while this setting
    // needs names to store and separate descriptions to show.
    add(&TPickListProperty::staticMetaObject, {"SQLiteLibrary", "SQLite library", "SQLite library", "", ""});
    auto* list = qobject_cast<TPickListProperty*>(GetPropertyByName(QStringLiteral("SQLiteLibrary")));
    list->ClearItems();
    // Display values belong to items by position, so both lists are emptied before new ones go in.
    list->SetDisplayValues({});
    list->SetEditorType(P::plRadioGroup);
    auto settings = TryGetService<IQuenlorBaseSettings>();
    QStringList names;
    QStringList descriptions;
    // The library named in the settings is passed along so that it is offered even when it lies
    // outside the searched places, provided it loads. Without the settings service no name is
    // passed.
    GetEngineLibraries(settings ? settings->SQLiteLibrary() : QString(), names, descriptions);
    // The names become the items and the descriptions their display values. Both lists have the
    // same order, so the second description stands for the second name.
    list->SetItems(names);
    list->SetDisplayValues(descriptions);
  }
  progress();
  // The two list pages fill their page, and only the type mappings can be reset. The minimum of 0
  // keeps the value that means "never" within reach.
  plain({{"TypeMappings", "Type mappings", "Type mappings", "", ",AlignToClient=True,AllowReset=True"},
         {"FileAssociations", "File associations", "File associations", "", ",AlignToClient=True"},
         {"CheckUpdateDays", "Updates", "Check for updates", "Days to check for updates (0 = never)", ",Min=0"}});
  progress();
}

const QMetaObject* TQuenlorSettingsViewModel::SourceClass() { return &TQuenlorSettings::staticMetaObject; }

// The captions are translated, while the property names stay as they are.
TFileAssociationViewModel::TFileAssociationViewModel() {
  Title = tr("File associations");
  ShowApplyButton = false;
  Add<TProperty>(QStringLiteral("Selected"), ColumnAttributes(tr("Selected")));
  Add<TProperty>(QStringLiteral("Extension"), ColumnAttributes(tr("Extension")));
}

const QMetaObject* TFileAssociationViewModel::SourceClassType() const { return &TFileAssociation::staticMetaObject; }

// Offers the data types by display name: the list is filtered first, then sorted, then handed to
// the editor.
TTypeMappingViewModel::TTypeMappingViewModel() {
  Title = tr("Type mapping");
  ShowApplyButton = false;
  Add<TProperty>(QStringLiteral("DeclaredType"), ColumnAttributes(tr("Declared type")));
  // Add returns the new property, so no lookup by key is needed here.
  auto* displayType = Add<TPickListProperty>(QStringLiteral("DisplayType"), ColumnAttributes(tr("Data type")));
  displayType->ClearItems();
  // The types a buffered store holds as they are, in the enumeration's order, then by name.
  const TFieldTypes supported = TDLBufferedData::NativeTypes();
  QStringList names;
  // Walks all ordinals from 0 to cFieldTypeCount - 1 and keeps the types that the buffered store
  // supports.
  for (int type = 0; type < cFieldTypeCount; ++type)
    if (supported.contains(TFieldType(type)))
      names.append(FieldTypeDisplayName(TFieldType(type)));
  // Sorting ignores case, so "blob" would come before "Integer". After it a position no longer
  // follows the enumeration, unlike in the pick lists of the settings model.
  std::sort(names.begin(), names.end(),
            [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
  displayType->SetItems(names);
  displayType->SetEditorType(TPickListProperty::plDropDownList);
}

const QMetaObject* TTypeMappingViewModel::SourceClassType() const { return &TDLTypeMappingExt::staticMetaObject; }

void OptionsModuleStart() {
  RegisterObjectViewModel<TQuenlorSettingsViewModel>();
  RegisterObjectViewModel<TFileAssociationViewModel>();
  RegisterObjectViewModel<TTypeMappingViewModel>();
}

// Mirrors OptionsModuleStart: a model registered there needs its line here too.
void OptionsModuleStop() {
  UnregisterObjectViewModel(&TQuenlorSettingsViewModel::staticMetaObject);
  UnregisterObjectViewModel(&TFileAssociationViewModel::staticMetaObject);
  UnregisterObjectViewModel(&TTypeMappingViewModel::staticMetaObject);
}
