#pragma once
// The visual query builder: the object list of the current database (tables, virtual tables and
// views), the diagram (one movable box per source with a check box per column; a column dragged
// onto a column of another box makes a join, drawn as a line between the two) and the criteria grid
// of ten columns. Every change writes the SELECT anew (OnSQLUpdated); a change the user makes also
// announces the layout (OnLayoutChange). It reads the database only through its metadata provider.
//
// Main thread only.

#include "QueryBuilderProviders.h"
#include "QueryBuilderQuery.h"

#include <QFont>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>

class QGraphicsScene;
class QGraphicsView;
class QLabel;
class QMenu;
class QAction;
class QSplitter;
class QTableWidget;
class QTableWidgetItem;
class QTreeWidget;
class QTreeWidgetItem;

class TDroqQueryBuilder : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString SQL READ SQL WRITE SetSQL)
  Q_PROPERTY(QString LayoutSQL READ LayoutSQL WRITE SetLayoutSQL)
  Q_PROPERTY(QFont GridFont READ GridFont WRITE SetGridFont)
  Q_PROPERTY(QFont TreeFont READ TreeFont WRITE SetTreeFont)
  Q_PROPERTY(QFont TableFont READ TableFont WRITE SetTableFont)

public:
  // The grid's columns, in order.
  enum TGridColumn {
    gcOutput,
    gcExpression,
    gcAggregate,
    gcAlias,
    gcSortType,
    gcSortOrder,
    gcGrouping,
    gcGroupBy,
    gcCriteriaFor,
    gcCriteria,
    gcCount
  };
  struct TColumnSpec {
    const char* SettingKey;
    const char* Caption;
    const char* Suffix;
    int DefaultWidth;
  };
  static const std::array<TColumnSpec, gcCount>& ColumnSpecs();

  explicit TDroqQueryBuilder(QWidget* Parent = nullptr);
  // Stores the column widths.
  ~TDroqQueryBuilder() override;

  TDroqSQLiteMetadataProvider* MetadataProvider() const { return FMetadataProvider; }
  void SetMetadataProvider(TDroqSQLiteMetadataProvider* Value) { FMetadataProvider = Value; }
  TDroqSQLiteSyntaxProvider* SyntaxProvider() const { return FSyntaxProvider; }
  void SetSyntaxProvider(TDroqSQLiteSyntaxProvider* Value) { FSyntaxProvider = Value; }
  TSQLLetterCase KeywordCase() const { return FKeywordCase; }
  // Writes the SQL anew in that case.
  void SetKeywordCase(TSQLLetterCase Value);
  // The quote pair changed: the SQL is written anew.
  void QuotesChanged();

  // The SELECT of the diagram; empty without sources, or when a criterion is not one expression
  // (the note says which).
  QString SQL() const { return FSQL; }
  // Reads the statement into the diagram (a user's change). A statement the diagram cannot show is
  // refused: the note tells why and the diagram stays as it was; answers whether it was taken.
  bool LoadSQL(const QString& Value);
  void SetSQL(const QString& Value) { (void)LoadSQL(Value); }
  // The layout text: the one last applied until the user changes the diagram, then the diagram's.
  QString LayoutSQL() const { return FLayoutText; }
  // Applies a layout; one that does not read leaves the diagram empty with a note, and stays the
  // layout text until the user changes the diagram. Announces nothing.
  void SetLayoutSQL(const QString& Value);
  // The text shown above the diagram; empty when none.
  QString Note() const { return FNote; }

  const TQueryBuilderQuery& Query() const { return FQuery; }
  void Clear();

  // The object list from the metadata provider, schema by schema. Raises "Syntax provider is not
  // specified" or "Metadata provider is not specified" without one.
  void RefreshMetadata();
  void ClearMetadata();
  const QList<TQBMetadataObject>& MetadataObjects() const { return FObjects; }

  // ---- What the user does (the widgets call these; so can code) ----
  // A box for the object, below and right of the last one; answers its index.
  int AddObject(const TQualifiedName& Name);
  void RemoveSource(int Source);
  void SetColumnChecked(int Source, const QString& Column, bool Checked);
  bool AddJoin(int Left, const QString& LeftColumn, int Right, const QString& RightColumn);
  void RemoveJoin(int Join);
  void MoveSource(int Source, QPointF Position);
  // A cell of the grid as the user typed it. A criterion or expression that is not one expression is
  // refused (the note tells) and the row stays; answers whether it was taken.
  bool SetRowField(int Row, TGridColumn Column, const QVariant& Value);
  void Rearrange();

  // ---- Grid column widths, kept in the key-value settings ----
  int ColumnWidthOption(int Column) const { return FWidths.at(Column); }
  void SetColumnWidthOption(int Column, int Value) { FWidths.at(Column) = Value; }
  void LoadColumnWidths();
  void SaveColumnWidths();
  // Each option at least as wide as its caption and suffix; then the grid takes them.
  void ResizeColumns();

  // Colours from the palette; runs again whenever the palette changes.
  void ApplySkinColors();

  QFont GridFont() const;
  void SetGridFont(const QFont& Value);
  QFont TreeFont() const;
  void SetTreeFont(const QFont& Value);
  QFont TableFont() const { return FTableFont; }
  void SetTableFont(const QFont& Value);

  // The popup menu of the diagram at that scene point, built and announced (OnPopupMenuCompleted), not
  // shown. It lives until the next one is built.
  QMenu* BuildPopupMenu(QPointF ScenePos);
  QMenu* PopupMenu() const { return FPopupMenu; }
  // Adds an item to the popup menu being built (Parent none: the top level) and answers it.
  QAction* PopupMenuAddItem(QMenu* Parent, const QString& Caption, const std::function<void()>& Handler,
                            bool Default = false, bool Checked = false, bool Enabled = true, QObject* Data = nullptr);

  QTreeWidget* ObjectList() const { return FObjectList; }
  QGraphicsView* Diagram() const { return FDiagram; }
  QGraphicsScene* Scene() const { return FScene; }
  QTableWidget* Grid() const { return FGrid; }
  // Scene places of a column's row in a box: its check box and the left and right ends of its row.
  QRectF ColumnCheckRect(int Source, const QString& Column) const;
  QPointF ColumnAnchor(int Source, const QString& Column, bool RightSide) const;

