/*
 * Edits a list-valued property in a grid bound to a data set over the list's objects.
 * AddPropertyEditor builds the grid, the buttons and a TListPropertyHelper that ties them
 * together, all before there is a list; AttachSource later reads the list from the source object
 * and opens the data set, and DetachSource lets it go. Button and key commands act on the data set
 * or the grid, and open the object editor for single items. Field changes arrive through
 * TListDataLink and are posted on a later turn of the event loop, while a timer keeps the buttons
 * in step with selection and clipboard.
 */
#include "ObjectListPropertyEditor.h"

#include "Binding.Properties.h"
#include "Button.h"
#include "ClipTools.h"
#include "DB.DataSource.h"
#include "Data.ObjectDataSet.h"
#include "PickListProperty.h"
#include "SysUtils.h"
#include "System.Rtti.h"
#include "System.ScopeGuard.h"
#include "System.Services.h"
#include "UI.Settings.Intf.h"
#include "UI.Tools.h"
#include "UI.UxGuide.Intf.h"

#include <QEvent>

namespace {

// Layout callback handed to ObjectEditorHelper->Add. The cast is unchecked, so it may be
// registered only for widgets.
void LayoutListButton(QObject* Target) {
  auto guide = GetUxGuide();
  auto* button = static_cast<QWidget*>(Target);
  SetAlignSize(button, guide->GetCommandButtonHeight());
  SetControlMargins(button, guide->GetSpacingUnrelatedControlsHorz(), 0, 0, guide->GetSpacingBetweenButtonsVert());
}

// The panel fits the widest caption. With a command button width of 75, a spacing of 10 and a
// widest caption of 70, the width is max(75, 70 + 20) = 90 and the panel gets 100; the last 10
// matches the horizontal margin that LayoutListButton sets. Hidden buttons count too.
void LayoutButtonPanel(QObject* Target) {
  auto guide = GetUxGuide();
  auto* panel = static_cast<QWidget*>(Target);
  const QFontMetrics metrics(panel->font());
  int width = guide->GetCommandButtonWidth();
  for (TDroqButton* button : panel->findChildren<TDroqButton*>(QString(), Qt::FindDirectChildrenOnly))
    width = std::max(width, metrics.horizontalAdvance(button->text()) + 2 * guide->GetSpacingUnrelatedControlsHorz());
  SetAlignSize(panel, width + guide->GetSpacingUnrelatedControlsHorz());
  if (panel->layout())
    panel->layout()->setContentsMargins(0, 0, 0, 0);
}

// Accepts null, because FieldChanged passes on whatever field pointer the data event carried.
bool IsBooleanField(TField* Field) { return Field && Field->DataType() == ftBoolean; }

} // namespace

// Hears field changes and scrolls of the list's data set.
class TListDataLink : public TDataLink {
public:
  explicit TListDataLink(TListPropertyHelper* Helper) : FHelper(Helper) {}

protected:
  // For deFieldChange, Info carries the field pointer. Scrolls reach the buttons through the data
  // set's AfterScroll handler instead.
  void DataEvent(TDataEvent Event, qintptr Info) override {
    if (Event == deFieldChange)
      FHelper->FieldChanged(reinterpret_cast<TField*>(Info));
  }

private:
  // Not owned. The helper owns this link and drops it in its destructor.
  TListPropertyHelper* FHelper;
};

QString ObjectListClipboardFormatName() {
  // The generic data set over plain objects, before any list is attached: no fields yet.
  return QStringLiteral("DROQ_") + QStringLiteral("TObject") + QStringLiteral("_") + QString::number(0);
}

// --- TListPropertyHelper ---

TListPropertyHelper::TListPropertyHelper(QObject* Owner) : TPropertyEditorHelper(Owner) {
  // Selection and clipboard are polled ten times a second. The timer is only set up here; the
  // grid's show event starts it.
  FButtonsTimer.setInterval(100);
  connect(&FButtonsTimer, &QTimer::timeout, this, &TListPropertyHelper::UpdateButtons);
}

bool TListPropertyHelper::eventFilter(QObject* Watched, QEvent* Event) {
  // The buttons follow the selection and the clipboard only while the grid shows: a form built and
  // kept hidden (the options, a designer) costs nothing between its uses.
  if (Watched == FGridControl.data()) {
    if (Event->type() == QEvent::Show) {
      // Updated at once, so the buttons are not stale until the first tick.
      UpdateButtons();
      FButtonsTimer.start();
    } else if (Event->type() == QEvent::Hide)
      FButtonsTimer.stop();
  }
  return TPropertyEditorHelper::eventFilter(Watched, Event);
}

