// The transfer wizard's pages and controls, its stored state, the objects tree and what the launchers
// make of the choices.

#include "WizardFixtures.h"

#include "Button.h"
#include "CheckBox.h"
#include "ComboBox.h"
#include "DataMigration.SQLiteScriptToSQLite.h"
#include "DataMigration.SQLiteToSQLiteDb.h"
#include "DataMigration.SQLiteToSQLiteScript.h"
#include "DataMigration.ScriptText.h"
#include "DialogScript.h"
#include "Edit.h"
#include "Labels.h"
#include "Memo.h"
#include "RadioButton.h"
#include "UISettings.Intf.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTimer>
#include <QTreeWidget>
#include <unistd.h>

namespace {

using W = TDataTransferWizardForm;

// The order matters as much as the names: the list is compared whole with StateControls(), and the
// saved lines have to follow it. Each name is the key of a stored "Name=value" line. Some keys
// differ from the member names: the text of FSourceOdbcConnectionEdit is stored under
// SourceADOConnectionEdit, so renaming an entry would orphan settings already saved.
const QStringList cComponentNames = {"ExportRadioButton",
                                     "ImportRadioButton",
                                     "TargetSQLiteDatabaseRadioButton",
                                     "TargetSQLScriptRadioButton",
                                     "SourceSQLiteDatabaseRadioButton",
                                     "SourceSQLScriptRadioButton",
                                     "SourceADODataSourceRadioButton",
                                     "TargetSQLiteDatabaseComboBox",
                                     "TargetSQLScriptFileNameEdit",
                                     "TargetSQLScriptEncodingDefaultRadioButton",
                                     "TargetSQLScriptEncodingASCIIRadioButton",
                                     "TargetSQLScriptEncodingUTF8RadioButton",
                                     "TargetSQLScriptEncodingUTF16leRadioButton",
                                     "TargetSQLScriptEncodingUTF16beRadioButton",
                                     "TargetSQLScriptEncodingWritePreambleCheckBox",
                                     "SourceSQLiteDatabaseComboBox",
                                     "SourceSQLScriptFileNameEdit",
                                     "SourceADOConnectionEdit",
                                     "SourceSQLScriptEncodingDefaultRadioButton",
                                     "SourceSQLScriptEncodingASCIIRadioButton",
                                     "SourceSQLScriptEncodingUTF8RadioButton",
                                     "SourceSQLScriptEncodingUTF16leRadioButton",
                                     "SourceSQLScriptEncodingUTF16beRadioButton",
                                     "OptionsEmptyDestinationCheckBox",
                                     "OptionsDropDestinationCheckBox",
                                     "OptionsUseTransactionCheckBox",
                                     "OptionsPrefixIndexNameCheckBox",
                                     "OptionsPreserveRowIDCheckBox",
                                     "OptionsIncludeColumnListCheckBox",
                                     "ObjectTypesTableStructureCheckBox",
                                     "ObjectTypesTableDataCheckBox",
                                     "ObjectTypesIndexesCheckBox",
                                     "ObjectTypesConstraintsCheckBox",
                                     "ObjectTypesTriggersCheckBox",
                                     "ObjectTypesViewsCheckBox",
                                     "ObjectTypesDatabasePropertiesCheckBox"};

// Keeps the order of Controls, so the result can be compared with a list as well as searched.
QStringList Names(const QList<QWidget*>& Controls) {
  QStringList names;
  for (const QWidget* control : Controls)
    names.append(control->objectName());
  return names;
}

// The node lines of the tree: "name|type|typeid|check" for a top node, "  " and the same for a part.
QStringList TreeLines(const QTreeWidget* Tree) {
  // Walks two levels, the top nodes and their children; a deeper node would not appear in the
  // result.
  QStringList lines;
  auto line = [](const QTreeWidgetItem* Node) {
    // The third state, partly checked, becomes "~". A table with structure and records ticked but
    // constraints unticked thus gives "parent|Table|table|~".
    const char* state = Node->checkState(0) == Qt::Checked ? "x" : Node->checkState(0) == Qt::Unchecked ? "-" : "~";
    return Node->text(0) + u'|' + Node->text(1) + u'|' + Node->text(2) + u'|' + QLatin1String(state);
  };
  for (int i = 0; i < Tree->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* node = Tree->topLevelItem(i);
    lines.append(line(node));
    for (int j = 0; j < node->childCount(); ++j)
      lines.append(QStringLiteral("  ") + line(node->child(j)));
  }
  return lines;
}

// Finds a node by the exact, case-sensitive text of its first column. Without Part the top node
// itself is returned, otherwise the child of that name. A miss records a failure and returns null;
// the tests use the result at once, so the name has to be in the tree.
QTreeWidgetItem* Node(QTreeWidget* Tree, const QString& Name, const QString& Part = QString()) {
  for (int i = 0; i < Tree->topLevelItemCount(); ++i) {
    QTreeWidgetItem* node = Tree->topLevelItem(i);
    if (node->text(0) != Name)
      continue;
    // An empty Part means the top node is wanted, so a part with an empty name cannot be looked
    // up.
    if (Part.isEmpty())
      return node;
    for (int j = 0; j < node->childCount(); ++j)
      if (node->child(j)->text(0) == Part)
        return node->child(j);
  }
  ADD_FAILURE() << "no node " << qPrintable(Name) << " / " << qPrintable(Part);
  return nullptr;
}

// A file that cannot be opened gives "<missing>" and not an empty array, so a comparison with
// expected contents tells a lost file from an empty one.
QByteArray ReadAll(const QString& FileName) {
  QFile file(FileName);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// One schema with a sample of each kind the tree shows: plain and virtual tables, an index, a
// view, and triggers on a table and on a view. Table t carries each constraint clause that the
// constraints test looks for, plus the generated column c. Both of its rows have b = 1, so they
// refer to parent 1, pass the check b > 0 and give c = 2. The ids 5 and 9 leave gaps, so
// renumbered rows would show.
const QString cSource =
    QStringLiteral("CREATE TABLE parent(id INTEGER PRIMARY KEY, code TEXT UNIQUE);"
                   "CREATE TABLE t(id INTEGER PRIMARY KEY AUTOINCREMENT, a TEXT NOT NULL DEFAULT 'x' COLLATE NOCASE,"
                   " b INTEGER CHECK (b > 0) REFERENCES parent(id), c AS (b * 2), UNIQUE(a, b));"
                   "CREATE INDEX t_a ON t(a);"
                   "CREATE TRIGGER t_ins AFTER INSERT ON t BEGIN SELECT 1; END;"
                   "CREATE VIRTUAL TABLE docs USING fts5(body);"
                   "CREATE VIEW v AS SELECT a FROM t;"
                   "CREATE TRIGGER v_ins INSTEAD OF INSERT ON v BEGIN SELECT 1; END;"
                   "INSERT INTO parent VALUES (1, 'p');"
                   "INSERT INTO t(id, a, b) VALUES (5, 'one', 1), (9, 'two', 1);"
                   "INSERT INTO docs VALUES ('hello');");

} // namespace

// ---- Construction ---------------------------------------------------------------------------------------

TEST_F(WizardTest, ConstructionGivesTheDefaultsAndUniqueComponentNames) {
  MakeForm();
  const QStringList names = Names(Form->StateControls());
  EXPECT_EQ(names, cComponentNames);
  // A set drops duplicates, so equal sizes mean that no two controls share a name.
  EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size());
  // Only the named controls carry names the state could confuse with them.
  QStringList named;
  // findChildren searches at all depths, so a widget nested inside another control that reused one
  // of the names would push the count above the length of the list.
  for (const QWidget* widget : Form->findChildren<QWidget*>())
    if (cComponentNames.contains(widget->objectName()))
      named.append(widget->objectName());
  EXPECT_EQ(named.size(), cComponentNames.size());

