/*
 * Builds the find dialog, the replace dialog derived from it and the small confirmation asked for
 * each replacement. A caller seeds a dialog through its setters, shows it modally and reads the
 * getters after OK; closing with OK first moves the typed texts to the top of their histories.
 * Derived dialogs add rows above the options and name their labels and histories through virtual
 * methods. The confirmation has no layout: it computes its own size and its place beside the
 * match, and one instance at a time is reachable through a global pointer.
 */
#include "SearchDialogs.h"

#include "Button.h"
#include "CheckBox.h"
#include "ComboBox.h"
#include "GroupBox.h"
#include "Labels.h"
#include "RadioButton.h"
#include "UI.UxGuide.Intf.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Applied when a history is written out as text; a drop-down list itself may hold more entries.
constexpr int cHistorySize = 10;

// The box belongs to Parent and is appended to Layout, so the order of the calls is the order on
// screen.
TDroqCheckBox* AddCheckBox(QWidget* Parent, QVBoxLayout* Layout, const char* Name, const QString& Caption) {
  auto* box = new TDroqCheckBox(Parent);
  box->setObjectName(QLatin1String(Name));
  box->SetCaption(Caption);
  box->setFixedHeight(GetUxGuide()->GetCheckBoxHeight());
  Layout->addWidget(box);
  return box;
}

// Result is the modal result the button carries, which callers compare with what ShowModal
// answers. The guide's command width is set as the minimum, leaving a longer caption room to widen
// the button.
TDroqButton* MakeButton(QWidget* Parent, const char* Name, const QString& Caption, int Result) {
  const std::shared_ptr<IUxGuide> guide = GetUxGuide();
  auto* button = new TDroqButton(Parent);
  button->setObjectName(QLatin1String(Name));
  button->SetCaption(Caption);
  button->SetModalResult(Result);
  button->resize(guide->GetCommandButtonWidth(), guide->GetCommandButtonHeight());
  button->setMinimumWidth(guide->GetCommandButtonWidth());
  button->setFixedHeight(guide->GetCommandButtonHeight());
  button->SetAutoWidth(true);
  return button;
}

// The live confirmation dialog, or null. Its constructor sets it and its destructor clears it, so
// deleting the dialog is enough to reset it.
TConfirmReplaceDialog* GConfirmReplaceDialog = nullptr;

} // namespace

// Takes both kinds of line break and drops one empty entry at the end, so "a\r\nb\r\n" gives two
// entries, a and b, and an empty text gives none.
QStringList HistoryLines(const QString& Text) {
  QString text = Text;
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  QStringList lines = text.split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();
  return lines;
}

// The newest entries come first, so the cut drops the oldest: of 12 entries the first 10 remain.
// The result has no closing line break, and HistoryLines reads it back to the same entries.
QString HistoryText(const QStringList& Entries) { return Entries.mid(0, cHistorySize).join(QLatin1String("\r\n")); }

// An empty text leaves the list and the box alone. Otherwise the first entry equal under
// Sensitivity is removed and the text as typed goes on top: "b" typed over a, b, c gives b, a, c.
// Without regard to case, "foo" replaces an old "Foo", so the new spelling wins.
void MoveToHistoryTop(TDroqComboBox* ComboBox, const QString& Text, Qt::CaseSensitivity Sensitivity) {
  if (Text.isEmpty())
    return;
  QStringList items = ComboBox->Items();
  for (qsizetype i = 0; i < items.size(); ++i)
    if (items.at(i).compare(Text, Sensitivity) == 0) {
      items.removeAt(i);
      break;
    }
  items.prepend(Text);
  ComboBox->SetItems(items);
  // Set again after the items, so that the box shows the typed text whatever replacing the list
  // did to it.
  ComboBox->SetText(Text);
}

// ---- The find dialog --------------------------------------------------------------------------------

