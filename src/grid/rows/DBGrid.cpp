#include "DBGrid.h"

#include "ClipData.h"
#include "ClipTools.h"
#include "DBGrid.PasteSource.h"
#include "Data.DateTime.h"
#include "Data.ImportFromJSON.h"
#include "Data.MemDataSet.h"
#include "Data.TextImport.h"
#include "Grid.StoppableWrite.h"
#include "MessageDlg.h"
#include "SQLite3.DataTypes.Storage.h"
#include "SQLite3.Database.h"
#include "SQLite3.SQLDataSet.h"
#include "SQLiteRowEditor.h"
#include "System.AfterCommit.h"
#include "System.ScopeGuard.h"
#include "System.SignalGuard.h"
#include "UI.Progress.h"

#include <QEvent>
#include <QMouseEvent>
#include <QItemSelectionModel>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// The hourglass until the guard goes.
auto BusyCursor() {
  BeginBusyCursor();
  return ScopeExit([] { EndBusyCursor(); });
}

const QString PasteSavepoint = QStringLiteral("quenlor_paste_transaction");
const QString DeleteSavepoint = QStringLiteral("quenlor_delete_rows");


// Writes one pasted value into a destination field: Value is what the source field of SourceType
// holds (an invalid variant for null), as its GetAsVariant answers it.
// Read, when given, is the date and time the text was already read as.
void CopyValue(const QVariant& Value, TFieldType SourceType, TField* Dest, const double* Read = nullptr) {
  if (!Value.isValid()) {
    Dest->Clear();
    return;
  }
  if (IsDateTimeType(Dest->DataType()) && IsTextFieldType(SourceType)) {
    const QString text = Value.toString();
    double value = Read ? *Read : 0;
    if (!Read && !TryTextToFieldDateTime(Dest->DataType(), text, value))
      throw EConvertError(InvalidDateTimeMessage(Dest->DataType(), text, Dest->DisplayName()));
    static_cast<TDateTimeField*>(Dest)->SetAsDateTime(value);
    return;
  }
  // Bytes stay bytes in any column, as the engine keeps a blob in a column of any type; a text goes
  // into a binary column as its UTF-8, whether it came as a string or a memo.
  if (IsBinaryFieldType(SourceType)) {
    Dest->SetAsBytes(Value.toByteArray());
    return;
  }
  if (IsBinaryFieldType(Dest->DataType()) && IsTextFieldType(SourceType)) {
    Dest->SetAsBytes(Value.toString().toUtf8());
    return;
  }
  Dest->SetAsVariant(Value);
}

QVariant SourceValue(TField* Source) { return Source->IsNull() ? QVariant() : Source->GetAsVariant(); }

// The field type a stored value of an "any" column travels as.
TFieldType StoredValueType(const QVariant& Value) {
  switch (Value.typeId()) {
  case QMetaType::QByteArray:
    return ftBlob;
  case QMetaType::LongLong:
    return ftLargeint;
  case QMetaType::Double:
    return ftFloat;
  default:
    return ftWideMemo;
  }
}

// Whether a source field of Type carries a value of one storage class as it was stored (a text, an
// integer, a real, a blob); dates, Booleans and the like go through the destination's field.
bool CarriesStoredValue(TFieldType Type) {
  return IsTextFieldType(Type) || Type == ftLargeint || Type == ftFloat || Type == ftBlob;
}

// A stored value of a field of Type, in the variant type of its storage class.
QVariant StoredForm(const QVariant& Value, TFieldType Type) {
  if (!Value.isValid())
    return Value;
  if (IsTextFieldType(Type))
    return Value.toString();
  if (Type == ftLargeint)
    return Value.toLongLong();
  if (Type == ftFloat)
    return Value.toDouble();
  if (Type == ftBlob)
    return Value.toByteArray();
  return Value;
}

