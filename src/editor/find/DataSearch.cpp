/*
 * Searches the records of a data set for a text and selects the field that holds it, and supplies
 * the dialog that asks for the text and the fields. ShowSearchDialog copies the shared
 * SearchOptions into the dialog and back, while SearchNext and SearchPrev reuse what is stored
 * there. These three reach Search through RunSearch, which turns the field list text into names.
 * Search remembers the data set, grid and matched field, and IsLastMatch compares them to decide
 * whether a repeat carries on or starts at one end. A notifier object attached to the data set
 * relays its BeforeClose, so that this memory is dropped on closing.
 */
#include "DataSearch.h"

#include "Button.h"
#include "CheckBox.h"
#include "ComboBox.h"
#include "DataGrid.h"
#include "Data.DataSetData.h"
#include "Data.QuoteTools.h"
#include "Labels.h"
#include "MessageDlg.h"
#include "SelectFields.h"
#include "System.ScopeGuard.h"
#include "TextSearch.h"
#include "UI.UxGuide.Intf.h"

#include <QHBoxLayout>
#include <algorithm>
#include <memory>

namespace {

const char* const cEventsName = "DataSetNotifyEvents";

bool IsRecordNumberField(const TField* Field) { return Field->FieldName() == RecNoFieldName; }

} // namespace

// ---- The grid's part ----------------------------------------------------------------------------------

TField* GridSelectedField(QObject* Grid) {
  auto* grid = qobject_cast<TDataGrid*>(Grid);
  return grid ? grid->SelectedField() : nullptr;
}

TDataSet* GridDataSet(QObject* Grid) {
  auto* grid = qobject_cast<TDataGrid*>(Grid);
  return grid ? grid->DataSet() : nullptr;
}

void SetGridSelectedField(QObject* Grid, TField* Field) {
  if (auto* grid = qobject_cast<TDataGrid*>(Grid))
    grid->SetSelectedField(Field);
}

// ---- Data-set events ----------------------------------------------------------------------------------

TDataSetNotifyEvents* TDataSetNotifyEvents::Of(TDataSet* DataSet) {
  auto* object = dynamic_cast<QObject*>(DataSet);
  if (!object)
    return nullptr;
  // Looking the notifier up by name keeps one per data set; without this, each call would wrap
  // BeforeClose in a further layer and signal more than once per close.
  if (auto* events = object->findChild<TDataSetNotifyEvents*>(QLatin1String(cEventsName), Qt::FindDirectChildrenOnly))
    return events;
  // The data set becomes the parent, so the notifier lives as long as it does and nobody else
  // deletes it.
  auto* events = new TDataSetNotifyEvents(object);
  events->setObjectName(QLatin1String(cEventsName));
  // The data set has one handler slot; the one there keeps running, before the bound handlers.
  TDataSetNotifyEvent previous = DataSet->BeforeClose;
  // Code that assigns BeforeClose later has to chain to the handler found there, as here, or the
  // signal stops while Of still returns the existing notifier.
  DataSet->BeforeClose = [events, previous](TDataSet* Sender) {
    if (previous)
      previous(Sender);
    emit events->BeforeClose(Sender);
  };
  return events;
}

void DataSearchModuleStart() {
  // Registers the event type with the action binding once; a second call finds the handler and
  // does nothing.
  const TEventType type = TEventType::Of<TDataSet*>(QStringLiteral("TDataSetNotifyEvent"));
  if (!TActionBinding::Instance()->FindEventHandler(type))
    RegisterEventHandler<TDataSetNotifyEventSourceInfo>(type);
}

// ---- The search -----------------------------------------------------------------------------------------

TDataSearch::TDataSearch() = default;

// The action binding drops the handlers of a destroyed target by itself.
TDataSearch::~TDataSearch() = default;

// The record is not compared: after a match in one column, moving to another row of that column
// still counts as the last match, and the search goes on from that row. Null arguments never
// match.
bool TDataSearch::IsLastMatch(TDataSet* DataSet, QObject* Grid, TField* Field) const {
  return DataSet && DataSet == LastDataSet() && Grid && Grid == FLastGrid.data() && Field && Field == FLastField;
}

