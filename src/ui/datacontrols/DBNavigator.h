#pragma once
// Data navigator: buttons that move through a data set and edit it. Fourteen buttons show (the two
// bookmark buttons stay hidden), each a picture with its name as hint. A click first raises
// OnButtonClick with the button set as sender, the button's index among the standard buttons and a
// flag that a handler clears to stop the button's own action.

#include "DB.DataSource.h"

#include <QList>
#include <QToolButton>
#include <QWidget>

enum TNavigateBtn {
  nbFirst,
  nbPriorPage,
  nbPrior,
  nbNext,
  nbNextPage,
  nbLast,
  nbInsert,
  nbAppend,
  nbDelete,
  nbEdit,
  nbPost,
  nbCancel,
  nbRefresh,
  nbSaveBookmark,
  nbGotoBookmark,
  nbFilter
};

class TDroqDBNavigator;

class TDroqDBNavigatorButtons : public QObject {
  Q_OBJECT

public:
  explicit TDroqDBNavigatorButtons(TDroqDBNavigator* Navigator);

  TDroqDBNavigator* Navigator() const;
  QToolButton* Button(TNavigateBtn Index) const { return FButtons.value(Index); }
  // Rows moved by the page buttons.
  static constexpr int PageSize = 10;

private:
  friend class TDroqDBNavigator;
  QList<QToolButton*> FButtons;
};

class TDroqDBNavigator : public QWidget {
  Q_OBJECT

public:
  explicit TDroqDBNavigator(QWidget* Parent = nullptr);

  TDataSource* DataSource() const { return FLink.DataSource(); }
  void SetDataSource(TDataSource* Value) { FLink.SetDataSource(Value); }
  TDroqDBNavigatorButtons* Buttons() const { return FButtons; }
  // Always 14: the views size the navigator as 14 command-button heights wide.
  int ButtonCount() const { return 14; }
  // Runs a button as a click does.
  void ClickButton(TNavigateBtn Index);

signals:
  void OnButtonClick(QObject* Sender, int ADefaultIndex, bool* Continue);

protected:
  void changeEvent(QEvent* Event) override;

private:
  void DoAction(TNavigateBtn Index);
  // Every button shows its picture, drawn in the palette's button text colour.
  void UpdateGlyphs();
  void UpdateButtons();

  TFieldDataLink FLink;
  TDroqDBNavigatorButtons* FButtons;
};
