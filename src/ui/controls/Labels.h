#pragma once
// The text label: transparent, with the horizontal alignment and the vertical layout of the forms'
// design, a resize event, and the font metrics it measures text with.

#include <QFontMetrics>
#include <QLabel>

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TTextLayout { tlTop, tlCenter, tlBottom };

class TDroqLabel : public QLabel {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(bool WordWrap READ wordWrap WRITE setWordWrap)

public:
  explicit TDroqLabel(QWidget* Parent = nullptr);

  QString Caption() const { return text(); }
  void SetCaption(const QString& Value) { setText(Value); }
  TAlignment Alignment() const;
  void SetAlignment(TAlignment Value);
  TTextLayout Layout() const;
  // Values other than top, centre and bottom are ignored.
  void SetLayout(int Value);
  QFont Font() const { return font(); }
  void SetFont(const QFont& Value) { setFont(Value); }
  // What the label measures its text with.
  QFontMetrics Canvas() const { return fontMetrics(); }

signals:
  void OnResize(QObject* Sender);

protected:
  void resizeEvent(QResizeEvent* Event) override;

private:
};