  // QAbstractButton is the common base of radio buttons and check boxes; edits and combo boxes
  // fail the cast and are skipped. The result follows the order of StateControls(), and so must
  // the expected list below. Of the check boxes, "empty destination" and "prefix index name" are
  // the two that start unticked.
  QStringList on;
  for (const QWidget* control : Form->StateControls())
    if (const auto* button = qobject_cast<const QAbstractButton*>(control); button && button->isChecked())
      on.append(control->objectName());
  EXPECT_EQ(on, (QStringList{
                    "ExportRadioButton", "TargetSQLiteDatabaseRadioButton", "SourceSQLiteDatabaseRadioButton",
                    "TargetSQLScriptEncodingDefaultRadioButton", "TargetSQLScriptEncodingWritePreambleCheckBox",
                    "SourceSQLScriptEncodingDefaultRadioButton", "OptionsDropDestinationCheckBox",
                    "OptionsUseTransactionCheckBox", "OptionsPreserveRowIDCheckBox", "OptionsIncludeColumnListCheckBox",
                    "ObjectTypesTableStructureCheckBox", "ObjectTypesTableDataCheckBox", "ObjectTypesIndexesCheckBox",
                    "ObjectTypesConstraintsCheckBox", "ObjectTypesTriggersCheckBox", "ObjectTypesViewsCheckBox",
                    "ObjectTypesDatabasePropertiesCheckBox"}));
  EXPECT_EQ(Form->currentId(), W::pgWelcome);
  EXPECT_EQ(Form->windowTitle(), QStringLiteral("Data Transfer Wizard"));
  // The texts the user reads name ODBC and the system's encoding.
  EXPECT_EQ(Form->FSourceOdbcDataSourceRadioButton->text(), QStringLiteral("ODBC data source"));
  EXPECT_EQ(Form->FTargetSQLScriptEncodingDefaultRadioButton->text(), QStringLiteral("System default"));
  EXPECT_EQ(Form->FOptionsPrefixIndexNameCheckBox->text(), QStringLiteral("Prefix index name with table name"));
  EXPECT_TRUE(Form->FWelcomeTextLabel->text().endsWith(QStringLiteral("» Exporting data to a script")));
}

// ---- The stored state -------------------------------------------------------------------------------------

