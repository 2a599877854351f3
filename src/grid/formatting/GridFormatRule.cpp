/*
 * Decides which formatting rule applies to a grid cell and provides the dialog that edits the
 * rules. FindFormatRule tries a list of rules on a cell through FormatRuleMatches. The dialog
 * edits its own copy, FRules, whose positions match the rows of List: selecting a row runs
 * ShowRule, which fills the editors, and a change in an editor runs RuleEdited, which writes back
 * to the rule. Whatever changes one of the two lists must change the other.
 * ExecuteFormatRulesDialog hands the edited rules to the caller only on OK.
 */
#include "GridFormatRule.h"

#include "Button.h"
#include "GridFormatRulesForm.h"
#include "ComboBox.h"
#include "Edit.h"
#include "Labels.h"
#include "ListBox.h"
#include "UI.AlignLayout.h"
#include "UI.Tools.h"
#include "UI.UxGuide.Intf.h"
#include "ViewForm.h"

#include <QColorDialog>
#include <QLocale>

// Gives both the entries of the comparison box and the middle part of a rule's line in the list. A
// value outside the enumeration gives an empty text.
QString FormatCompareText(TGridFormatCompare Compare) {
  switch (Compare) {
  case fcEqual:
    return QStringLiteral("=");
  case fcNotEqual:
    return QStringLiteral("<>");
  case fcLess:
    return QStringLiteral("<");
  case fcLessOrEqual:
    return QStringLiteral("<=");
  case fcGreater:
    return QStringLiteral(">");
  case fcGreaterOrEqual:
    return QStringLiteral(">=");
  case fcContains:
    return QStringLiteral("contains");
  }
  return QString();
}

namespace {

// Tries the C notation first and the default locale second, so "1.5" is one and a half everywhere,
// and "1,5" is read the same way where the comma is the decimal separator. Under such a locale
// "1.234" is therefore 1.234, not 1234. Returns false when neither reading takes the whole text,
// as with an empty cell.
bool ReadNumber(const QString& Text, double& Value) {
  bool ok = false;
  Value = Text.trimmed().toDouble(&ok);
  if (!ok)
    Value = QLocale().toDouble(Text.trimmed(), &ok);
  return ok;
}

} // namespace

// Compares as numbers only when both the cell and the rule's value read as numbers, else as text
// without regard to case. Cell "10" against "9" gives order 1, so ">" matches; against "9a" it is
// a text comparison, where "1" sorts before "9", so "<" matches instead.
bool FormatRuleMatches(const TGridFormatRule& Rule, const QString& CellText) {
  // Contains works on the text even when both sides are numbers: "10" contains "0". An empty rule
  // value is contained in every cell.
  if (Rule.Compare == fcContains)
    return CellText.contains(Rule.Value, Qt::CaseInsensitive);
  int order = 0;
  double a = 0, b = 0;
  if (ReadNumber(CellText, a) && ReadNumber(Rule.Value, b))
    order = a < b ? -1 : (a > b ? 1 : 0);
  else
    order = CellText.compare(Rule.Value, Qt::CaseInsensitive);
  switch (Rule.Compare) {
  case fcEqual:
    return order == 0;
  case fcNotEqual:
    return order != 0;
  case fcLess:
    return order < 0;
  case fcLessOrEqual:
    return order <= 0;
  case fcGreater:
    return order > 0;
  case fcGreaterOrEqual:
    return order >= 0;
  // Already answered at the top; listed so that the switch names each comparison.
  case fcContains:
    break;
  }
  return false;
}

// The first match wins, so the order of the rules is their priority. Field names must match
// exactly, including case. The result points into Rules and holds only while that list lives
// unchanged; it is null when no rule matches.
const TGridFormatRule* FindFormatRule(const QList<TGridFormatRule>& Rules, const QString& FieldName,
                                      const QString& CellText) {
  for (const TGridFormatRule& rule : Rules)
    if (rule.FieldName == FieldName && FormatRuleMatches(rule, CellText))
      return &rule;
  return nullptr;
}

// ---- The dialog ------------------------------------------------------------------------------------

