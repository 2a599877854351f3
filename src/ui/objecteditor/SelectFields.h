#pragma once
// The field chooser: the fields that can be chosen and the chosen ones in order, shown by display
// name, handed back by field name.

#include "ViewForm.h"

#include <QStringList>

class TDroqButton;
class TDroqLabel;
class TDroqListBox;

class TfrmSelectFields : public TViewForm {
  Q_OBJECT

public:
  explicit TfrmSelectFields(QWidget* Owner = nullptr);

  // One entry per field: its display name and its field name.
  struct TField {
    QString FieldName;
    QString DisplayName;
  };
  QList<TField> FAvailableFields;
  QList<TField> FSelectedFields;

  QWidget *pnlTop, *pnlLeft, *pnlCenter, *pnlRight, *pnlBottom;
  TDroqLabel *lblAvailableFields, *lblSelectedFields;
  TDroqListBox *lbAvailableFields, *lbSelectedFields;
  TDroqButton *btnAdd, *btnAddAll, *btnRemove, *btnRemoveAll, *btnMoveUp, *btnMoveDown, *btnOK, *btnCancel;

  void FillLists();
  void UpdateButtons();
  void LayoutControls();
  void btnAddClick();
  void btnAddAllClick();
  void btnRemoveClick();
  void btnRemoveAllClick();
  void btnMoveUpClick();
  void btnMoveDownClick();

protected:
  void showEvent(QShowEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

private:
  void MoveSelected(int Delta);
  bool FInitialized = false;
};

// Selected: on entry the fields chosen so far (names not among FieldNames are dropped), on OK the
// chosen field names in order. True on OK; Selected stays as it was otherwise.
bool SelectFields(const QStringList& FieldNames, const QStringList& DisplayNames, QStringList& Selected,
                  const QString& Caption);
// Runs with the form before it is shown modally (tests drive the dialog through it).
void SetSelectFieldsHook(std::function<void(TfrmSelectFields*)> Hook);
