#pragma once
// A tree of rows with columns. ItemIndex is the focused node's position among its siblings.

#include <QTreeWidget>

class TDroqTreeList : public QTreeWidget {
  Q_OBJECT
  Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)

public:
  explicit TDroqTreeList(QWidget* Parent = nullptr) : QTreeWidget(Parent) {}

  // -1 without a focused node.
  int ItemIndex() const;
  // 0 to the number of top-level nodes - 1 focuses that top-level node; other values remove the focus.
  void SetItemIndex(int Value);
};
