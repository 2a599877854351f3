#pragma once
// A property whose value is an observable object list, edited as a grid of its items beside eight
// command buttons (Add, Insert, Delete, Modify, Move Up, Move Down, Copy, Paste). Enter or a double
// click opens the object editor on one item. The grid comes from the registered grid factory.

#include "ListGrid.Intf.h"
#include "ObjectEditor.ViewModel.h"
#include "WidgetObjectEditor.h"

#include <QTimer>

class TBaseObjectDataSet;
class TDroqButton;

class TListPropertyHelper : public TPropertyEditorHelper {
  Q_OBJECT

public:
  explicit TListPropertyHelper(QObject* Owner = nullptr);
  ~TListPropertyHelper() override;

  void AddClick();
  void InsertClick();
  void DeleteClick();
  void ModifyClick();
  void MoveUpClick();
  void MoveDownClick();
  // Moves the selected rows one row up (Step -1) or down (Step 1), unless one of them is at that end.
  void MoveSelectedRows(int Step);
  void CopyClick();
  void PasteClick();
  void KeyDown(QObject* Sender, int* Key, Qt::KeyboardModifiers Shift);
  void UpdateButtons();

  // The grid (made by the registered grid factory); null once its control is gone.
  IListGrid* Grid() const { return FGridControl ? FGrid : nullptr; }
  // How a column of the item list edits: check boxes for Booleans, drop-down lists for pick lists,
  // read-only where the item's view model says so.
  void SetupColumn(TField* Field, TGridColumnProperties& Column);

  IListGrid* FGrid = nullptr;
  QPointer<QWidget> FGridControl;
  // The view model of the item class (owned).
  std::unique_ptr<TObjectViewModel> FViewModel;
  TDataSource* FDataSource = nullptr;
  std::unique_ptr<TBaseObjectDataSet> FObjectDataSet;
  IObjectEditorContextPtr FContext;
  QPointer<TDroqButton> FInsertButton, FAddButton, FDeleteButton, FModifyButton, FMoveUpButton, FMoveDownButton,
      FCopyButton, FPasteButton;
  uint FClipboardFormat = 0;
  bool FPasting = false;

  // A field of the current record changed: a cleared Boolean becomes true, and the record is posted.
  void FieldChanged(TField* Field);
  // Posts a checked cell at once; a failure is reported and the record stays in edit state.
  void PostCheckedCell();
  std::unique_ptr<class TListDataLink> FLink;

protected:
  void AttachSource() override;
  void DetachSource() override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void AddOrInsert(bool Insert);
  // Runs while the grid shows.
  QTimer FButtonsTimer;
};

class TObjectListPropertyEditor : public TWidgetPropertyEditor {
  Q_OBJECT

public:
  Q_INVOKABLE TObjectListPropertyEditor() = default;
  bool HandlesProperty(const QMetaProperty& PropInfo, TProperty* Prop) const override;
  void AddPropertyEditor(const QMetaObject* SourceClass, const QString& PropertyName, TProperty* Prop,
                         QObject* Container, TObjectEditorHelper* ObjectEditorHelper) const override;
  bool RequiresSeparators() const override { return true; }
  int GetHeightUnits(TProperty* /*Prop*/) const override { return 11; }
};

// The copy marker every object-list editor uses.
QString ObjectListClipboardFormatName();

void ObjectListPropertyEditorModuleStart();
void ObjectListPropertyEditorModuleStop();
