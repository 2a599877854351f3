/*
 * Builds the panel of one SQL tab, with the editor above a row of buttons and the result pane
 * below a splitter, and turns what the user does there into signals. Edits and caret moves end in
 * UpdateEditorState, which keeps three "holds more than blanks" flags and emits OnChange only when
 * one of them flips; the text itself is copied only on request, through the slots that fill a
 * QString. Runs and refreshes share one FStop: QueryStarted and RefreshStarted call Begin, and
 * each needs its matching stopped slot to call End. BuildControls has to come first, because
 * layout and result display use the widgets it creates.
 */
#include "SQLView.h"

#include "SQLLexer.h"

#include "AutoComplete.h"
#include "BaseSettings.Intf.h"
#include "Button.h"
#include "DB.DataSource.h"
#include "DataGrid.h"
#include "DBNavigator.h"
#include "DragDrop.h"
#include "Graphics.h"
#include "Grid.PendingMessages.h"
#include "Grid.StoppableRun.h"
#include "MetadataList.h"
#include "ResultPane.h"
#include "RichEdit.h"
#include "SQLite3.Database.h"
#include "SQLite3.Metadata.h"
#include "SQLite3.ReadLocks.h"
#include "SQLite3.SQLDataSet.h"
#include "SQLite3.SplitSQL.h"
#include "SQLiteDBGrid.h"
#include "Splitter.h"
#include "SQLEditor.h"
#include "System.MainThread.h"
#include "System.ScopeGuard.h"
#include "System.Services.h"
#include "System.SignalGuard.h"
#include "UI.AlignLayout.h"
#include "MenuActions.h"
#include "UI.Tools.h"
#include "UI.UxGuide.Intf.h"
#include <QLabel>

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QEvent>
#include <QFrame>
#include <QMenu>
#include <QMouseEvent>


namespace {

// Plain means no frame at all, while any other shadow is combined with StyledPanel, so the default
// gives an invisible container and Sunken gives the editor its border. Parent owns the panel.
QWidget* NewPanel(QWidget* Parent, TAlign Align, QFrame::Shadow Shadow = QFrame::Plain) {
  auto* panel = new QFrame(Parent);
  panel->setFrameStyle(Shadow == QFrame::Plain ? QFrame::NoFrame : (QFrame::StyledPanel | Shadow));
  panel->setAutoFillBackground(false);
  SetAlign(panel, Align);
  return panel;
}

} // namespace

TQuenlorSQLView::TQuenlorSQLView(QWidget* Owner) : TViewPanel(Owner) {
  // Without an owner there is nothing to fill, so the alignment is left unset.
  if (Owner)
    SetAlign(this, alClient);
  setFrameStyle(QFrame::NoFrame);
  GetUxGuide()->AddObserver(TPropertyChangedEvent(this, &TQuenlorSQLView::GuideChanged));
  BuildControls();
  LayoutControls();
  ApplyShowResults();
}

TQuenlorSQLView::~TQuenlorSQLView() {
  // The editor may hold the focus: its destruction moves it, and the panel must not hear that half
  // destroyed.
  disconnect(qApp, nullptr, this, nullptr);
  // Asked with TryGetService because the guide may already be gone when the application closes;
  // then there is nothing to leave. The event is built anew from the same object and method as in
  // the constructor, and that pair is what identifies the observer to remove.
  if (std::shared_ptr<IUxGuide> guide = TryGetService<IUxGuide>())
    guide->RemoveObserver(TPropertyChangedEvent(this, &TQuenlorSQLView::GuideChanged));
  // Goes while the Stop button it was built on still exists: child widgets are deleted later, by
  // the base class destructor. The editor pointer in the next step is valid for the same reason.
  FStop.reset();
  RemoveCompletionEditor(FSQLEditor);
}