TEST_F(WizardTest, StateRestoresRadiosChecksAndEditsAndSkipsEmptyEdits) {
  MakeForm();
  // The radio buttons and check boxes set here all leave their defaults, so a control that was not
  // restored in the second form would show.
  Form->FImportRadioButton->setChecked(true);
  Form->FSourceSQLScriptRadioButton->setChecked(true);
  Form->FTargetSQLScriptEncodingUTF16beRadioButton->setChecked(true);
  Form->FOptionsEmptyDestinationCheckBox->setChecked(true);
  Form->FObjectTypesViewsCheckBox->setChecked(false);
  // The value holds an equals sign itself: only the first one in a line separates the name from
  // the value.
  Form->FSourceSQLScriptFileNameEdit->setText(QStringLiteral("/tmp/a=b.sql"));
  Form->FTargetSQLiteDatabaseComboBox->setEditText(QStringLiteral("other"));
  QStringList lines;
  Form->SaveControlStates(lines);
  // A checked radio button is written as 1, while check boxes are written as -1 for ticked and 0
  // for unticked.
  EXPECT_TRUE(lines.contains(QStringLiteral("ImportRadioButton=1")));
  EXPECT_FALSE(lines.contains(QStringLiteral("ExportRadioButton=1")));
  EXPECT_TRUE(lines.contains(QStringLiteral("OptionsEmptyDestinationCheckBox=-1")));
  EXPECT_TRUE(lines.contains(QStringLiteral("ObjectTypesViewsCheckBox=0")));
  EXPECT_TRUE(lines.contains(QStringLiteral("SourceSQLScriptFileNameEdit=/tmp/a=b.sql")));
  EXPECT_TRUE(lines.contains(QStringLiteral("TargetSQLiteDatabaseComboBox=other")));
  // An empty edit writes no line; lines follow the controls' order.
  for (const QString& line : lines)
    EXPECT_FALSE(line.startsWith(QStringLiteral("TargetSQLScriptFileNameEdit")) ||
                 line.startsWith(QStringLiteral("SourceADOConnectionEdit")));
  QStringList order;
  // Takes the text before the first equals sign, so "SourceSQLScriptFileNameEdit=/tmp/a=b.sql"
  // gives "SourceSQLScriptFileNameEdit".
  for (const QString& line : lines)
    order.append(line.section(u'=', 0, 0));
  QStringList expected = cComponentNames;
  // Controls without a line are taken out of the full list, which leaves the names that were
  // written, in control order. A line out of order, a repeated line or an unknown name would each
  // make the two lists differ.
  expected.erase(std::remove_if(expected.begin(), expected.end(), [&](const QString& n) { return !order.contains(n); }),
                 expected.end());
  EXPECT_EQ(order, expected);

  // A second form, still at its own defaults, shows that the values come from the lines and not
  // from the first form.
  TDataTransferWizardForm other;
  other.SetMetadataList(List.get());
  // The added lines cover an unknown name, which is ignored, a value that is no boolean, and the
  // word "True". The prefix box is unticked by default, so only the added line can have ticked it.
  other.LoadControlStates(lines + QStringList{"NoSuchControl=1", "OptionsPreserveRowIDCheckBox=maybe",
                                              "OptionsPrefixIndexNameCheckBox=True"});
  EXPECT_EQ(other.GetAction(), dtaImport);
  EXPECT_EQ(other.GetSource(), dtsSQLScript);
  EXPECT_TRUE(other.FTargetSQLScriptEncodingUTF16beRadioButton->isChecked());
  // Restoring one radio button has to clear the default of its group as well, as the lines were
  // written by a form where the default was off.
  EXPECT_FALSE(other.FTargetSQLScriptEncodingDefaultRadioButton->isChecked());
  EXPECT_TRUE(other.FOptionsEmptyDestinationCheckBox->isChecked());
  EXPECT_FALSE(other.FObjectTypesViewsCheckBox->isChecked());
  EXPECT_TRUE(other.FOptionsPreserveRowIDCheckBox->isChecked()); // unreadable: kept
  EXPECT_TRUE(other.FOptionsPrefixIndexNameCheckBox->isChecked());
  EXPECT_EQ(other.FSourceSQLScriptFileNameEdit->text(), QStringLiteral("/tmp/a=b.sql"));
  // The database lists are filled only on their pages: a stored name selects nothing.
  EXPECT_EQ(other.FTargetSQLiteDatabaseComboBox->currentText(), QString());

  // A single line is enough to switch the action back, although this form is already set to
  // import.
  other.LoadControlStates({QStringLiteral("ExportRadioButton=1")});
  EXPECT_EQ(other.GetAction(), dtaExport);
}

TEST_F(WizardTest, TheStateIsReadAtConstructionAndWrittenAtDestruction) {
  // The state has to be in the settings before the form is made, because the constructor reads it.
  GetAppUISettings()->SetDataTransferWizardState({QStringLiteral("ImportRadioButton=1"),
                                                  QStringLiteral("SourceSQLiteDatabaseComboBox=gone"),
                                                  QStringLiteral("OptionsUseTransactionCheckBox=0")});
  auto form = std::make_unique<TDataTransferWizardForm>();
  EXPECT_EQ(form->GetAction(), dtaImport);
  EXPECT_FALSE(form->FOptionsUseTransactionCheckBox->isChecked());
  // The destructor writes the state back, so the settings may be checked only after this.
  form.reset();
  const QStringList state = GetAppUISettings()->DataTransferWizardState();
  EXPECT_TRUE(state.contains(QStringLiteral("ImportRadioButton=1")));
  EXPECT_TRUE(state.contains(QStringLiteral("OptionsUseTransactionCheckBox=0")));
  // The stored alias "gone" selects nothing in the unfilled list, and an empty combo box writes no
  // line. A name that no longer exists therefore drops out of the settings after one round.
  EXPECT_FALSE(state.join(u'\n').contains(QStringLiteral("ComboBox")));
}

TEST_F(WizardTest, WithoutSecretServiceTheConnectionIsStoredWithoutItsPasswordAndTheUserToldOnce) {
  // Both spellings, PWD and Password, are removed. Inside braces a semicolon does not end the
  // value and a doubled closing brace stands for one, so {a;b}}c} is a single value, a;b}c.
  // Splitting at each semicolon would leave "b}}c}" behind.
  EXPECT_EQ(RemoveConnectionPassword(QStringLiteral("DSN=pg;UID=me;PWD={a;b}}c};Password=x;Database=d")),
            QStringLiteral("DSN=pg;UID=me;Database=d"));
  // Each round saves a connection with a password, so each has cause to tell the user. One report
  // after both shows that the message is not repeated by the second form.
  for (int round = 0; round < 2; ++round) {
    MakeForm();
    Form->FSourceOdbcConnectionEdit->setText(QStringLiteral("DSN=pg;UID=me;PWD=secret"));
    // Destroying the form is what stores the connection and raises the report.
    Form.reset();
  }
  const QStringList state = GetAppUISettings()->DataTransferWizardState();
  EXPECT_TRUE(state.contains(QStringLiteral("SourceADOConnectionEdit=DSN=pg;UID=me"))) << qPrintable(state.join(u'\n'));
  EXPECT_EQ(Reports.size(), 1) << qPrintable(Reports.join(u'\n'));
}