// Whether the text begins or ends with a blank other than the engine's own (space, tab, line feed,
// vertical tab, form feed, carriage return).
bool HasOtherBlanksAround(const QString& Text) {
  const auto engineBlank = [](QChar C) { return C == u' ' || (C >= u'\t' && C <= u'\r'); };
  qsizetype from = 0, to = Text.size();
  while (from < to && engineBlank(Text[from]))
    ++from;
  while (to > from && engineBlank(Text[to - 1]))
    --to;
  return from < to && (Text[from].isSpace() || Text[to - 1].isSpace());
}

// The value a table's record would store when CopyValue wrote Value into a destination field of
// DestType, for the plain cases: NULL, bytes, a text, a whole number into an integer, real or boolean
// column, a real into a real column. False for anything else (dates, conversions between kinds),
// which goes through the record.
//
// A text goes to the engine as the text, which the column's affinity stores as it stores the same
// literal: a text column keeps "1.50" and "(12)" as typed, an integer column keeps "2.5" as 2.5 and
// a number beyond 64 bits as a real, a real column keeps "NaN" as a text, a binary column keeps a
// text as a text. The only conversions are those where the column's type and the value agree: a
// number written in the paste's own form (decimal comma, digit groups) into a number, boolean or date
// column, TRUE and FALSE into a boolean column, a date text into a date column (through the record).
// DateTime: a date text into a date column, read, for CopyValue.
bool PlainStoredValue(const QVariant& Value, TFieldType SourceType, TFieldType DestType,
                      const TFormatSettings& Settings, QVariant& Stored, double& DateTime) {
  if (!Value.isValid()) {
    Stored = QVariant();
    return true;
  }
  if (IsBinaryFieldType(SourceType)) {
    Stored = Value.toByteArray();
    return true;
  }
  if (IsTextFieldType(SourceType)) {
    QString text = Value.toString();
    if (DestType == ftGuid)
      return false;
    if (IsNumericType(DestType) || DestType == ftBoolean || IsDateTimeType(DestType)) {
      // Blanks around a number are the engine's too, but only its own (a line separator or a
      // non-breaking space makes the text no number to it).
      if (!HasOtherBlanksAround(text) && ImportTextToNumber(text, Stored, Settings))
        return true;
      if (DestType == ftBoolean) {
        if (text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0) {
          Stored = qint64(1);
          return true;
        }
        if (text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0) {
          Stored = qint64(0);
          return true;
        }
      }
      // Only a text that names what the column keeps is read as a date or time (a time of day alone
      // is no date); any other stays the text the column's affinity keeps as given.
      if (IsDateTimeType(DestType) && TryTextToFieldDateTime(DestType, text, DateTime))
        return false;
    }
    Stored = std::move(text);
    return true;
  }
  const bool whole = SourceType == ftLargeint || SourceType == ftInteger || SourceType == ftSmallint;
  // A number goes to the engine as the number, which a text column's affinity stores as it stores
  // the same literal (as text) and a column without a type keeps as the number it was copied as.
  if (IsTextFieldType(DestType) && (whole || SourceType == ftFloat)) {
    Stored = whole ? QVariant(Value.toLongLong()) : QVariant(Value.toDouble());
    return true;
  }
  if ((DestType == ftLargeint || DestType == ftBoolean) && whole) {
    Stored = Value.toLongLong();
    return true;
  }
  if (DestType == ftFloat && (whole || SourceType == ftFloat)) {
    Stored = Value.toDouble();
    return true;
  }
  return false;
}

} // namespace

QString ReadOnlyPasteMessage() {
  return QStringLiteral("Nothing was pasted: these rows are not the rows of one table that can be changed.");
}

QString NoMatchingFieldsMessage() {
  return QStringLiteral("Nothing was pasted: no pasted field has the name of a field here.");
}

void MapFieldsByName(QStringList& SourceFields, QStringList& DestFields) {
  for (qsizetype i = SourceFields.size() - 1; i >= 0; --i)
    if (!DestFields.contains(SourceFields.at(i), Qt::CaseInsensitive))
      SourceFields.removeAt(i);
  DestFields = SourceFields;
}

