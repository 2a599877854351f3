// The wizard's pages and controls, built in code in page order.

#include "DataTransferWizard.Form.h"

#include "OdbcConnectionEditor.h"
#include "Button.h"
#include "CheckBox.h"
#include "ComboBox.h"
#include "Edit.h"
#include "Labels.h"
#include "Memo.h"
#include "ProgressBar.h"
#include "RadioButton.h"
#include "UI.UxGuide.Intf.h"
#include "System.SignalGuard.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Builds the wizard's pages and wires their controls to the form. Each page method starts with
// CreatePage, which gives the page an empty vertical layout, and then calls the small helpers,
// which append to that layout from top to bottom, so the order of calls is the order on screen.
// The helpers also set the object names and connect clicks, and they collect radio buttons, check
// boxes, combo boxes and edits in FStateControls. Edits to a source or target run their validation
// and then reset the objects, so that the Objects page does not keep an outdated tree.
const char* const cContext = "TDataTransferWizardForm";

// The English text is the lookup key, and it comes back unchanged when no translation is found.
// Changing a literal therefore detaches it from its existing translations.
QString Tr(const char* Text) { return QCoreApplication::translate(cContext, Text); }

// The cast is unchecked and holds only for widgets whose layout is a QVBoxLayout, as CreatePage
// sets up for each page.
QVBoxLayout* PageLayout(QWidget* Page) { return static_cast<QVBoxLayout*>(Page->layout()); }

// Radio buttons and check boxes stand four dialog margins in from the left.
int ChoiceIndent() { return 4 * GetUxGuide()->GetSpacingDialogBoxMarginHorz(); }

// Control on a row of its own, indented by Indent.
void AddIndented(QVBoxLayout* Layout, QWidget* Control, int Indent) {
  // The row has no parent at first; addLayout hands it to the page's layout, which then owns it.
  // The stretch of 1 lets the control take the width right of the indent.
  auto* row = new QHBoxLayout();
  row->setContentsMargins(Indent, 0, 0, 0);
  row->addWidget(Control, 1);
  Layout->addLayout(row);
}

} // namespace

// Does nothing when the value stays the same, so validating on every keystroke does not make the
// wizard refresh its buttons each time.
void TDataTransferWizardPage::SetNextEnabled(bool Value) {
  if (FNextEnabled == Value)
    return;
  // The field must change before the signal: QWizard answers completeChanged by asking the page at
  // once whether it is complete.
  FNextEnabled = Value;
  emit completeChanged();
}

// Creates an empty page and registers it both with QWizard and in FPages under the same Id. It
// must run before any helper that adds controls to the page, since they rely on the layout made
// here. Each Id may be used once, as QWizard refuses a second page with the same one.
TDataTransferWizardPage* TDataTransferWizardForm::CreatePage(TPage Id, const QString& Title) {
  auto* page = new TDataTransferWizardPage(this);
  page->setTitle(Title);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  // No automatic spacing: the helpers add the gap above each control themselves, and a layout
  // spacing would come on top of it.
  layout->setSpacing(0);
  setPage(Id, page);
  FPages[Id] = page;
  return page;
}

// Adds a bold radio button on a row of its own. Handler replaces the usual ControlChanged; leaving
// it null keeps ControlChanged.
TDroqRadioButton* TDataTransferWizardForm::CreateRadioButton(const QString& Name, TDataTransferWizardPage* Page,
                                                             bool Checked, const QString& Caption,
                                                             void (TDataTransferWizardForm::*Handler)()) {
  auto guide = GetUxGuide();
  // Qt makes radio buttons with the same parent exclude each other, so all those of one page form
  // one group. Two separate groups on a page would need parents or button groups of their own.
  auto* radio = new TDroqRadioButton(Page);
  radio->setObjectName(Name);
  radio->SetCaption(Caption);
  // Sets the starting state without running the handler: clicked comes from user clicks and not
  // from setChecked.
  radio->setChecked(Checked);
  QFont font = radio->font();
  font.setBold(true);
  radio->setFont(font);
  radio->setMinimumHeight(guide->GetRadioButtonHeight());
  PageLayout(Page)->addSpacing(guide->GetSpacingUnrelatedControlsVert());
  AddIndented(PageLayout(Page), radio, ChoiceIndent());
  const auto handler = Handler ? Handler : &TDataTransferWizardForm::ControlChanged;
  // The lambda copies the chosen member pointer, since the local variable is gone by the time the
  // user clicks.
  connect(radio, &QRadioButton::clicked, this, [this, handler] { RunFromSignal([this, handler] { (this->*handler)(); }); });
  FStateControls.append(radio);
  return radio;
}