void TQuenlorSQLView::BuildControls() {
  FSQLPopupMenu = new QMenu(this);
  FSQLPopupMenu->setObjectName(QStringLiteral("SQLPopupMenu"));

  // The main panel holds the top panel, the splitter and the bottom panel. The editor and the
  // button row are both inside the top panel, so the row stays under the editor wherever the
  // splitter stands.
  FMainPanel = NewPanel(this, alClient);
  FTopPanel = NewPanel(FMainPanel, alClient);
  FSQLEditorPanel = NewPanel(FTopPanel, alClient, QFrame::Sunken);
  FSQLEditor = new TDroqSQLEditor(FSQLEditorPanel);
  FSQLEditor->setObjectName(QStringLiteral("SQLEditor"));
  FSQLEditor->setFrameShape(QFrame::NoFrame);
  FSQLEditor->SetGutterVisible(true);
  FSQLEditor->SetShowLineNumbers(true);
  FSQLEditor->SetDigitCount(10);
  // Its own highlighter, with the editor theme applied to it.
  FSQLEditor->SetHighlighter(new TDroqSQLLexer(FSQLEditor));
  SetAlign(FSQLEditor, alClient);
  // The view's slots reach the tab's model (the text, the caret): a failure there is reported inside
  // the signal guard.
  connect(FSQLEditor, &QsciScintilla::textChanged, this, [this] { RunFromSignal([this] { EditorChanged(); }); });
  // Keys and the mouse move the caret and the selection; the editor reports both once they moved.
  connect(FSQLEditor, &QsciScintilla::cursorPositionChanged, this,
          [this] { RunFromSignal([this] { UpdateEditorState(); }); });
  connect(FSQLEditor, &QsciScintilla::selectionChanged, this, [this] { RunFromSignal([this] { UpdateEditorState(); }); });
  // Both objects need the filter: in a scroll area the mouse events arrive at the viewport, the
  // key events at the editor itself.
  FSQLEditor->viewport()->installEventFilter(this);
  FSQLEditor->installEventFilter(this);
  AddCompletionEditor(FSQLEditor);

  FBottomPanel = NewPanel(FMainPanel, alBottom);
  // The result pane starts closed. QueryStopped opens it once a run leaves an active data set.
  SetAlignSize(FBottomPanel, 0);
  FButtonsPanel = NewPanel(FTopPanel, alBottom);
  FResults = std::make_unique<TResultPane>(this, FBottomPanel, FButtonsPanel, FBottomPanel);
  FDataSource = FResults->DataSource();
  FGrid = FResults->Grid();
  FNavigator = FResults->Navigator();
  FTextResults = FResults->TextResults();
  connect(FGrid, &TDataGrid::OnDblClick, this, [this] { emit OnGridDblClick(this); });

  FSplitter = new TDroqSplitter(FMainPanel);
  FSplitter->SetAlign(alBottom);
  FSplitter->SetResizeStyle(rsLine);

  // Only Delete is taken over: the other buttons return with *Continue untouched. It is cleared
  // before the deletion starts, so the navigator's own delete is held back even when deleting the
  // grid's selected rows fails.
  connect(FNavigator, &TDroqDBNavigator::OnButtonClick, this, [this](QObject*, int Index, bool* Continue) {
    if (Index != nbDelete)
      return;
    *Continue = false;
    RunFromSignal([this] { FGrid->DeleteSelected(true); });
  });
  FExecuteButton = new TDroqButton(FButtonsPanel);
  FExecuteButton->setObjectName(QStringLiteral("ExecuteButton"));
  FExecuteButton->SetCaption(tr("Execute"));
  FExecuteButton->SetAutoWidth(true);
  SetAlign(FExecuteButton, alLeft);
  FStopButton = new TDroqButton(FButtonsPanel);
  FStopButton->setObjectName(QStringLiteral("StopButton"));
  FStopButton->SetCaption(tr("Stop Query"));
  FStopButton->SetAutoWidth(true);
  SetAlign(FStopButton, alLeft);
  FStop = std::make_unique<TStoppableRun>(FStopButton, TStoppableRun::TLook::Enable);
  // The view only passes the stop on; ending the run is up to whoever handles OnQueryAborted.
  connect(FStop.get(), &TStoppableRun::OnStop, this, [this] { emit OnQueryAborted(this); });
  FFileNameLabel = new QLabel(FButtonsPanel);
  FFileNameLabel->setObjectName(QStringLiteral("FileNameLabel"));
  FFileNameLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Its width is what the row leaves: the shown name follows it.
  FFileNameLabel->setMinimumWidth(0);
  FFileNameLabel->installEventFilter(this);
  SetAlign(FFileNameLabel, alClient);

  FFileDragDrop = new TDragDrop(this);
  FFileDragDrop->SetDropTarget(FSQLEditor);
  connect(FFileDragDrop, &TDragDrop::OnDrop, this, [this](QObject* Sender, const QPoint& Point, const QStringList& Files) {
    RunFromSignal([&] { FilesDropped(Sender, Point, Files); });
  });
  FFileDragDrop->SetAcceptDrag(true);
}

