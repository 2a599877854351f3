/*
 * Checks which editor the grid gives each field, how edited values reach the data, who sees a key
 * first, what the properties start with, and how format rules match and colour cells. Data comes
 * from an SQLite table or from an in-memory data set whose fields are created before it is opened;
 * Show then binds it to the grid. View()->edit puts an editor into the viewport, and Return or a
 * move to another cell writes its value back. For a modal dialog the callback is handed to
 * WhenModal first, since the call that opens the dialog only returns when it is closed.
 */
#include "Button.h"
#include "ComboBox.h"
#include "GridCellDelegate.h"
#include "GridFormatRulesForm.h"
#include "GridFormatRule.h"
#include "Data.MemDataSet.h"
#include "Edit.h"
#include "Graphics.h"
#include "GridFixtures.h"
#include "SQLite3.SQLDataSet.h"

#include <QCheckBox>
#include <QCalendarWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {


// One row with a value of each kind is enough: the editor is looked up by cell. The second half
// edits the date and the date-time through their calendars and reads the results back from the
// database.
TEST_F(GridTest, EachFieldKindGetsItsEditor) {
  Db.Execute(QStringLiteral("create table k(id integer primary key, price float, amount currency, big bigint, "
                            "txt text, d date, dt datetime, t time)"));
  Db.Execute(QStringLiteral("insert into k values (1, 1.5, 2.25, 3, 'x', '2024-02-29', '2024-02-29 10:11:12', "
                            "'10:11:12')"));
  TDLSQLDataSet ds;
  ds.SetDatabase(&Db);
  ds.SetSQLStr(QStringLiteral("select * from k"));
  ds.Open();
  Show(&ds);
  struct TCase {
    const char* Field;
    TGridEditKind Kind;
    TFilterApplyMode Apply;
  };
  // The time field edits as plain text but still expects famOnCellExit, as the two date fields do,
  // so the filter mode cannot be derived from the kind of editor.
  const TCase cases[] = {
      {"price", ekNumber, famDelayed},    {"amount", ekCurrency, famDelayed}, {"txt", ekText, famDelayed},
      {"d", ekDate, famOnCellExit},       {"dt", ekDateTime, famOnCellExit}, {"t", ekText, famOnCellExit},
  };
  for (const TCase& c : cases) {
    const int column = ColumnOf(QString::fromLatin1(c.Field));
    // Stops here when the field has no column, before a negative index is used below.
    ASSERT_GE(column, 0) << c.Field;
    EXPECT_EQ(Grid->CellProperties(0, column)->Kind(), c.Kind) << c.Field;
    EXPECT_EQ(View()->Columns(column)->FilterApplyMode(), c.Apply) << c.Field;
  }
  // The same object is expected, not just the same kind: the column uses the number editor owned
  // by the grid.
  EXPECT_EQ(Grid->CellProperties(0, ColumnOf(QStringLiteral("price"))), Grid->NumEditEditor());
  // The mask leaves out the vertical bits, which may be set as well.
  EXPECT_EQ(Grid->NumEditEditor()->Alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);

  // A date edits as its text without time, with a calendar to choose a day from.
  const QModelIndex d = Controller()->index(0, ColumnOf(QStringLiteral("d")));
  View()->setCurrentIndex(d);
  View()->edit(d);
  // Only one date editor has been opened so far, so a search by type finds the right one.
  auto* picker = View()->viewport()->findChild<TGridDateEdit*>();
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->text(), QStringLiteral("2024-02-29"));
  QTest::mouseClick(picker->Button(), Qt::LeftButton);
  ASSERT_NE(picker->Calendar(), nullptr);
  EXPECT_EQ(picker->Calendar()->selectedDate(), QDate(2024, 2, 29));
  // The day the user picks (the calendar is a popup, which the test platform does not click into).
  emit picker->Calendar()->activated(QDate(2025, 1, 2));
  // The calendar closes after the choice, but not necessarily within the signal, so the test waits
  // for the pointer to become null.
  EXPECT_TRUE(WaitFor([picker] { return picker->Calendar() == nullptr; }));
  EXPECT_EQ(picker->text(), QStringLiteral("2025-01-02"));
  // Return ends the edit and stores the value; the next line reads it with a separate query to
  // prove that it reached the table.
  QTest::keyClick(picker, Qt::Key_Return);
  // Only the date part is compared, as the stored text may go on with a time.
  EXPECT_EQ(Db.GetStringValue(QStringLiteral("select d from k")).left(10), QStringLiteral("2025-01-02"));

  // A date-time keeps its time of day when a day is chosen.
  const QModelIndex dt = Controller()->index(0, ColumnOf(QStringLiteral("dt")));
  View()->setCurrentIndex(dt);
  View()->edit(dt);
  // Looked up by cell this time: the editor of the date column may still be waiting to be deleted,
  // and a search by type could return that one.
  auto* stamp = qobject_cast<TGridDateEdit*>(View()->indexWidget(dt));
  ASSERT_NE(stamp, nullptr);
  QTest::mouseClick(stamp->Button(), Qt::LeftButton);
  ASSERT_NE(stamp->Calendar(), nullptr);
  emit stamp->Calendar()->activated(QDate(2025, 3, 4));
  // Compares the start only, which leaves room for a fraction of a second after 10:11:12.
  EXPECT_TRUE(stamp->text().startsWith(QStringLiteral("2025-03-04 10:11:12"))) << qPrintable(stamp->text());
  QTest::keyClick(stamp, Qt::Key_Return);
  // SQLite's datetime() brings the stored value into one fixed form, so the check does not depend
  // on how the grid wrote it.
  EXPECT_TRUE(Db.GetStringValue(QStringLiteral("select datetime(dt) from k")).startsWith(QStringLiteral("2025-03-04 10:11:12")))
      << qPrintable(Db.GetStringValue(QStringLiteral("select dt from k")));

  // Links are drawn for text when hyperlinks are on; numbers stay numbers.
  Grid->SetShowHyperlinks(true);
  // The new editor kind may only appear after a later column build, so it is waited for.
  ASSERT_TRUE(WaitFor([this] { return Grid->CellProperties(0, ColumnOf(QStringLiteral("txt")))->Kind() == ekRichText; }));
  EXPECT_EQ(Grid->CellProperties(0, ColumnOf(QStringLiteral("price")))->Kind(), ekNumber);
}