// ---- The objects tree ---------------------------------------------------------------------------------------

TEST_F(WizardTest, TheTreeOfAnSQLiteSourceFollowsTheObjectTypes) {
  Open(QStringLiteral("src"), cSource);
  MakeForm();
  // The boxes are changed before the tree is filled, since filling turns them into the check marks
  // of the nodes.
  Form->FObjectTypesIndexesCheckBox->setChecked(false);
  Form->FObjectTypesConstraintsCheckBox->setChecked(false);
  Form->FillObjectsTree();
  // Indexes and constraints are listed but unticked, which leaves parent and t partly checked. The
  // nodes of docs and v have no such parts and stay fully checked. The automatic index behind
  // UNIQUE(a, b) and the tables that fts5 creates for docs get no node.
  EXPECT_EQ(TreeLines(Form->FObjectsTree),
            (QStringList{"parent|Table|table|~", "  Copy table structure|Structure|structure|x",
                         "  Copy records|Data|data|x", "  Copy constraints|Constraints|constraints|-",
                         "t|Table|table|~", "  Copy table structure|Structure|structure|x",
                         "  Copy records|Data|data|x", "  Copy constraints|Constraints|constraints|-",
                         "  t_a|Index|index|-", "  t_ins|Trigger|trigger|x", "docs|Virtual Table|virtual table|x",
                         "  Copy table structure|Structure|structure|x", "  Copy records|Data|data|x", "v|View|view|x",
                         "  Copy view structure|Structure|structure|x", "  v_ins|Trigger|trigger|x"}));
  // Ticking a top node ticks its parts; "Unselect all" clears every node.
  Node(Form->FObjectsTree, "t")->setCheckState(0, Qt::Checked);
  // Index t_a was unticked through its object type, so its tick can only come from the top node.
  EXPECT_EQ(Node(Form->FObjectsTree, "t", "t_a")->checkState(0), Qt::Checked);
  Form->FObjectsUnselectAll->click();
  EXPECT_TRUE(Form->BuildSelection().isEmpty());
  Form->FObjectsSelectAll->click();
  // Top nodes count as well as parts: 4 for parent, 6 for t, 3 for docs and 3 for v make 16.
  EXPECT_EQ(Form->BuildSelection().size(), 16);
  // The names are asked for in upper case although the schema has t and t_a, so the lookup has to
  // ignore case.
  EXPECT_TRUE(
      Form->IsSelected(QStringLiteral("T"), QStringLiteral("table"), QStringLiteral("T_A"), QStringLiteral("index")));
}

TEST_F(WizardTest, ASourceOtherThanSQLiteHasNoConstraintsVirtualTablesOrViewTriggers) {
  MakeForm();
  // A plain base model built by hand stands in for a source read over another connection, so no
  // database is needed.
  TBaseMetadata source;
  auto* table = new TBaseTableInfo();
  table->SetTableName(QStringLiteral("Orders"));
  auto* index = new TBaseIndexInfo();
  index->SetIndexName(QStringLiteral("IX_Date"));
  table->Indexes()->Add(index);
  // Tables owns the table; UserTables only lists it, as a reader's split leaves it.
  source.Tables()->Add(table);
  // Has to follow the Add above, because the split sorts the tables that are already in the list.
  source.SplitTables();
  auto* view = new TBaseViewInfo();
  view->SetViewName(QStringLiteral("Recent"));
  source.Views()->Add(view);
  // The source is handed over directly, while FillObjectsTree() takes it from the wizard's own
  // choices.
  Form->FillObjectsTreeFrom(&source);
  // All object types are ticked by default, so the missing constraints node comes from the kind of
  // source and not from an unticked box.
  EXPECT_EQ(
      TreeLines(Form->FObjectsTree),
      (QStringList{"Orders|Table|table|x", "  Copy table structure|Structure|structure|x", "  Copy records|Data|data|x",
                   "  IX_Date|Index|index|x", "Recent|View|view|x", "  Copy view structure|Structure|structure|x"}));
}

// ---- Applying the selection ---------------------------------------------------------------------------------------