// ---- Properties -----------------------------------------------------------------------------------

QString TQuenlorSQLView::SQL() const { return FSQLEditor->Text(); }

void TQuenlorSQLView::SetSQL(const QString& Value) {
  // Writing back the text the editor already holds neither replaces its content nor raises
  // OnSQLChange.
  if (Value == FSQLEditor->Text())
    return;
  FSQLEditor->SetText(Value);
  EditorChanged();
}

QString TQuenlorSQLView::CurrentSQLLine() const { return FSQLEditor->CaretLineText(); }

void TQuenlorSQLView::SetFileNameCaption(const QString& Value) {
  // The whole caption is kept apart from the label's text, which may be shortened, so a wider
  // label can show the full name again.
  FFileNameCaption = Value;
  UpdateFileNameLabel();
}

void TQuenlorSQLView::UpdateFileNameLabel() {
  // The row leaves the label what the buttons do not take: a name too long for it loses its middle,
  // never its ends (the hint holds the whole path).
  const int width = FFileNameLabel->contentsRect().width();
  const QFontMetrics metrics = FFileNameLabel->fontMetrics();
  // Before the first layout the width can be 0, and the caption is then set unshortened; the
  // label's Resize event brings it back here. With 100 pixels of room, a caption 140 pixels wide
  // is elided and one of exactly 100 is shown whole.
  FFileNameLabel->setText(width <= 0 || metrics.horizontalAdvance(FFileNameCaption) <= width
                              ? FFileNameCaption
                              : metrics.elidedText(FFileNameCaption, Qt::ElideMiddle, width));
}

void TQuenlorSQLView::SetFileNameHint(const QString& Value) {
  FFileNameHint = Value;
  FFileNameLabel->setToolTip(Value);
}

TShowResults TQuenlorSQLView::ShowResults() const { return FResults->ShowResults(); }
void TQuenlorSQLView::SetShowResults(TShowResults Value) { FResults->SetShowResults(Value); }
int TQuenlorSQLView::MaxTextSize() const { return FResults->MaxTextSize(); }
void TQuenlorSQLView::SetMaxTextSize(int Value) { FResults->SetMaxTextSize(Value); }
TFont* TQuenlorSQLView::EditorFont() const { return FResults->EditorFont(); }

QFont TQuenlorSQLView::ShownEditorFont(const QFont& Configured) {
  // A family this system does not have would fall back to a proportional font, and SQL lines up
  // only in a fixed-pitch one: the system's own takes its place. The setting keeps its family.
  if (Configured.family().isEmpty() || QFontDatabase::hasFamily(Configured.family()))
    return Configured;
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // A QFont holds its size either in points or in pixels, and the other one reads -1. A font set
  // to 14 pixels has a point size of -1 and so takes the second branch; with neither, the system
  // font keeps its own size.
  if (Configured.pointSizeF() > 0)
    font.setPointSizeF(Configured.pointSizeF());
  else if (Configured.pixelSize() > 0)
    font.setPixelSize(Configured.pixelSize());
  font.setWeight(Configured.weight());
  font.setItalic(Configured.italic());
  font.setUnderline(Configured.underline());
  font.setStrikeOut(Configured.strikeOut());
  return font;
}

void TQuenlorSQLView::SetEditorFont(TFont* Value) {
  if (!Value)
    return;
  // The pane receives the font as configured, and the editor gets what ShownEditorFont makes of
  // it, so a substituted family never reaches the setting. A null font changes nothing.
  FResults->SetEditorFont(Value);
  FSQLEditor->SetFont(ShownEditorFont(FResults->EditorFont()->Font()));
}

void TQuenlorSQLView::SetMetadataList(TMetadataList* Value) {
  FMetadataList = Value;
  FGrid->SetMetadataList(Value);
}

TDataSet* TQuenlorSQLView::DataSet() const { return FResults->DataSet(); }

void TQuenlorSQLView::SetDataSet(TDataSet* Value) {
  // A sort, a filter or a window of rows runs the result's statement again, as long as it takes: the
  // window waits for it as for a run, with Stop.
  FStop->WatchDataSet(Value, FGrid->View()->viewport());
  FResults->SetDataSet(Value);
}

// ---- Editor ---------------------------------------------------------------------------------------