namespace {

// For display only, for example Price > '100'. A quote inside the value is not doubled, so the
// text cannot be parsed back reliably.
QString RuleText(const TGridFormatRule& Rule) {
  return Rule.FieldName + u' ' + FormatCompareText(Rule.Compare) + QStringLiteral(" '") + Rule.Value + u'\'';
}

// An invalid colour means none is chosen; the button then returns to the style's standard colour,
// which clears what an earlier rule left on it.
void ShowColor(QWidget* Control, const QColor& Color) {
  QPalette palette = Control->palette();
  palette.setColor(QPalette::Button, Color.isValid() ? Color : Control->style()->standardPalette().color(QPalette::Button));
  Control->setPalette(palette);
  Control->setAutoFillBackground(true);
}

} // namespace

TGridFormatRulesForm::TGridFormatRulesForm(QWidget* Owner, const QStringList& FieldNames) : TViewForm(Owner) {
  setObjectName(QStringLiteral("GridFormatRulesForm"));
  setWindowTitle(QStringLiteral("Conditional Formatting"));
  const auto guide = GetUxGuide();
  const int margin = guide->GetSpacingDialogBoxMarginHorz();
  const int related = guide->GetSpacingRelatedControlsVert();
  const int unrelated = guide->GetSpacingUnrelatedControlsVert();

  auto* buttons = new QWidget(this);
  SetAlign(buttons, alBottom);
  SetAlignSize(buttons, guide->GetCommandButtonHeight());
  SetControlMargins(buttons, 0, unrelated, 0, 0);
  auto* cancel = new TDroqButton(buttons);
  cancel->SetCaption(QStringLiteral("Cancel"));
  cancel->SetModalResult(mrCancel);
  cancel->SetCancel(true);
  cancel->SetAutoWidth(true);
  SetAlign(cancel, alRight);
  OkButton = new TDroqButton(buttons);
  OkButton->SetCaption(QStringLiteral("OK"));
  OkButton->SetModalResult(mrOk);
  OkButton->SetDefault(true);
  OkButton->SetAutoWidth(true);
  SetAlign(OkButton, alRight);
  SetControlMargins(OkButton, 0, 0, guide->GetSpacingBetweenButtonsHorz(), 0);

  auto* editors = new QWidget(this);
  SetAlign(editors, alRight);
  SetAlignSize(editors, 24 * guide->GetHorzBaseUnits());
  SetControlMargins(editors, guide->GetSpacingUnrelatedControlsHorz(), 0, 0, 0);
  // The buddy link lets the mnemonic in the caption move the focus to the control below it.
  const auto labelled = [&](const QString& Caption, QWidget* Control) {
    auto* label = new TDroqLabel(editors);
    label->SetCaption(Caption);
    label->setBuddy(Control);
    SetAlign(label, alTop);
    Control->setParent(editors);
    SetAlign(Control, alTop);
    SetControlMargins(Control, 0, related, 0, unrelated);
  };
  ColumnBox = new TDroqComboBox(editors);
  ColumnBox->SetStyle(csDropDownList);
  ColumnBox->SetItems(FieldNames);
  labelled(QStringLiteral("&Column:"), ColumnBox);
  CompareBox = new TDroqComboBox(editors);
  CompareBox->SetStyle(csDropDownList);
  // Added in enumeration order, because ShowRule and RuleEdited convert directly between the item
  // index and the comparison.
  for (int c = fcEqual; c <= fcContains; ++c)
    CompareBox->addItem(FormatCompareText(TGridFormatCompare(c)));
  labelled(QStringLiteral("C&omparison:"), CompareBox);
  ValueEdit = new TDroqEdit(editors);
  labelled(QStringLiteral("&Value:"), ValueEdit);
  TextColorButton = new TDroqButton(editors);
  TextColorButton->SetCaption(QStringLiteral("&Text colour..."));
  SetAlign(TextColorButton, alTop);
  SetControlMargins(TextColorButton, 0, 0, 0, related);
  BackgroundButton = new TDroqButton(editors);
  BackgroundButton->SetCaption(QStringLiteral("&Background..."));
  SetAlign(BackgroundButton, alTop);
  SetControlMargins(BackgroundButton, 0, 0, 0, unrelated);
  Sample = new TDroqLabel(editors);
  Sample->SetCaption(QStringLiteral("Sample"));
  Sample->setAlignment(Qt::AlignCenter);
  SetAlign(Sample, alTop);
  SetAlignSize(Sample, guide->GetTextBoxHeight());
  SetControlMargins(Sample, 0, 0, 0, unrelated);
  auto* listButtons = new QWidget(editors);
  SetAlign(listButtons, alTop);
  SetAlignSize(listButtons, guide->GetCommandButtonHeight());
  DeleteButton = new TDroqButton(listButtons);
  DeleteButton->SetCaption(QStringLiteral("&Delete"));
  DeleteButton->SetAutoWidth(true);
  SetAlign(DeleteButton, alRight);
  AddButton = new TDroqButton(listButtons);
  AddButton->SetCaption(QStringLiteral("&Add"));
  AddButton->SetAutoWidth(true);
  SetAlign(AddButton, alRight);
  SetControlMargins(AddButton, 0, 0, guide->GetSpacingBetweenButtonsHorz(), 0);

  List = new TDroqListBox(this);
  SetAlign(List, alClient);
  layout()->setContentsMargins(margin, guide->GetSpacingDialogBoxMarginVert(), margin,
                               guide->GetSpacingDialogBoxMarginVert());

  // Connected only after the boxes are filled, so filling them does not run RuleEdited. The combo
  // box signals also fire on changes made by code, which FShowing filters out; textEdited fires
  // only on the user's typing.
  connect(List, &QListWidget::currentRowChanged, this, [this] { ShowRule(); });
  connect(ColumnBox, &QComboBox::currentIndexChanged, this, [this] { RuleEdited(); });
  connect(CompareBox, &QComboBox::currentIndexChanged, this, [this] { RuleEdited(); });
  connect(ValueEdit, &QLineEdit::textEdited, this, [this] { RuleEdited(); });
  connect(AddButton, &QPushButton::clicked, this, [this] { AddRule(); });
  connect(DeleteButton, &QPushButton::clicked, this, [this] { DeleteRule(); });
  connect(TextColorButton, &QPushButton::clicked, this, [this] { ChooseColor(false); });
  connect(BackgroundButton, &QPushButton::clicked, this, [this] { ChooseColor(true); });
  ShowRule();
}