// A grid as the list editors and the mapping grid make it: their own editors per column, a value
// selector on numbers.
class TListGrid : public TDataGrid {
public:
  // With Editable off, the combo box becomes a plain drop-down list whose text cannot be typed,
  // which the test below checks through its style.
  TListGrid() {
    FList.Items = {QStringLiteral("one"), QStringLiteral("two")};
    FList.Editable = false;
  }
  // Counts the calls of InitColumnProperties, to show that the grid calls the override.
  int Initialised = 0;

  // The base class goes first and makes its default choice, which is then replaced for two
  // columns; the other way round it could overwrite them. Columns with other names keep the
  // default.
  void SetupColumn(TDroqGridColumn* Column) override {
    TDataGrid::SetupColumn(Column);
    if (Column->FieldName() == QLatin1String("flag"))
      Column->SetProperties(&FCheck);
    else if (Column->FieldName() == QLatin1String("choice"))
      Column->SetProperties(&FList);
  }
  // Answering true for "n" moves that column from the plain number editor to the one with a
  // button.
  bool HasValueSelector(TDroqGridColumn* Column) override { return Column->FieldName() == QLatin1String("n"); }
  void InitColumnProperties(TDroqGridColumn*, TGridEditProperties*) override { ++Initialised; }

private:
  TGridCheckBoxProperties FCheck;
  TGridComboBoxProperties FList;
};

