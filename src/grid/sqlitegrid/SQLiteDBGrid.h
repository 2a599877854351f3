#pragma once
// The grid users see in the data tab and the SQL tab's result pane: the row commands' grid plus what
// only this program knows of the rows it shows. It reads the foreign keys of the one table behind the
// rows (once after each column refresh) and gives a single-column key's cells an ellipsis that picks a
// parent row; text, blob and picture cells get one that opens the value editor of their kind. Cells
// are aligned as the user chose, and amounts show the decimals of their column.
//
//   TSQLiteDBGrid grid;
//   grid.SetMetadataList(list);          // the open databases: where the table's keys are read
//   grid.SetShowEditButtons(true);
//   grid.SetHorzAlignment(taDefault);    // numbers right, everything else left

#include "DBGrid.h"
#include "Data.QualifiedName.h"
#include "MetadataList.h"
#include "UI.Settings.Intf.h"

#include <QStringList>
#include <memory>
#include <vector>

// One foreign key of the shown table.
struct TForeignKeyData {
  // The key's columns in the shown table, as the schema writes them.
  QStringList ChildColumns;
  // The referenced table's name as written in the key.
  QString ParentTable;
  // The referenced columns in key order. A key written without them refers to the parent's primary
  // key: then its one column, or none when the parent has no one-column key.
  QStringList ParentColumns;
  // The referenced table as raw names (in the shown table's schema), what the picker reads.
  TQualifiedName Parent;
};

class TSQLiteDBGrid : public TDroqDBGrid {
  Q_OBJECT
  Q_PROPERTY(bool ShowEditButtons READ ShowEditButtons WRITE SetShowEditButtons)
  Q_PROPERTY(UISettingsTypes::TDroqHorzAlignment HorzAlignment READ HorzAlignment WRITE SetHorzAlignment)
  Q_PROPERTY(UISettingsTypes::TDroqVertAlignment VertAlignment READ VertAlignment WRITE SetVertAlignment)
  Q_PROPERTY(TMetadataList* MetadataList READ MetadataList WRITE SetMetadataList)

public:
  explicit TSQLiteDBGrid(QWidget* Owner = nullptr);
  ~TSQLiteDBGrid() override;

  bool ShowEditButtons() const { return FShowEditButtons; }
  void SetShowEditButtons(bool Value);
  TDroqHorzAlignment HorzAlignment() const { return FHorzAlignment; }
  void SetHorzAlignment(TDroqHorzAlignment Value);
  TDroqVertAlignment VertAlignment() const { return FVertAlignment; }
  void SetVertAlignment(TDroqVertAlignment Value);
  TMetadataList* MetadataList() const { return FMetadataList; }
  void SetMetadataList(TMetadataList* Value) { FMetadataList = Value; }

  // The field's source column is the only column of one of the table's foreign keys.
  bool IsForeignKeyField(TField* Field);
  // Lets the user pick a parent row; a row other than the one held puts the data set in edit with
  // its value (nothing is posted here).
  void SelectForeignKeyValue(TField* Field);
  // The parent picker for a key field, else the value editor of the field's kind.
  void EditFieldValue(TField* Field);
  // The ellipsis was clicked: edits the focused field unless the filter row has the focus.
  void EditButtonClick();

  // The keys read for the current columns (empty until a field was asked about).
  const std::vector<std::unique_ptr<TForeignKeyData>>& ForeignKeys() const { return FForeignKeys; }
  bool ForeignKeysInitialized() const { return FForeignKeysInitialized; }

  void InitColumnProperties(TDroqGridColumn* Column, TGridEditProperties* Properties) override;
  void RefreshColumns() override;
  bool HasValueSelector(TDroqGridColumn* Column) override;
  void ConfigureView() override;

protected:
  void LoadForeignKeys(TField* Field);
  bool CanEditWithButton(TDroqGridColumn* Column);

private:
  // What a column's cells need of the choices above, worked out once per column and refresh.
  struct TColumnLook {
    const TField* Field = nullptr;
    Qt::Alignment Alignment;
    int Decimals = -1;
    bool Key = false;
    bool Button = false;
  };
  const TColumnLook& LookOf(TDroqGridColumn* Column);
  // The table column behind a result field; empty when none.
  QString SourceColumn(TField* Field) const;
  // The key of exactly one column that is the field's source column; null when none.
  const TForeignKeyData* KeyOf(TField* Field);
  void ChoicesChanged();

  bool FShowEditButtons = false;
  std::vector<std::unique_ptr<TForeignKeyData>> FForeignKeys;
  bool FForeignKeysInitialized = false;
  TMetadataList* FMetadataList = nullptr;
  TDroqVertAlignment FVertAlignment = taVDefault;
  TDroqHorzAlignment FHorzAlignment = taDefault;
  std::vector<TColumnLook> FLooks;
  // The repository items this grid gave a button (taken away again when buttons are switched off).
  std::vector<TGridEditProperties*> FButtonedProperties;
};
