// The grid commands of the main window that write values or choose columns: a typed literal or NULL
// into the selected cells, the random-rows dialog's count, and the column choice that the data tab
// keeps per database and table.

#include "SessionFixtures.h"
#include "DatabaseCommands.h"
#include "RowCommands.h"

#include "DB.DataSource.h"
#include "DBGrid.h"
#include "DataViewModel.h"
#include "DbCacheSettings.Intf.h"
#include "Dialogs.h"
#include "GenerateRandomData.h"
#include "KeyValueSettings.Intf.h"
#include "MetadataList.h"
#include "ObjectEditor.Base.h"
#include "SelectFields.h"
#include "SQLite3.DatabaseExt.h"
#include "SQLite3.Metadata.h"
#include "SQLite3.Table.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QItemSelectionModel>
#include <memory>

namespace {

// Three rows of a table c shown in a grid of the window, every row selected on column v.
class SetCellsTest : public SessionTest {
protected:
  void SetUp() override {
    SessionTest::SetUp();
    Settings()->SetAutoSaveFiles(false);
    Start();
    // The database is registered under its file name without the extension, which is the alias
    // cells that Db looks up.
    Model->DatabaseCommands()->OpenDatabase(MakeDatabase(QStringLiteral("cells.db")));
    Db()->Execute(QStringLiteral("create table c(id integer primary key, v, w text, b blob, n integer);"
                                 "insert into c values (1, 1, 'x', null, 0), (2, 2, 'y', null, 0), (3, 3, 'x', null, 0);"));
    Table.SetDatabase(Db());
    Table.SetTableName(QStringLiteral("c"));
    Table.Open();
    Source.SetDataSet(&Table);
    Grid = std::make_unique<TDroqDBGrid>();
    Grid->resize(800, 600);
    Grid->SetDataSource(&Source);
    Grid->show();
    // The columns appear only once events have been processed. If they do not come, the failed
    // assertion ends the set-up and the test body is not run.
    ASSERT_TRUE(WaitFor([this] { return Grid->View()->ColumnCount() > 0; }));
    // The row commands work on the model's current grid and data set, so both are set by hand
    // here.
    Model->SetCurrentGrid(Grid.get());
    Model->SetCurrentDataSet(&Table);
  }
  void TearDown() override {
    // The grid shows a table whose database belongs to the model, so it goes before the base class
    // deletes the model.
    Grid.reset();
    SessionTest::TearDown();
  }
  TDLSQLiteDatabaseExt* Db() const { return Model->MetadataList()->FindAlias(QStringLiteral("cells"))->Database(); }
  // Gives the column's position in the grid, or -1 when no column shows that field.
  int ColumnOf(const QString& Field) const {
    for (int i = 0; i < Grid->View()->ColumnCount(); ++i)
      if (Grid->View()->Columns(i)->FieldName() == Field)
        return i;
    return -1;
  }
  void SelectAllRowsOn(const QString& Field) {
    QItemSelectionModel* selection = Grid->View()->selectionModel();
    const auto index = [&](int Row) { return Grid->DataController()->index(Row, ColumnOf(Field)); };
    // Whole rows are selected below, so the current index is what tells the column. NoUpdate moves
    // it without touching the selection, which is then cleared and built from the three rows.
    selection->setCurrentIndex(index(0), QItemSelectionModel::NoUpdate);
    selection->clearSelection();
    for (int row = 0; row < 3; ++row)
      selection->select(index(row), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  std::shared_ptr<IKeyValueSettings> KeyValues() const { return GetService<IKeyValueSettings>(); }
  // Types Text into the value input, noting the text it offered first.
  void Type(const QString& Text, QString* Offered = nullptr) {
    // The step runs later, when the dialog appears, so Text is copied. Offered must still exist at
    // that time, and it is filled before SetValue replaces the offered text.
    Dialogs.Add([=](QWidget* form) {
      auto* helper = form->findChild<TObjectEditorHelper*>();
      ASSERT_NE(helper, nullptr);
      auto* query = qobject_cast<TInputQuery*>(helper->Buffer());
      ASSERT_NE(query, nullptr);
      if (Offered)
        *Offered = query->Value();
      query->SetValue(Text);
      for (QAbstractButton* button : form->findChildren<QAbstractButton*>())
        if (button->objectName() == QLatin1String("btnOK")) {
          button->click();
          return;
        }
      ADD_FAILURE() << "no OK button";
    });
  }

  // Members are destroyed in reverse order, so the grid goes before the source, and the source
  // before the table it reads.
  TDLTable Table;
  TDataSource Source;
  std::unique_ptr<TDroqDBGrid> Grid;
};

} // namespace

TEST_F(SetCellsTest, ATypedLiteralGoesIntoTheSelectedCellsWithItsType) {
  struct TCase {
    QString Typed;
    QString Column;
    QString Stored; // an SQL expression the column must equal, with its type
  };
  const TCase cases[] = {
      {QStringLiteral("null"), QStringLiteral("n"), QStringLiteral("null")},
      {QStringLiteral("NULL"), QStringLiteral("w"), QStringLiteral("null")},
      {QStringLiteral("'null'"), QStringLiteral("w"), QStringLiteral("'null'")},
      {QStringLiteral("x'00FF'"), QStringLiteral("b"), QStringLiteral("x'00ff'")},
      {QStringLiteral("'it''s'"), QStringLiteral("w"), QStringLiteral("'it''s'")},
      {QStringLiteral("42"), QStringLiteral("n"), QStringLiteral("42")},
  };
  // Each round expects the dialog to offer what the round before typed; this value stands in for
  // the round before the first.
  QString previous = QStringLiteral("before");
  KeyValues()->SetValues(QStringLiteral("LastSetCellValue"), previous);
  for (const TCase& c : cases) {
    SCOPED_TRACE(qPrintable(c.Typed));
    SelectAllRowsOn(c.Column);
    QString offered;
    Type(c.Typed, &offered);
    Model->RowCommands()->acSetCellsToValueExecute(nullptr);
    EXPECT_EQ(offered, previous);
    // The operator is matches NULL where = would not. For the first case the condition reads n is
    // null and typeof(n) = typeof(null), and all three rows must meet it. Comparing typeof also
    // tells the number 42 from the text '42'.
    EXPECT_EQ(Db()->GetRecordCount(QStringLiteral("select * from c where %1 is %2 and typeof(%1) = typeof(%2)")
                                       .arg(c.Column, c.Stored)),
              3) << qPrintable(Db()->GetStringValue(QStringLiteral("select quote(%1) from c").arg(c.Column)));
    // The text is remembered as typed, with its quotes and letter case, not as the value it stands
    // for.
    EXPECT_EQ(KeyValues()->GetValues(QStringLiteral("LastSetCellValue")), c.Typed);
    previous = c.Typed;
  }
  // No case writes to v, so v still equal to id in all rows shows that the neighbouring column was
  // left alone.
  EXPECT_EQ(Db()->GetRecordCount(QStringLiteral("select * from c where v = id")), 3);
  EXPECT_TRUE(Dialogs.Done());
}

TEST_F(SetCellsTest, SetToNullWritesNullIntoTheSelectedCells) {
  SelectAllRowsOn(QStringLiteral("w"));
  Model->RowCommands()->acSetCellsToNullExecute(nullptr);
  // The second half of the condition checks that v was not touched, although whole rows were
  // selected.
  EXPECT_EQ(Db()->GetRecordCount(QStringLiteral("select * from c where w is null and v = id")), 3);
}

TEST_F(SetCellsTest, ARandomRowCountThatIsNoNumberStartsAtAHundred) {
  // The stored text is no number, so the dialog must start at 100. That value then replaces the
  // stored text even though the dialog is rejected, and the table keeps its three rows.
  KeyValues()->SetValues(QStringLiteral("RandomRecordCount"), QStringLiteral("lots"));
  int offered = -1;
  Dialogs.Add([&](QWidget* form) {
    auto* random = qobject_cast<TfrmGenerateRandomData*>(form);
    ASSERT_NE(random, nullptr);
    offered = random->RandomRecordCount();
    EXPECT_EQ(random->TableName(), TQualifiedName(QString(), QStringLiteral("c")));
    random->reject();
  });
  Model->RowCommands()->acGenerateRandomDataExecute(nullptr);
  EXPECT_EQ(offered, 100);
  EXPECT_EQ(KeyValues()->GetValues(QStringLiteral("RandomRecordCount")), QStringLiteral("100"));
  EXPECT_EQ(Db()->GetRecordCount(QStringLiteral("select * from c")), 3);
}

namespace {

// Chooses these fields in the column chooser and presses OK.
void ChooseColumns(const QStringList& Names) {
  // The hook stays set until it is replaced, so it holds its own copy of the names, and callers
  // clear it after use. Going through the names first puts the fields in the order asked for, not
  // in the order the form offers them.
  SetSelectFieldsHook([Names](TfrmSelectFields* Form) {
    Form->FSelectedFields.clear();
    for (const QString& name : Names)
      for (const TfrmSelectFields::TField& field : std::as_const(Form->FAvailableFields))
        if (field.FieldName == name)
          Form->FSelectedFields.append(field);
    Form->btnOK->click();
  });
}

// Follows the data set's field order, so comparing the result checks the order of the chosen
// columns as well as which are shown.
QStringList VisibleFields(TDataSet* DataSet) {
  QStringList names;
  for (int i = 0; i < DataSet->FieldCount(); ++i)
    if (DataSet->Fields(i)->Visible())
      names.append(DataSet->Fields(i)->FieldName());
  return names;
}

} // namespace

TEST_F(SetCellsTest, ChosenColumnsAreKeptPerTableAndTheFilterStays) {
  Grid->SetShowFilter(true);
  // Rows 1 and 3 have x in column w, so two of the three rows remain. The count stays at two
  // through both column choices.
  Grid->DataController()->Filter()->SetValue(QStringLiteral("w"), QStringLiteral("x"));
  ASSERT_EQ(Table.RecordCount(), 2);
  ChooseColumns({QStringLiteral("w"), QStringLiteral("id")});
  Model->RowCommands()->SelectColumns();
  SetSelectFieldsHook(nullptr);
  EXPECT_EQ(VisibleFields(&Table), (QStringList{QStringLiteral("w"), QStringLiteral("id")}));
  EXPECT_EQ(Grid->DataController()->Filter()->Value(QStringLiteral("w")), QStringLiteral("x"));
  EXPECT_EQ(Table.RecordCount(), 2);

  // The data tab opens the table with the choice.
  auto* data = qobject_cast<TQuenlorDataViewModel*>(Model->GetViewModel(&TQuenlorDataViewModel::staticMetaObject));
  ASSERT_NE(data, nullptr);
  TMetadataBaseItem* item = nullptr;
  ASSERT_TRUE(Model->MetadataList()->FindAlias(QStringLiteral("cells"))->FindObject(QStringLiteral("c"), item));
  data->SetCurrentObject(item);
  // The tab uses its own data set, so the columns can only come from the choice kept for this
  // database and table.
  data->Refresh();
  EXPECT_EQ(VisibleFields(data->DataSet()), (QStringList{QStringLiteral("w"), QStringLiteral("id")}));

  // Nothing chosen: every column again, and no kept layout.
  ChooseColumns({});
  Model->RowCommands()->SelectColumns();
  SetSelectFieldsHook(nullptr);
  EXPECT_EQ(VisibleFields(&Table), (QStringList{QStringLiteral("id"), QStringLiteral("v"), QStringLiteral("w"),
                                                QStringLiteral("b"), QStringLiteral("n")}));
  // Choosing nothing removes the table's entry from the cache instead of keeping an empty one.
  EXPECT_EQ(GetService<IQuenlorDbCacheSettings>()->ColumnsCache()->Count(), 0);
  EXPECT_EQ(Table.RecordCount(), 2);
}
