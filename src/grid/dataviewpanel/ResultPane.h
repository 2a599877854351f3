#pragma once
// The result pane of the data tab and of the SQL tab: a data source, the SQLite grid over it with a
// data navigator, and in place of both, when the user prefers results as text, the rows as a
// read-only text table. The pane makes these controls in panels its view gives it and keeps the
// results mode, the text limit and the text font; the view keeps its own layout and buttons.

#include "UI.Settings.Intf.h"

#include <QObject>

class QWidget;
class TDataSet;
class TDataSource;
class TDroqDBNavigator;
class TDroqRichEdit;
class TFont;
class TSQLiteDBGrid;

class TResultPane : public QObject {
  Q_OBJECT

public:
  // Owner owns the data source; GridParent holds the grid, NavigatorParent the navigator and
  // TextParent the text pane. A grid parent of its own (one that does not hold the text pane too)
  // shows only while the grid does. The grid is made before the navigator and the navigator before
  // the text pane, so the view adds its own controls beside them afterwards. The view owns the pane
  // and destroys it before its controls.
  TResultPane(QWidget* Owner, QWidget* GridParent, QWidget* NavigatorParent, QWidget* TextParent);
  ~TResultPane() override;

  TDataSource* DataSource() const { return FDataSource; }
  TDataSet* DataSet() const;
  void SetDataSet(TDataSet* Value);
  TSQLiteDBGrid* Grid() const { return FGrid; }
  TDroqDBNavigator* Navigator() const { return FNavigator; }
  TDroqRichEdit* TextResults() const { return FTextResults; }

  // On a change the pane shows the other side and, for text, fills it.
  TShowResults ShowResults() const { return FShowResults; }
  void SetShowResults(TShowResults Value);
  // The text pane's limit in megabytes; on a change the text is made again.
  int MaxTextSize() const { return FMaxTextSize; }
  void SetMaxTextSize(int Value);
  // The text pane's font (null until one is set); a null value changes nothing.
  TFont* EditorFont() const { return FEditorFont; }
  void SetEditorFont(TFont* Value);

  // Shows the text pane for srText, the grid (filling its parent) and the navigator for srGrid; a
  // hidden grid has no alignment and no size.
  void ApplyShowResults();
  // For srText only: the data set's rows into the text pane, up to MaxTextSize megabytes.
  void ShowTextResults();

private:
  QWidget* FGridParent = nullptr;
  TDataSource* FDataSource = nullptr;
  TSQLiteDBGrid* FGrid = nullptr;
  TDroqDBNavigator* FNavigator = nullptr;
  TDroqRichEdit* FTextResults = nullptr;
  TShowResults FShowResults = srGrid;
  int FMaxTextSize = 1;
  TFont* FEditorFont = nullptr;
};