TDroqDBGrid::TDroqDBGrid(QWidget* Owner) : TDataGrid(Owner) {
  // A key's command (Delete asks and deletes rows) runs inside the signal guard: its failure is shown,
  // never thrown through the view's key press.
  FOwnConnections << connect(this, &TDataGrid::OnKeyDown, this,
                             [this](QObject* Sender, int* Key, Qt::KeyboardModifiers Shift) {
    RunFromSignal([&] { ViewKeyDown(Sender, Key, Shift); });
  });
  WatchSelection();
}

TDroqDBGrid::~TDroqDBGrid() {
  for (const QMetaObject::Connection& connection : std::as_const(FOwnConnections))
    disconnect(connection);
}

void TDroqDBGrid::WatchSelection() {
  // "Every row" ends with the user's next click or key (the view's own selection changes, as it
  // restores a selection after reading rows, do not end it); rows read while it holds are selected
  // with the others.
  FOwnConnections << connect(DataController(), &QAbstractItemModel::rowsInserted, this,
                             [this](const QModelIndex&, int First, int Last) {
    if (!FAllSelected)
      return;
    const QModelIndex from = DataController()->index(First, 0);
    const QModelIndex to = DataController()->index(Last, std::max(0, DataController()->columnCount() - 1));
    View()->selectionModel()->select(QItemSelection(from, to), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  });
  // A reset (the data set read again) keeps "every row" while the data set stays open.
  FOwnConnections << connect(DataController(), &QAbstractItemModel::modelReset, this, [this] {
    if (!FAllSelected)
      return;
    TDataSet* ds = DataSet();
    if (ds && ds->Active() && !ds->IsEmpty())
      SelectAllRows();
    else
      FAllSelected = false;
  });
}

bool TDroqDBGrid::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == View()->viewport() && Event->type() == QEvent::MouseButtonPress) {
    // A right click on a selected row opens the menu for the selection as it stands (the view keeps
    // it); a click anywhere else chooses rows anew.
    const auto* press = static_cast<QMouseEvent*>(Event);
    const QModelIndex at = View()->indexAt(press->position().toPoint());
    const bool keeps = press->button() == Qt::RightButton && at.isValid() && View()->selectionModel() &&
                       View()->selectionModel()->isSelected(at);
    if (!keeps)
      FAllSelected = false;
  }
  return TDataGrid::eventFilter(Watched, Event);
}

void TDroqDBGrid::ViewKeyDown(QObject* /*Sender*/, int* Key, Qt::KeyboardModifiers Shift) {
  // Keys that move or change the selection end "every row"; modifiers, shortcuts held with Control
  // (a copy), Delete and the keys that open the context menu (for the selection) do not.
  const bool modifierOnly = *Key == Qt::Key_Shift || *Key == Qt::Key_Control || *Key == Qt::Key_Alt ||
                            *Key == Qt::Key_Meta;
  const bool menuKey = *Key == Qt::Key_Menu || (*Key == Qt::Key_F10 && Shift == Qt::ShiftModifier);
  if (!modifierOnly && !menuKey && !(Shift & Qt::ControlModifier) && *Key != Qt::Key_Delete)
    FAllSelected = false;
  if (View()->IsEditing())
    return;
  if (*Key == Qt::Key_A && Shift == Qt::ControlModifier) {
    SelectAllRows();
    *Key = 0;
  } else if (*Key == Qt::Key_Delete && Shift == Qt::NoModifier && View()->Deleting() && View()->Editing()) {
    // Taken before the rows go: a failed delete must not send the key on to ask again.
    *Key = 0;
    PromptDeleteSelectedRows();
  }
}

void TDroqDBGrid::SelectAllRows() {
  View()->selectAll();
  TDataSet* ds = DataSet();
  FAllSelected = ds && ds->Active() && !ds->IsEmpty();
}

bool TDroqDBGrid::AllRowsSelected() {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active() || !DataController())
    return false;
  if (FAllSelected)
    return true;
  const int selected = GetSelectedCount();
  return selected > 0 && selected == ds->RecordCount();
}