QString TQuenlorSQLView::GetSelectedText() const {
  return FSQLEditor->HasSelection() ? FSQLEditor->SelText() : FSQLEditor->Text();
}

// The flags are brought up to date first, so handlers of OnSQLChange find them matching the new
// text.
void TQuenlorSQLView::EditorChanged() {
  UpdateEditorState();
  emit OnSQLChange(this);
}

// A blank is what QString::trimmed takes away: ASCII blanks are decided on the byte, anything else on
// its decoded character.
bool TQuenlorSQLView::AnyNonBlank(long From, long To) const {
  auto* memo = FSQLEditor;
  // Positions count bytes of the document, with To excluded. The scan ends at the first character
  // that is not blank, so it normally reads only the leading blanks, without copying the text; an
  // empty range answers false.
  for (long pos = From; pos < To;) {
    const auto byte = static_cast<unsigned char>(memo->SendScintilla(QsciScintillaBase::SCI_GETCHARAT, pos));
    if (byte < 0x80) {
      // The range from tab to carriage return covers the codes 9 to 13, so line breaks, vertical
      // tabs and form feeds count as blanks too.
      if (!(byte == ' ' || (byte >= '\t' && byte <= '\r')))
        return true;
      ++pos;
      continue;
    }
    // Gives the start of the next character, so a multi-byte one is decoded whole. A no-break
    // space is the two bytes C2 A0: next is pos + 2, trimmed() empties the decoded character, and
    // the scan goes on behind it.
    const long next = memo->SendScintilla(QsciScintillaBase::SCI_POSITIONAFTER, pos);
    // Without progress the loop would never end, so such a position counts as text.
    if (next <= pos)
      return true;
    QByteArray bytes(int(next - pos), '\0');
    for (long i = pos; i < next; ++i)
      bytes[int(i - pos)] = char(memo->SendScintilla(QsciScintillaBase::SCI_GETCHARAT, i));
    const QString character = QString::fromUtf8(bytes);
    if (!character.trimmed().isEmpty())
      return true;
    pos = next;
  }
  return false;
}

// Works out the three flags from the editor's present state. It may be called as often as events
// arrive, since an unchanged result ends without a signal: the second letter of a word flips
// nothing.
void TQuenlorSQLView::UpdateEditorState() {
  auto* memo = FSQLEditor;
  const long length = memo->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
  const bool hasSQL = AnyNonBlank(0, length);
  // With no selection, the selected SQL is the whole text, so its flag follows hasSQL. With only
  // the two leading blanks of "  select 1" selected, hasSQL is true and hasSelected is false.
  bool hasSelected = hasSQL;
  if (memo->HasSelection())
    hasSelected = AnyNonBlank(memo->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART),
                              memo->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND));
  const long line = memo->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION,
                                        memo->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS));
  // The line's end position lies before its line break, so the break is not part of the range.
  const bool hasLine = AnyNonBlank(memo->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line),
                                   memo->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, line));
  if (hasSQL == FHasSQL && hasSelected == FHasSelectedSQL && hasLine == FHasCurrentSQLLine)
    return;
  // All three are stored before the signal, so a handler never sees a mix of old and new flags.
  FHasSQL = hasSQL;
  FHasSelectedSQL = hasSelected;
  FHasCurrentSQLLine = hasLine;
  emit OnChange(this);
}

bool TQuenlorSQLView::eventFilter(QObject* Watched, QEvent* Event) {
  // Does not return: the event still goes on to the base class at the end.
  if (Watched == FFileNameLabel && (Event->type() == QEvent::Resize || Event->type() == QEvent::FontChange))
    UpdateFileNameLabel();
  if (Watched == FSQLEditor || Watched == FSQLEditor->viewport()) {
    switch (Event->type()) {
    case QEvent::MouseButtonPress:
      // The filter runs before the editor handles the press, so these flags still describe the old
      // caret; cursorPositionChanged reports the new one.
      UpdateEditorState();
      // A right press is swallowed, with or without menu entries, so the editor does not act on it
      // and the caret and selection stay as they were for the menu's commands. The focus is
      // therefore set here.
      if (static_cast<QMouseEvent*>(Event)->button() == Qt::RightButton && Watched == FSQLEditor->viewport()) {
        FSQLEditor->setFocus(Qt::MouseFocusReason);
        if (!FSQLPopupMenu->isEmpty())
          FSQLPopupMenu->popup(static_cast<QMouseEvent*>(Event)->globalPosition().toPoint());
        return true;
      }
      break;
    case QEvent::MouseMove:
    case QEvent::KeyRelease:
      // The key or the drag has done its work: the selection and the caret line as they are now.
      UpdateEditorState();
      break;
    case QEvent::ContextMenu:
      // The editor's own menu is replaced by the view's.
      return true;
    default:
      break;
    }
  }
  return TViewPanel::eventFilter(Watched, Event);
}

