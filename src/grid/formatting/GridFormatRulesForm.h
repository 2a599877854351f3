#pragma once
// The rules dialog of the grid's conditional colours: the rules on the left, the selected rule's
// column, comparison, value and colours on the right.

#include "GridFormatRule.h"
#include "ViewForm.h"

class TDroqButton;
class TDroqComboBox;
class TDroqEdit;
class TDroqLabel;
class TDroqListBox;

class TGridFormatRulesForm : public TViewForm {
  Q_OBJECT

public:
  TGridFormatRulesForm(QWidget* Owner, const QStringList& FieldNames);

  const QList<TGridFormatRule>& Rules() const { return FRules; }
  void SetRules(const QList<TGridFormatRule>& Rules);
  // Adds a rule for the chosen column and selects it; deletes the selected one.
  void AddRule();
  void DeleteRule();
  // The colours of the selected rule (the colour buttons ask the user for them).
  void SetRuleColors(const QColor& TextColor, const QColor& BackgroundColor);

  TDroqListBox* List = nullptr;
  TDroqComboBox* ColumnBox = nullptr;
  TDroqComboBox* CompareBox = nullptr;
  TDroqEdit* ValueEdit = nullptr;
  TDroqButton* TextColorButton = nullptr;
  TDroqButton* BackgroundButton = nullptr;
  TDroqLabel* Sample = nullptr;
  TDroqButton* AddButton = nullptr;
  TDroqButton* DeleteButton = nullptr;
  TDroqButton* OkButton = nullptr;

private:
  void ShowRule();
  void RuleEdited();
  void ChooseColor(bool Background);

  QList<TGridFormatRule> FRules;
  bool FShowing = false;
};