TEST_F(GridTest, DescendantsChooseTheirOwnEditors) {
  TDLMemDataSet ds;
  // The fields define the layout of the data set, so they are created before it is opened.
  ds.CreateField(ftBoolean, QStringLiteral("flag"));
  ds.CreateField(ftWideString, QStringLiteral("choice"), 10);
  ds.CreateField(ftLargeint, QStringLiteral("n"));
  ds.Open();
  ds.Append();
  ds.FieldByName(QStringLiteral("flag"))->SetAsBoolean(false);
  ds.FieldByName(QStringLiteral("choice"))->SetAsString(QStringLiteral("one"));
  ds.FieldByName(QStringLiteral("n"))->SetAsLargeInt(5);
  ds.Post();
  // Replaces the fixture's grid, so its size has to be set again. The columns are built in Show,
  // when the object is complete and the overrides take effect.
  Grid = std::make_unique<TListGrid>();
  Grid->resize(600, 300);
  Show(&ds);
  EXPECT_EQ(Grid->CellProperties(0, ColumnOf(QStringLiteral("flag")))->Kind(), ekCheckBox);
  // The selector does not change the value's type, only the editor object: the shared number
  // editor with a button.
  EXPECT_EQ(Grid->CellProperties(0, ColumnOf(QStringLiteral("n"))), Grid->NumBtnEditEditor());
  // The cast holds because Grid was made as a TListGrid a few lines above.
  EXPECT_GT(static_cast<TListGrid*>(Grid.get())->Initialised, 0);

  const QModelIndex flag = Controller()->index(0, ColumnOf(QStringLiteral("flag")));
  View()->setCurrentIndex(flag);
  View()->edit(flag);
  auto* box = View()->viewport()->findChild<QCheckBox*>();
  ASSERT_NE(box, nullptr);
  // Changes the box only. The record still has false until the move to the next cell ends the edit
  // and stores the value.
  box->setChecked(true);
  View()->setCurrentIndex(Controller()->index(0, ColumnOf(QStringLiteral("choice"))));
  EXPECT_TRUE(ds.FieldByName(QStringLiteral("flag"))->AsBoolean());

  const QModelIndex choice = Controller()->index(0, ColumnOf(QStringLiteral("choice")));
  View()->edit(choice);
  auto* combo = View()->viewport()->findChild<TDroqComboBox*>();
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->Style(), csDropDownList);
  EXPECT_EQ(combo->Items(), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
  // Item 1 is "two", while the record holds "one", so the check after leaving the cell can only
  // pass if the choice was stored.
  combo->setCurrentIndex(1);
  View()->setCurrentIndex(Controller()->index(0, ColumnOf(QStringLiteral("n"))));
  EXPECT_EQ(ds.FieldByName(QStringLiteral("choice"))->AsString(), QStringLiteral("two"));

  // The value selector's button reports the column.
  TDroqGridColumn* clicked = nullptr;
  QObject::connect(Grid.get(), &TDataGrid::OnEditButtonClick,
                   [&clicked](QObject*, TDroqGridColumn* Column) { clicked = Column; });
  // No cell has to be selected first: the move that ended the combo box edit already went to this
  // one.
  View()->edit(Controller()->index(0, ColumnOf(QStringLiteral("n"))));
  // Without an editor the search is skipped and the null pointer fails the assertion below,
  // instead of crashing the test.
  auto* button = Editor() ? Editor()->findChild<QToolButton*>() : nullptr;
  ASSERT_NE(button, nullptr);
  // click() emits its signals before it returns, so clicked is already set on the next line.
  button->click();
  ASSERT_NE(clicked, nullptr);
  EXPECT_EQ(clicked->FieldName(), QStringLiteral("n"));
}

TEST_F(GridTest, KeysReachTheOwnerFirst) {
  TDLMemDataSet ds;
  ds.CreateField(ftLargeint, QStringLiteral("id"));
  ds.CreateField(ftWideString, QStringLiteral("v"), 10);
  ds.Open();
  for (int i = 1; i <= 3; ++i) {
    ds.Append();
    ds.FieldByName(QStringLiteral("id"))->SetAsLargeInt(i);
    ds.Post();
  }
  // Appending leaves the data set on the last record; the key test has to start on the first.
  ds.First();
  Grid->SetShowFilter(true);
  Show(&ds);
  QList<int> keys;
  // The handler gets a pointer to the key and may change it: setting it to 0 marks the key as
  // used, and the view then does nothing with it.
  QObject::connect(Grid.get(), &TDataGrid::OnKeyDown, [&keys](QObject*, int* Key, Qt::KeyboardModifiers) {
    keys.append(*Key);
    if (*Key == Qt::Key_Down)
      *Key = 0; // taken
  });
  int fieldChanges = 0;
  QObject::connect(Grid.get(), &TDataGrid::OnSelectedFieldChange, [&fieldChanges] { ++fieldChanges; });
  View()->setFocus();
  View()->setCurrentIndex(Controller()->index(0, 0));
  QTest::keyClick(View(), Qt::Key_Down);
  // The handler took the Down key, so the current row stays at 0 although there are three records.
  EXPECT_EQ(View()->currentIndex().row(), 0);
  // Right is recorded but left unchanged, so the view goes on to move from "id" to "v".
  QTest::keyClick(View(), Qt::Key_Right);
  EXPECT_EQ(Grid->SelectedField(), ds.FieldByName(QStringLiteral("v")));
  // At least one, since selecting the first cell may already have counted as a change.
  EXPECT_GE(fieldChanges, 1);
  // Works in the other direction too: choosing a field moves the current cell to its column.
  Grid->SetSelectedField(ds.FieldByName(QStringLiteral("id")));
  EXPECT_EQ(View()->currentIndex().column(), 0);
  EXPECT_EQ(keys, (QList<int>{Qt::Key_Down, Qt::Key_Right}));

  // Keys typed in the filter row are the filter's own.
  QLineEdit* filter = View()->Header()->FilterEditor(0);
  filter->setFocus();
  EXPECT_TRUE(Grid->IsFilterRowFocused());
  QTest::keyClick(filter, Qt::Key_1);
  // Still the two keys from before: the digit went to the filter and was not reported to the
  // owner.
  EXPECT_EQ(keys.size(), 2);
}