void TDataSearch::Forget() {
  FLastDataSet = nullptr;
  FLastDataSetObject.clear();
  FLastDataSetIsObject = false;
  FLastGrid.clear();
  FLastField = nullptr;
}

void TDataSearch::BindBeforeClose(TDataSet* DataSet) {
  TDataSetNotifyEvents* events = TDataSetNotifyEvents::Of(DataSet);
  TActionBinding* binding = TActionBinding::Instance();
  const QString event = QStringLiteral("BeforeClose");
  const QString method = QStringLiteral("DataSetBeforeClose");
  // Every search comes through here, so the Has check keeps repeated searches of one data set from
  // adding the handler again.
  if (events && !binding->Has(events, event, this, method))
    binding->Add(events, event, this, method);
}

void TDataSearch::DataSetBeforeClose(TDataSet* DataSet) {
  if (TDataSetNotifyEvents* events = TDataSetNotifyEvents::Of(DataSet))
    TActionBinding::Instance()->Remove(events, QStringLiteral("BeforeClose"), this,
                                       QStringLiteral("DataSetBeforeClose"));
  // Another data set may have been searched since this one was bound: after searching A and then
  // B, closing A must leave the memory of B alone.
  if (DataSet == FLastDataSet)
    Forget();
}

void TDataSearch::ShowSearchDialog(TDataSet* DataSet, QObject* Grid, TField* Field) {
  auto dialog = std::make_unique<TfrmDataSearchDialog>();
  TSearchOptions& o = SearchOptions;
  dialog->SetSearchBackwards(o.gbSearchBackwards);
  dialog->SetSearchCaseSensitive(o.gbSearchCaseSensitive);
  // The box starts ticked only when the caller stands on the last match; the stored
  // gbSearchFromCursor is not used for this.
  dialog->SetSearchFromCursor(IsLastMatch(DataSet, Grid, Field));
  dialog->SetSearchTextHistory(o.gsSearchTextHistory);
  dialog->SetSearchText(o.gsSearchText);
  dialog->SetSearchWholeWords(o.gbSearchWholeWords);
  dialog->SetSearchRegularExpression(o.gbSearchRegex);
  SplitIdentifierList(o.gsFieldsText, dialog->SelectedFields);
  for (int i = 0; i < DataSet->FieldCount(); ++i) {
    TField* field = DataSet->Fields(i);
    if (field->Visible() && !IsRecordNumberField(field)) {
      // Both lists grow together, so one index means the same field in each.
      dialog->AvailableFields.append(field->FieldName());
      dialog->DisplayNames.append(field->DisplayName());
    }
  }
  dialog->SetFieldsTextHistory(o.gsFieldsTextHistory);
  dialog->SetFieldsText(o.gsFieldsText);
  // Cancelling leaves the stored options as they were, since nothing is copied back before this
  // point.
  if (dialog->ShowModal() != mrOk)
    return;
  o.gbSearchBackwards = dialog->SearchBackwards();
  o.gbSearchCaseSensitive = dialog->SearchCaseSensitive();
  o.gbSearchFromCursor = dialog->SearchFromCursor();
  o.gbSearchWholeWords = dialog->SearchWholeWords();
  o.gbSearchRegex = dialog->SearchRegularExpression();
  o.gsSearchText = dialog->SearchText();
  o.gsSearchTextHistory = dialog->SearchTextHistory();
  o.gsFieldsText = dialog->FieldsText();
  o.gsFieldsTextHistory = dialog->FieldsTextHistory();
  // The dialog is destroyed before the scan, so a "Text not found" message does not appear over
  // it. An empty search text is stored but starts no search.
  dialog.reset();
  if (!o.gsSearchText.isEmpty())
    RunSearch(DataSet, Grid, Field, o.gsFieldsText, o.gbSearchBackwards, o.gbSearchFromCursor);
}

void TDataSearch::SearchNext(TDataSet* DataSet, QObject* Grid, TField* Field) {
  // The direction is fixed here and in SearchPrev; the stored gbSearchBackwards counts only for a
  // search started from the dialog.
  RunSearch(DataSet, Grid, Field, SearchOptions.gsFieldsText, false, IsLastMatch(DataSet, Grid, Field));
}

