#pragma once
// The data grid with its three row commands: copy the selected rows to the clipboard in every row
// form, paste the clipboard's rows into the grid's data set, delete the selected rows. Every grid that
// edits rows derives from it: the data tab, SQL results, the object editor's list editors and the
// field-mapping grid.
//
// A paste turns the richest form on the clipboard into an in-memory data set, pairs its fields with
// the destination's (by name, or through OnMapFields), and inserts the rows inside one savepoint: any
// failing row undoes the whole paste, inside a user's transaction as well as outside one. Into a
// table the text's rows come as values, bound without passing through either data set's records.

#include "DataGrid.h"
#include "Data.BaseDataSetExporter.h"

#include <QStringList>
#include <functional>

struct TTextRowValues;

// Asked to review the pairing of a paste. On return the lists are read as parallel lists: the i-th
// source field goes into the i-th destination field. Empty lists paste nothing.
using TMapFieldsEvent =
    std::function<void(QObject* Sender, TDataSet* SourceDataSet, TDataSet* DestDataSet, QStringList& SourceFields,
                       QStringList& DestFields, const QString& Prompt)>;

// Keeps the source names that DestFields also holds (ignoring letter case), then makes DestFields a
// copy of SourceFields: each name goes into the destination field of the same name.
void MapFieldsByName(QStringList& SourceFields, QStringList& DestFields);
// Said when pairing by name finds no pair.
QString NoMatchingFieldsMessage();
// Said when the grid's rows cannot take new rows (a query over no one table).
QString ReadOnlyPasteMessage();

class TDroqDBGrid : public TDataGrid {
  Q_OBJECT

public:
  explicit TDroqDBGrid(QWidget* Owner = nullptr);
  ~TDroqDBGrid() override;

  // The selected rows (every record of the data set when all rows are selected, fetched or not; the
  // current record alone when none is) and the selected columns (every visible data field when none
  // is) in every row form. ClipboardFormat, when not 0, is added as a marker holding one zero byte.
  void CopySelection(uint ClipboardFormat = 0);
  // Inserts the clipboard's rows into the data set. With ClipboardFormat not 0 a clipboard without it
  // pastes nothing. With MapFields the OnMapFields handler decides the pairs (fields of the same name
  // when there is no handler); without it fields pair by name.
  void PasteData(uint ClipboardFormat = 0, bool MapFields = true);
  // The core of PasteData: the rows of an open source data set inserted into the grid's data set.
  // NextBatch, when given, refills the source once its rows are used up (false when none are left),
  // so that a large paste holds one batch of rows at a time.
  // NextValues, when given, is how a paste into a table takes every row instead, from the first: the
  // values a batch at a time, the rows only a field can hold in the source (TTextRowValues).
  // DecimalSeparator is that of the numbers in a pasted text.
  // StoredValues: the source's text, integer, real and blob fields hold values as a table stored them
  // (a copy's JSON DATASET): each goes to the table as it is, of its own storage class, and the
  // column's affinity treats it as it treats the same literal. AnyFields names the source's fields
  // whose values differ in storage class (AnyColumnValue reads them).
  void PasteDataSet(TDataSet* Source, bool MapFields, const std::function<bool()>& NextBatch = {},
                    const std::function<bool(TTextRowValues&)>& NextValues = {}, QChar DecimalSeparator = u'.',
                    bool StoredValues = false, const QStringList& AnyFields = {});
  // Deletes the selected records (the current one when none is selected) without asking. Several
  // records of an SQL data set go in one savepoint: a failing deletion leaves them all.
  void DeleteSelectedRows();
  // "Delete record?" or "Delete the %d selected records?"; Yes deletes them.
  void PromptDeleteSelectedRows();

  const TMapFieldsEvent& OnMapFields() const { return FOnMapFields; }
  void SetOnMapFields(TMapFieldsEvent Value) { FOnMapFields = std::move(Value); }

  // Every record of the data set is selected (select all, or a selection as large as the data set).
  bool AllRowsSelected();
  // The bookmarks of the selected records in selection order; empty when none is selected.
  TBookmarkArray SelectedBookmarks();
  // The fields of the selected columns in column order (cell selection); empty when none is.
  QStringList SelectedColumnFields() const;
  // Marks every row of the data set, also those the grid has not read yet (Ctrl+A); the user's next
  // click or key ends it.
  void SelectAllRows();
  // Every row of the data set is marked (Ctrl+A), fetched or not, until the user's next click or key
  // that chooses rows anew; commands on the selection then act on every record.
  bool EveryRowSelected() const { return FAllSelected; }
  // Ends "every row" (the selection was set in code).
  void ClearAllRowsSelected() { FAllSelected = false; }

  static QString PastePrompt() { return QStringLiteral("Please review the field mapping for the Paste operation:"); }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void ViewKeyDown(QObject* Sender, int* Key, Qt::KeyboardModifiers Shift);
  // Deletes the records of Bookmarks (the current one when there are none).
  void DeleteRows(const TBookmarkArray& Bookmarks);
  void WatchSelection();

  TMapFieldsEvent FOnMapFields;
  bool FAllSelected = false;
  // The grid's own handlers of its base's and controller's signals: they end with this class, before
  // the base is destroyed (and signals while it is).
  QList<QMetaObject::Connection> FOwnConnections;
};