// Works like CreateRadioButton, but clicks always go to ControlChanged, and check boxes on the
// same page do not exclude each other.
TDroqCheckBox* TDataTransferWizardForm::CreateCheckBox(const QString& Name, TDataTransferWizardPage* Page, bool Checked,
                                                       const QString& Caption) {
  auto guide = GetUxGuide();
  auto* check = new TDroqCheckBox(Page);
  check->setObjectName(Name);
  check->SetCaption(Caption);
  check->setChecked(Checked);
  QFont font = check->font();
  font.setBold(true);
  check->setFont(font);
  check->setMinimumHeight(guide->GetCheckBoxHeight());
  PageLayout(Page)->addSpacing(guide->GetSpacingUnrelatedControlsVert());
  AddIndented(PageLayout(Page), check, ChoiceIndent());
  connect(check, &QCheckBox::clicked, this, [this] { RunFromSignal([this] { ControlChanged(); }); });
  FStateControls.append(check);
  return check;
}

// Adds a line of text below Control, in line with its caption. Call it right after creating
// Control, because the label goes to the end of the page and not next to the control. Control must
// be a direct child of the page; an edit from CreateFileNameRow is not, as its parent is the row's
// panel.
TDroqLabel* TDataTransferWizardForm::CreateDescriptionLabel(QWidget* Control, const QString& Text) {
  auto guide = GetUxGuide();
  QWidget* page = Control->parentWidget();
  auto* label = new TDroqLabel(page);
  label->SetCaption(Text);
  label->setWordWrap(false);
  // The width of the tick mark plus its gap to the caption, as the current style draws them. With
  // a dialog margin of 11, a mark of 13 and a gap of 6, the text starts at 4 * 11 + 13 + 6 = 63.
  const int glyph = Control->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, Control) +
                    Control->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, Control);
  label->setMinimumHeight(guide->GetTextLabelHeight());
  QVBoxLayout* layout = PageLayout(page);
  layout->addSpacing(guide->GetSpacingSmallestSpaceBetweenControlsVert());
  AddIndented(layout, label, ChoiceIndent() + glyph);
  return label;
}

// Adds a label at the same indent as the choices, without a bold font and without an object name.
TDroqLabel* TDataTransferWizardForm::CreatePageLabel(TDataTransferWizardPage* Page, const QString& Text) {
  auto guide = GetUxGuide();
  auto* label = new TDroqLabel(Page);
  label->SetCaption(Text);
  label->setMinimumHeight(guide->GetTextLabelHeight());
  PageLayout(Page)->addSpacing(guide->GetSpacingUnrelatedControlsVert());
  AddIndented(PageLayout(Page), label, ChoiceIndent());
  return label;
}

// Adds a label that starts without text. Its minimum height reserves one line from the start, and
// word wrap lets a longer message grow downwards instead of widening the page.
TDroqLabel* TDataTransferWizardForm::CreateHintLabel(TDataTransferWizardPage* Page, const QString& Name) {
  auto guide = GetUxGuide();
  auto* label = new TDroqLabel(Page);
  label->setObjectName(Name);
  label->setWordWrap(true);
  label->setMinimumHeight(guide->GetTextLabelHeight());
  PageLayout(Page)->addSpacing(guide->GetSpacingRelatedControlsVert());
  AddIndented(PageLayout(Page), label, ChoiceIndent());
  return label;
}

// Adds an empty combo box and connects only its drop-down event. The caller has to connect
// OnChange, because source and target need different validation.
TDroqComboBox* TDataTransferWizardForm::CreateDatabaseComboBox(const QString& Name, TDataTransferWizardPage* Page) {
  auto guide = GetUxGuide();
  auto* combo = new TDroqComboBox(Page);
  combo->setObjectName(Name);
  combo->SetStyle(csDropDown);
  auto* row = new QHBoxLayout();
  // Indented on both sides, unlike the rows of AddIndented, so that the box does not touch the
  // right edge of the page.
  row->setContentsMargins(ChoiceIndent(), 0, ChoiceIndent(), 0);
  row->addWidget(combo);
  PageLayout(Page)->addSpacing(guide->GetSpacingRelatedControlsVert());
  PageLayout(Page)->addLayout(row);
  connect(combo, &TDroqComboBox::OnDropDown, this, &TDataTransferWizardForm::ComboBoxDropDown);
  FStateControls.append(combo);
  return combo;
}