TfrmTextSearchDialog::TfrmTextSearchDialog(QWidget* Owner) : TViewForm(Owner) {
  const std::shared_ptr<IUxGuide> guide = GetUxGuide();
  setFont(guide->GetMainFont());
  SetCaption(QStringLiteral("Search Text"));
  SetPosition(poOwnerFormCenter);
  auto* form = new QVBoxLayout(this);
  // The form itself has no margins, as each row and panel brings its own; an inserted row then
  // needs no correction here.
  form->setContentsMargins(0, 0, 0, 0);
  form->setSpacing(0);
  // The dialog keeps the size its layout asks for, so it grows by itself when a derived dialog
  // inserts a row, and the user cannot resize it.
  form->setSizeConstraint(QLayout::SetFixedSize);

  FTopPanel = MakeComboRow(QStringLiteral("Search for:"), FSearchForLabel, FSearchTextComboBox,
                           guide->GetSpacingDialogBoxMarginVert());
  FTopPanel->setObjectName(QStringLiteral("FTopPanel"));
  FSearchTextComboBox->setObjectName(QStringLiteral("FSearchTextComboBox"));
  form->addWidget(FTopPanel);

  FMiddlePanel = new QWidget(this);
  FMiddlePanel->setObjectName(QStringLiteral("FMiddlePanel"));
  auto* middle = new QHBoxLayout(FMiddlePanel);
  const int margin = guide->GetSpacingDialogBoxMarginHorz();
  // Exactly two command buttons and the gap between them. Both columns take this width, so OK and
  // Cancel fill the right one: buttons of 75 with a gap of 6 give 156.
  const int optionsWidth = 2 * guide->GetCommandButtonWidth() + guide->GetSpacingBetweenButtonsHorz();
  middle->setContentsMargins(margin, guide->GetSpacingUnrelatedControlsVert(), margin,
                             guide->GetSpacingDialogBoxMarginVert());
  middle->setSpacing(guide->GetSpacingUnrelatedControlsHorz());

  FSearchOptionsGroupBox = new TDroqGroupBox(FMiddlePanel);
  FSearchOptionsGroupBox->setObjectName(QStringLiteral("FSearchOptionsGroupBox"));
  FSearchOptionsGroupBox->SetCaption(QStringLiteral("Options"));
  FSearchOptionsGroupBox->setFixedWidth(optionsWidth);
  auto* options = new QVBoxLayout(FSearchOptionsGroupBox);
  options->setContentsMargins(guide->GetSpacingFromLeftEdgeOfGroupBoxHorz(),
                              guide->GetSpacingFirstControlInGroupBoxVert(), 0,
                              2 * guide->GetSpacingLastControlInGroupBoxVert());
  options->setSpacing(guide->GetSpacingBetweenControlsInGroupBoxVert());
  FSearchCaseSensitiveCheckBox =
      AddCheckBox(FSearchOptionsGroupBox, options, "FSearchCaseSensitiveCheckBox", QStringLiteral("Case sensitive"));
  FSearchWholeWordsCheckBox =
      AddCheckBox(FSearchOptionsGroupBox, options, "FSearchWholeWordsCheckBox", QStringLiteral("Whole words only"));
  FSearchFromCursorCheckBox =
      AddCheckBox(FSearchOptionsGroupBox, options, "FSearchFromCursorCheckBox", QStringLiteral("Search from cursor"));
  FSearchSelectedOnlyCheckBox =
      AddCheckBox(FSearchOptionsGroupBox, options, "FSearchSelectedOnlyCheckBox", QStringLiteral("Selected text only"));
  FRegularExpressionCheckBox =
      AddCheckBox(FSearchOptionsGroupBox, options, "FRegularExpressionCheckBox", QStringLiteral("Regular expression"));
  // Takes up spare height below the boxes, so they stay together at the top of the group.
  options->addStretch();
  middle->addWidget(FSearchOptionsGroupBox, 0, Qt::AlignTop);

  FRightPanel = new QWidget(FMiddlePanel);
  FRightPanel->setObjectName(QStringLiteral("FRightPanel"));
  FRightPanel->setFixedWidth(optionsWidth);
  auto* right = new QVBoxLayout(FRightPanel);
  right->setContentsMargins(0, 0, 0, 0);
  right->setSpacing(guide->GetSpacingUnrelatedControlsVert());
  FSearchDirectionRadioGroup = new TDroqGroupBox(FRightPanel);
  FSearchDirectionRadioGroup->setObjectName(QStringLiteral("FSearchDirectionRadioGroup"));
  FSearchDirectionRadioGroup->SetCaption(QStringLiteral("Direction"));
  FSearchDirectionRadioGroup->setFixedHeight(4 * guide->GetCheckBoxHeight());
  auto* direction = new QVBoxLayout(FSearchDirectionRadioGroup);
  direction->setContentsMargins(guide->GetSpacingFromLeftEdgeOfGroupBoxHorz(),
                                guide->GetSpacingFirstControlInGroupBoxVert(), 0, 0);
  FForwardRadioButton = new TDroqRadioButton(FSearchDirectionRadioGroup);
  FForwardRadioButton->setObjectName(QStringLiteral("FForwardRadioButton"));
  FForwardRadioButton->SetCaption(QStringLiteral("Forward"));
  // Forward is the starting choice, so one of the two buttons is checked even when no caller sets
  // a direction.
  FForwardRadioButton->SetChecked(true);
  FBackwardRadioButton = new TDroqRadioButton(FSearchDirectionRadioGroup);
  FBackwardRadioButton->setObjectName(QStringLiteral("FBackwardRadioButton"));
  FBackwardRadioButton->SetCaption(QStringLiteral("Backward"));
  direction->addWidget(FForwardRadioButton);
  direction->addWidget(FBackwardRadioButton);
  right->addWidget(FSearchDirectionRadioGroup);
  // Pushes the button row to the bottom of the right column, however tall the options group beside
  // it is.
  right->addStretch();

  // The button row is part of the right column, below the direction group, not a row of the form.
  FBottomPanel = new QWidget(FRightPanel);
  FBottomPanel->setObjectName(QStringLiteral("FBottomPanel"));
  auto* bottom = new QHBoxLayout(FBottomPanel);
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->setSpacing(guide->GetSpacingBetweenButtonsHorz());
  bottom->addStretch();
  FOKButton = MakeButton(FBottomPanel, "FOKButton", QStringLiteral("OK"), mrOk);
  FOKButton->SetDefault(true);
  FCancelButton = MakeButton(FBottomPanel, "FCancelButton", QStringLiteral("Cancel"), mrCancel);
  FCancelButton->SetCancel(true);
  bottom->addWidget(FOKButton);
  bottom->addWidget(FCancelButton);
  right->addWidget(FBottomPanel);
  middle->addWidget(FRightPanel);
  form->addWidget(FMiddlePanel);

  FSearchTextComboBox->setFocus();
}