// FRules is replaced before the list is touched, since clearing and selecting rows can already run
// ShowRule. The explicit call at the end covers the case where the current row does not change,
// such as an empty list staying empty.
void TGridFormatRulesForm::SetRules(const QList<TGridFormatRule>& Rules) {
  FRules = Rules;
  List->clear();
  for (const TGridFormatRule& rule : FRules)
    List->addItem(RuleText(rule));
  List->setCurrentRow(FRules.isEmpty() ? -1 : 0);
  ShowRule();
}

void TGridFormatRulesForm::ShowRule() {
  const int row = List->currentRow();
  // Without a valid row the editors are disabled and show a default rule.
  const bool has = row >= 0 && row < FRules.size();
  for (QWidget* control : {static_cast<QWidget*>(ColumnBox), static_cast<QWidget*>(CompareBox),
                           static_cast<QWidget*>(ValueEdit), static_cast<QWidget*>(TextColorButton),
                           static_cast<QWidget*>(BackgroundButton), static_cast<QWidget*>(DeleteButton)})
    control->setEnabled(has);
  AddButton->setEnabled(ColumnBox->count() > 0);
  // Keeps RuleEdited out while the editors are filled one by one. Otherwise setting the column
  // would write the previous rule's comparison and value, still in the other editors, into the
  // rule just selected.
  FShowing = true;
  const TGridFormatRule rule = has ? FRules[row] : TGridFormatRule();
  // A field that is not in the box gives -1, which leaves no column selected.
  ColumnBox->setCurrentIndex(ColumnBox->findText(rule.FieldName));
  CompareBox->setCurrentIndex(int(rule.Compare));
  ValueEdit->setText(rule.Value);
  FShowing = false;
  QPalette palette = Sample->palette();
  // The sample falls back to the dialog's own text and base colours where the rule sets none.
  palette.setColor(QPalette::WindowText,
                   rule.TextColor.isValid() ? rule.TextColor : this->palette().color(QPalette::WindowText));
  palette.setColor(QPalette::Window,
                   rule.BackgroundColor.isValid() ? rule.BackgroundColor : this->palette().color(QPalette::Base));
  Sample->setPalette(palette);
  Sample->setAutoFillBackground(true);
  ShowColor(TextColorButton, rule.TextColor);
  ShowColor(BackgroundButton, rule.BackgroundColor);
}