class WizardSelectionTest : public WizardTest {
protected:
  // The order counts: opening a database makes it the current one, so src is opened last and
  // becomes the source, while dest is picked by its alias. The tree is filled at the end from src,
  // and the tests then change single nodes.
  void SetUp() override {
    WizardTest::SetUp();
    Dest = Open(QStringLiteral("dest"), QString());
    Source = Open(QStringLiteral("src"), cSource);
    MakeForm();
    Form->FTargetSQLiteDatabaseComboBox->setEditText(QStringLiteral("dest"));
    Form->FillObjectsTree();
  }
  // Configures and runs an export into dest.
  void Run() {
    // A fresh service for each run, so no options are left over from an earlier one.
    TSQLiteToSQLiteDb service;
    Form->ConfigureSQLiteTransfer(&service);
    // The options are noted before Execute, so they show what the form asked for and not what the
    // transfer did with it.
    Options = QStringList();
    for (int i = 0; i < service.Options()->ObjectOptions()->Count(); ++i) {
      TObjectOption* option = service.Options()->ObjectOptions()->Items(i);
      // Two digits follow the name, for structure and data: "t|11" copies both, "t|00" neither.
      Options.append(static_cast<TMetadataBaseItem*>(option->Dest())->Name() + u'|' +
                     QString::number(option->IncludeStructure()) + QString::number(option->IncludeData()));
    }
    service.Execute();
  }
  // Returns the stored CREATE statement of an object in dest, or an empty string when there is no
  // such object, as value(0) of an empty list is a default string. Tests use isEmpty() as "was not
  // copied". Name goes between single quotes as it is, so it must not contain one.
  QString DestSQL(const QString& Name) {
    const QStringList rows = Rows(Dest, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = '%1'").arg(Name));
    return rows.value(0);
  }
  TDLSQLiteMetadata* Source = nullptr;
  TDLSQLiteMetadata* Dest = nullptr;
  // Holds the options of the latest Run() only; each run starts the list anew.
  QStringList Options;
};

TEST_F(WizardSelectionTest, UntickingTheOnlyIndexDropsItWhileStructureAndRowsCopy) {
  Node(Form->FObjectsTree, "t", "t_a")->setCheckState(0, Qt::Unchecked);
  // The whole schema joined into one string, so a change to any object of the source shows in the
  // comparison at the end.
  const QString before = Rows(Source, QStringLiteral("SELECT group_concat(sql, ';') FROM sqlite_master")).value(0);
  Run();
  EXPECT_TRUE(DestSQL(QStringLiteral("t_a")).isEmpty());
  EXPECT_FALSE(DestSQL(QStringLiteral("t")).isEmpty());
  // The ids 5 and 9 come over unchanged, since "preserve row ID" is ticked by default and id is
  // the integer primary key.
  EXPECT_EQ(Rows(Dest, QStringLiteral("SELECT id || a FROM t ORDER BY id")), (QStringList{"5one", "9two"}));
  EXPECT_FALSE(DestSQL(QStringLiteral("t_ins")).isEmpty());
  // The open source keeps its schema model and file as they were.
  EXPECT_EQ(Source->UserTables()->Count(), Rows(Source, "SELECT count(*) FROM sqlite_master WHERE type='table' AND "
                                                        "name NOT LIKE 'sqlite_%' AND name NOT LIKE 'docs%'")
                                               .value(0)
                                               .toInt());
  TSQLiteTableInfo* t = nullptr;
  for (int i = 0; i < Source->UserTables()->Count(); ++i)
    if (Source->UserTables()->Items(i)->Name() == QLatin1String("t"))
      t = qobject_cast<TSQLiteTableInfo*>(Source->UserTables()->Items(i));
  ASSERT_NE(t, nullptr);
  // t_a is still in the model of the source although it was unticked, so the selection was applied
  // to a copy. The automatic index for UNIQUE(a, b) is not counted here.
  EXPECT_EQ(t->Indexes()->Count(), 1);
  EXPECT_EQ(Rows(Source, QStringLiteral("SELECT group_concat(sql, ';') FROM sqlite_master")).value(0), before);
}

TEST_F(WizardSelectionTest, UntickedConstraintsLeaveNoneButGeneratedColumnsKeepTheirExpressions) {
  // Only the constraints part of t is unticked; its structure and records are still copied.
  Node(Form->FObjectsTree, "t", "Copy constraints")->setCheckState(0, Qt::Unchecked);
  Run();
  // Upper case makes the search independent of how the keywords are written; it also turns the
  // column name into [B] in the check further down.
  const QString sql = DestSQL(QStringLiteral("t")).toUpper();
  // Each of these clauses appears in the source definition of t, so a word found here was carried
  // over in spite of the unticked part.
  for (const char* word : {"PRIMARY KEY", "UNIQUE", "CHECK", "REFERENCES", "NOT NULL", "COLLATE", "DEFAULT"})
    EXPECT_FALSE(sql.contains(QLatin1String(word))) << word << " in " << qPrintable(sql);
  EXPECT_TRUE(sql.contains(QStringLiteral("GENERATED ALWAYS AS ([B] * 2)"))) << qPrintable(sql);
  // With b = 1 the expression b * 2 gives 2, so the rows read "one2" and "two2". The value is
  // worked out by dest from the copied expression.
  EXPECT_EQ(Rows(Dest, QStringLiteral("SELECT a || c FROM t ORDER BY a")), (QStringList{"one2", "two2"}));
  // The other table keeps its own.
  EXPECT_TRUE(DestSQL(QStringLiteral("parent")).toUpper().contains(QStringLiteral("PRIMARY KEY")));
}

TEST_F(WizardSelectionTest, ATriggerOnlyPickKeepsTheOptionWithNeitherPart) {
  Form->FObjectsUnselectAll->click();
  Node(Form->FObjectsTree, "t", "t_ins")->setCheckState(0, Qt::Checked);
  // One ticked part out of several leaves the top node partly checked, which must not be read as a
  // wish for the structure or the records.
  EXPECT_EQ(Node(Form->FObjectsTree, "t")->checkState(0), Qt::PartiallyChecked);
  TSQLiteToSQLiteDb service;
  Form->ConfigureSQLiteTransfer(&service);
  TObjectOptionList* options = service.Options()->ObjectOptions();
  // The option has to survive with both flags off, because its Dest item is what carries the
  // trigger to the transfer. Dropping options without structure and data would lose the trigger
  // without a word.
  ASSERT_EQ(options->Count(), 1);
  EXPECT_FALSE(options->Items(0)->IncludeStructure());
  EXPECT_FALSE(options->Items(0)->IncludeData());
  auto* dest = qobject_cast<TSQLiteTableInfo*>(options->Items(0)->Dest());
  ASSERT_NE(dest, nullptr);
  // The Dest item is cut down to the ticked parts: the index is gone and the trigger remains.
  EXPECT_EQ(dest->Indexes()->Count(), 0);
  ASSERT_EQ(dest->Triggers()->Count(), 1);
  EXPECT_EQ(dest->Triggers()->Items(0)->Name(), QStringLiteral("t_ins"));
  // The source item keeps its index.
  EXPECT_EQ(qobject_cast<TSQLiteTableInfo*>(options->Items(0)->Source())->Indexes()->Count(), 1);
}

TEST_F(WizardSelectionTest, NothingTickedRemovesEveryOption) {
  Form->FObjectsUnselectAll->click();
  Run();
  EXPECT_TRUE(Options.isEmpty());
  // With no option left the transfer creates nothing, not even an empty table.
  EXPECT_EQ(Rows(Dest, QStringLiteral("SELECT count(*) FROM sqlite_master")), QStringList{"0"});
  // A tree without nodes has to mean the same as one with nothing ticked; it must not be taken as
  // "no filter, copy everything".
  Form->FObjectsTree->clear();
  Run();
  EXPECT_TRUE(Options.isEmpty());
}

TEST_F(WizardTest, StrangeNamesShowAndTransferExactly) {
  Open(QStringLiteral("dest"), QStringLiteral("CREATE TABLE t(x); INSERT INTO t VALUES (1), (2);"));
  // Fetched before src is opened, because the next Open changes the current database.
  TDLSQLiteMetadata* dest = List->CurrentMetadata();
  // Doubled quotes stand for one quote inside a quoted name, so the first table is called a"b] and
  // holds characters that end a quoted or a bracketed name. The second name contains a whole
  // DELETE statement followed by a comment mark. Put into SQL without proper quoting, it would
  // empty the table t in dest.
  Open(QStringLiteral("src"), QStringLiteral("CREATE TABLE \"a\"\"b]\"(v); INSERT INTO \"a\"\"b]\" VALUES ('q');"
                                             "CREATE TABLE \"\"\"x\"\" = 0; DELETE FROM t; --\"\"\"(w);"
                                             "INSERT INTO \"\"\"x\"\" = 0; DELETE FROM t; --\"\"\" VALUES (7);"));
  MakeForm();
  Form->FTargetSQLiteDatabaseComboBox->setEditText(QStringLiteral("dest"));
  Form->FillObjectsTree();
  QStringList shown;
  for (int i = 0; i < Form->FObjectsTree->topLevelItemCount(); ++i)
    shown.append(Form->FObjectsTree->topLevelItem(i)->text(0));
  const QString evil = QStringLiteral("\"x\" = 0; DELETE FROM t; --\"");
  // Compared as sets, since the order of the two nodes does not matter here.
  EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()), (QSet<QString>{QStringLiteral("a\"b]"), evil}));
  TSQLiteToSQLiteDb service;
  Form->ConfigureSQLiteTransfer(&service);
  EXPECT_EQ(service.Options()->ObjectOptions()->Count(), 2);
  service.Execute();
  EXPECT_EQ(Rows(dest, QStringLiteral("SELECT v FROM \"a\"\"b]\"")), QStringList{"q"});
  EXPECT_EQ(Rows(dest, QStringLiteral("SELECT w FROM \"\"\"x\"\" = 0; DELETE FROM t; --\"\"\"")), QStringList{"7"});
  // Both rows of t are still there, so no part of the table name was run as a statement. The
  // source has no t, so the transfer itself has no reason to touch it.
  EXPECT_EQ(Rows(dest, QStringLiteral("SELECT count(*) FROM t")), QStringList{"2"});
}