void TDataSearch::SearchPrev(TDataSet* DataSet, QObject* Grid, TField* Field) {
  RunSearch(DataSet, Grid, Field, SearchOptions.gsFieldsText, true, IsLastMatch(DataSet, Grid, Field));
}

bool TDataSearch::RunSearch(TDataSet* DataSet, QObject* Grid, TField* Field, const QString& FieldsText,
                            bool Backwards, bool FromCurrent) {
  QStringList names;
  SplitIdentifierList(FieldsText, names);
  // A blank field list means all the fields of the data set except the record number.
  if (names.isEmpty())
    for (int i = 0; i < DataSet->FieldCount(); ++i)
      if (!IsRecordNumberField(DataSet->Fields(i)))
        names.append(DataSet->Fields(i)->FieldName());
  return Search(DataSet, Grid, Field, names, Backwards, FromCurrent);
}

bool TDataSearch::Search(TDataSet* DataSet, QObject* Grid, TField* StartField, const QStringList& FieldNames,
                         bool Backwards, bool FromCurrent) {
  FLastDataSet = DataSet;
  FLastDataSetObject = dynamic_cast<QObject*>(DataSet);
  FLastDataSetIsObject = FLastDataSetObject != nullptr;
  FLastGrid = Grid;
  BindBeforeClose(DataSet);

  const TSearchOptions& o = SearchOptions;
  const TTextSearcher plain(o.gsSearchText, {o.gbSearchCaseSensitive, o.gbSearchWholeWords, false});
  std::unique_ptr<TTextSearcher> regex;
  // The whole-words option is not passed to the expression; it applies to the plain search alone.
  if (o.gbSearchRegex)
    regex = std::make_unique<TTextSearcher>(o.gsSearchText, TTextSearchOptions{o.gbSearchCaseSensitive, false, true});

  // The fields in the direction's order; a name that is no field fails before the scan.
  QList<TField*> fields;
  fields.reserve(FieldNames.size());
  for (const QString& name : FieldNames)
    fields.append(DataSet->FieldByName(name));
  // Backwards, a record is read from its last listed field to its first, mirroring the forward
  // order.
  if (Backwards)
    std::reverse(fields.begin(), fields.end());
  const bool startSearched = StartField && fields.contains(StartField);

  DataSet->DisableControls();
  auto enable = ScopeExit([DataSet] { DataSet->EnableControls(); });
  // Taken before First or Last moves away, so that a search without a match can return to the
  // record it began on.
  const TBookmark bookmark = DataSet->GetBookmark();
  if (!FromCurrent) {
    if (Backwards)
      DataSet->Last();
    else
      DataSet->First();
  }
  // Skips the starting record up to and including StartField, so a repeat does not find the same
  // match again. With fields A, B, C and a start at B, forwards tests C and then A of the next
  // record; backwards tests A and then C of the previous one. Without a StartField the current
  // record is searched in full.
  bool skipping = FromCurrent && StartField;
  TField* matched = nullptr;
  // Values are read in place where their fields allow it; the holder keeps one that had to be made.
  QString holder;
  if (!DataSet->IsEmpty())
    for (;;) {
      for (TField* field : std::as_const(fields)) {
        if (skipping) {
          if (field == StartField)
            skipping = false;
          continue;
        }
        const QStringView value = field->GetAsStringView(holder);
        bool found = false;
        try {
          // The text also counts when it occurs literally: with the expression "a+b", a value
          // holding "a+b" itself is found by the plain searcher.
          found = (regex && regex->Contains(value)) || plain.Contains(value);
        } catch (const ETextSearchError& e) {
          // An expression the engine gives up on is no answer: said so, never taken for "not found".
          DataSet->GotoBookmark(bookmark);
          enable.Dismiss();
          DataSet->EnableControls();
          MessageDlg(e.Message(), mtWarning, {mbOK});
          return false;
        }
        if (found) {
          matched = field;
          break;
        }
      }
      if (matched)
        break;
      // A start field that is not searched ends the skipping with the starting record.
      if (!startSearched)
        skipping = false;
      // No move means the end in this direction was reached; the search does not wrap round.
      if (DataSet->MoveBy(Backwards ? -1 : 1) == 0)
        break;
    }

  if (!matched) {
    // Also reached for an empty data set. The position is restored while the controls are still
    // disabled, and they are enabled before the message so that they are live while it is open.
    // Dismissing the guard first keeps EnableControls from running twice for one DisableControls;
    // the guard remains for exceptions.
    DataSet->GotoBookmark(bookmark);
    enable.Dismiss();
    DataSet->EnableControls();
    MessageDlg(QStringLiteral("Text not found"), mtWarning, {mbOK});
    return false;
  }
  // Set on a match only, together with the selected grid field below, so that the next SearchNext
  // or SearchPrev from there sees the last match.
  FLastField = matched;
  enable.Dismiss();
  DataSet->EnableControls();
  SetGridSelectedField(Grid, matched);
  return true;
}