// Label and ComboBox are outputs: the new controls are stored in the caller's pointers. The row is
// a child of the dialog but is in no layout yet; the caller has to add it. TopMargin is added to
// the fixed row height, so the box keeps its full height.
QWidget* TfrmTextSearchDialog::MakeComboRow(const QString& Caption, TDroqLabel*& Label, TDroqComboBox*& ComboBox,
                                            int TopMargin) {
  const std::shared_ptr<IUxGuide> guide = GetUxGuide();
  auto* row = new QWidget(this);
  row->setFixedHeight(guide->GetTextBoxHeight() + TopMargin);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(guide->GetSpacingDialogBoxMarginHorz(), TopMargin, guide->GetSpacingDialogBoxMarginHorz(),
                             0);
  layout->setSpacing(guide->GetSpacingTextLabelHorz());
  Label = new TDroqLabel(row);
  Label->SetCaption(Caption);
  ComboBox = new TDroqComboBox(row);
  ComboBox->SetStyle(csDropDown);
  ComboBox->setFixedHeight(guide->GetTextBoxHeight());
  // Pressing Enter must not add the text to the list by itself; entries come from the histories
  // and from MoveToHistoryTop on OK.
  ComboBox->setInsertPolicy(QComboBox::NoInsert);
  Label->setBuddy(ComboBox);
  layout->addWidget(Label);
  layout->addWidget(ComboBox, 1);
  return row;
}