// ---- The launchers ---------------------------------------------------------------------------------------------

TEST_F(WizardTest, LaunchersTakeEveryOptionFromItsControlShownOrNot) {
  TDLSQLiteMetadata* dest = Open(QStringLiteral("dest"), QString());
  Q_UNUSED(dest);
  Open(QStringLiteral("src"), QStringLiteral("CREATE TABLE t(a);"));
  MakeForm();
  Form->FTargetSQLiteDatabaseComboBox->setEditText(QStringLiteral("dest"));
  // Ties a check box to the option it sets, named as the property to read, and marks the services
  // that have this option. A misspelt property reads as an invalid value, which is false, and
  // fails in the round that expects true.
  struct TCase {
    TDroqCheckBox* Box;
    const char* Option;
    bool Export, Transfer, Import;
  };
  const QList<TCase> cases = {
      {Form->FOptionsEmptyDestinationCheckBox, "EmptyDestination", true, true, false},
      {Form->FOptionsDropDestinationCheckBox, "DropDestination", true, true, false},
      {Form->FOptionsUseTransactionCheckBox, "UseTransaction", true, true, true},
      {Form->FObjectTypesDatabasePropertiesCheckBox, "IncludeDBProperties", true, true, false},
      {Form->FOptionsPreserveRowIDCheckBox, "PreserveRowID", true, true, false},
      {Form->FTargetSQLScriptEncodingWritePreambleCheckBox, "WriteEncodingPreamble", true, false, false},
      {Form->FOptionsIncludeColumnListCheckBox, "IncludeColumnList", true, false, false},
  };
  // All other boxes are set to the opposite of the tested one. An option wired to the wrong box
  // then gives the wrong value: with only "drop" ticked, an option reading "empty" would come out
  // false.
  for (const bool on : {true, false})
    for (const TCase& c : cases) {
      for (const TCase& other : cases)
        other.Box->setChecked(!on);
      // Has to follow the loop above, which also sets the tested box itself to the opposite.
      c.Box->setChecked(on);
      // A new service each time, so a value from the case before cannot pass for one that was set
      // now.
      TSQLiteToSQLiteScript exportService;
      Form->ConfigureScriptExport(&exportService);
      EXPECT_EQ(exportService.Options()->property(c.Option).toBool(), on) << c.Option;
      // This option has no control in the wizard, so it must be the same whatever the boxes say.
      EXPECT_TRUE(exportService.Options()->IncludeComments);
      if (c.Transfer) {
        TSQLiteToSQLiteDb transfer;
        Form->ConfigureSQLiteTransfer(&transfer);
        EXPECT_EQ(transfer.Options()->property(c.Option).toBool(), on) << c.Option;
        EXPECT_FALSE(transfer.Options()->HideExceptions);
      }
      if (c.Import) {
        TSQLiteScriptToSQLite import;
        Form->ConfigureScriptImport(&import);
        EXPECT_EQ(import.Options()->property(c.Option).toBool(), on) << c.Option;
      }
    }
  // The encodings are compared by address, so each accessor has to return the same object on each
  // call. The radio buttons of a group exclude each other, and checking one is enough to move the
  // choice.
  const QList<QPair<TDroqRadioButton*, const TEncoding*>> encodings = {
      {Form->FTargetSQLScriptEncodingDefaultRadioButton, &TEncoding::Default()},
      {Form->FTargetSQLScriptEncodingASCIIRadioButton, &ScriptAsciiEncoding()},
      {Form->FTargetSQLScriptEncodingUTF8RadioButton, &TEncoding::UTF8()},
      {Form->FTargetSQLScriptEncodingUTF16leRadioButton, &TEncoding::Unicode()},
      {Form->FTargetSQLScriptEncodingUTF16beRadioButton, &TEncoding::BigEndianUnicode()}};
  for (const auto& [radio, encoding] : encodings) {
    radio->setChecked(true);
    TSQLiteToSQLiteScript exportService;
    Form->ConfigureScriptExport(&exportService);
    EXPECT_EQ(exportService.Options()->Encoding, encoding) << qPrintable(radio->objectName());
  }
  // The loop left the target group on UTF-16 big endian. Getting the little endian one here shows
  // that the import reads the source group and not the target's.
  Form->FSourceSQLScriptEncodingUTF16leRadioButton->setChecked(true);
  TSQLiteScriptToSQLite import;
  Form->ConfigureScriptImport(&import);
  EXPECT_EQ(import.Options()->Encoding, &TEncoding::Unicode());
}