// Adds an edit with a small button at its right. The edit is the return value and the button comes
// back through Button; neither is connected here, so the caller must wire both.
TDroqEdit* TDataTransferWizardForm::CreateFileNameRow(const QString& Name, TDataTransferWizardPage* Page,
                                                      TDroqButton*& Button) {
  auto guide = GetUxGuide();
  auto* panel = new QWidget(Page);
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(ChoiceIndent(), 0, ChoiceIndent(), 0);
  row->setSpacing(guide->GetSpacingRelatedControlsHorz());
  auto* edit = new TDroqEdit(panel);
  edit->setObjectName(Name);
  edit->setMinimumHeight(guide->GetTextBoxHeight());
  // Button refers to the caller's field, which is therefore set as soon as this function returns
  // and can be used in connect right after.
  Button = new TDroqButton(panel);
  Button->SetCaption(QStringLiteral("..."));
  // As high as the edit and just as wide, which makes the button a square that lines up with it.
  const int side = guide->GetTextBoxHeight();
  Button->setFixedSize(side, side);
  row->addWidget(edit, 1);
  row->addWidget(Button, 0);
  PageLayout(Page)->addSpacing(guide->GetSpacingRelatedControlsVert());
  PageLayout(Page)->addWidget(panel);
  // Only the edit is recorded; the button holds no state of its own.
  FStateControls.append(edit);
  return edit;
}

void TDataTransferWizardForm::CreateWelcomePage() {
  TDataTransferWizardPage* page = CreatePage(pgWelcome, Tr("Welcome"));
  // QWizard's classic and modern styles show their header only for a page with a subtitle. The
  // single space is enough to count as one.
  page->setSubTitle(QStringLiteral(" "));
  FWelcomeTextLabel = new TDroqLabel(page);
  FWelcomeTextLabel->setWordWrap(true);
  // Each line is translated by itself and the line breaks are added outside Tr, so translators
  // need not keep them and a changed line leaves the others' translations valid.
  FWelcomeTextLabel->SetCaption(
      Tr("The Data Transfer Wizard is a powerful tool to import or export your data quickly, and it allows you to set "
         "all the import/export options for different files visually. Currently the following operations are "
         "supported:") +
      QStringLiteral("\n\n\n") + Tr("» Transfer data between two SQLite databases") + QStringLiteral("\n\n") +
      Tr("» Importing data from a script") + QStringLiteral("\n\n") + Tr("» Importing data from an ODBC data source") +
      QStringLiteral("\n\n") + Tr("» Exporting data to a script"));
  FWelcomeTextLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The text takes all spare height, which pushes the Next label to the bottom of the page.
  PageLayout(page)->addWidget(FWelcomeTextLabel, 1);
  FProcessNextLabel = new TDroqLabel(page);
  FProcessNextLabel->SetCaption(Tr("Click Next to continue."));
  PageLayout(page)->addWidget(FProcessNextLabel);
}

// Export starts checked, so the page has a valid choice before the user touches it.
void TDataTransferWizardForm::CreateActionPage() {
  TDataTransferWizardPage* page = CreatePage(pgAction, Tr("Action"));
  FExportRadioButton = CreateRadioButton(QStringLiteral("ExportRadioButton"), page, true, Tr("Export"));
  FExportDescriptionLabel = CreateDescriptionLabel(FExportRadioButton, Tr("Export data from selected database"));
  FImportRadioButton = CreateRadioButton(QStringLiteral("ImportRadioButton"), page, false, Tr("Import"));
  FImportDescriptionLabel = CreateDescriptionLabel(FImportRadioButton, Tr("Import data into selected database"));
  // The stretch at the end soaks up the spare height; without it the layout would spread the rows
  // over the whole page. The other pages of choices and inputs end the same way.
  PageLayout(page)->addStretch(1);
}