// The cast relies on the constructor having installed a QVBoxLayout. The middle panel's index is
// looked up at each call, so rows inserted one after another appear in the order of the calls,
// between the search row and the options.
void TfrmTextSearchDialog::InsertRow(QWidget* Row) {
  auto* form = static_cast<QVBoxLayout*>(layout());
  form->insertWidget(form->indexOf(FMiddlePanel), Row);
}

// A derived dialog with further rows overrides this and lists its labels too; one left out would
// keep its own width and its drop-down would not line up.
QList<TDroqLabel*> TfrmTextSearchDialog::RowLabels() const { return {FSearchForLabel}; }

void TfrmTextSearchDialog::LayoutDialog() {
  // The row labels share the width of the widest, so the drop-downs line up.
  int width = 0;
  // Captions 60 and 75 pixels wide both end up 75. The first loop must finish before the second,
  // as the widest label may be the last.
  for (TDroqLabel* label : RowLabels())
    width = std::max(width, label->fontMetrics().horizontalAdvance(label->Caption()));
  for (TDroqLabel* label : RowLabels())
    label->setFixedWidth(width);
}

// Widths are set here rather than in the constructor: by now the derived constructor has added its
// rows, and the virtual call reaches its list of labels.
void TfrmTextSearchDialog::showEvent(QShowEvent* Event) {
  LayoutDialog();
  TViewForm::showEvent(Event);
}

// Letter case counts here, so "Foo" and "foo" stay two entries, unlike the replacement history.
void TfrmTextSearchDialog::UpdateHistories() {
  MoveToHistoryTop(FSearchTextComboBox, FSearchTextComboBox->Text(), Qt::CaseSensitive);
}

// The histories are updated before the base class closes the dialog, so a caller that reads them
// after ShowModal gets the text just used on top. Other results leave the lists as they were.
void TfrmTextSearchDialog::done(int Result) {
  if (Result == mrOk)
    UpdateHistories();
  TViewForm::done(Result);
}

bool TfrmTextSearchDialog::SearchBackwards() const { return FBackwardRadioButton->isChecked(); }
// Checks one button and relies on the pair excluding each other; nothing here unchecks the other
// one.
void TfrmTextSearchDialog::SetSearchBackwards(bool Value) {
  (Value ? FBackwardRadioButton : FForwardRadioButton)->SetChecked(true);
}
bool TfrmTextSearchDialog::SearchCaseSensitive() const { return FSearchCaseSensitiveCheckBox->isChecked(); }
void TfrmTextSearchDialog::SetSearchCaseSensitive(bool Value) { FSearchCaseSensitiveCheckBox->SetChecked(Value); }
bool TfrmTextSearchDialog::SearchFromCursor() const { return FSearchFromCursorCheckBox->isChecked(); }
void TfrmTextSearchDialog::SetSearchFromCursor(bool Value) { FSearchFromCursorCheckBox->SetChecked(Value); }
bool TfrmTextSearchDialog::SearchInSelectionOnly() const { return FSearchSelectedOnlyCheckBox->isChecked(); }
void TfrmTextSearchDialog::SetSearchInSelectionOnly(bool Value) { FSearchSelectedOnlyCheckBox->SetChecked(Value); }
bool TfrmTextSearchDialog::SearchWholeWords() const { return FSearchWholeWordsCheckBox->isChecked(); }
void TfrmTextSearchDialog::SetSearchWholeWords(bool Value) { FSearchWholeWordsCheckBox->SetChecked(Value); }
bool TfrmTextSearchDialog::SearchRegularExpression() const { return FRegularExpressionCheckBox->isChecked(); }
void TfrmTextSearchDialog::SetSearchRegularExpression(bool Value) { FRegularExpressionCheckBox->SetChecked(Value); }
QString TfrmTextSearchDialog::SearchText() const { return FSearchTextComboBox->Text(); }
void TfrmTextSearchDialog::SetSearchText(const QString& Value) { FSearchTextComboBox->SetText(Value); }
// Cut to the history limit on the way out; the drop-down keeps its entries.
QString TfrmTextSearchDialog::SearchTextHistory() const { return HistoryText(FSearchTextComboBox->Items()); }
// Keeps the typed text across the change of items, so text and history can be seeded in either
// order.
void TfrmTextSearchDialog::SetSearchTextHistory(const QString& Value) {
  const QString text = FSearchTextComboBox->Text();
  FSearchTextComboBox->SetItems(HistoryLines(Value));
  FSearchTextComboBox->SetText(text);
}

