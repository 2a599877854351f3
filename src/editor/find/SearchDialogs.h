#pragma once
// The find and replace dialogs of the code editors; the data search dialog derives from the find
// dialog. Each keeps its drop-down histories: on OK the typed text moves to the top of its list.

#include "ViewForm.h"

#include <QStringList>

class QWidget;
class TDroqButton;
class TDroqCheckBox;
class TDroqComboBox;
class TDroqGroupBox;
class TDroqLabel;
class TDroqRadioButton;

// The lines of a history text (CR LF or LF between entries), and the first ten entries joined by CR LF.
QStringList HistoryLines(const QString& Text);
QString HistoryText(const QStringList& Entries);
// Moves Text to the top of the drop-down's list; an entry equal to it goes first (letter case
// counting or not), and the drop-down shows Text again. An empty text changes nothing.
void MoveToHistoryTop(TDroqComboBox* ComboBox, const QString& Text, Qt::CaseSensitivity Sensitivity);

class TfrmTextSearchDialog : public TViewForm {
  Q_OBJECT

public:
  explicit TfrmTextSearchDialog(QWidget* Owner = nullptr);

  bool SearchBackwards() const;
  void SetSearchBackwards(bool Value);
  bool SearchCaseSensitive() const;
  void SetSearchCaseSensitive(bool Value);
  bool SearchFromCursor() const;
  void SetSearchFromCursor(bool Value);
  bool SearchInSelectionOnly() const;
  void SetSearchInSelectionOnly(bool Value);
  bool SearchWholeWords() const;
  void SetSearchWholeWords(bool Value);
  bool SearchRegularExpression() const;
  void SetSearchRegularExpression(bool Value);
  QString SearchText() const;
  void SetSearchText(const QString& Value);
  QString SearchTextHistory() const;
  void SetSearchTextHistory(const QString& Value);

  QWidget* FTopPanel = nullptr;
  TDroqLabel* FSearchForLabel = nullptr;
  TDroqComboBox* FSearchTextComboBox = nullptr;
  QWidget* FMiddlePanel = nullptr;
  TDroqGroupBox* FSearchOptionsGroupBox = nullptr;
  TDroqCheckBox* FSearchCaseSensitiveCheckBox = nullptr;
  TDroqCheckBox* FSearchWholeWordsCheckBox = nullptr;
  TDroqCheckBox* FSearchFromCursorCheckBox = nullptr;
  TDroqCheckBox* FSearchSelectedOnlyCheckBox = nullptr;
  TDroqCheckBox* FRegularExpressionCheckBox = nullptr;
  QWidget* FRightPanel = nullptr;
  TDroqGroupBox* FSearchDirectionRadioGroup = nullptr;
  TDroqRadioButton* FForwardRadioButton = nullptr;
  TDroqRadioButton* FBackwardRadioButton = nullptr;
  QWidget* FBottomPanel = nullptr;
  TDroqButton* FOKButton = nullptr;
  TDroqButton* FCancelButton = nullptr;

protected:
  // Builds the rows; a derived dialog adds its own rows between the top and the middle panel.
  void InsertRow(QWidget* Row);
  // The labels whose width the rows share, widest first or not.
  virtual QList<TDroqLabel*> RowLabels() const;
  // On OK the histories take the typed texts.
  virtual void UpdateHistories();
  void done(int Result) override;
  void showEvent(QShowEvent* Event) override;
  // A row of a label and an editable drop-down, as the search row.
  QWidget* MakeComboRow(const QString& Caption, TDroqLabel*& Label, TDroqComboBox*& ComboBox, int TopMargin);

private:
  void LayoutDialog();
};

class TfrmTextReplaceDialog : public TfrmTextSearchDialog {
  Q_OBJECT

public:
  explicit TfrmTextReplaceDialog(QWidget* Owner = nullptr);

  QString ReplaceText() const;
  void SetReplaceText(const QString& Value);
  QString ReplaceTextHistory() const;
  void SetReplaceTextHistory(const QString& Value);

  QWidget* FReplacePanel = nullptr;
  TDroqLabel* FReplaceWithLabel = nullptr;
  TDroqComboBox* FReplaceTextComboBox = nullptr;

protected:
  QList<TDroqLabel*> RowLabels() const override;
  void UpdateHistories() override;
};

// The question before one replacement: "Replace this occurrence of "x"?", placed beside the match.
class TConfirmReplaceDialog : public TViewForm {
  Q_OBJECT

public:
  explicit TConfirmReplaceDialog(QWidget* Owner = nullptr);
  ~TConfirmReplaceDialog() override;

  // EditorRect: the editor's client area; X the found text's left edge, Y1 and Y2 the top and bottom
  // of its line; all in screen coordinates. Sets the question for Text, cut to fit the screen.
  void PrepareShow(const QRect& EditorRect, int X, int Y1, int Y2, const QString& Text);
  QString Question() const;
  // Sizes the dialog for its question and puts it beside the match (done again when it shows).
  void LayoutAndPlace();

  QWidget* FTopPanel = nullptr;
  QWidget* FImage = nullptr;
  TDroqLabel* FConfirmationLabel = nullptr;
  QWidget* FBottomPanel = nullptr;
  TDroqButton* FReplaceButton = nullptr;
  TDroqButton* FSkipButton = nullptr;
  TDroqButton* FCancelButton = nullptr;
  TDroqButton* FReplaceAllButton = nullptr;
  QRect FEditorRect;
  int FX = 0;
  int FY1 = 0;
  int FY2 = 0;

protected:
  void showEvent(QShowEvent* Event) override;
};

// The one confirmation dialog of the running replace, or null.
TConfirmReplaceDialog* ConfirmReplaceDialog();
