#pragma once
// The status bar: a row of panels, each a text or the keyboard state, or one simple panel. Its text
// is white on a dark skin and black on a light one.

#include <QLabel>
#include <QList>
#include <QStatusBar>

enum TStatusPanelStyle { spsText, spsKeyboardState };

class TDroqStatusPanel : public QLabel {
  Q_OBJECT

public:
  TDroqStatusPanel(TStatusPanelStyle Style, QWidget* Parent);

  TStatusPanelStyle Style() const { return FStyle; }
  QString Text() const { return text(); }
  void SetText(const QString& Value) { setText(Value); }
  int Width() const { return width(); }
  void SetWidth(int Value) { setFixedWidth(Value); }

private:
  TStatusPanelStyle FStyle;
};

class TDroqStatusBar : public QStatusBar {
  Q_OBJECT
  Q_PROPERTY(bool SimplePanel READ SimplePanel WRITE SetSimplePanel)
  Q_PROPERTY(QString SimpleText READ SimpleText WRITE SetSimpleText)

public:
  explicit TDroqStatusBar(QWidget* Parent = nullptr);

  // A panel of the style; Width 0 or less lets it stretch.
  TDroqStatusPanel* AddPanel(TStatusPanelStyle Style = spsText, int Width = 0);
  int PanelCount() const { return static_cast<int>(FPanels.size()); }
  TDroqStatusPanel* Panel(int Index) const { return FPanels.value(Index); }

  // Exactly one panel. Setting it (to any value) makes the bar a one-panel bar.
  bool SimplePanel() const { return FPanels.size() == 1; }
  void SetSimplePanel(bool Value);
  // The first panel's text while SimplePanel, else empty; setting works only while SimplePanel.
  QString SimpleText() const;
  void SetSimpleText(const QString& Value);
  // The panels' text colour: white on a dark skin, black on a light one; without a skin the
  // palette's own text colour.
  void UpdateFontColor();

  bool ParentFont() const { return !testAttribute(Qt::WA_SetFont); }
  void SetParentFont(bool Value);

protected:
  void changeEvent(QEvent* Event) override;

private:
  QList<TDroqStatusPanel*> FPanels;
};
