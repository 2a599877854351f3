/*
 * Puts text, font, wrapping and tab settings over QPlainTextEdit, which holds the actual state. A
 * font has to come in through SetFont(), because the inherited setFont() leaves the tab stop at
 * the old font's width.
 */
#pragma once
// The multi-line plain text box. Tabs are fixed at two characters without smart tabs.

#include <QPlainTextEdit>
#include <QStringList>

class TDroqMemo : public QPlainTextEdit {
  Q_OBJECT
  Q_PROPERTY(QString Text READ Text WRITE SetText)
  Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
  Q_PROPERTY(bool ReadOnly READ isReadOnly WRITE setReadOnly)
  Q_PROPERTY(int TabWidth READ TabWidth WRITE SetTabWidth)
  Q_PROPERTY(bool SmartTabs READ SmartTabs WRITE SetSmartTabs)

public:
  explicit TDroqMemo(QWidget* Parent = nullptr);

  QString Text() const { return toPlainText(); }
  void SetText(const QString& Value);
  QStringList Lines() const;
  QFont Font() const { return font(); }
  void SetFont(const QFont& Value);
  bool WordWrap() const { return lineWrapMode() != QPlainTextEdit::NoWrap; }
  void SetWordWrap(bool Value);
  bool ReadOnly() const { return isReadOnly(); }
  void SetReadOnly(bool Value) { setReadOnly(Value); }
  int TabWidth() const { return 2; }
  // The value is dropped, so TabWidth(), from which UpdateTabStop() works, stays the same whatever
  // is set here.
  void SetTabWidth(int) {}
  bool SmartTabs() const { return false; }
  void SetSmartTabs(bool) {}

signals:
  void OnChange(QObject* Sender);

private:
  void UpdateTabStop();
};
