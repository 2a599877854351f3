#pragma once
// The field-mapping dialog: one row per writable destination field, and for each a drop-down list of
// the pasted fields. Auto pairs fields of the same name (ignoring letter case), Clear All empties every
// row; OK answers the rows that name a source field.

#include "DBGrid.h"
#include "MapFields.Intf.h"
#include "ViewForm.h"

#include <memory>

class QWidget;
class TDataSource;
class TDLMemDataSet;
class TDroqButton;
class TDroqLabel;
class TUxGuideNotify;

// The mapping grid: the first column (the source field) is a fixed drop-down list of 20 rows over the
// lines of PickListText; every other column is read-only text.
class TDroqMappingsGrid : public TDroqDBGrid {
  Q_OBJECT

public:
  explicit TDroqMappingsGrid(QWidget* Owner = nullptr);
  ~TDroqMappingsGrid() override;

  QString FPickListText;

  void SetupColumn(TDroqGridColumn* Column) override;

private:
  std::unique_ptr<TGridComboBoxProperties> FPickList;
  std::unique_ptr<TGridEditProperties> FReadOnlyText;
};

class TfrmFieldMapping : public TViewForm {
  Q_OBJECT

public:
  explicit TfrmFieldMapping(QWidget* Owner = nullptr);
  ~TfrmFieldMapping() override;

  // Builds the form in code.
  void InitializeComponents();

  TDataSet* SourceDataSet() const { return FSourceDataSet; }
  void SetSourceDataSet(TDataSet* Value) { FSourceDataSet = Value; }
  TDataSet* DestDataSet() const { return FDestDataSet; }
  void SetDestDataSet(TDataSet* Value) { FDestDataSet = Value; }
  // The result: parallel lists, filled by OK.
  const QStringList& SourceFields() const { return FSourceFields; }
  const QStringList& DestFields() const { return FDestFields; }

  TDLMemDataSet* FieldMappings() const { return FFieldMappings.get(); }
  TDroqMappingsGrid* Grid() const { return dbgFieldMappings; }
  TDroqLabel* DescriptionLabel() const { return FDescriptionLabel; }

  void FormShow();
  void btnOKClick();
  void btnAutoClick();
  void btnClearClick();

  // The laid-out form's smallest size.
  static void Layout(QObject* Target);

protected:
  void showEvent(QShowEvent* Event) override;

private:
  // Auto (true) or Clear All (false) over every row, then the result collected again.
  void FillMappings(bool Auto);
  void CollectResult();

  std::unique_ptr<TDLMemDataSet> FFieldMappings;
  TDataSource* dsFieldMappings = nullptr;
  TDroqMappingsGrid* dbgFieldMappings = nullptr;
  QWidget* FMainPanel = nullptr;
  QWidget* FBottomPanel = nullptr;
  TDroqButton* FCancelButton = nullptr;
  TDroqButton* FOKButton = nullptr;
  TDroqButton* FAutoButton = nullptr;
  TDroqButton* FClearButton = nullptr;
  TDroqLabel* FDescriptionLabel = nullptr;
  QStringList FSourceFields;
  QStringList FDestFields;
  TDataSet* FSourceDataSet = nullptr;
  TDataSet* FDestDataSet = nullptr;
  std::unique_ptr<TUxGuideNotify> FLayout;
  bool FShown = false;
};

class TMapFieldsDialog : public IMapFields {
public:
  bool DataMapFields(TDataSet* SourceDataSet, TDataSet* DestDataSet, QStringList& SourceFields,
                     QStringList& DestFields, const QString& Prompt) override;
};

class TMapFieldsDialogFactory : public TServiceFactoryOf<TMapFieldsDialog, IMapFields> {
public:
  std::shared_ptr<TMapFieldsDialog> CreateService() const override { return std::make_shared<TMapFieldsDialog>(); }
};

// Registers the factory (once per process).
void MapFieldsDialogModuleStart();