// Offers the two targets of an export. Exactly one button is created checked, and the shared
// parent keeps it that way on later clicks.
void TDataTransferWizardForm::CreateDestinationPage() {
  TDataTransferWizardPage* page = CreatePage(pgDestination, Tr("Destination"));
  FTargetSQLiteDatabaseRadioButton =
      CreateRadioButton(QStringLiteral("TargetSQLiteDatabaseRadioButton"), page, true, Tr("SQLite database"));
  FTargetSQLiteDatabaseDescriptionLabel =
      CreateDescriptionLabel(FTargetSQLiteDatabaseRadioButton, Tr("Export data to another SQLite database"));
  FTargetSQLScriptRadioButton =
      CreateRadioButton(QStringLiteral("TargetSQLScriptRadioButton"), page, false, Tr("SQL Script"));
  FTargetSQLScriptDescriptionLabel =
      CreateDescriptionLabel(FTargetSQLScriptRadioButton, Tr("Export data to SQL script"));
  PageLayout(page)->addStretch(1);
}

// Offers the same three kinds of source that FillObjectsTree tells apart when it looks for the
// metadata to list. A new kind needs a button here and a case there.
void TDataTransferWizardForm::CreateSourcePage() {
  TDataTransferWizardPage* page = CreatePage(pgSource, Tr("Source"));
  FSourceSQLiteDatabaseRadioButton =
      CreateRadioButton(QStringLiteral("SourceSQLiteDatabaseRadioButton"), page, true, Tr("SQLite database"));
  FSourceSQLiteDatabaseDescriptionLabel =
      CreateDescriptionLabel(FSourceSQLiteDatabaseRadioButton, Tr("Import data from another SQLite database"));
  FSourceSQLScriptRadioButton =
      CreateRadioButton(QStringLiteral("SourceSQLScriptRadioButton"), page, false, Tr("SQL Script"));
  FSourceSQLScriptDescriptionLabel = CreateDescriptionLabel(FSourceSQLScriptRadioButton, Tr("Import SQL script"));
  // The object name differs from the field's name. Code that looks the control up by name must use
  // the name given here.
  FSourceOdbcDataSourceRadioButton =
      CreateRadioButton(QStringLiteral("SourceADODataSourceRadioButton"), page, false, Tr("ODBC data source"));
  FSourceOdbcDataSourceDescriptionLabel =
      CreateDescriptionLabel(FSourceOdbcDataSourceRadioButton, Tr("Import data from ODBC data source"));
  PageLayout(page)->addStretch(1);
}

void TDataTransferWizardForm::CreateTargetSQLiteDatabasePage() {
  TDataTransferWizardPage* page = CreatePage(pgTargetSQLiteDatabase, Tr("Select the SQLite database to export to"));
  FTargetSQLiteDatabaseLabel = CreatePageLabel(page, Tr("Select the SQLite database to export to"));
  FTargetSQLiteDatabaseComboBox = CreateDatabaseComboBox(QStringLiteral("TargetSQLiteDatabaseComboBox"), page);
  FTargetSQLiteDatabaseHintLabel = CreateHintLabel(page, QStringLiteral("TargetSQLiteDatabaseHintLabel"));
  // The helper leaves OnChange open, so it is connected here. Validation runs first and the reset
  // of the objects after it, on each change of the text.
  connect(FTargetSQLiteDatabaseComboBox, &TDroqComboBox::OnChange, this, [this] {
    RunFromSignal([this] {
      ValidateTargetSQLiteDatabase();
      ResetObjects();
    });
  });
  PageLayout(page)->addStretch(1);
}

void TDataTransferWizardForm::CreateTargetSQLScriptFileNamePage() {
  TDataTransferWizardPage* page = CreatePage(pgTargetSQLScriptFileName, Tr("SQL script file name"));
  FTargetSQLScriptFileNameLabel = CreatePageLabel(page, Tr("Select file name for the SQL script to export to"));
  // This call also fills FTargetSQLScriptFileNameButton, so it has to come before the button is
  // connected below.
  FTargetSQLScriptFileNameEdit =
      CreateFileNameRow(QStringLiteral("TargetSQLScriptFileNameEdit"), page, FTargetSQLScriptFileNameButton);
  connect(FTargetSQLScriptFileNameEdit, &TDroqEdit::OnChange, this, [this] {
    RunFromSignal([this] {
      ValidateTargetSQLScriptFileName();
      ResetObjects();
    });
  });
  connect(FTargetSQLScriptFileNameButton, &QPushButton::clicked, this, [this] {
    RunFromSignal([this] {
      // The last argument is true for the export's file and false for the import's, the only
      // difference between the two browse calls.
      BrowseSQLScriptFile(FTargetSQLScriptFileNameEdit, true);
      ResetObjects();
    });
  });
  PageLayout(page)->addStretch(1);
}