TEST_F(WizardTest, AScriptExportWritesWhatTheControlsSay) {
  Open(QStringLiteral("src"), QStringLiteral("CREATE TABLE t(a, b); INSERT INTO t VALUES (1, 'x');"));
  MakeForm();
  Form->FTargetSQLScriptRadioButton->setChecked(true);
  Form->FTargetSQLScriptEncodingUTF8RadioButton->setChecked(true);
  Form->FTargetSQLScriptFileNameEdit->setText(Path(QStringLiteral("out.sql")));
  // These boxes are ticked by default; unticking them makes each one's effect visible as something
  // absent from the script.
  Form->FOptionsIncludeColumnListCheckBox->setChecked(false);
  Form->FOptionsPreserveRowIDCheckBox->setChecked(false);
  Form->FOptionsUseTransactionCheckBox->setChecked(false);
  Form->FObjectTypesDatabasePropertiesCheckBox->setChecked(false);
  Form->FillObjectsTree();
  Form->ExportToSQLScript();
  const QByteArray script = ReadAll(Path(QStringLiteral("out.sql")));
  // The UTF-8 byte order mark, written because the preamble box is left ticked.
  EXPECT_TRUE(script.startsWith("\xEF\xBB\xBF"));
  // Without the column list, no names stand between the table and VALUES.
  EXPECT_TRUE(script.contains("INSERT INTO [t] VALUES(1, 'x');")) << script.constData();
  EXPECT_FALSE(script.contains("BEGIN;"));
  EXPECT_FALSE(script.contains("page_size"));
  // "Drop destination" was not touched and is ticked by default, so its statement is in the
  // script.
  EXPECT_TRUE(script.contains("DROP TABLE"));
}

TEST_F(WizardTest, AStaleAliasFailsAndLeavesTheCurrentDatabaseAlone) {
  TDLSQLiteMetadata* current =
      Open(QStringLiteral("cur"), QStringLiteral("CREATE TABLE t(a); INSERT INTO t VALUES (1);"));
  MakeForm();
  // With an import the wizard writes into the current database, so this is the one that a wrongly
  // resolved source could damage.
  Form->FImportRadioButton->setChecked(true);
  // The list holds no database of that name, so the alias can only be resolved, and fail, when the
  // transfer runs.
  Form->FSourceSQLiteDatabaseComboBox->setEditText(QStringLiteral("gone"));
  // The failure does not leave this call as an exception; it arrives as a report.
  Form->ExecuteTransfer();
  EXPECT_EQ(Reports, QStringList{"Database not found: gone"});
  EXPECT_EQ(Rows(current, QStringLiteral("SELECT group_concat(name) FROM sqlite_master")), QStringList{"t"});
  EXPECT_EQ(Rows(current, QStringLiteral("SELECT count(*) FROM t")), QStringList{"1"});
}

