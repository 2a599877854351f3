#pragma once
// A layout in the terms of the forms' own design: each child is aligned to the top, bottom, left or
// right of what is left of its parent, or takes the rest (client), in that order of kinds and, within
// a kind, in creation order. Margins set with SetControlMargins are kept around a child; the parent's
// contents margins are the outer margins. A child keeps its own size across the alignment axis' other
// direction: its AlignSize when one is set (splitters set it), else its size hint. The parent's size
// hint is the size of its content, so a parent aligned in its own parent sizes itself to its content.

#include <QLayout>
#include <QList>
#include <QWidget>

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

class TAlignLayout : public QLayout {
  Q_OBJECT

public:
  explicit TAlignLayout(QWidget* Parent);
  ~TAlignLayout() override;

  void addItem(QLayoutItem* Item) override;
  int count() const override { return static_cast<int>(FItems.size()); }
  QLayoutItem* itemAt(int Index) const override;
  QLayoutItem* takeAt(int Index) override;
  void setGeometry(const QRect& Rect) override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal | Qt::Vertical; }

private:
  // The aligned children in the order they are placed.
  QList<QWidget*> PlacementOrder() const;

  QList<QLayoutItem*> FItems;
};

// Aligns Control in its parent (which gets an aligned layout when it has none); alNone takes it out
// of the layout, leaving its geometry to the caller.
void SetAlign(QWidget* Control, TAlign Align);
TAlign ControlAlign(const QWidget* Control);
// The height of a top or bottom child, the width of a left or right one; -1 clears it (the size
// hint then counts).
void SetAlignSize(QWidget* Control, int Size);
// The size the layout gives Control along its alignment (height for top and bottom, width for left
// and right).
int AlignSize(const QWidget* Control);