TBookmarkArray TDroqDBGrid::SelectedBookmarks() {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active())
    return {};
  TDroqGridDBDataController* controller = DataController();
  TBookmarkArray result;
  if (FAllSelected) {
    // Every record, also those the grid has not read yet.
    ds->DisableControls();
    auto enable = ScopeExit([ds] { ds->EnableControls(); });
    const TBookmark current = ds->GetBookmark();
    auto back = ScopeExit([ds, current] {
      if (!current.isEmpty() && ds->BookmarkValid(current))
        ds->GotoBookmark(current);
    });
    for (ds->First(); !ds->Eof(); ds->Next())
      result.push_back(ds->GetBookmark());
    return result;
  }
  const QList<TBookmark> kept = controller->SelectedBookmarks();
  if (kept.size() == controller->SelectedCount()) {
    for (const TBookmark& bookmark : kept)
      result.push_back(bookmark);
    return result;
  }
  // A selection too large to keep as bookmarks: the records of its rows, read now.
  QList<int> rows;
  for (const QModelIndex& index : View()->selectionModel()->selectedRows())
    rows.append(index.row());
  std::sort(rows.begin(), rows.end());
  ds->DisableControls();
  auto enable = ScopeExit([ds] { ds->EnableControls(); });
  const TBookmark current = ds->GetBookmark();
  auto back = ScopeExit([ds, current] {
    if (!current.isEmpty())
      ds->GotoBookmark(current);
  });
  for (int row : rows) {
    ds->SetRecNo(row + 1);
    if (ds->RecNo() == row + 1)
      result.push_back(ds->GetBookmark());
  }
  return result;
}

QStringList TDroqDBGrid::SelectedColumnFields() const {
  QStringList result;
  if (!CellSelect())
    return result;
  QItemSelectionModel* selection = View()->selectionModel();
  for (int i = 0; i < View()->ColumnCount(); ++i) {
    TDroqGridColumn* column = View()->Columns(i);
    if (!column->Field() || View()->isColumnHidden(column->Index()))
      continue;
    bool selected = false;
    for (const QItemSelectionRange& range : selection->selection())
      if (column->Index() >= range.left() && column->Index() <= range.right()) {
        selected = true;
        break;
      }
    if (selected)
      result.append(column->FieldName());
  }
  return result;
}

void TDroqDBGrid::CopySelection(uint ClipboardFormat) {
  TDataSet* ds = DataSet();
  if (!DataSource() || !ds || !ds->Active())
    return;
  TBookmarkArray bookmarks;
  if (!AllRowsSelected()) {
    bookmarks = SelectedBookmarks();
    // Nothing selected: the current record, not every record.
    if (bookmarks.empty() && !ds->IsEmpty())
      bookmarks.push_back(ds->GetBookmark());
  }
  CopyDataSetToClipboard(ds, bookmarks, SelectedColumnFields(), ClipboardFormat);
}

void TDroqDBGrid::PasteData(uint ClipboardFormat, bool MapFields) {
  if (ClipboardFormat != 0 && !ClipboardHasFormat(ClipboardFormat))
    return;
  TDataSet* dest = DataSet();
  if (!DataSource() || !dest)
    return;
  QByteArray bytes;
  bool json = false, quotedTexts = false;
  for (const uint format : {JSONDataSetClipboardFormat(), CSVBinaryQuotedClipboardFormat(), CSVBinaryClipboardFormat(),
                            CSVClipboardFormat(), cfText}) {
    if (ClipboardHasFormat(format) && GetClipboardBytes(format, bytes)) {
      json = format == JSONDataSetClipboardFormat();
      quotedTexts = format == CSVBinaryQuotedClipboardFormat();
      break;
    }
  }
  if (bytes.isEmpty())
    return;
  auto busy = BusyCursor();
  QStringList destFields;
  for (int i = 0; i < dest->FieldCount(); ++i)
    if (!dest->Fields(i)->ReadOnly() && dest->Fields(i)->FieldKind() == fkData)
      destFields.append(dest->Fields(i)->FieldName());
  TDLMemDataSet rows;
  const TPastedRows pasted = LoadPastedRows(rows, bytes, json, destFields, quotedTexts);
  PasteDataSet(&rows, MapFields, pasted.NextBatch, pasted.NextValues, pasted.DecimalSeparator, pasted.StoredValues,
               pasted.AnyFields);
}

