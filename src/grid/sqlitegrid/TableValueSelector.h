#pragma once
// The picker of a foreign-key cell: every row of the parent table, read-only, sortable by the
// headers and filterable, with the row holding the current value focused. OK answers the focused
// row's value of the referenced column.

#include "Data.QualifiedName.h"
#include "ViewForm.h"

#include <QVariant>

class QWidget;
class TDataSource;
class TDLQuery;
class TDLSQLiteDatabase;
class TDroqButton;
class TDroqDBGrid;

class TfrmTableValueSelector : public TViewForm {
  Q_OBJECT

public:
  explicit TfrmTableValueSelector(QWidget* Owner = nullptr);
  ~TfrmTableValueSelector() override;

  // True when the user confirmed a row whose value of Column differs from Value; Value then holds
  // it. Table and Column are raw names: the table is quoted into the SELECT, the value is looked up
  // among the rows read, never written into SQL. Errors opening the rows reach the caller.
  static bool SelectTableValue(TDLSQLiteDatabase* Connection, const TQualifiedName& Table, const QString& Column,
                               QVariant& Value);

  TDroqDBGrid* DataGrid() const { return FDataGrid; }
  TDLQuery* Query() const { return FQuery; }
  TDroqButton* OKButton() const { return FOKButton; }
  TDroqButton* CancelButton() const { return FCancelButton; }
  const QString& FieldName() const { return FFieldName; }

  void LayoutControls();
  // The header sort went into the query; the row that was focused is focused again.
  void SortingChanged();

protected:
  void showEvent(QShowEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

private:
  QWidget* FPanelMain = nullptr;
  QWidget* FPanelRight = nullptr;
  TDroqButton* FOKButton = nullptr;
  TDroqButton* FCancelButton = nullptr;
  TDroqDBGrid* FDataGrid = nullptr;
  TDataSource* FDataSource = nullptr;
  TDLQuery* FQuery = nullptr;
  QString FFieldName;
};