// ---- The dialog ------------------------------------------------------------------------------------------

TfrmDataSearchDialog::TfrmDataSearchDialog(QWidget* Owner) : TfrmTextSearchDialog(Owner) {
  const std::shared_ptr<IUxGuide> guide = GetUxGuide();
  FFieldsPanel = MakeComboRow(QStringLiteral("Search in fields:"), FSearchInFieldsLabel, FFieldsComboBox,
                              guide->GetSpacingUnrelatedControlsVert());
  FFieldsPanel->setObjectName(QStringLiteral("FFieldsPanel"));
  FFieldsComboBox->setObjectName(QStringLiteral("FFieldsComboBox"));
  FSelectFieldsButton = new TDroqButton(FFieldsPanel);
  FSelectFieldsButton->setObjectName(QStringLiteral("FSelectFieldsButton"));
  FSelectFieldsButton->SetCaption(QStringLiteral("..."));
  FSelectFieldsButton->setFixedSize(guide->GetTextBoxHeight(), guide->GetTextBoxHeight());
  FFieldsPanel->layout()->addWidget(FSelectFieldsButton);
  connect(FSelectFieldsButton, &QPushButton::clicked, this, &TfrmDataSearchDialog::SelectFieldsClick);
  InsertRow(FFieldsPanel);
  // The search over records takes no selected-only option, so the inherited box is hidden.
  FSearchSelectedOnlyCheckBox->hide();
  // The row is added after the inherited controls exist; this puts the fields box directly after
  // the search text in the Tab order.
  setTabOrder(FSearchTextComboBox, FFieldsComboBox);
}

QList<TDroqLabel*> TfrmDataSearchDialog::RowLabels() const { return {FSearchForLabel, FSearchInFieldsLabel}; }

void TfrmDataSearchDialog::UpdateHistories() {
  TfrmTextSearchDialog::UpdateHistories();
  // Ignores case, so field lists that differ only in case share one history entry.
  MoveToHistoryTop(FFieldsComboBox, FFieldsComboBox->Text(), Qt::CaseInsensitive);
}

void TfrmDataSearchDialog::SelectFieldsClick() {
  if (!SelectFields(AvailableFields, DisplayNames, SelectedFields, QStringLiteral("Select fields")))
    return;
  // The chosen names go into the box as text, which RunSearch later splits into names again.
  FFieldsComboBox->SetText(JoinIdentifierList(SelectedFields, true));
}

QString TfrmDataSearchDialog::FieldsText() const { return FFieldsComboBox->Text(); }
void TfrmDataSearchDialog::SetFieldsText(const QString& Value) { FFieldsComboBox->SetText(Value); }
QString TfrmDataSearchDialog::FieldsTextHistory() const { return HistoryText(FFieldsComboBox->Items()); }
void TfrmDataSearchDialog::SetFieldsTextHistory(const QString& Value) {
  // Kept and set again, so that replacing the history items does not change what the box shows.
  const QString text = FFieldsComboBox->Text();
  FFieldsComboBox->SetItems(HistoryLines(Value));
  FFieldsComboBox->SetText(text);
}