// The buttons pass no handler, so a click goes to ControlChanged, unlike those of the import's
// encoding page.
void TDataTransferWizardForm::CreateTargetSQLScriptEncodingPage() {
  TDataTransferWizardPage* page = CreatePage(pgTargetSQLScriptEncoding, Tr("SQL script encoding"));
  FTargetSQLScriptEncodingDefaultRadioButton =
      CreateRadioButton(QStringLiteral("TargetSQLScriptEncodingDefaultRadioButton"), page, true, Tr("System default"));
  FTargetSQLScriptEncodingASCIIRadioButton =
      CreateRadioButton(QStringLiteral("TargetSQLScriptEncodingASCIIRadioButton"), page, false, Tr("ASCII"));
  FTargetSQLScriptEncodingUTF8RadioButton =
      CreateRadioButton(QStringLiteral("TargetSQLScriptEncodingUTF8RadioButton"), page, false, Tr("UTF-8"));
  FTargetSQLScriptEncodingUTF16leRadioButton =
      CreateRadioButton(QStringLiteral("TargetSQLScriptEncodingUTF16leRadioButton"), page, false, Tr("UTF-16le"));
  FTargetSQLScriptEncodingUTF16beRadioButton =
      CreateRadioButton(QStringLiteral("TargetSQLScriptEncodingUTF16beRadioButton"), page, false, Tr("UTF-16be"));
  // Stands on the same page as the radio buttons but outside their group, so it can be on with any
  // of the encodings.
  FTargetSQLScriptEncodingWritePreambleCheckBox = CreateCheckBox(
      QStringLiteral("TargetSQLScriptEncodingWritePreambleCheckBox"), page, true, Tr("Write encoding preamble"));
  PageLayout(page)->addStretch(1);
}

// Mirrors the target database page, with the source's own validation.
void TDataTransferWizardForm::CreateSourceSQLiteDatabasePage() {
  TDataTransferWizardPage* page = CreatePage(pgSourceSQLiteDatabase, Tr("SQLite database"));
  FSourceSQLiteDatabaseLabel = CreatePageLabel(page, Tr("Select the SQLite database to import from"));
  FSourceSQLiteDatabaseComboBox = CreateDatabaseComboBox(QStringLiteral("SourceSQLiteDatabaseComboBox"), page);
  FSourceSQLiteDatabaseHintLabel = CreateHintLabel(page, QStringLiteral("SourceSQLiteDatabaseHintLabel"));
  // FillObjectsTree finds the source by this box's text, and UpdateObjectsPage refills only an
  // empty tree. Without the reset, the page could go on showing the objects of the database chosen
  // before.
  connect(FSourceSQLiteDatabaseComboBox, &TDroqComboBox::OnChange, this, [this] {
    RunFromSignal([this] {
      ValidateSourceSQLiteDatabase();
      ResetObjects();
    });
  });
  PageLayout(page)->addStretch(1);
}

void TDataTransferWizardForm::CreateSourceSQLScriptFileNamePage() {
  TDataTransferWizardPage* page = CreatePage(pgSourceSQLScriptFileName, Tr("SQL script file name"));
  FSourceSQLScriptFileNameLabel = CreatePageLabel(page, Tr("Select file name for the SQL script to import from"));
  FSourceSQLScriptFileNameEdit =
      CreateFileNameRow(QStringLiteral("SourceSQLScriptFileNameEdit"), page, FSourceSQLScriptFileNameButton);
  // Typing goes to a handler of its own, instead of the pair of validation and reset that the
  // export's file name uses.
  connect(FSourceSQLScriptFileNameEdit, &TDroqEdit::OnChange, this,
          [this] { RunFromSignal([this] { SourceSQLScriptFileNameChange(); }); });
  connect(FSourceSQLScriptFileNameButton, &QPushButton::clicked, this, [this] {
    RunFromSignal([this] {
      BrowseSQLScriptFile(FSourceSQLScriptFileNameEdit, false);
      ResetObjects();
    });
  });
  PageLayout(page)->addStretch(1);
}