// The grid is neither shown nor given data, so these are the values set by its constructor.
TEST(GridPropertiesTest, StartAsPublished) {
  TDataGrid grid;
  // Read by name through Qt's property system. A name that is not declared as a property gives an
  // invalid QVariant, so a renamed property fails here as well.
  const struct {
    const char* Name;
    QVariant Value;
  } initial[] = {
      {"DynamicColumns", true},       {"ShowImages", true},       {"AdjustColumnByText", false},
      {"OrderClause", QString()},     {"RecordEditorOnDblClick", false}, {"CellSelect", false},
      {"CellAutoHeight", false},      {"ShowCellHints", false},   {"Sorting", false},
      {"ReadOnly", false},            {"StretchColumn", -1},      {"ShowFilter", false},
      {"HighlightSuspiciousValues", true}, {"ShowNullValues", true}, {"ShowHyperlinks", false},
      {"ImmediateEditor", true},      {"ColumnAutoWidth", false}, {"AlternateRowColor", false},
  };
  for (const auto& p : initial)
    EXPECT_EQ(grid.property(p.Name), p.Value) << p.Name;
  EXPECT_EQ(grid.SelectedField(), nullptr);
  EXPECT_EQ(grid.DataSource(), nullptr);
  // Compared with the application's palette instead of fixed colours, so the test holds under any
  // theme.
  EXPECT_EQ(ColorToQColor(grid.OddRowColor()), QApplication::palette().color(QPalette::Button));
  EXPECT_EQ(ColorToQColor(grid.EvenRowColor()), QApplication::palette().color(QPalette::Base));
  EXPECT_EQ(grid.EmptyLabelEditor()->Text(), QStringLiteral("(null)"));
  EXPECT_EQ(grid.BlobLabelEditor()->Text(), QStringLiteral("(blob)"));
  // isVisible would be false for every child of a grid that is not shown. isVisibleTo asks whether
  // the box would appear if the grid were.
  EXPECT_FALSE(grid.findChild<QWidget*>(QStringLiteral("FilterBox"))->isVisibleTo(&grid));
  EXPECT_EQ(grid.GetSelectedCount(), 0);
  EXPECT_FALSE(grid.IsFilterRowFocused());

  // ReadOnly is the editing option; EnableEditing sets all four.
  grid.SetReadOnly(true);
  EXPECT_FALSE(grid.View()->Editing());
  grid.EnableEditing(true);
  EXPECT_FALSE(grid.ReadOnly());
  EXPECT_TRUE(grid.View()->Deleting() && grid.View()->Inserting() && grid.View()->Appending());
  grid.SetCellSelect(true);
  EXPECT_EQ(grid.View()->selectionBehavior(), QAbstractItemView::SelectItems);
}

// Checks first single comparisons, then the choice among several rules for one field.
TEST(GridFormatRuleTest, ComparesNumbersAsNumbersAndTextIgnoringCase) {
  struct TCase {
    TGridFormatCompare Compare;
    const char* Value;
    const char* Cell;
    bool Matches;
  };
  // The cell stands on the left of the comparison and the rule's value on the right. A cell of 10
  // is not less than 9, although as text "10" would sort before "9"; "abc" equals "ABC" because
  // case is ignored.
  const TCase cases[] = {
      {fcEqual, "10", "10.0", true},     {fcLess, "9", "10", false},       {fcGreater, "9", "10", true},
      {fcLess, "b", "A", true},          {fcEqual, "abc", "ABC", true},    {fcNotEqual, "abc", "abd", true},
      {fcContains, "bc", "xBCy", true},  {fcGreaterOrEqual, "2", "2", true}, {fcLessOrEqual, "2", "3", false},
  };
  for (const TCase& c : cases) {
    const TGridFormatRule rule{QStringLiteral("f"), c.Compare, QString::fromLatin1(c.Value), {}, {}};
    EXPECT_EQ(FormatRuleMatches(rule, QString::fromLatin1(c.Cell)), c.Matches)
        << FormatCompareText(c.Compare).toStdString() << " " << c.Value << " " << c.Cell;
  }
  // The first matching rule wins. 7 is above both 5 and 1 and gets red from the first; 3 fails the
  // first and gets blue from the second.
  const QList<TGridFormatRule> rules{{QStringLiteral("f"), fcGreater, QStringLiteral("5"), Qt::red, {}},
                                     {QStringLiteral("f"), fcGreater, QStringLiteral("1"), Qt::blue, {}}};
  EXPECT_EQ(FindFormatRule(rules, QStringLiteral("f"), QStringLiteral("7"))->TextColor, QColor(Qt::red));
  EXPECT_EQ(FindFormatRule(rules, QStringLiteral("f"), QStringLiteral("3"))->TextColor, QColor(Qt::blue));
  // No rule names the field "g", so the result is null. Callers have to check for this before they
  // read a colour.
  EXPECT_EQ(FindFormatRule(rules, QStringLiteral("g"), QStringLiteral("7")), nullptr);
}