// The order matters: the timer, the link and the grid all use the data set, so they go first and
// the data set goes last.
TListPropertyHelper::~TListPropertyHelper() {
  FButtonsTimer.stop();
  ReleaseSource();
  FLink.reset();
  if (FObjectDataSet)
    FObjectDataSet->AfterScroll = nullptr;
  // The QPointer is already null when the container has deleted the grid, which prevents a second
  // delete.
  if (FGridControl)
    delete FGridControl.data();
  FObjectDataSet.reset();
}

// Starts from default settings, so nothing is left over from an earlier use of the column. Without
// a view model only the Boolean rule and the check handler apply.
void TListPropertyHelper::SetupColumn(TField* Field, TGridColumnProperties& Column) {
  Column = TGridColumnProperties();
  if (IsBooleanField(Field))
    Column.Kind = TGridColumnProperties::ckCheckBox;
  Column.OnCheckChanged = [this] { PostCheckedCell(); };
  if (!FViewModel)
    return;
  TProperty* prop = FViewModel->GetPropertyByName(Field->FieldName());
  // A pick list overrides the check box chosen above. The cast also copes with a null model, when
  // the view model has no property of that name.
  if (auto* pickList = qobject_cast<TPickListProperty*>(prop)) {
    Column.Kind = TGridColumnProperties::ckComboBox;
    Column.Editable = pickList->EditorType() != TPickListProperty::plDropDownList;
    Column.DropDownRows = 20;
    Column.Items = pickList->Items();
    if (pickList->OnGetItems) {
      // The handler is copied, so the column's callback does not depend on the property model,
      // which goes when AttachSource replaces the view model.
      TGetItemsEvent handler = pickList->OnGetItems;
      QPointer<TListPropertyHelper> self(this);
      Column.OnGetItems = [self, handler](QStringList& Items) {
        TBaseObjectDataSet* dataSet = self ? self->FObjectDataSet.get() : nullptr;
        if (!dataSet)
          return;
        // While the record is being edited, the choices are worked out from a temporary object
        // built from the active record. It is freed when the handler returns, so the handler must
        // not keep it.
        if (dataSet->State() == dsEdit || dataSet->State() == dsInsert) {
          std::unique_ptr<QObject> object = dataSet->ActiveRecordToObject();
          handler(nullptr, object.get(), Items);
        } else
          handler(nullptr, dataSet->Current(), Items);
      };
    }
  }
  if (prop)
    Column.ReadOnly = AttributeIsTrue(prop, QStringLiteral("ReadOnly"));
}

void TListPropertyHelper::AttachSource() {
  if (!Source())
    return;
  QObject* list = Source()->property(PropertyName.toLatin1().constData()).value<QObject*>();
  // The item class is asked of the data set only after the list is set, and the view model is
  // ready before the data set opens, because SetupColumn looks properties up in it.
  FObjectDataSet->SetItems(qobject_cast<TDroqObjectListBase*>(list));
  FViewModel = TObjectEditor::CreateViewModel(FObjectDataSet->ItemClass(), FContext.get());
  FObjectDataSet->ApplyEditorColumns(FContext.get());
  FObjectDataSet->Open();
  UpdateButtons();
}

// Closes the data set before letting go of the list. The view model stays until the next attach.
void TListPropertyHelper::DetachSource() {
  if (!FObjectDataSet)
    return;
  FObjectDataSet->Close();
  FObjectDataSet->SetItems(static_cast<TDroqObjectListBase*>(nullptr));
}

void TListPropertyHelper::FieldChanged(TField* Field) {
  if (!FObjectDataSet)
    return;
  // A null Boolean does not stay in the record as a third state. This call ends without scheduling
  // a post.
  if (IsBooleanField(Field) && Field->IsNull()) {
    Field->SetAsBoolean(true);
    return;
  }
  if (FPasting)
    return;
  // Posted once the change that is running has finished (a grid cell posts its own edit first).
  QPointer<TListPropertyHelper> self(this);
  // The state is tested again because the record may have been posted or cancelled meanwhile. When
  // several fields change in one turn, the first callback posts and later ones find nothing to do.
  QTimer::singleShot(0, this, [self] {
    if (!self || !self->FObjectDataSet || self->FPasting)
      return;
    const TDataSetState state = self->FObjectDataSet->State();
    if (state == dsEdit || state == dsInsert)
      self->PostCheckedCell();
  });
}