// ---- The replace dialog -----------------------------------------------------------------------------

TfrmTextReplaceDialog::TfrmTextReplaceDialog(QWidget* Owner) : TfrmTextSearchDialog(Owner) {
  SetCaption(QStringLiteral("Replace Text"));
  FReplacePanel = MakeComboRow(QStringLiteral("Replace with:"), FReplaceWithLabel, FReplaceTextComboBox,
                               GetUxGuide()->GetSpacingUnrelatedControlsVert());
  FReplacePanel->setObjectName(QStringLiteral("FReplacePanel"));
  FReplaceTextComboBox->setObjectName(QStringLiteral("FReplaceTextComboBox"));
  InsertRow(FReplacePanel);
  // Qt tabs through widgets in the order they were created, which would put this box after the
  // buttons; this moves it right behind the search text.
  setTabOrder(FSearchTextComboBox, FReplaceTextComboBox);
}

QList<TDroqLabel*> TfrmTextReplaceDialog::RowLabels() const { return {FSearchForLabel, FReplaceWithLabel}; }

// An empty replacement, which deletes the matches, is valid but does not enter the history, since
// MoveToHistoryTop passes over empty texts.
void TfrmTextReplaceDialog::UpdateHistories() {
  TfrmTextSearchDialog::UpdateHistories();
  // A replacement typed anew in another letter case takes the place of the old entry.
  MoveToHistoryTop(FReplaceTextComboBox, FReplaceTextComboBox->Text(), Qt::CaseInsensitive);
}

QString TfrmTextReplaceDialog::ReplaceText() const { return FReplaceTextComboBox->Text(); }
void TfrmTextReplaceDialog::SetReplaceText(const QString& Value) { FReplaceTextComboBox->SetText(Value); }
QString TfrmTextReplaceDialog::ReplaceTextHistory() const { return HistoryText(FReplaceTextComboBox->Items()); }
// As with the search history, the typed text is put back after the items are replaced.
void TfrmTextReplaceDialog::SetReplaceTextHistory(const QString& Value) {
  const QString text = FReplaceTextComboBox->Text();
  FReplaceTextComboBox->SetItems(HistoryLines(Value));
  FReplaceTextComboBox->SetText(text);
}

// ---- The confirmation -------------------------------------------------------------------------------

TConfirmReplaceDialog* ConfirmReplaceDialog() { return GConfirmReplaceDialog; }

