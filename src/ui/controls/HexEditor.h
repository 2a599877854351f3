#pragma once
// The binary editor control of the forms: the hex view with the members the value editors use.

#include "HexView.h"

class TDroqHexEditor : public THexView {
  Q_OBJECT

public:
  explicit TDroqHexEditor(QWidget* Parent = nullptr) : THexView(Parent) {}

  // A copy of the data (shared until either side changes it).
  QByteArray AsBytes() const { return Data(); }
  // Replaces the data; an empty array leaves no data.
  void SetAsBytes(const QByteArray& Value) { SetData(Value); }
  qint64 GetRowCount() const { return RowCount(); }
  int GetTopRow() const { return TopRow(); }
  int GetVisibleRowCount() const { return VisibleRowCount(); }
  // Nothing without a skin (see SkinPainterActive); with one, the colours from the application's
  // palette, which the skin sets: header, content,
  // selection and grid colours; the even digit columns are a quarter of the way from the text colour
  // towards white (dark text) or black (light text).
  void SetDefaultThemeColors();
};

// (3 * a + b) div 4 per channel.
QColor MixColors3To1(const QColor& A, const QColor& B);