void TListPropertyHelper::PostCheckedCell() {
  const TDataSetState state = FObjectDataSet->State();
  if (state != dsEdit && state != dsInsert)
    return;
  try {
    FObjectDataSet->Post();
  } catch (...) {
    // Callers are grid and timer callbacks, so the exception is dealt with here and does not
    // travel into the event loop.
    HandleException();
  }
}

void TListPropertyHelper::AddOrInsert(bool Insert) {
  // The new item goes into the list directly: the data set's own append fails on an empty list.
  if (FObjectDataSet->State() == dsEdit || FObjectDataSet->State() == dsInsert)
    FObjectDataSet->Post();
  std::unique_ptr<QObject> fresh = CreateObjectByRtti(FObjectDataSet->ItemClass());
  QObject* item = fresh.get();
  const int count = FObjectDataSet->GetItemCount();
  // With 5 items and record 3 current, Insert gives index 2 and Add gives index 5. On an empty
  // list both give 0.
  const int index = Insert && count > 0 ? std::max(0, FObjectDataSet->RecNo() - 1) : count;
  // Ownership leaves the unique_ptr here; item remains as a plain pointer for the editor call and
  // the lookup below.
  FObjectDataSet->InsertItem(index, fresh.release());
  FObjectDataSet->RefreshItems();
  // Record numbers count from 1, list indexes from 0.
  FObjectDataSet->SetRecNo(index + 1);
  // The item is already in the list while it is edited, so a refused edit has to take it out
  // again. Its index is looked up afresh rather than reusing the one computed before the editor
  // opened.
  if (!TObjectEditor::EditorClass()->EditObject(item, FContext)) {
    FObjectDataSet->DeleteItem(FObjectDataSet->GetItems()->IndexOf(item));
    FObjectDataSet->RefreshItems();
  }
}

void TListPropertyHelper::AddClick() { AddOrInsert(false); }
void TListPropertyHelper::InsertClick() { AddOrInsert(true); }

// A pending cell edit is posted first, so the editor opens on an object that already holds it.
void TListPropertyHelper::ModifyClick() {
  if (FObjectDataSet->RecordCount() == 0)
    return;
  if (FObjectDataSet->State() == dsEdit || FObjectDataSet->State() == dsInsert)
    FObjectDataSet->Post();
  if (QObject* item = FObjectDataSet->Current())
    TObjectEditor::EditorClass()->EditObject(item, FContext);
}

void TListPropertyHelper::DeleteClick() {
  if (IListGrid* grid = Grid())
    grid->PromptDeleteSelectedRows();
}

void TListPropertyHelper::MoveUpClick() { MoveSelectedRows(-1); }

void TListPropertyHelper::MoveDownClick() { MoveSelectedRows(1); }

void TListPropertyHelper::MoveSelectedRows(int Step) {
  IListGrid* grid = Grid();
  if (!grid)
    return;
  // The row indexes count from 0, and the code relies on them being in ascending order.
  QList<int> rows = grid->SelectedRows();
  {
    FObjectDataSet->DisableControls();
    // Controls are enabled again at the end of this block, before the selection is restored below.
    auto enable = ScopeExit([this] { FObjectDataSet->EnableControls(); });
    const bool room =
        !rows.isEmpty() && (Step < 0 ? rows.first() > 0 : rows.last() < FObjectDataSet->RecordCount() - 1);
    // The row nearest the end it moves to goes first.
    if (room)
      for (qsizetype k = 0; k < rows.size(); ++k) {
        // Moving rows 1 and 2 up exchanges records 2 and 1, then 3 and 2, and leaves rows 0 and 1
        // selected. In the opposite order the selected rows would change places with each other.
        int& index = rows[Step < 0 ? k : rows.size() - 1 - k];
        FObjectDataSet->Exchange(index + 1, index + 1 + Step);
        index += Step;
      }
  }
  grid->SelectRows(rows);
  if (!rows.isEmpty())
    FObjectDataSet->SetRecNo(rows.last() + 1);
}

void TListPropertyHelper::CopyClick() {
  if (FClipboardFormat != 0 && Grid())
    Grid()->CopySelection(FClipboardFormat);
}

void TListPropertyHelper::PasteClick() {
  // Keeps FieldChanged from posting the record after each pasted field; the guard clears the flag
  // even if the paste throws.
  FPasting = true;
  auto reset = ScopeExit([this] { FPasting = false; });
  if (FClipboardFormat != 0 && ClipboardHasFormat(FClipboardFormat) && Grid())
    Grid()->PasteData(FClipboardFormat, false);
}

