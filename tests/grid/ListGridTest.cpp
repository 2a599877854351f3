// The object editor's list editors on the data grid: the registered factory gives them the grid,
// whose copy carries the list's marker and whose paste takes only that marker.

#include "Binding.Converters.h"
#include "Binding.Properties.h"
#include "ClipTools.h"
#include "DBGrid.ListGrid.h"
#include "Data.ObjectDataSet.h"
#include "Dialogs.h"
#include "GridFixtures.h"
#include "ObjectEditor.Base.h"
#include "ObjectEditorWidgetsModules.h"
#include "ObjectListPropertyEditor.h"
#include "WidgetObjectEditor.h"
#include "System.NotifyProperty.h"
#include "System.ObjectList.h"
#include "UI.UxGuide.Intf.h"

#include <QApplication>
#include <QClipboard>

namespace {

// Row type of the edited list. It is a QObject with its own moc output, included at the end of the
// file, because the editor finds Name and Active through the meta-object. The Boolean property
// gives the grid the column that the test expects to edit with a check box.
class TGridListItem : public TNotifyPropertyChanged {
  Q_OBJECT
  Q_PROPERTY(QString Name READ Name WRITE SetName)
  Q_PROPERTY(bool Active READ Active WRITE SetActive)

public:
  Q_INVOKABLE explicit TGridListItem(QObject* Parent = nullptr) : TNotifyPropertyChanged(Parent) {}
  QString Name() const { return FName; }
  void SetName(const QString& Value) {
    // Notifies only on a real change: setting "a" on an item already named "a" raises nothing.
    if (FName != Value) {
      FName = Value;
      NotifyPropertyChanged(QStringLiteral("Name"));
    }
  }
  bool Active() const { return FActive; }
  void SetActive(bool Value) {
    if (FActive != Value) {
      FActive = Value;
      NotifyPropertyChanged(QStringLiteral("Active"));
    }
  }

private:
  QString FName;
  bool FActive = false;
};

// Source object of the view. It exposes its list through a read-only property as the base class
// pointer, while FItems keeps the element type for the test's own Add and Count. The list lives
// exactly as long as the owner.
class TGridListOwner : public TNotifyPropertyChanged {
  Q_OBJECT
  Q_PROPERTY(TDroqObjectListBase* Items READ Items)

public:
  Q_INVOKABLE explicit TGridListOwner(QObject* Parent = nullptr) : TNotifyPropertyChanged(Parent) {}
  TDroqObjectListBase* Items() const { return FItems.get(); }
  std::unique_ptr<TDroqObjectList<TGridListItem>> FItems = std::make_unique<TDroqObjectList<TGridListItem>>();
};

// The owner's list, editable in place, with copy and paste.
class TListContext : public TObjectEditorContext {
public:
  std::unique_ptr<TObjectViewModel> CreateViewModel(const QMetaObject* SourceClass) override {
    // The view model describes this one class; for any other class the answer is null.
    if (SourceClass != &TGridListOwner::staticMetaObject)
      return nullptr;
    auto viewModel = std::make_unique<TObjectViewModel>();
    viewModel->ShowOkButton = viewModel->ShowCancelButton = viewModel->ShowApplyButton = false;
    // The list is the view's one property, and the option string turns on the copy and paste that
    // the test drives through CopyClick and PasteClick.
    viewModel->Add<TProperty>(QStringLiteral("Items"), QStringLiteral("AllowCopyPaste=True"));
    return viewModel;
  }
};

class ListGridTest : public ::testing::Test {
protected:
  // Modules start once for the whole suite, the converters and bindings before the editors that
  // come after them. The teardown stops its modules in the reverse of this order.
  static void SetUpTestSuite() {
    PropertyConvertersModuleStart();
    PropertyBindingModuleStart();
    ObjectEditorModulesStart();
    DialogsModuleStart();
    ObjectEditorWidgetsModulesStart();
    ClipToolsModuleStart();
    DBGridModuleStart();
  }
  static void TearDownTestSuite() {
    ObjectEditorWidgetsModulesStop();
    DialogsModuleStop();
    ObjectEditorModulesStop();
    PropertyBindingModuleStop();
    PropertyConvertersModuleStop();
  }

