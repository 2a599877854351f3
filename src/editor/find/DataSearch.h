#pragma once
// The search of the data grids: one object for the whole run looks for a text in chosen fields of a
// grid's data set, record by record, forward or backward, and puts the data set on the matching record
// and the grid on its field. It remembers the last match, so Find next goes on after it while the
// grid stays on the matched field; closing the searched data set forgets it.

#include "Binding.Action.h"
#include "DataSet.h"
#include "SearchDialogs.h"

#include <QPointer>
#include <QStringList>

class TDroqButton;

struct TSearchOptions {
  bool gbSearchBackwards = false;
  bool gbSearchCaseSensitive = false;
  bool gbSearchFromCursor = false;
  bool gbSearchWholeWords = false;
  bool gbSearchRegex = false;
  QString gsSearchText;
  QString gsSearchTextHistory;
  QString gsFieldsText;
  QString gsFieldsTextHistory;
};

// The grid's part in a search: the field of its focused column, and focusing a field's column. Any
// grid that publishes its selected field this way can be searched.
TField* GridSelectedField(QObject* Grid);
TDataSet* GridDataSet(QObject* Grid);
void SetGridSelectedField(QObject* Grid, TField* Field);

class TDataSearch : public QObject {
  Q_OBJECT

public:
  TDataSearch();
  ~TDataSearch() override;

  TSearchOptions SearchOptions;

  // The dialog, seeded from the kept options; on OK they are kept and the search runs.
  void ShowSearchDialog(TDataSet* DataSet, QObject* Grid, TField* Field);
  void SearchNext(TDataSet* DataSet, QObject* Grid, TField* Field);
  void SearchPrev(TDataSet* DataSet, QObject* Grid, TField* Field);
  // The data set, grid and field of the last match.
  bool IsLastMatch(TDataSet* DataSet, QObject* Grid, TField* Field) const;
  // The fields text split into names (none: every field but the record number, hidden ones too), then
  // Search. Answers whether a record matched.
  bool RunSearch(TDataSet* DataSet, QObject* Grid, TField* Field, const QString& FieldsText, bool Backwards,
                 bool FromCurrent);
  // One scan. From the current record the fields up to the start field are passed over; when the start
  // field is not searched, the whole starting record is. No match: the data set goes back and "Text not
  // found" shows. A name that is no field raises the data set's field-not-found error.
  bool Search(TDataSet* DataSet, QObject* Grid, TField* StartField, const QStringList& FieldNames, bool Backwards,
              bool FromCurrent);

  // Bound to the BeforeClose of every searched data set.
  Q_INVOKABLE void DataSetBeforeClose(TDataSet* DataSet);

  TDataSet* LastDataSet() const { return FLastDataSetObject || !FLastDataSetIsObject ? FLastDataSet : nullptr; }
  QObject* LastGrid() const { return FLastGrid.data(); }
  TField* LastField() const { return LastDataSet() ? FLastField : nullptr; }

private:
  void BindBeforeClose(TDataSet* DataSet);
  void Forget();

  TDataSet* FLastDataSet = nullptr;
  // The data set as an object, so that one destroyed without closing is noticed.
  QPointer<QObject> FLastDataSetObject;
  bool FLastDataSetIsObject = false;
  QPointer<QObject> FLastGrid;
  TField* FLastField = nullptr;
};

// The data search dialog: the find dialog with a row for the fields to search in.
class TfrmDataSearchDialog : public TfrmTextSearchDialog {
  Q_OBJECT

public:
  explicit TfrmDataSearchDialog(QWidget* Owner = nullptr);

  QStringList AvailableFields;
  QStringList DisplayNames;
  QStringList SelectedFields;

  QString FieldsText() const;
  void SetFieldsText(const QString& Value);
  QString FieldsTextHistory() const;
  void SetFieldsTextHistory(const QString& Value);
  // The "..." button: the field chooser, then the chosen names quoted into the fields text.
  void SelectFieldsClick();

  QWidget* FFieldsPanel = nullptr;
  TDroqLabel* FSearchInFieldsLabel = nullptr;
  TDroqComboBox* FFieldsComboBox = nullptr;
  TDroqButton* FSelectFieldsButton = nullptr;

protected:
  QList<TDroqLabel*> RowLabels() const override;
  void UpdateHistories() override;
};

// The data-set notification event (TDataSet* DataSet) of the action binding: a data set's BeforeClose
// reaches every bound handler through the data set's event object.
class TDataSetNotifyEventSourceInfo : public TActionSourceInfo {
  Q_OBJECT

public:
  using TActionSourceInfo::TActionSourceInfo;

public slots:
  void EventHandler(TDataSet* DataSet) { CallHandlers(DataSet); }
};

// The events of one data set as signals, made on first use as a child of the data set's object; the
// data set's own BeforeClose handler, if any, still runs first.
class TDataSetNotifyEvents : public QObject {
  Q_OBJECT

public:
  // The data set's event object, made when missing; null for a data set that is no object.
  static TDataSetNotifyEvents* Of(TDataSet* DataSet);

signals:
  void BeforeClose(TDataSet* DataSet);

private:
  explicit TDataSetNotifyEvents(QObject* Owner) : QObject(Owner) {}
};

// Registers the data-set notification event with the action binding (after ActionBindingModuleStart).
void DataSearchModuleStart();