void TQuenlorSQLView::FilesDropped(QObject*, const QPoint&, const QStringList& Files) {
  // A drop of several files is ignored as a whole; no first one is picked.
  if (Files.size() == 1)
    emit OnDropFile(this, Files.first());
}

// The statement under the caret is worked out on the editor's own characters: an index into the text
// is the caret, whatever letters or line breaks stand before it.
QString TQuenlorSQLView::CurrentStatementAt(const QString& Text, qsizetype Position) {
  // A position outside the text moves to its nearest end. The text is then cut at the caret: the
  // last piece before it is the beginning of the current statement, and splitting that beginning
  // together with the rest finds its end. In "select 1; select 2; select 3" with the caret behind
  // the second "sel", the beginning is that "sel" and the answer is the second statement.
  Position = std::clamp<qsizetype>(Position, 0, Text.size());
  QString before = Text.left(Position);
  QString after = Text.mid(Position);
  QStringList pieces;
  SplitSQL(before, pieces);
  if (pieces.isEmpty())
    before.clear();
  else {
    before = pieces.last();
    // A piece that ends in a semicolon is complete, so the caret stands behind it and the
    // statement that follows is meant. Behind the last semicolon of a script nothing follows, and
    // the answer is empty.
    if (before.endsWith(QLatin1Char(';')))
      before.clear();
  }
  // The rest is not split alone: with the caret inside a quoted text, it would be read as if the
  // quote had never been opened, and a semicolon within the quotes could end the statement.
  SplitSQL(before + after, pieces);
  // Takes off the beginning that is already in before, so that the return value does not contain
  // it twice.
  after = pieces.isEmpty() ? QString() : pieces.first().mid(before.size());
  return before + after;
}

void TQuenlorSQLView::GetCurrentSQLStatement(QObject*, QString* SQL) {
  if (SQL)
    *SQL = CurrentStatementAt(FSQLEditor->Text(), FSQLEditor->CaretPos());
}

void TQuenlorSQLView::GetSQL(QObject*, QString* SQL) {
  if (SQL)
    *SQL = FSQLEditor->Text();
}

void TQuenlorSQLView::GetSelectedSQL(QObject*, QString* SQL) {
  if (SQL)
    *SQL = GetSelectedText();
}

void TQuenlorSQLView::GetCurrentSQLLine(QObject*, QString* SQL) {
  if (SQL)
    *SQL = CurrentSQLLine();
}

void TQuenlorSQLView::HighlightersChange(QObject*) { FSQLEditor->ApplyLook(); }

// ---- Runs and Stop --------------------------------------------------------------------------------

TDLSQLiteDatabase* TQuenlorSQLView::CurrentConnection() const {
  // Null stands for no list, no current entry or an entry without a database; QueryStarted hands
  // it to Begin as it is.
  if (!FMetadataList)
    return nullptr;
  TDLSQLiteMetadata* metadata = FMetadataList->CurrentMetadata();
  if (!metadata || !metadata->Database())
    return nullptr;
  return metadata->Database();
}

bool TQuenlorSQLView::QueryInProgress() const { return FStop->Running(); }

void TQuenlorSQLView::QueryStarted(QObject*) { FStop->Begin(CurrentConnection()); }

void TQuenlorSQLView::RefreshStarted(QObject*) {
  // A refresh runs on the database of the shown result, which need not be the list's current one.
  // With no data set, or one of another class, the cast gives null and Begin gets no connection.
  auto* result = dynamic_cast<TDLSQLDataSet*>(FDataSource->DataSet());
  FStop->Begin(result ? result->Database() : nullptr);
}

void TQuenlorSQLView::RefreshStopped(QObject*) { FStop->End(); }

