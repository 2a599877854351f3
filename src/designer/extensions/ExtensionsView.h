#pragma once
// The extensions tab's view: the extension libraries in the upper grid ("Extensions", its height kept
// in the settings under "ExtensionsGridHeight"), below a splitter the functions ("Functions") and the
// collations ("Collations") of the current one, side by side at half the width each. The grids are
// read-only; the upper one carries the popup menu "ExtensionGridPopupMenu", which the factory fills
// with the main window's extension commands. The factory binds it to TQuenlorExtensionsViewModel by
// name.

#include "DB.DataSource.h"
#include "GroupBox.h"
#include "ViewPanel.h"

#include <QFont>
#include <QLabel>
#include <QMenu>

class TDroqDBGrid;
class TDroqSplitter;
class QFrame;

// A popup menu whose font is bound by name.
class TExtensionPopupMenu : public QMenu {
  Q_OBJECT
  Q_PROPERTY(QFont Font READ font WRITE setFont)

public:
  using QMenu::QMenu;
};

// A group box whose height in its aligned layout is kept by name (the settings persist it).
class TExtensionsGroupBox : public TDroqGroupBox {
  Q_OBJECT
  Q_PROPERTY(int Height READ Height WRITE SetHeight)

public:
  using TDroqGroupBox::TDroqGroupBox;
  int Height() const;
  void SetHeight(int Value);
};

class TQuenlorExtensionsView : public TViewPanel {
  Q_OBJECT
  Q_PROPERTY(TDataSource* ExtensionsDataSource READ ExtensionsDataSource)
  Q_PROPERTY(TDataSource* FunctionsDataSource READ FunctionsDataSource)
  Q_PROPERTY(TDataSource* CollationsDataSource READ CollationsDataSource)
  Q_PROPERTY(QMenu* ExtensionPopupMenu READ ExtensionPopupMenu)
  // The data sets of the three sources, for the binding (any object that is a data set).
  Q_PROPERTY(QObject* ExtensionsDataSet READ ExtensionsDataSet WRITE SetExtensionsDataSet)
  Q_PROPERTY(QObject* FunctionsDataSet READ FunctionsDataSet WRITE SetFunctionsDataSet)
  Q_PROPERTY(QObject* CollationsDataSet READ CollationsDataSet WRITE SetCollationsDataSet)
  // A line under the lists about what they cannot show; hidden while empty.
  Q_PROPERTY(QString Notice READ Notice WRITE SetNotice)

public:
  // Owner (the tab's page) gets "Tag" = 1; the view fills it.
  explicit TQuenlorExtensionsView(QWidget* Owner);
  ~TQuenlorExtensionsView() override;

  TDataSource* ExtensionsDataSource() const { return FExtensionsDataSource; }
  TDataSource* FunctionsDataSource() const { return FFunctionsDataSource; }
  TDataSource* CollationsDataSource() const { return FCollationsDataSource; }
  QMenu* ExtensionPopupMenu() const { return FExtensionPopupMenu; }
  QObject* ExtensionsDataSet() const;
  void SetExtensionsDataSet(QObject* Value);
  QObject* FunctionsDataSet() const;
  void SetFunctionsDataSet(QObject* Value);
  QObject* CollationsDataSet() const;
  void SetCollationsDataSet(QObject* Value);

  TDroqDBGrid* ExtensionsGrid() const { return FExtensionsGrid; }
  TDroqDBGrid* FunctionsGrid() const { return FFunctionsGrid; }
  TDroqDBGrid* CollationsGrid() const { return FCollationsGrid; }
  TExtensionsGroupBox* ExtensionsGroupBox() const { return FExtensionsGroupBox; }
  TDroqGroupBox* FunctionsGroupBox() const { return FFunctionsGroupBox; }
  QString Notice() const;
  void SetNotice(const QString& Value);
  TDroqGroupBox* CollationsGroupBox() const { return FCollationsGroupBox; }

protected:
  void resizeEvent(QResizeEvent* Event) override;

private:
  void LayoutControls();
  void GuideChanged(QObject* Sender, const QString& PropertyName);
  void FitLowerBoxes();

  QFrame* FMainPanel = nullptr;
  TExtensionsGroupBox* FExtensionsGroupBox = nullptr;
  TDroqDBGrid* FExtensionsGrid = nullptr;
  TDataSource* FExtensionsDataSource = nullptr;
  TDroqSplitter* FHorzSplitter = nullptr;
  TDroqGroupBox* FFunctionsGroupBox = nullptr;
  TDroqDBGrid* FFunctionsGrid = nullptr;
  TDataSource* FFunctionsDataSource = nullptr;
  TDroqGroupBox* FCollationsGroupBox = nullptr;
  TDroqDBGrid* FCollationsGrid = nullptr;
  QLabel* FNoticeLabel = nullptr;
  TDataSource* FCollationsDataSource = nullptr;
  TExtensionPopupMenu* FExtensionPopupMenu = nullptr;
};