TEST_F(GridTest, CustomFormatRulesColourTheCells) {
  TDLMemDataSet ds;
  ds.CreateField(ftLargeint, QStringLiteral("id"));
  ds.CreateField(ftWideString, QStringLiteral("v"), 10);
  ds.Open();
  for (int i = 1; i <= 3; ++i) {
    ds.Append();
    ds.FieldByName(QStringLiteral("id"))->SetAsLargeInt(i);
    // Only the second record has the value the rule will look for; the records around it must stay
    // as they are.
    ds.FieldByName(QStringLiteral("v"))->SetAsString(i == 2 ? QStringLiteral("hot") : QStringLiteral("cold"));
    ds.Post();
  }
  Show(&ds);
  // The dialog: a rule made and accepted.
  WhenModal([](QWidget* Modal) {
    auto* form = qobject_cast<TGridFormatRulesForm*>(Modal);
    // If some other dialog has come up, it is closed after the failure is noted, as the call that
    // opened it would otherwise never return.
    if (!form) {
      ADD_FAILURE() << "no rules dialog";
      if (auto* dialog = qobject_cast<QDialog*>(Modal))
        dialog->reject();
      return;
    }
    form->ColumnBox->setCurrentIndex(form->ColumnBox->findText(QStringLiteral("v")));
    // The rule is added before the value is typed and the colours are set, so that both go into
    // it.
    form->AddRule();
    QTest::keyClicks(form->ValueEdit, QStringLiteral("hot"));
    form->SetRuleColors(QColor(Qt::white), QColor(200, 0, 0));
    form->OkButton->click();
  });
  // True means that the dialog was accepted; by then the rules are already in the grid.
  ASSERT_TRUE(Grid->ShowCustomFormatDialog());
  ASSERT_EQ(Grid->FormatRules().size(), 1);
  EXPECT_EQ(Grid->FormatRules()[0].FieldName, QStringLiteral("v"));
  EXPECT_EQ(Grid->FormatRules()[0].Value, QStringLiteral("hot"));

  // Applied when the cell paints; the other rows keep their colours.
  View()->clearSelection();
  // Neither selection nor current cell may remain, or their highlight could cover the colour of
  // the rule.
  View()->setCurrentIndex(QModelIndex());
  const QImage shot = View()->viewport()->grab().toImage();
  const QRect hot = View()->visualRect(Controller()->index(1, ColumnOf(QStringLiteral("v"))));
  const QRect cold = View()->visualRect(Controller()->index(2, ColumnOf(QStringLiteral("v"))));
  const qreal ratio = shot.devicePixelRatio();
  // Taken 2 pixels inside the top right corner, away from the text, and scaled from logical to
  // device pixels.
  EXPECT_EQ(shot.pixelColor((hot.topRight() + QPoint(-2, 2)) * ratio), QColor(200, 0, 0));
  EXPECT_NE(shot.pixelColor((cold.topRight() + QPoint(-2, 2)) * ratio), QColor(200, 0, 0));

  // Cancel keeps the rules.
  WhenModal([](QWidget* Modal) {
    auto* form = qobject_cast<TGridFormatRulesForm*>(Modal);
    if (!form) {
      ADD_FAILURE() << "no rules dialog";
      if (auto* dialog = qobject_cast<QDialog*>(Modal))
        dialog->reject();
      return;
    }
    // Deletes the rule inside the dialog only. The grid still has its one rule after the cancel,
    // so the dialog's changes take effect only when it is accepted.
    form->DeleteRule();
    form->reject();
  });
  EXPECT_FALSE(Grid->ShowCustomFormatDialog());
  EXPECT_EQ(Grid->FormatRules().size(), 1);
}

} // namespace