// Reuses the file name row for a connection string; here the button opens the connection editor
// instead of a file dialog.
void TDataTransferWizardForm::CreateSourceOdbcConnectionPage() {
  TDataTransferWizardPage* page = CreatePage(pgSourceOdbcConnection, Tr("ODBC connection"));
  FSourceOdbcConnectionLabel = CreatePageLabel(page, Tr("ODBC connection"));
  // As with the data source's radio button, the object name is not the same as the field's name
  // and must be used as written in lookups by name.
  FSourceOdbcConnectionEdit =
      CreateFileNameRow(QStringLiteral("SourceADOConnectionEdit"), page, FSourceOdbcConnectionButton);
  connect(FSourceOdbcConnectionEdit, &TDroqEdit::OnChange, this, [this] {
    RunFromSignal([this] {
      ValidateSourceOdbcConnection();
      ResetObjects();
    });
  });
  connect(FSourceOdbcConnectionButton, &QPushButton::clicked, this, [this] {
    RunFromSignal([this] {
      // The editor works on a local copy. The edit is written only when the call returns true, so
      // otherwise the connection stays as it was. Validation and reset are left to the OnChange
      // handler above and are not repeated here.
      QString connection = FSourceOdbcConnectionEdit->Text();
      if (EditConnectionString(connection, this))
        FSourceOdbcConnectionEdit->SetText(connection);
    });
  });
  PageLayout(page)->addStretch(1);
}

// Has the same five encodings as the export's page, but no preamble check box.
void TDataTransferWizardForm::CreateSourceSQLScriptEncodingPage() {
  TDataTransferWizardPage* page = CreatePage(pgSourceSQLScriptEncoding, Tr("SQL script encoding"));
  // All five buttons share this handler, which takes the place of ControlChanged. A button added
  // without it would fall back to ControlChanged without any error.
  const auto click = &TDataTransferWizardForm::SourceSQLScriptEncodingClick;
  FSourceSQLScriptEncodingDefaultRadioButton = CreateRadioButton(
      QStringLiteral("SourceSQLScriptEncodingDefaultRadioButton"), page, true, Tr("System default"), click);
  FSourceSQLScriptEncodingASCIIRadioButton =
      CreateRadioButton(QStringLiteral("SourceSQLScriptEncodingASCIIRadioButton"), page, false, Tr("ASCII"), click);
  FSourceSQLScriptEncodingUTF8RadioButton =
      CreateRadioButton(QStringLiteral("SourceSQLScriptEncodingUTF8RadioButton"), page, false, Tr("UTF-8"), click);
  FSourceSQLScriptEncodingUTF16leRadioButton = CreateRadioButton(
      QStringLiteral("SourceSQLScriptEncodingUTF16leRadioButton"), page, false, Tr("UTF-16le"), click);
  FSourceSQLScriptEncodingUTF16beRadioButton = CreateRadioButton(
      QStringLiteral("SourceSQLScriptEncodingUTF16beRadioButton"), page, false, Tr("UTF-16be"), click);
  PageLayout(page)->addStretch(1);
}

// Pairs each check box with a description. The two calls must stay together, since both append to
// the page and the text would otherwise end up under another box.
void TDataTransferWizardForm::CreateOptionsPage() {
  TDataTransferWizardPage* page = CreatePage(pgOptions, Tr("Options"));
  FOptionsEmptyDestinationCheckBox = CreateCheckBox(QStringLiteral("OptionsEmptyDestinationCheckBox"), page, false,
                                                    Tr("Empty destination objects first"));
  FOptionsEmptyDestinationDescription = CreateDescriptionLabel(
      FOptionsEmptyDestinationCheckBox, Tr("Use this option to empty database objects that already exist."));
  // Starts on while the box for emptying starts off. Nothing in the controls themselves excludes
  // setting both, as check boxes do not form a group.
  FOptionsDropDestinationCheckBox = CreateCheckBox(QStringLiteral("OptionsDropDestinationCheckBox"), page, true,
                                                   Tr("Drop destination objects first"));
  FOptionsDropDestinationDescription = CreateDescriptionLabel(
      FOptionsDropDestinationCheckBox, Tr("Use this option to recreate database objects that already exist."));
  FOptionsUseTransactionCheckBox =
      CreateCheckBox(QStringLiteral("OptionsUseTransactionCheckBox"), page, true, Tr("Use transaction"));
  FOptionsUseTransactionDescription = CreateDescriptionLabel(
      FOptionsUseTransactionCheckBox, Tr("Use a transaction for the data transfer and rollback if any errors occur."));
  // SQLite wants index names to be unique within a database, while some other systems want that
  // only within a table. Two source tables that each have an index named idx would then clash in
  // one SQLite database.
  FOptionsPrefixIndexNameCheckBox = CreateCheckBox(QStringLiteral("OptionsPrefixIndexNameCheckBox"), page, false,
                                                   Tr("Prefix index name with table name"));
  FOptionsPrefixIndexNameDescription = CreateDescriptionLabel(
      FOptionsPrefixIndexNameCheckBox, Tr("Use this option if index names are not unique in the source database."));
  FOptionsPreserveRowIDCheckBox =
      CreateCheckBox(QStringLiteral("OptionsPreserveRowIDCheckBox"), page, true, Tr("Preserve ROWID"));
  FOptionsPreserveRowIDDescription = CreateDescriptionLabel(
      FOptionsPreserveRowIDCheckBox, Tr("Preserve the value of ROWID when copying data between SQLite tables."));
  FOptionsIncludeColumnListCheckBox =
      CreateCheckBox(QStringLiteral("OptionsIncludeColumnListCheckBox"), page, true, Tr("Include column list"));
  FOptionsIncludeColumnListDescription = CreateDescriptionLabel(
      FOptionsIncludeColumnListCheckBox, Tr("Include column list when saving data to SQL INSERT statements."));
  PageLayout(page)->addStretch(1);
}