  // Builds a shown view on Owner and returns the list editor found inside it. Ownership of the
  // container moves to the fixture, so the returned pointer does not hang on a local window.
  TListPropertyHelper* Build(TGridListOwner* Owner) {
    auto container = std::make_unique<QWidget>();
    container->resize(600, 400);
    auto* helper = TObjectEditor::EditorClass()->MakeObjectView(&TGridListOwner::staticMetaObject, container.get(),
                                                                std::make_shared<TListContext>());
    helper->SetSource(Owner);
    container->show();
    Containers.push_back(std::move(container));
    auto* list = helper->findChild<TListPropertyHelper*>();
    // EXPECT and not ASSERT, since a fatal assertion needs a void function. After a failure the
    // null pointer is still returned to the test.
    EXPECT_NE(list, nullptr);
    // Lets events already queued by the building and showing run before the test touches the list.
    QApplication::processEvents();
    return list;
  }
  static void Add(TGridListOwner& Owner, const QString& Name) {
    auto* item = new TGridListItem();
    item->SetName(Name);
    Owner.FItems->Add(item);
  }

  std::vector<std::unique_ptr<QWidget>> Containers;
};

TEST_F(ListGridTest, TheListEditorsGridIsTheDataGridWithTheListsMarker) {
  TGridListOwner owner;
  Add(owner, QStringLiteral("a"));
  Add(owner, QStringLiteral("b"));
  TListPropertyHelper* list = Build(&owner);
  ASSERT_NE(list->Grid(), nullptr);
  // The cast is the check on the factory: a grid of another class yields null here and ends the
  // test.
  auto* grid = qobject_cast<TDroqObjectListGrid*>(list->Grid()->AsWidget());
  ASSERT_NE(grid, nullptr);
  // The columns may appear only after Build has returned, so the test waits for them before it
  // looks for Active among them.
  ASSERT_TRUE(WaitFor([grid] { return grid->View()->ColumnCount() > 0; }));
  // The Boolean column edits with a check box, as the list editor chose.
  bool checkBox = false;
  for (int i = 0; i < grid->View()->ColumnCount(); ++i)
    if (grid->View()->Columns(i)->FieldName() == QStringLiteral("Active"))
      checkBox = grid->View()->Columns(i)->Properties() &&
                 grid->View()->Columns(i)->Properties()->Kind() == ekCheckBox;
  EXPECT_TRUE(checkBox);

  // Row indexes count from zero, so with "a" and "b" added in that order row 1 is "b".
  list->Grid()->SelectRows({1});
  EXPECT_EQ(list->Grid()->SelectedRows(), QList<int>{1});
  list->CopyClick();
  ASSERT_NE(list->FClipboardFormat, 0u);
  EXPECT_TRUE(ClipboardHasFormat(list->FClipboardFormat));
  QByteArray text;
  ASSERT_TRUE(GetClipboardBytes(cfText, text));
  // The order of the columns is left open: "b" may follow a tab, precede one or start a line after
  // the header.
  EXPECT_TRUE(text.contains("\tb") || text.contains("b\t") || text.contains("\r\nb")) << text.toStdString();
  EXPECT_FALSE(text.contains("\r\na\t")) << "only the selected row";

  // Rows copied elsewhere carry no marker: the list pastes nothing.
  QApplication::clipboard()->setText(QStringLiteral("Name\r\nz\r\n"));
  // Setting plain text has replaced the clipboard's earlier content, marker included, so the two
  // items stay as they were and no "z" is added.
  list->PasteClick();
  EXPECT_EQ(owner.FItems->Count(), 2);
}

} // namespace

#include "ListGridTest.moc"