void TDroqDBGrid::PasteDataSet(TDataSet* Source, bool MapFields, const std::function<bool()>& NextBatch,
                               const std::function<bool(TTextRowValues&)>& NextValues, QChar DecimalSeparator,
                               bool StoredValues, const QStringList& AnyFields) {
  TDataSet* dest = DataSet();
  if (!dest || !dest->Active() || !Source || !Source->Active())
    return;
  QStringList sourceFields, destFields;
  for (int i = 0; i < Source->FieldCount(); ++i)
    sourceFields.append(Source->Fields(i)->FieldName());
  for (int i = 0; i < dest->FieldCount(); ++i)
    if (!dest->Fields(i)->ReadOnly())
      destFields.append(dest->Fields(i)->FieldName());
  const bool reviewed = MapFields && FOnMapFields;
  if (reviewed)
    FOnMapFields(this, Source, dest, sourceFields, destFields, PastePrompt());
  else
    // Without a handler the names decide too: pairing by position wrote values into the wrong columns.
    MapFieldsByName(sourceFields, destFields);
  const qsizetype pairs = std::min(sourceFields.size(), destFields.size());
  if (pairs == 0) {
    // The user who reviewed the pairs chose none; pairing by name that finds none is said.
    if (!reviewed && Source->FieldCount() > 0)
      throw Exception(NoMatchingFieldsMessage());
    return;
  }

  // The fields resolved once (names ignoring letter case); read-only destination fields are left out.
  std::vector<std::pair<TField*, TField*>> fields;
  for (qsizetype i = 0; i < pairs; ++i) {
    TField* from = Source->FindField(sourceFields.at(i));
    TField* to = dest->FindField(destFields.at(i));
    if (from && to && !to->ReadOnly() && to->FieldKind() == fkData)
      fields.emplace_back(from, to);
  }
  // By pair: the source holds one value as stored; of an "any" column.
  std::vector<char> exact, any;
  for (const auto& [from, to] : fields) {
    any.push_back(AnyFields.contains(from->FieldName()));
    exact.push_back(StoredValues && (any.back() || CarriesStoredValue(from->DataType())));
  }
  // A source value and the type it travels as.
  const auto sourceOf = [&](size_t k, QVariant& value) {
    TField* from = fields[k].first;
    if (any[k]) {
      value = AnyColumnValue(from);
      return StoredValueType(value);
    }
    value = exact[k] ? StoredForm(SourceValue(from), from->DataType()) : SourceValue(from);
    return from->DataType();
  };

  auto* sql = dynamic_cast<TDLSQLDataSet*>(dest);
  TDLSQLiteDatabase* database = sql ? sql->Database() : nullptr;
  // Rows no one table holds (a join, an expression) have nowhere to go.
  if (!dest->CanModify())
    throw Exception(ReadOnlyPasteMessage());
  auto busy = BusyCursor();
  dest->CheckBrowseMode();
  // The views hear of the paste once it is saved, not from inside it: a failing read of the
  // database then cannot pass for a failed paste.
  if (database)
    database->DisableChangeNotifications();
  auto notices = ScopeExit([database] {
    if (database)
      database->EnableChangeNotifications();
  });
  // Another program's lock is waited for stoppably; the one box names the paste.
  const QString action = QStringLiteral("paste into ") + (sql && !sql->InternalTableName().IsEmpty()
                                                              ? sql->InternalTableName().QuotedIfNeeded()
                                                              : QStringLiteral("the grid"));
  std::optional<TStoppableWrite> write;
  std::optional<TSavepointGuard> savepoint;
  if (database) {
    write.emplace(database);
    try {
      savepoint.emplace(database, PasteSavepoint, GuardLockFor({sql->InternalTableName().Schema}));
    } catch (...) {
      RaiseCouldNot(action, true);
    }
  }
  const bool insertNulls = sql ? sql->InsertNulls() : false;
  const bool refreshAfterPost = sql ? sql->RefreshAfterPost() : true;
  try {
    {
      // Every pasted row writes each paired field, a missing value as NULL; the former setting comes
      // back afterwards, so that later inserts in the grid let column defaults apply again.
      if (sql) {
        sql->SetInsertNulls(true);
        sql->SetRefreshAfterPost(false);
      }
      dest->DisableControls();
      auto restore = ScopeExit([&] {
        // A failed row is cancelled before anything else: refreshing in insert state would post it.
        if (dest->State() == dsInsert || dest->State() == dsEdit)
          dest->Cancel();
        dest->EnableControls();
        if (sql) {
          sql->SetInsertNulls(insertNulls);
          sql->SetRefreshAfterPost(refreshAfterPost);
        }
      });
      Source->First();
      if (database && !sql->InternalTableName().IsEmpty()) {
        // One record buffer carries each row into one prepared INSERT: the rows go to the table in
        // source order, and the data set reads them once, when it is refreshed. A plain value goes
        // to the statement as it is, without the record: writing and reading it back there cost
        // most of a large paste. The last pair into a field decides, as it would in the record.
        // With NextValues every row comes as values, from the first; the rows that only the source
        // can hold are its rows, in order.
        std::vector<int> pairOf(size_t(dest->FieldCount()), -1); // by destination field: its last pair
        for (size_t k = 0; k < fields.size(); ++k)
          pairOf[size_t(fields[k].second->Index())] = int(k);
        std::vector<int> sourceIndex;
        std::vector<char> lastInto; // by pair: the last pair into its destination field
        for (size_t k = 0; k < fields.size(); ++k) {
          sourceIndex.push_back(fields[k].first->Index());
          lastInto.push_back(pairOf[size_t(fields[k].second->Index())] == int(k));
        }
        std::vector<QVariant> stored(fields.size());
        const TFormatSettings settings = TTextImporter::ImportSettings(DecimalSeparator);
        // Only the columns the paste fills: the others get their defaults.
        std::vector<int> columns;
        for (const auto& pair : fields)
          if (std::find(columns.begin(), columns.end(), pair.second->Index()) == columns.end())
            columns.push_back(pair.second->Index());
        std::vector<char> plain(fields.size(), 0);
        TTextRowValues batch;
        qint64 row = 0;
        const auto copyRow = [&](const auto& valueOf) {
          for (size_t k = 0; k < fields.size(); ++k) {
            TField* to = fields[k].second;
            QVariant value;
            const TFieldType type = valueOf(k, value);
            if (exact[k]) {
              // A value as a table stored it goes to the statement as it is.
              plain[k] = lastInto[k];
              stored[k] = std::move(value);
              continue;
            }
            double dateTime = std::numeric_limits<double>::quiet_NaN();
            plain[k] = lastInto[k] && PlainStoredValue(value, type, to->DataType(), settings, stored[k], dateTime);
            if (!plain[k])
              CopyValue(value, type, to, std::isnan(dateTime) ? nullptr : &dateTime);
          }
        };
        const auto fromSource = [&](size_t k, QVariant& value) { return sourceOf(k, value); };
        dest->Insert();
        TSQLiteRowEditor(database).InsertRecords(
            sql, sql->InternalTableName(),
            [&] {
              if (!NextValues) {
                if (Source->Eof() && !(NextBatch && NextBatch()))
                  return false;
                copyRow(fromSource);
                Source->Next();
                return true;
              }
              if (row >= batch.Rows()) {
                if (!NextValues(batch))
                  return false;
                row = 0;
              }
              if (batch.InDataSet[size_t(row)]) {
                copyRow(fromSource);
                Source->Next();
              } else {
                copyRow([&](size_t k, QVariant& value) {
                  value = batch.Value(row, sourceIndex[k]);
                  return fields[k].first->DataType();
                });
              }
              ++row;
              return true;
            },
            [&](int fieldIndex, QVariant& value) {
              const int k = pairOf[size_t(fieldIndex)];
              if (k < 0 || !plain[size_t(k)])
                return false;
              value = std::move(stored[size_t(k)]);
              return true;
            },
            columns);
      } else {
        while (!Source->Eof() || (NextBatch && NextBatch())) {
          dest->Insert();
          for (size_t k = 0; k < fields.size(); ++k) {
            QVariant value;
            const TFieldType type = sourceOf(k, value);
            CopyValue(value, type, fields[k].second);
          }
          dest->Post();
          dest->Next();
          Source->Next();
        }
      }
    }
    if (savepoint)
      savepoint->Release();
  } catch (...) {
    if (savepoint)
      savepoint->Fail();
    dest->Refresh();
    if (database)
      RaiseCouldNot(action, true);
    throw;
  }
  notices.Dismiss();
  RefreshAfterCommit([database, dest] {
    if (database)
      database->EnableChangeNotifications();
    dest->Refresh();
  });
}