// Takes all three editors at once, whichever changed, and leaves the rule's colours alone.
void TGridFormatRulesForm::RuleEdited() {
  const int row = List->currentRow();
  if (FShowing || row < 0 || row >= FRules.size())
    return;
  TGridFormatRule& rule = FRules[row];
  rule.FieldName = ColumnBox->currentText();
  // An index of -1, nothing selected, becomes 0, the first comparison.
  rule.Compare = TGridFormatCompare(std::max(CompareBox->currentIndex(), 0));
  rule.Value = ValueEdit->text();
  List->item(row)->setText(RuleText(rule));
}

void TGridFormatRulesForm::AddRule() {
  if (ColumnBox->count() == 0)
    return;
  TGridFormatRule rule;
  // Starts from the column now shown, or the first one if none is selected.
  rule.FieldName = ColumnBox->itemText(std::max(ColumnBox->currentIndex(), 0));
  rule.BackgroundColor = QColor(255, 235, 156);
  // The rule must be in FRules before its row becomes current, because selecting the row runs
  // ShowRule, which would find it out of range and disable the editors.
  FRules.append(rule);
  List->addItem(RuleText(rule));
  List->setCurrentRow(int(FRules.size()) - 1);
  ValueEdit->setFocus();
}

void TGridFormatRulesForm::DeleteRule() {
  const int row = List->currentRow();
  if (row < 0 || row >= FRules.size())
    return;
  FRules.removeAt(row);
  // Taking the item out can move the current row and run ShowRule while the list and FRules still
  // differ in length, so ShowRule runs again once both agree.
  delete List->takeItem(row);
  ShowRule();
}

// Replaces both colours, so a caller changing one passes the other's present value. The list line
// shows no colours and needs no update.
void TGridFormatRulesForm::SetRuleColors(const QColor& TextColor, const QColor& BackgroundColor) {
  const int row = List->currentRow();
  if (row < 0 || row >= FRules.size())
    return;
  FRules[row].TextColor = TextColor;
  FRules[row].BackgroundColor = BackgroundColor;
  ShowRule();
}

void TGridFormatRulesForm::ChooseColor(bool Background) {
  const int row = List->currentRow();
  if (row < 0 || row >= FRules.size())
    return;
  const TGridFormatRule rule = FRules[row];
  const QColor color = QColorDialog::getColor(Background ? rule.BackgroundColor : rule.TextColor, this);
  // Cancelling the colour dialog returns an invalid colour, and the rule stays as it was.
  if (!color.isValid())
    return;
  SetRuleColors(Background ? rule.TextColor : color, Background ? color : rule.BackgroundColor);
}

bool ExecuteFormatRulesDialog(QWidget* Owner, const QStringList& FieldNames, QList<TGridFormatRule>& Rules) {
  auto* form = new TGridFormatRulesForm(Owner ? Owner->window() : nullptr, FieldNames);
  form->SetRules(Rules);
  // Execute frees the form: its rules are taken when it finishes.
  QList<TGridFormatRule> edited;
  // Runs on Cancel as well, but the copy is then dropped and the caller's Rules stay untouched.
  QObject::connect(form, &QDialog::finished, form, [&edited, form] { edited = form->Rules(); });
  if (form->Execute() != mrOk)
    return false;
  Rules = edited;
  return true;
}