// The boxes here give the Objects tree its first ticks. FillObjectsTreeFrom reads them only while
// filling, so a tree that is already filled does not follow a later change until it is emptied and
// filled again.
void TDataTransferWizardForm::CreateObjectTypesPage() {
  TDataTransferWizardPage* page = CreatePage(pgObjectTypes, Tr("Object types"));
  // This box and the one for data serve virtual tables as well as ordinary ones.
  FObjectTypesTableStructureCheckBox =
      CreateCheckBox(QStringLiteral("ObjectTypesTableStructureCheckBox"), page, true, Tr("Table structure"));
  FObjectTypesTableDataCheckBox =
      CreateCheckBox(QStringLiteral("ObjectTypesTableDataCheckBox"), page, true, Tr("Table data"));
  FObjectTypesIndexesCheckBox = CreateCheckBox(QStringLiteral("ObjectTypesIndexesCheckBox"), page, true, Tr("Indexes"));
  FObjectTypesConstraintsCheckBox =
      CreateCheckBox(QStringLiteral("ObjectTypesConstraintsCheckBox"), page, true, Tr("Constraints"));
  // Covers the triggers of tables and, for a SQLite source, those of views too.
  FObjectTypesTriggersCheckBox =
      CreateCheckBox(QStringLiteral("ObjectTypesTriggersCheckBox"), page, true, Tr("Triggers"));
  // Decides the structure part of each view, which is the only part a view has besides its
  // triggers.
  FObjectTypesViewsCheckBox = CreateCheckBox(QStringLiteral("ObjectTypesViewsCheckBox"), page, true, Tr("Views"));
  // Has no counterpart in the Objects tree: FillObjectsTreeFrom does not read it, and no node
  // stands for it.
  FObjectTypesDatabasePropertiesCheckBox =
      CreateCheckBox(QStringLiteral("ObjectTypesDatabasePropertiesCheckBox"), page, true, Tr("Database properties"));
  PageLayout(page)->addStretch(1);
}