void TDroqDBGrid::DeleteSelectedRows() {
  TDataSet* ds = DataSet();
  if (!DataSource() || !ds || !ds->Active() || !ds->CanModify())
    return;
  DeleteRows(SelectedBookmarks());
}

void TDroqDBGrid::DeleteRows(const TBookmarkArray& bookmarks) {
  TDataSet* ds = DataSet();
  auto* sql = dynamic_cast<TDLSQLDataSet*>(ds);
  TDLSQLiteDatabase* database = sql && bookmarks.size() > 1 ? sql->Database() : nullptr;
  auto busy = BusyCursor();
  ds->CheckBrowseMode();
  {
    ds->DisableControls();
    auto enable = ScopeExit([ds] { ds->EnableControls(); });
    if (bookmarks.empty()) {
      if (!ds->IsEmpty())
        ds->Delete();
    } else {
      // Another program's lock is waited for stoppably, once for all the rows; the one box names
      // the delete.
      const QString action = QStringLiteral("delete the selected rows of ") +
                             (sql && !sql->InternalTableName().IsEmpty() ? sql->InternalTableName().QuotedIfNeeded()
                                                                         : QStringLiteral("the grid"));
      std::optional<TStoppableWrite> write;
      std::optional<TSavepointGuard> savepoint;
      if (database) {
        write.emplace(database);
        try {
          savepoint.emplace(database, DeleteSavepoint, GuardLockFor({sql->InternalTableName().Schema}));
        } catch (...) {
          RaiseCouldNot(action, true);
        }
      }
      try {
        // Bookmarks taken now: a store read again (a refresh) counts its updates from the start, so
        // one kept from before could name a row by a number that no longer holds it.
        TBookmarkArray current;
        current.reserve(bookmarks.size());
        for (const TBookmark& bookmark : bookmarks) {
          ds->GotoBookmark(bookmark);
          current.push_back(ds->GetBookmark());
        }
        for (const TBookmark& bookmark : current) {
          ds->GotoBookmark(bookmark);
          ds->Delete();
        }
        if (savepoint)
          savepoint->Release();
      } catch (...) {
        if (savepoint) {
          savepoint->Fail();
          // The rows deleted before the failure are back in the table; the data set reads them again.
          ds->Refresh();
          RaiseCouldNot(action, true);
        }
        throw;
      }
    }
  }
  ClearSelection();
  FAllSelected = false;
}

void TDroqDBGrid::PromptDeleteSelectedRows() {
  TDataSet* ds = DataSet();
  if (!DataSource() || !ds || !ds->Active() || !ds->CanModify() || ds->IsEmpty())
    return;
  // The records themselves, also those not read yet when every row is marked: the question names
  // as many as go.
  const TBookmarkArray bookmarks = SelectedBookmarks();
  const qsizetype count = bookmarks.size();
  const QString question =
      count <= 1 ? QStringLiteral("Delete record?") : QStringLiteral("Delete the %1 selected records?").arg(count);
  if (MessageDlg(question, mtConfirmation, {mbYes, mbNo}) == mrYes)
    DeleteRows(bookmarks);
}