signals:
  void OnSQLUpdated(QObject* Sender);
  void OnLayoutChange(QObject* Sender);
  void OnPopupMenuCompleted(QObject* Sender);
  // One object of the object list was loaded.
  void OnMetadataObjectAdded(QObject* Sender);

protected:
  void changeEvent(QEvent* Event) override;

private:
  friend class TQBBoxItem;
  TQBWriteStyle WriteStyle() const;
  // The query changed: diagram, grid and SQL follow; a user's change announces the layout.
  void QueryChanged(bool ByUser);
  void RebuildDiagram();
  void UpdateLines();
  void RebuildGrid();
  void RewriteSQL();
  void SetNote(const QString& Value);
  void GridItemChanged(QTableWidgetItem* Item);
  void ObjectActivated(QTreeWidgetItem* Item);
  void GuideChanged(QObject* Sender, const QString& PropertyName);
  // Refreshes the boxes' columns from the provider, keeping those the query names.
  void RefreshSourceColumns();
  // Called by the boxes, after their event has finished.
  void Later(std::function<void()> Work);
  int SourceAt(QPointF ScenePos) const;
  bool ColumnAt(QPointF ScenePos, int& Source, QString& Column) const;
  int JoinAt(QPointF ScenePos) const;

  QPointer<TDroqSQLiteMetadataProvider> FMetadataProvider;
  QPointer<TDroqSQLiteSyntaxProvider> FSyntaxProvider;
  TSQLLetterCase FKeywordCase = lcUpperCase;
  TQueryBuilderQuery FQuery;
  QList<TQBMetadataObject> FObjects;
  QString FSQL;
  QString FLayoutText;
  QString FNote;
  QFont FTableFont;
  std::array<int, gcCount> FWidths{};
  bool FFillingGrid = false;

  QSplitter* FVertSplitter = nullptr;
  QSplitter* FHorzSplitter = nullptr;
  QTreeWidget* FObjectList = nullptr;
  QWidget* FDiagramPanel = nullptr;
  QLabel* FNoteLabel = nullptr;
  QGraphicsView* FDiagram = nullptr;
  QGraphicsScene* FScene = nullptr;
  QTableWidget* FGrid = nullptr;
  QMenu* FPopupMenu = nullptr;
  QList<class TQBBoxItem*> FBoxes;
  QList<class QGraphicsLineItem*> FLines;
  QColor FBorderColor;
  QColor FTableColor;
};