// Construction registers the dialog as the current one, so create another only when
// ConfirmReplaceDialog answers null, as the replace run does.
TConfirmReplaceDialog::TConfirmReplaceDialog(QWidget* Owner) : TViewForm(Owner) {
  GConfirmReplaceDialog = this;
  const std::shared_ptr<IUxGuide> guide = GetUxGuide();
  setFont(guide->GetMainFont());
  SetCaption(QStringLiteral("Confirm replace"));
  SetPosition(poDesigned);
  // A starting size; LayoutAndPlace replaces it with one that fits the question and the buttons.
  resize(328, 102);

  FTopPanel = new QWidget(this);
  FTopPanel->setObjectName(QStringLiteral("FTopPanel"));
  auto* image = new QLabel(FTopPanel);
  image->setObjectName(QStringLiteral("FImage"));
  image->setAlignment(Qt::AlignCenter);
  const QIcon icon = style()->standardIcon(QStyle::SP_MessageBoxQuestion);
  image->setPixmap(icon.pixmap(32, 32));
  FImage = image;
  FConfirmationLabel = new TDroqLabel(FTopPanel);
  FConfirmationLabel->setObjectName(QStringLiteral("FConfirmationLabel"));
  FConfirmationLabel->setFont(guide->GetMainFont());

  FBottomPanel = new QWidget(this);
  FBottomPanel->setObjectName(QStringLiteral("FBottomPanel"));
  // The four results are what the replace run switches on: yes replaces one, no skips it, yes to
  // all replaces the rest and cancel stops.
  FReplaceButton = MakeButton(FBottomPanel, "FReplaceButton", QStringLiteral("&Yes"), mrYes);
  FReplaceButton->SetDefault(true);
  FSkipButton = MakeButton(FBottomPanel, "FSkipButton", QStringLiteral("&No"), mrNo);
  FCancelButton = MakeButton(FBottomPanel, "FCancelButton", QStringLiteral("&Cancel"), mrCancel);
  FCancelButton->SetCancel(true);
  FReplaceAllButton = MakeButton(FBottomPanel, "FReplaceAllButton", QStringLiteral("Yes to &all"), mrYesToAll);
}

// The check keeps an older dialog's end from clearing the pointer to a newer one.
TConfirmReplaceDialog::~TConfirmReplaceDialog() {
  if (GConfirmReplaceDialog == this)
    GConfirmReplaceDialog = nullptr;
}

// The question as displayed, which may be a shortened form of the found text.
QString TConfirmReplaceDialog::Question() const { return FConfirmationLabel->Caption(); }

// Coordinates are global screen positions: X is the left edge of the match, Y1 the top of its line
// and Y2 the bottom. They are kept for LayoutAndPlace, which runs here and again on showing, so
// call this before each ShowModal.
void TConfirmReplaceDialog::PrepareShow(const QRect& EditorRect, int X, int Y1, int Y2, const QString& Text) {
  FEditorRect = EditorRect;
  FX = X;
  FY1 = Y1;
  FY2 = Y2;
  QString question = QStringLiteral("Replace this occurrence of \"%1\"?").arg(Text);
  const QFontMetrics metrics(GetUxGuide()->GetMainFont());
  const QScreen* screen = QApplication::primaryScreen();
  const int screenWidth = screen ? screen->geometry().width() : 1024;
  // The widest question allowed: on a screen 1920 wide, (1920 - 80) * 8 / 10 = 1472 pixels.
  const int limit = ((screenWidth - 80) * 8) / 10;
  // At least 1, so that the division below cannot be by zero.
  const int width = std::max(1, metrics.horizontalAdvance(question));
  const double ratio = double(limit) / width;
  if (ratio < 1) {
    // Takes off the closing quote and question mark, which come back after the dots. A question of
    // 100 characters and 2944 pixels has ratio 0.5: 98 remain, 49 are kept and the ending is
    // added. The cut assumes an average character width, so the result is close to the limit
    // rather than exact.
    question.chop(2);
    // Halves round to even, as the default rounding mode does.
    const auto keep = qsizetype(std::nearbyint(double(question.size()) * ratio));
    question = question.left(keep) + QStringLiteral("...\"?");
  }
  FConfirmationLabel->SetCaption(question);
  LayoutAndPlace();
}

