// The find commands of the main window: the SQL memo's search and replace, the grid's data search and
// the rich-text find, chosen by the focused control.

#include "SQLCommands.h"

#include "CommandContext.h"
#include "MetadataList.h"

#include "DataSearch.h"
#include "RichTextFind.h"
#include "SQLEditor.h"
#include "EditorSearch.h"

#include <QApplication>
#include <QTextEdit>

namespace {

// Null when the focus is elsewhere or nowhere, since qobject_cast passes null through. The find
// commands take that as the sign to try the grid next.
TDroqSQLEditor* FocusedMemo() { return qobject_cast<TDroqSQLEditor*>(QApplication::focusWidget()); }

QTextEdit* FocusedRichText() {
  QWidget* focused = QApplication::focusWidget();
  if (auto* edit = qobject_cast<QTextEdit*>(focused))
    return edit;
  // A text edit's viewport may hold the focus.
  return focused ? qobject_cast<QTextEdit*>(focused->parentWidget()) : nullptr;
}

} // namespace

// Created on first use and then kept, so the options set in the find dialog are still there for
// the next, previous and replace commands.
TEditorSearch* TQuenlorSQLCommands::EditorSearch() {
  if (!FEditorSearch)
    FEditorSearch = std::make_shared<TEditorSearch>();
  return FEditorSearch.get();
}

TDataSearch* TQuenlorSQLCommands::DataSearch() {
  if (!FDataSearch)
    FDataSearch = std::make_shared<TDataSearch>();
  return FDataSearch.get();
}

namespace {

// The current grid's data set when it is the current data set, open and not empty.
TDataSet* SearchableDataSet(QObject* DataSetObject, QObject* Grid) {
  // The cast also takes a null object and then yields null, so callers may pass on whatever the
  // context returns.
  auto* dataSet = dynamic_cast<TDataSet*>(DataSetObject);
  if (!dataSet || !dataSet->Active() || dataSet->RecordCount() < 1 || GridDataSet(Grid) != dataSet)
    return nullptr;
  return dataSet;
}

} // namespace

// The targets are tried in a fixed order: a focused memo, then a searchable grid, then a rich-text
// edit. Each branch stores its text through a setter of its own, because UpdateCommandStates
// enables find-next by target.
void TQuenlorSQLCommands::acFindExecute(QObject* /*Sender*/) {
  if (TDroqSQLEditor* memo = FocusedMemo()) {
    EditorSearch()->ShowSearchReplaceDialog(memo, false);
    SetEditorSearchText(EditorSearch()->SearchOptions.gsSearchText);
    return;
  }
  QObject* grid = FContext.CurrentGrid();
  if (TDataSet* dataSet = SearchableDataSet(FContext.CurrentDataSet(), grid)) {
    DataSearch()->ShowSearchDialog(dataSet, grid, GridSelectedField(grid));
    SetDataSearchText(DataSearch()->SearchOptions.gsSearchText);
    return;
  }
  if (QTextEdit* edit = FocusedRichText()) {
    QTextCursor cursor = edit->textCursor();
    // setPosition moves the anchor along with the caret, which drops the selection: with 3 to 8
    // selected and the caret at 8, an empty cursor at 8 remains.
    cursor.setPosition(cursor.position());
    edit->setTextCursor(cursor);
    TRichTextFindOptions options{FFindDialogText, FFindDialogDown, FFindDialogMatchCase, FFindDialogWholeWord};
    if (!ShowRichTextFindDialog(options))
      return;
    // Reached only when the dialog was accepted; a cancelled one leaves the text and the three
    // flags of the last search.
    FFindDialogDown = options.Down;
    FFindDialogMatchCase = options.MatchCase;
    FFindDialogWholeWord = options.WholeWord;
    // Must come before the search below, which reads the text from the field and does nothing
    // while it is empty.
    SetFindDialogText(options.Text);
    acFindNextExecute(nullptr);
  }
}

void TQuenlorSQLCommands::acFindNextExecute(QObject* /*Sender*/) {
  if (TDroqSQLEditor* memo = FocusedMemo()) {
    EditorSearch()->DoSearchReplaceText(memo, false, false);
    return;
  }
  QObject* grid = FContext.CurrentGrid();
  if (TDataSet* dataSet = SearchableDataSet(FContext.CurrentDataSet(), grid)) {
    DataSearch()->SearchNext(dataSet, grid, GridSelectedField(grid));
    return;
  }
  QTextEdit* edit = FocusedRichText();
  if (!edit || FFindDialogText.isEmpty())
    return;
  RichTextFind(edit, {FFindDialogText, FFindDialogDown, FFindDialogMatchCase, FFindDialogWholeWord});
}

// There is no rich-text branch here, and the enabling rule of acFindPrev leaves that target out as
// well.
void TQuenlorSQLCommands::acFindPrevExecute(QObject* /*Sender*/) {
  if (TDroqSQLEditor* memo = FocusedMemo()) {
    EditorSearch()->DoSearchReplaceText(memo, false, true);
    return;
  }
  QObject* grid = FContext.CurrentGrid();
  if (TDataSet* dataSet = SearchableDataSet(FContext.CurrentDataSet(), grid))
    DataSearch()->SearchPrev(dataSet, grid, GridSelectedField(grid));
}

void TQuenlorSQLCommands::acReplaceExecute(QObject* /*Sender*/) {
  TDroqSQLEditor* memo = FocusedMemo();
  // The same condition as the enabling rule of acReplace, tested again here for calls that arrive
  // in another state.
  if (!memo || memo->isReadOnly())
    return;
  EditorSearch()->ShowSearchReplaceDialog(memo, true);
  SetEditorSearchText(EditorSearch()->SearchOptions.gsSearchText);
}