void TQuenlorSQLView::QueryStopped(QObject*) {
  // Comes first, so the run no longer counts as in progress when the pane opens and the focus
  // moves.
  FStop->End();
  TDataSet* dataSet = FDataSource->DataSet();
  // A pane lower than three text boxes is taken as closed. With a text box height of 21 the limit
  // is 63: a pane of 0 opens to half the view, and one the user has dragged to 100 keeps its
  // height.
  if (dataSet && dataSet->Active() && AlignSize(FBottomPanel) < 3 * GetUxGuide()->GetTextBoxHeight())
    ShowSQLResults(this);
  try {
    if (FSQLEditor->isVisible() && FSQLEditor->isEnabled())
      FSQLEditor->setFocus(Qt::OtherFocusReason);
  } catch (...) {
    // A focus refused is no failure of the run.
  }
}

void TQuenlorSQLView::ShowSQLResults(QObject*) { SetAlignSize(FBottomPanel, height() / 2); }

// ---- Result pane ----------------------------------------------------------------------------------

void TQuenlorSQLView::ApplyShowResults() { FResults->ApplyShowResults(); }

void TQuenlorSQLView::ShowTextResults() { FResults->ShowTextResults(); }

// ---- Layout ---------------------------------------------------------------------------------------

void TQuenlorSQLView::AfterBinding() {
  // Without the settings service the cast gives null, and the menu gets no list of recent scripts.
  if (QObject* settings = dynamic_cast<QObject*>(TryGetService<IQuenlorBaseSettings>().get()))
    AddRecentFilesLists(FSQLPopupMenu, QStringLiteral("OpenRecentSQLScript"),
                        TFileNameProc(this, &TQuenlorSQLView::RecentScriptChosen), settings,
                        QStringLiteral("RecentSQLScripts"));
}

void TQuenlorSQLView::RecentScriptChosen(const QString& FileName) { emit OnOpenRecentSQLScript(this, FileName); }

// Sets sizes and margins from the guide's values alone, so it can run again at every resize and
// guide change. It leaves the bottom panel's size out, or each resize would undo the height the
// user gave the results.
void TQuenlorSQLView::LayoutControls() {
  std::shared_ptr<IUxGuide> guide = GetUxGuide();
  const int h = guide->GetSpacingSmallestSpaceBetweenControlsHorz();
  const int v = guide->GetSpacingSmallestSpaceBetweenControlsVert();
  const int button = guide->GetCommandButtonHeight();
  SetControlMargins(FSQLEditorPanel, h, v, h, 0);
  // At least 8 pixels, so that the splitter can be grabbed: a guide value of 5 becomes 8, and 12
  // stays 12.
  SetAlignSize(FSplitter, std::max(guide->GetDefaultSplitterHeight(), 8));
  SetControlMargins(FSplitter, 0, 0, 0, 0);
  SetAlignSize(FButtonsPanel, button);
  SetControlMargins(FButtonsPanel, 0, v, 0, v);
  for (QWidget* w :
       {static_cast<QWidget*>(FNavigator), static_cast<QWidget*>(FExecuteButton), static_cast<QWidget*>(FStopButton)})
    SetControlMargins(w, h, 0, 0, 0);
  // Reckons with square buttons, as wide as the row is high: 6 buttons at a height of 25 need 150.
  SetAlignSize(FNavigator, FNavigator->ButtonCount() * button);
  SetControlMargins(FGrid, h, v, h, v);
  SetControlMargins(FTextResults, h, v, h, v);
  SetControlMargins(FFileNameLabel, h, 0, h, 0);
}

void TQuenlorSQLView::FirstLayout() {
  // The editor fills what the result pane leaves, so a view made hidden gets its editor at the first
  // real layout without a size of its own.
  if (!FInitialized && FTopPanel->contentsRect().height() > 0)
    FInitialized = true;
  LayoutControls();
}

void TQuenlorSQLView::GuideChanged(QObject*, const QString&) { LayoutControls(); }

void TQuenlorSQLView::resizeEvent(QResizeEvent* Event) {
  TViewPanel::resizeEvent(Event);
  FirstLayout();
}

QWidget* TQuenlorSQLView::GetDefaultControl() { return FSQLEditor; }

void TQuenlorSQLView::DisplayChanged() {
  TViewPanel::DisplayChanged();
  FirstLayout();
}

// Makes the pointer type known to Qt's meta-type system, where it can then be found by its name.
void SQLViewModuleStart() { qRegisterMetaType<TQuenlorSQLView*>(); }