// Setting Key to 0 marks the key as used; otherwise it keeps its value for further handling.
void TListPropertyHelper::KeyDown(QObject* /*Sender*/, int* Key, Qt::KeyboardModifiers /*Shift*/) {
  const TDataSetState state = FObjectDataSet->State();
  switch (*Key) {
  case Qt::Key_Return:
  case Qt::Key_Enter:
    ModifyClick();
    *Key = 0;
    break;
  case Qt::Key_Escape:
    if (state == dsEdit || state == dsInsert) {
      FObjectDataSet->Cancel();
      *Key = 0;
    }
    break;
  case Qt::Key_Down:
    // Down on the last record, or in an empty list, adds a new item.
    if (FObjectDataSet->RecordCount() == 0 || FObjectDataSet->RecNo() == FObjectDataSet->RecordCount()) {
      AddClick();
      *Key = 0;
    }
    break;
  case Qt::Key_Insert:
    InsertClick();
    *Key = 0;
    break;
  case Qt::Key_Delete:
    // Only while browsing, so that Delete in a cell being edited does not remove rows.
    if (state == dsBrowse) {
      DeleteClick();
      *Key = 0;
    }
    break;
  default:
    break;
  }
}

// Called from the timer, the grid's show event, scrolls and attaching, so it has to cope with a
// grid that is already gone.
void TListPropertyHelper::UpdateButtons() {
  if (!FObjectDataSet || !Grid())
    return;
  const bool hasRecords = FObjectDataSet->Active() && FObjectDataSet->RecordCount() > 0;
  const QList<int> rows = hasRecords ? Grid()->SelectedRows() : QList<int>();
  auto enable = [](TDroqButton* Button, bool Value) {
    if (Button)
      Button->setEnabled(Value);
  };
  enable(FInsertButton, true);
  enable(FAddButton, true);
  enable(FDeleteButton, hasRecords);
  enable(FModifyButton, hasRecords);
  enable(FCopyButton, hasRecords);
  // The tests match those in MoveSelectedRows. With rows 0 and 2 selected out of 5, Move Up is
  // disabled since 0 is the top, and Move Down is enabled since 2 < 4.
  enable(FMoveUpButton, hasRecords && !rows.isEmpty() && rows.first() > 0);
  enable(FMoveDownButton, hasRecords && !rows.isEmpty() && rows.last() < FObjectDataSet->RecordCount() - 1);
  enable(FPasteButton, FClipboardFormat != 0 && ClipboardHasFormat(FClipboardFormat));
}

// --- TObjectListPropertyEditor ---

bool TObjectListPropertyEditor::HandlesProperty(const QMetaProperty& PropInfo, TProperty* /*Prop*/) const {
  // The type must be a pointer to a QObject class that is TDroqObjectListBase or descends from it.
  const QMetaObject* meta = PropInfo.metaType().metaObject();
  return (PropInfo.metaType().flags() & QMetaType::PointerToQObject) && meta &&
         meta->inherits(&TDroqObjectListBase::staticMetaObject);
}