// Sizes the dialog from its contents, sets each child's geometry by hand and then moves the
// window. It reads the caption and the stored match position, so both must be set first.
void TConfirmReplaceDialog::LayoutAndPlace() {
  const std::shared_ptr<IUxGuide> guide = GetUxGuide();
  const int margin = guide->GetSpacingDialogBoxMarginHorz();
  const int between = guide->GetSpacingBetweenButtonsHorz();
  const int buttonHeight = guide->GetCommandButtonHeight();
  // The button row.
  QList<TDroqButton*> buttons = {FReplaceButton, FSkipButton, FCancelButton, FReplaceAllButton};
  // Both outer margins and the three gaps between four buttons; the loop adds the widths. With
  // margins of 10, gaps of 6 and buttons of 75 the row needs 20 + 18 + 300 = 338.
  int buttonsWidth = 2 * margin + 3 * between;
  for (TDroqButton* button : buttons) {
    // The ampersand marks the shortcut letter and is not drawn, so it is left out of the measured
    // text.
    const int text = button->fontMetrics().horizontalAdvance(button->text().remove(QLatin1Char('&')));
    button->resize(std::max(guide->GetCommandButtonWidth(), text + 2 * guide->GetHorzBaseUnits()), buttonHeight);
    buttonsWidth += button->width();
  }
  // The message row.
  const int iconWidth = 32;
  const int labelWidth = FConfirmationLabel->fontMetrics().horizontalAdvance(FConfirmationLabel->Caption());
  const int messageWidth = margin + iconWidth + guide->GetSpacingUnrelatedControlsHorz() + labelWidth + margin;
  // Never lower than 64, which leaves room above and below the 32 pixel icon.
  const int messageHeight =
      std::max(64, guide->GetTextLabelHeight() + guide->GetSpacingFirstControlInGroupBoxVert() +
                       guide->GetSpacingLastControlInGroupBoxVert());
  // The wider of the two rows decides, so neither the question nor the buttons are cut off.
  const int clientWidth = std::max(buttonsWidth, messageWidth);
  // The buttons sit at the top of their panel, so the added margin becomes the space below them.
  const int buttonRowHeight = buttonHeight + guide->GetSpacingDialogBoxMarginVert();
  const int clientHeight = messageHeight + buttonRowHeight;
  setFixedSize(clientWidth, clientHeight);

  FTopPanel->setGeometry(0, 0, clientWidth, messageHeight);
  FImage->setGeometry(margin, 0, iconWidth, messageHeight);
  FConfirmationLabel->setGeometry(margin + iconWidth + guide->GetSpacingUnrelatedControlsHorz(), 0, labelWidth,
                                  messageHeight);
  FBottomPanel->setGeometry(0, messageHeight, clientWidth, buttonRowHeight);
  // Centres the buttons when the message is wider: in a client width of 400, a row needing 338
  // starts at 10 + 31 = 41.
  int x = margin + (clientWidth - buttonsWidth) / 2;
  for (TDroqButton* button : buttons) {
    button->move(x, 0);
    x += button->width() + between;
  }

  // Beside the match: from its left edge when the dialog fits the editor, else centred on it; above the
  // line when the match is in the lower third of the editor, below it otherwise.
  int left = 0;
  if (clientWidth < FEditorRect.width()) {
    left = FX;
    // Shifted left just enough to end at the editor's right edge: a dialog 338 wide at 800, with
    // the edge at 1000, moves to 662. Being narrower than the editor, it does not pass the left
    // edge.
    if (left + clientWidth > FEditorRect.right())
      left = FEditorRect.right() - clientWidth;
  } else {
    left = FEditorRect.left() + (FEditorRect.width() - clientWidth) / 2;
  }
  // For an editor from 100 with height 600 the limit is 500. A line from 504 to 520 is past it, so
  // a dialog 98 high goes to 504 - 98 - 4 = 402. The 4 pixels keep it clear of the match's line.
  const int top = FY2 > FEditorRect.top() + 2 * FEditorRect.height() / 3 ? FY1 - clientHeight - 4 : FY2 + 4;
  move(left, top);
}

// Repeated after the base class has handled the event, so the size and place worked out here are
// applied last.
void TConfirmReplaceDialog::showEvent(QShowEvent* Event) {
  TViewForm::showEvent(Event);
  LayoutAndPlace();
}
