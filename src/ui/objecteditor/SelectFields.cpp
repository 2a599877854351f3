/*
 * Runs a modal dialog in which the user picks fields and puts them in order. FSelectedFields is
 * the state that counts: the button handlers change it, FillLists rebuilds both list boxes from it
 * and from FAvailableFields, and UpdateButtons then matches the buttons to the current rows.
 * SelectFields fills the form, shows it and copies the chosen names back on OK. LayoutControls
 * takes sizes and margins from the UX guide and runs again on each show and resize.
 */
#include "SelectFields.h"

#include "Button.h"
#include "Labels.h"
#include "ListBox.h"
#include "SysUtils.h"
#include "UI.AlignLayout.h"
#include "UI.Tools.h"
#include "UI.UxGuide.Intf.h"

#include <QApplication>
#include <QStyle>
#include <QTimer>

namespace {

std::function<void(TfrmSelectFields*)> GHook;

QWidget* Panel(QWidget* Parent, TAlign Align) {
  auto* panel = new QWidget(Parent);
  panel->setAutoFillBackground(true);
  SetAlign(panel, Align);
  return panel;
}

} // namespace

void SetSelectFieldsHook(std::function<void(TfrmSelectFields*)> Hook) { GHook = std::move(Hook); }

// The creation order matters, because controls with the same alignment are placed in the order
// they were made: the left panel comes before the centre panel, and the buttons stack from Add
// down to Move Down.
TfrmSelectFields::TfrmSelectFields(QWidget* Owner) : TViewForm(Owner) {
  auto guide = GetUxGuide();
  setFont(guide->GetMainFont());
  resize(480, 320);
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
  pnlTop = Panel(this, alClient);
  pnlLeft = Panel(pnlTop, alLeft);
  lblAvailableFields = new TDroqLabel(pnlLeft);
  lblAvailableFields->SetCaption(QStringLiteral("Available columns") + QStringLiteral(":"));
  SetAlign(lblAvailableFields, alTop);
  lbAvailableFields = new TDroqListBox(pnlLeft);
  lbAvailableFields->setObjectName(QStringLiteral("lbAvailableFields"));
  SetAlign(lbAvailableFields, alClient);
  pnlCenter = Panel(pnlTop, alLeft);
  auto button = [this](const QString& Caption, const QString& Name) {
    auto* b = new TDroqButton(pnlCenter);
    b->setObjectName(Name);
    b->SetCaption(Caption);
    SetAlign(b, alTop);
    return b;
  };
  btnAdd = button(QStringLiteral("Add") + QStringLiteral("->"), QStringLiteral("btnAdd"));
  btnAddAll = button(QStringLiteral("Add All") + QStringLiteral(" ->"), QStringLiteral("btnAddAll"));
  btnRemove = button(QStringLiteral("<- ") + QStringLiteral("Remove"), QStringLiteral("btnRemove"));
  btnRemoveAll = button(QStringLiteral("<- ") + QStringLiteral("Remove All"), QStringLiteral("btnRemoveAll"));
  btnMoveUp = button(QStringLiteral("Move Up"), QStringLiteral("btnMoveUp"));
  btnMoveDown = button(QStringLiteral("Move Down"), QStringLiteral("btnMoveDown"));
  // Lowers the Add button by the height of the label and its spacing, so that it starts level with
  // the top of the lists. LayoutControls keeps this margin when it sets the others.
  SetControlMargins(btnAdd, 0,
                    lblAvailableFields->sizeHint().height() + guide->GetSpacingDialogBoxMarginVert() +
                        guide->GetSpacingTextLabelVert(),
                    0, 0);
  pnlRight = Panel(pnlTop, alClient);
  lblSelectedFields = new TDroqLabel(pnlRight);
  lblSelectedFields->SetCaption(QStringLiteral("Selected columns") + QStringLiteral(":"));
  SetAlign(lblSelectedFields, alTop);
  lbSelectedFields = new TDroqListBox(pnlRight);
  lbSelectedFields->setObjectName(QStringLiteral("lbSelectedFields"));
  SetAlign(lbSelectedFields, alClient);
  pnlBottom = Panel(this, alBottom);
  btnOK = new TDroqButton(pnlBottom);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->SetCaption(QStringLiteral("OK"));
  btnOK->SetDefault(true);
  btnOK->SetModalResult(mrOk);
  SetAlign(btnOK, alRight);
  btnCancel = new TDroqButton(pnlBottom);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->SetCaption(QStringLiteral("Cancel"));
  btnCancel->SetCancel(true);
  btnCancel->SetModalResult(mrCancel);
  // Aligned right in creation order: Cancel must stand rightmost.
  SetAlign(btnCancel, alNone);
  SetAlign(btnOK, alNone);
  SetAlign(btnCancel, alRight);
  SetAlign(btnOK, alRight);
  setTabOrder(lbAvailableFields, btnAdd);
  setTabOrder(btnAdd, btnAddAll);
  setTabOrder(btnAddAll, btnRemove);
  setTabOrder(btnRemove, btnRemoveAll);
  setTabOrder(btnRemoveAll, btnMoveUp);
  setTabOrder(btnMoveUp, btnMoveDown);
  setTabOrder(btnMoveDown, lbSelectedFields);
  setTabOrder(lbSelectedFields, btnOK);
  setTabOrder(btnOK, btnCancel);

  // FillLists sets these off as well, since clearing and refilling a list moves its current row.
  // UpdateButtons may then see one list old and one new, so the handlers call it again at the end.
  connect(lbAvailableFields, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
  connect(lbSelectedFields, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
  connect(lbAvailableFields, &QListWidget::itemDoubleClicked, this, [this] { btnAddClick(); });
  connect(lbSelectedFields, &QListWidget::itemDoubleClicked, this, [this] { btnRemoveClick(); });
  connect(btnAdd, &TDroqButton::OnClick, this, [this] { btnAddClick(); });
  connect(btnAddAll, &TDroqButton::OnClick, this, [this] { btnAddAllClick(); });
  connect(btnRemove, &TDroqButton::OnClick, this, [this] { btnRemoveClick(); });
  connect(btnRemoveAll, &TDroqButton::OnClick, this, [this] { btnRemoveAllClick(); });
  connect(btnMoveUp, &TDroqButton::OnClick, this, [this] { btnMoveUpClick(); });
  connect(btnMoveDown, &TDroqButton::OnClick, this, [this] { btnMoveDownClick(); });

  const int caption = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
  const int frame = QApplication::style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
  // Sums up one column: the label, six buttons with five gaps between them, the OK row, the
  // margins, and the title bar and frame.
  const int minHeight = guide->GetSpacingDialogBoxMarginVert() + lblAvailableFields->sizeHint().height() +
                        guide->GetSpacingTextLabelVert() + 6 * guide->GetCommandButtonHeight() +
                        5 * guide->GetSpacingBetweenButtonsVert() + guide->GetCommandButtonHeight() +
                        guide->GetSpacingUnrelatedControlsVert() + guide->GetSpacingDialogBoxMarginVert() + caption +
                        2 * frame;
  setMinimumSize(minHeight * 4 / 3, minHeight);
  // Set last: a resize event that came before this point would make LayoutControls use control
  // pointers that are not yet set.
  FInitialized = true;
}

void TfrmSelectFields::LayoutControls() {
  auto guide = GetUxGuide();
  const QFontMetrics metrics(font());
  int c = 0;
  for (TDroqButton* b : {btnAdd, btnRemove, btnMoveUp, btnMoveDown})
    c = std::max(c, metrics.horizontalAdvance(b->text()));
  // A button is at least as wide as the guide's command button. A widest measured caption of 90
  // with 12 on both sides gives 114, which wins over a standard width of 75.
  const int f = std::max(c + 2 * guide->GetSpacingUnrelatedControlsHorz(), guide->GetCommandButtonWidth());
  SetControlMargins(lblAvailableFields, guide->GetSpacingDialogBoxMarginHorz(), guide->GetSpacingDialogBoxMarginVert(),
                    0, guide->GetSpacingTextLabelVert());
  SetControlMargins(lblSelectedFields, 0, guide->GetSpacingDialogBoxMarginVert(),
                    guide->GetSpacingDialogBoxMarginHorz(), guide->GetSpacingTextLabelVert());
  SetControlMargins(lbAvailableFields, guide->GetSpacingDialogBoxMarginHorz(), 0, 0, 0);
  SetControlMargins(lbSelectedFields, 0, 0, guide->GetSpacingDialogBoxMarginHorz(), 0);
  const int related = guide->GetSpacingRelatedControlsHorz();
  for (TDroqButton* b : {btnAdd, btnAddAll, btnRemove, btnRemoveAll, btnMoveUp, btnMoveDown}) {
    SetAlignSize(b, guide->GetCommandButtonHeight());
    // Only the first button has a top margin, the one the constructor gave it; replacing it with 0
    // would move the column up beside the label.
    const int top = b == btnAdd ? ControlMargins(btnAdd).top() : 0;
    SetControlMargins(b, related, top, related, guide->GetSpacingBetweenButtonsVert());
  }
  // The centre takes the buttons and their side margins, and the left panel half of what remains.
  // The right panel fills the client area and so gets the rest: a width of 480 with a centre of
  // 130 leaves 175 for each.
  const int centre = f + 2 * related;
  SetAlignSize(pnlCenter, centre);
  SetAlignSize(pnlLeft, (width() - centre) / 2);
  for (TDroqButton* b : {btnOK, btnCancel})
    SetAlignSize(b, guide->GetCommandButtonWidth());
  SetControlMargins(btnOK, 0, guide->GetSpacingUnrelatedControlsVert(), guide->GetSpacingBetweenButtonsHorz(),
                    guide->GetSpacingDialogBoxMarginVert());
  SetControlMargins(btnCancel, 0, guide->GetSpacingUnrelatedControlsVert(), guide->GetSpacingDialogBoxMarginHorz(),
                    guide->GetSpacingDialogBoxMarginVert());
  SetAlignSize(pnlBottom,
               guide->GetCommandButtonHeight() + ControlMargins(btnOK).top() + ControlMargins(btnOK).bottom());
}

// Rebuilds both list boxes and leaves out of the left one what has been chosen already, compared
// by field name. A list that is not empty ends at row 0, so a caller that wants another current
// row must set it afterwards.
void TfrmSelectFields::FillLists() {
  lbAvailableFields->clear();
  for (const TField& field : FAvailableFields) {
    bool chosen = false;
    for (const TField& s : FSelectedFields)
      chosen = chosen || s.FieldName == field.FieldName;
    if (chosen)
      continue;
    auto* item = new QListWidgetItem(field.DisplayName, lbAvailableFields);
    item->setData(Qt::UserRole, field.FieldName);
  }
  if (lbAvailableFields->count() > 0)
    lbAvailableFields->setCurrentRow(0);
  lbSelectedFields->clear();
  for (const TField& field : FSelectedFields) {
    auto* item = new QListWidgetItem(field.DisplayName, lbSelectedFields);
    item->setData(Qt::UserRole, field.FieldName);
  }
  if (lbSelectedFields->count() > 0)
    lbSelectedFields->setCurrentRow(0);
}

// Works from the current rows alone. On the second of three chosen fields both move buttons are
// enabled; on the first, only Move Down.
void TfrmSelectFields::UpdateButtons() {
  const bool available = lbAvailableFields->currentRow() >= 0;
  const int chosen = lbSelectedFields->currentRow();
  btnAdd->setEnabled(available);
  btnAddAll->setEnabled(available);
  btnRemove->setEnabled(chosen >= 0);
  btnRemoveAll->setEnabled(chosen >= 0);
  btnMoveUp->setEnabled(chosen > 0);
  btnMoveDown->setEnabled(chosen >= 0 && chosen < lbSelectedFields->count() - 1);
}

void TfrmSelectFields::btnAddClick() {
  const int row = lbAvailableFields->currentRow();
  if (row >= 0) {
    QListWidgetItem* item = lbAvailableFields->item(row);
    // The values are copied out of the item before FillLists runs, because its clear deletes the
    // items.
    FSelectedFields.append({item->data(Qt::UserRole).toString(), item->text()});
    // Taken before the refill to keep the place in the left list. Adding row 1 of 4 leaves row 1
    // current, now the next field; adding row 3, the last, moves to row 2. Adding the only entry
    // gives -1, which leaves no current row.
    const bool last = row == lbAvailableFields->count() - 1;
    FillLists();
    lbAvailableFields->setCurrentRow(last ? row - 1 : row);
    lbSelectedFields->setCurrentRow(lbSelectedFields->count() - 1);
  }
  UpdateButtons();
}

// Reads the list box rather than FAvailableFields, so fields that are already chosen are not added
// twice. The new ones follow them in list order.
void TfrmSelectFields::btnAddAllClick() {
  for (int i = 0; i < lbAvailableFields->count(); ++i)
    FSelectedFields.append(
        {lbAvailableFields->item(i)->data(Qt::UserRole).toString(), lbAvailableFields->item(i)->text()});
  FillLists();
  UpdateButtons();
}

void TfrmSelectFields::btnRemoveClick() {
  const int row = lbSelectedFields->currentRow();
  if (row >= 0) {
    // The list box shows FSelectedFields in the same order, so a row is an index into both.
    const TField removed = FSelectedFields.takeAt(row);
    const bool last = row == lbSelectedFields->count() - 1;
    FillLists();
    lbSelectedFields->setCurrentRow(last ? row - 1 : row);
    // Makes the removed field current on the left, so that Add puts it back among the chosen ones.
    for (int i = 0; i < lbAvailableFields->count(); ++i)
      if (lbAvailableFields->item(i)->data(Qt::UserRole).toString() == removed.FieldName)
        lbAvailableFields->setCurrentRow(i);
  }
  UpdateButtons();
}

void TfrmSelectFields::btnRemoveAllClick() {
  FSelectedFields.clear();
  FillLists();
  UpdateButtons();
}

void TfrmSelectFields::MoveSelected(int Delta) {
  const int row = lbSelectedFields->currentRow();
  const int target = row + Delta;
  if (row >= 0 && target >= 0 && target < FSelectedFields.size()) {
    FSelectedFields.swapItemsAt(row, target);
    FillLists();
    // The moved entry stays selected.
    lbSelectedFields->setCurrentRow(target);
  }
  UpdateButtons();
}

void TfrmSelectFields::btnMoveUpClick() { MoveSelected(-1); }
void TfrmSelectFields::btnMoveDownClick() { MoveSelected(1); }

void TfrmSelectFields::showEvent(QShowEvent* Event) {
  TViewForm::showEvent(Event);
  FillLists();
  UpdateButtons();
  LayoutControls();
}

void TfrmSelectFields::resizeEvent(QResizeEvent* Event) {
  TViewForm::resizeEvent(Event);
  if (FInitialized)
    LayoutControls();
}

bool SelectFields(const QStringList& FieldNames, const QStringList& DisplayNames, QStringList& Selected,
                  const QString& Caption) {
  Assert(DisplayNames.size() >= FieldNames.size(), QStringLiteral("List index out of bounds"));
  QList<TfrmSelectFields::TField> table;
  for (int i = 0; i < FieldNames.size(); ++i)
    table.append({FieldNames[i], DisplayNames[i]});
  std::unique_ptr<TfrmSelectFields> form = std::make_unique<TfrmSelectFields>();
  form->SetPersistPlacement(true);
  form->SetName(QStringLiteral("TfrmSelectFields"));
  form->SetCaption(Caption);
  form->FAvailableFields = table;
  // Goes through the names in the caller's order, which thus becomes the order of the chosen
  // fields. The break takes one field per name even when the table lists a field name twice.
  for (const QString& name : Selected)
    for (const auto& field : table)
      if (field.FieldName == name) {
        form->FSelectedFields.append(field);
        break;
      }
  form->FillLists();
  form->UpdateButtons();
  form->LayoutControls();
  // Fires once the event loop of ShowModal is running. The form is the timer's context, so a form
  // that has been deleted is not passed on.
  if (GHook)
    QTimer::singleShot(0, form.get(), [f = form.get()] { GHook(f); });
  if (form->ShowModal() != mrOk)
    return false;
  Selected.clear();
  for (const auto& field : form->FSelectedFields)
    Selected.append(field.FieldName);
  return true;
}