void TObjectListPropertyEditor::AddPropertyEditor(const QMetaObject* /*SourceClass*/, const QString& PropertyName,
                                                     TProperty* Prop, QObject* Container,
                                                     TObjectEditorHelper* ObjectEditorHelper) const {
  Assert(!PropertyName.isEmpty(), QStringLiteral("No property name"));
  QWidget* container = AsWinControl(Container);
  auto* helper = new TListPropertyHelper(ObjectEditorHelper);
  helper->setObjectName(QStringLiteral("ListHelper") + PropertyName);
  // Typed on plain QObject because the item class is known only once a list is attached.
  helper->FObjectDataSet = std::make_unique<TDLObjectDataSet<QObject>>();
  helper->FDataSource = new TDataSource(helper);
  helper->FDataSource->SetDataSet(helper->FObjectDataSet.get());
  helper->FLink = std::make_unique<TListDataLink>(helper);
  helper->FLink->SetDataSet(helper->FObjectDataSet.get());
  IListGrid* grid = CreateListGrid(container);
  QWidget* control = grid->AsWidget();
  control->setObjectName(QStringLiteral("grd") + PropertyName);
  SetAlign(control, alClient);
  SetControlMargins(control, 0, 0, 0, 0);
  helper->FGrid = grid;
  helper->FGridControl = control;
  control->installEventFilter(helper);
  // Set before the data source, so that the hook is in place when the grid first meets the fields.
  grid->SetOnSetupColumn([helper](TField* Field, TGridColumnProperties& Column) { helper->SetupColumn(Field, Column); });
  grid->SetDataSource(helper->FDataSource);
  // The settings service is optional; without it, or if it is no QObject, the grid keeps its own
  // ImmediateEditor value.
  if (std::shared_ptr<IUISettings> settings = TryGetService<IUISettings>())
    if (auto* settingsObject = dynamic_cast<QObject*>(settings.get()))
      TPropertyBinding::Instance()->Add(settingsObject, QStringLiteral("ImmediateEditor"), control,
                                        QStringLiteral("ImmediateEditor"));
  helper->FContext = ObjectEditorHelper->Context;
  grid->SetOnDblClick([helper] { helper->ModifyClick(); });
  grid->SetOnKeyDown([helper](int* Key, Qt::KeyboardModifiers Shift) { helper->KeyDown(nullptr, Key, Shift); });
  grid->SetShowFilter(false);
  grid->SetShowNullValues(false);
  auto* panel = new QWidget(container);
  panel->setObjectName(QStringLiteral("pnlButtons") + PropertyName);
  SetAlign(panel, alRight);
  auto addButton = [&](const QString& Caption, void (TListPropertyHelper::*Handler)()) {
    auto* button = new TDroqButton(panel);
    // Blanks are dropped from the caption, so "Move Up" gives btnMoveUp.
    button->setObjectName(QStringLiteral("btn") + QString(Caption).remove(QLatin1Char(' ')));
    button->SetCaption(Caption);
    SetAlign(button, alTop);
    ObjectEditorHelper->Add(button, LayoutListButton);
    QObject::connect(button, &TDroqButton::OnClick, helper, Handler);
    return button;
  };
  helper->FAddButton = addButton(QStringLiteral("Add"), &TListPropertyHelper::AddClick);
  helper->FInsertButton = addButton(QStringLiteral("Insert"), &TListPropertyHelper::InsertClick);
  helper->FDeleteButton = addButton(QStringLiteral("Delete"), &TListPropertyHelper::DeleteClick);
  helper->FModifyButton = addButton(QStringLiteral("Modify"), &TListPropertyHelper::ModifyClick);
  helper->FMoveUpButton = addButton(QStringLiteral("Move Up"), &TListPropertyHelper::MoveUpClick);
  helper->FMoveDownButton = addButton(QStringLiteral("Move Down"), &TListPropertyHelper::MoveDownClick);
  helper->FCopyButton = addButton(QStringLiteral("Copy"), &TListPropertyHelper::CopyClick);
  helper->FPasteButton = addButton(QStringLiteral("Paste"), &TListPropertyHelper::PasteClick);
  ObjectEditorHelper->Add(panel, LayoutButtonPanel);
  const bool sortable = AttributeIsTrue(Prop, QStringLiteral("Sortable"));
  // The buttons are hidden rather than left out, so the rest of the helper needs no special case.
  helper->FMoveUpButton->setVisible(sortable);
  helper->FMoveDownButton->setVisible(sortable);
  const bool copyPaste = AttributeIsTrue(Prop, QStringLiteral("AllowCopyPaste"));
  // Format 0 means copy and paste are off; CopyClick, PasteClick and UpdateButtons test for it.
  helper->FClipboardFormat = copyPaste ? RegisterClipboardFormat(ObjectListClipboardFormatName()) : 0;
  helper->FCopyButton->setVisible(copyPaste);
  helper->FPasteButton->setVisible(copyPaste);
  helper->FObjectDataSet->AfterScroll = [helper](TDataSet*) {
    // Queued, so the buttons are updated after the scroll has finished; Qt drops the call if the
    // helper is destroyed first.
    QMetaObject::invokeMethod(helper, &TListPropertyHelper::UpdateButtons, Qt::QueuedConnection);
  };
  helper->UpdateButtons();
  panel->setVisible(!AttributeIsTrue(Prop, QStringLiteral("ReadOnly")));
  // AttachSource reads the list from the source by this name, so it must be set before a source is
  // attached.
  helper->PropertyName = PropertyName;
}

void ObjectListPropertyEditorModuleStart() {
  TObjectEditor::RegisterPropertyEditor<TObjectListPropertyEditor>();
}
void ObjectListPropertyEditorModuleStop() {
  TObjectEditor::UnregisterPropertyEditor(&TObjectListPropertyEditor::staticMetaObject);
}