// Lays out the tree with its two buttons at the side. The title is only a starting value, as
// UpdateObjectsPage sets it to match the action. The tree is created empty, which is what makes
// UpdateObjectsPage fill it.
void TDataTransferWizardForm::CreateObjectsPage() {
  auto guide = GetUxGuide();
  TDataTransferWizardPage* page = CreatePage(pgObjects, Tr("Select objects to export"));
  auto* row = new QHBoxLayout();
  row->setSpacing(guide->GetSpacingUnrelatedControlsHorz());
  FObjectsTree = new QTreeWidget(page);
  FObjectsTree->setColumnCount(3);
  // The order of the columns must match the texts that AddObjectNode and AddPartNode pass, and the
  // third must stay at cTypeIDColumn.
  FObjectsTree->setHeaderLabels({Tr("Name"), Tr("Type"), QStringLiteral("TypeID")});
  // Hidden but still needed: BuildSelection and IsSelected read the type from this column.
  FObjectsTree->setColumnHidden(2, true);
  // Keeps the nodes in the order they were added: tables, then virtual tables, then views, with
  // the parts of each in a fixed order.
  FObjectsTree->setSortingEnabled(false);
  FObjectsTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FObjectsTree->setSelectionMode(QAbstractItemView::SingleSelection);
  FObjectsTree->header()->setSectionsMovable(false);
  // Automatic widths: the type takes what its texts need, the name the rest, never past the tree.
  FObjectsTree->header()->setStretchLastSection(false);
  FObjectsTree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  FObjectsTree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  row->addWidget(FObjectsTree, 1);
  FObjectsPanel = new QWidget(page);
  auto* buttons = new QVBoxLayout(FObjectsPanel);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(guide->GetSpacingBetweenButtonsVert());
  FObjectsSelectAll = new TDroqButton(FObjectsPanel);
  FObjectsSelectAll->SetCaption(Tr("Select all"));
  FObjectsUnselectAll = new TDroqButton(FObjectsPanel);
  FObjectsUnselectAll->SetCaption(Tr("Unselect all"));
  buttons->addWidget(FObjectsSelectAll);
  buttons->addWidget(FObjectsUnselectAll);
  buttons->addStretch(1);
  // With stretch 0 the panel keeps the width its buttons need, and the tree gets the rest.
  row->addWidget(FObjectsPanel, 0);
  PageLayout(page)->addLayout(row, 1);
  // Both buttons only set ticks. The selection is read from the tree when it is asked for, so no
  // other state has to be brought up to date here.
  connect(FObjectsSelectAll, &QPushButton::clicked, this, [this] { SetAllObjectsChecked(true); });
  connect(FObjectsUnselectAll, &QPushButton::clicked, this, [this] { SetAllObjectsChecked(false); });
}

// Equal stretches above and below the three labels keep them in the middle of the page's height.
void TDataTransferWizardForm::CreateReadyToStartPage() {
  TDataTransferWizardPage* page = CreatePage(pgReadyToStart, Tr("Ready to start"));
  PageLayout(page)->addStretch(1);
  FReadyToStartClickNextToContinueLabel = CreatePageLabel(page, Tr("Click Next to start the data transfer."));
  FReadyToStartClickCancelToExitLabel = CreatePageLabel(page, Tr("Click Cancel to exit."));
  FReadyToStartClickBackToReviewLabel =
      CreatePageLabel(page, Tr("Click Back to review or change any of your settings."));
  PageLayout(page)->addStretch(1);
}

void TDataTransferWizardForm::CreateInProgressPage() {
  auto guide = GetUxGuide();
  TDataTransferWizardPage* page = CreatePage(pgInProgress, Tr("Data transfer in progress"));
  FInProgressLog = new TDroqMemo(page);
  FInProgressLog->setReadOnly(true);
  // Long lines such as SQL statements stay on one line and are read by scrolling sideways. The
  // scroll bars are always shown, so the text area does not change size while the log grows.
  FInProgressLog->setLineWrapMode(QPlainTextEdit::NoWrap);
  FInProgressLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FInProgressLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  PageLayout(page)->addWidget(FInProgressLog, 1);
  FInProgressStatusLabel = new TDroqLabel(page);
  FInProgressStatusLabel->SetCaption(Tr("Data transfer progress"));
  FInProgressStatusLabel->setMinimumHeight(guide->GetTextLabelHeight());
  PageLayout(page)->addSpacing(guide->GetSpacingRelatedControlsVert());
  PageLayout(page)->addWidget(FInProgressStatusLabel);
  FInProgressProgressBar = new TDroqProgressBar(page);
  // Counts in thousandths, so the bar can move in steps of a tenth of a percent: half done is 500
  // and 42.5 percent is 425.
  FInProgressProgressBar->setRange(0, 1000);
  FInProgressProgressBar->setValue(0);
  PageLayout(page)->addSpacing(guide->GetSpacingSmallestSpaceBetweenControlsVert());
  PageLayout(page)->addWidget(FInProgressProgressBar);
}

// The label fills the whole page and centres its text in both directions, so no stretches are
// needed around it.
void TDataTransferWizardForm::CreateFinishPage() {
  TDataTransferWizardPage* page = CreatePage(pgFinish, Tr("Finish"));
  FFinishLabel = new TDroqLabel(page);
  FFinishLabel->SetCaption(Tr("The data transfer has ended. Click Finish to exit the wizard."));
  FFinishLabel->setAlignment(Qt::AlignCenter);
  PageLayout(page)->addWidget(FFinishLabel, 1);
}