class WizardExportFileTest : public WizardTest {
protected:
  // Opens src last so that it is the one exported. The attached file is open only through the
  // connection of other and has no alias of its own, which tests that attachments are looked at
  // too. The é in the single row of t has no ASCII form, which the failing export relies on. Old
  // contents in Target make any change to the file visible.
  void SetUp() override {
    WizardTest::SetUp();
    Other = Open(QStringLiteral("other"), QStringLiteral("CREATE TABLE keep(a);"));
    Open(QStringLiteral("src"), QStringLiteral("CREATE TABLE t(a); INSERT INTO t VALUES ('caf\u00e9');"));
    Other->Database()->Attachments().Attach(Create(QStringLiteral("attached.db"), QString()), QStringLiteral("aux1"), QByteArray());
    MakeForm();
    Form->FTargetSQLScriptRadioButton->setChecked(true);
    Target = Path(QStringLiteral("old.sql"));
    QFile file(Target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old contents\n");
  }
  // Goes through ExecuteTransfer, so the checks on the target, the overwrite question, the log and
  // the error reports all take part. The tree is filled anew each time, which sets its ticks back
  // to the object types.
  void Export(const QString& FileName) {
    Form->FTargetSQLScriptFileNameEdit->setText(FileName);
    Form->FillObjectsTree();
    Form->ExecuteTransfer();
  }
  // Sorted by name, so that two listings taken at different times can be compared directly.
  QStringList Files() const { return QDir(Folders.Root()).entryList(QDir::Files | QDir::System, QDir::Name); }
  TDLSQLiteMetadata* Other = nullptr;
  QString Target;
};

TEST_F(WizardExportFileTest, AnExistingTargetAnsweredNoIsKeptAndNothingRuns) {
  TDialogScript dialogs;
  // The answer is arranged before the export starts, because the call does not return until the
  // question has been answered.
  dialogs.Press(QStringLiteral("No"));
  Export(Target);
  EXPECT_EQ(dialogs.Shown(), 1);
  EXPECT_EQ(ReadAll(Target), QByteArray("old contents\n"));
  // An empty log shows that the question is asked before the run begins, not after some of the
  // work is done.
  EXPECT_TRUE(Form->FInProgressLog->toPlainText().isEmpty());
  // The same file with the other answer is replaced, so it was the answer that stopped the first
  // export.
  dialogs.Press(QStringLiteral("Yes"));
  Export(Target);
  EXPECT_TRUE(ReadAll(Target).contains("CREATE TABLE"));
  EXPECT_TRUE(Reports.isEmpty()) << qPrintable(Reports.join(u'\n'));
}

TEST_F(WizardExportFileTest, TheFileOfAnOpenDatabaseIsRefusedUnderAnyName) {
  const QString link = Path(QStringLiteral("link.db"));
  ASSERT_TRUE(QFile::link(Path(QStringLiteral("other.db")), link));
  const QString hard = Path(QStringLiteral("hard.db"));
  // A hard link has its own path and is no link to resolve, so comparing paths cannot find it; the
  // identity of the file has to be compared. link() returns 0 on success.
  ASSERT_EQ(
      ::link(QFile::encodeName(Path(QStringLiteral("attached.db"))).constData(), QFile::encodeName(hard).constData()),
      0);
  const QByteArray before = ReadAll(Path(QStringLiteral("other.db")));
  // In turn: a symbolic link, a path with a detour, a second name of an attached file, and the
  // source of the export itself.
  const QStringList names = {link, Path(QStringLiteral("sub/../other.db")), hard, Path(QStringLiteral("src.db"))};
  for (const QString& name : names) {
    // Cleared for each name, so that the count of 1 belongs to this export alone.
    Reports.clear();
    Export(name);
    ASSERT_EQ(Reports.size(), 1) << qPrintable(name);
    EXPECT_TRUE(Reports[0].startsWith(QStringLiteral("The file is an open database"))) << qPrintable(Reports[0]);
  }
  EXPECT_EQ(ReadAll(Path(QStringLiteral("other.db"))), before);
  // The connection is still usable and sees its own table, so the file was not replaced underneath
  // it.
  EXPECT_EQ(Rows(Other, QStringLiteral("SELECT name FROM sqlite_master")), QStringList{"keep"});
}

TEST_F(WizardExportFileTest, AFailingExportLeavesTheOldFileAndNoPartialFile) {
  // Taken before the export, so a temporary file left behind would show as an extra entry at the
  // end.
  const QStringList before = Files();
  // The text 'café' cannot be written in ASCII, so the export breaks off with an error after the
  // overwrite question was answered with yes.
  Form->FTargetSQLScriptEncodingASCIIRadioButton->setChecked(true);
  TDialogScript dialogs;
  dialogs.Press(QStringLiteral("Yes"));
  Export(Target);
  ASSERT_EQ(Reports.size(), 1);
  // The log carries the same message as the report, behind its own prefix.
  EXPECT_TRUE(Form->FInProgressLog->toPlainText().contains(QStringLiteral("Data transfer error: ") + Reports[0]))
      << qPrintable(LogLines().join(u'\n'));
  // Saying yes allows the file to be replaced by a finished script; a failed run must still leave
  // the old contents.
  EXPECT_EQ(ReadAll(Target), QByteArray("old contents\n"));
  EXPECT_EQ(Files(), before);
}

TEST_F(WizardExportFileTest, AStoppedExportLeavesTheOldFileAndNoPartialFile) {
  const QStringList before = Files();
  TDialogScript dialogs;
  dialogs.Press(QStringLiteral("Yes"));
  // Cancel, as soon as the run lets events through.
  QTimer::singleShot(0, Form.get(), [this] { Form->reject(); });
  Export(Target);
  // Rejecting the form while a transfer runs marks it as aborted, and the run ends with its own
  // log line instead of the one for errors.
  EXPECT_TRUE(Form->Aborted());
  EXPECT_TRUE(Form->FInProgressLog->toPlainText().contains(QStringLiteral("Data transfer aborted")))
      << qPrintable(LogLines().join(u'\n'));
  EXPECT_EQ(ReadAll(Target), QByteArray("old contents\n"));
  EXPECT_EQ(Files(), before);
}
