#pragma once
// The code memo the object editor shows for a property with a syntax: a plain text editor with a
// line-number gutter. The SQL editor's own memo takes its place later behind the same members.

#include "Memo.h"

#include <QPlainTextEdit>
#include <QPointer>

class TDroqSynMemo : public QPlainTextEdit {
  Q_OBJECT
  Q_PROPERTY(QString Text READ Text WRITE SetText)
  Q_PROPERTY(QStringList Lines READ Lines WRITE SetLines)
  Q_PROPERTY(bool ReadOnly READ isReadOnly WRITE setReadOnly)
  Q_PROPERTY(QFont Font READ font WRITE SetFont)
  Q_PROPERTY(int TabWidth READ TabWidth WRITE SetTabWidth)
  Q_PROPERTY(bool SmartTabs READ SmartTabs WRITE SetSmartTabs)
  Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)

public:
  explicit TDroqSynMemo(QWidget* Parent = nullptr);

  QString Text() const { return toPlainText(); }
  void SetText(const QString& Value);
  QStringList Lines() const;
  void SetLines(const QStringList& Value) { SetText(Value.join(QLatin1Char('\n'))); }
  void SetFont(const QFont& Value);
  int TabWidth() const { return FTabWidth; }
  void SetTabWidth(int Value);
  bool SmartTabs() const { return FSmartTabs; }
  void SetSmartTabs(bool Value) { FSmartTabs = Value; }
  bool WordWrap() const { return lineWrapMode() != QPlainTextEdit::NoWrap; }
  void SetWordWrap(bool Value) { setLineWrapMode(Value ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap); }

  // The highlighter object (none: plain text).
  QObject* Highlighter() const { return FHighlighter; }
  void SetHighlighter(QObject* Value) { FHighlighter = Value; }
  bool GutterVisible() const { return FGutterVisible; }
  void SetGutterVisible(bool Value);
  bool ShowLineNumbers() const { return FShowLineNumbers; }
  void SetShowLineNumbers(bool Value);
  int DigitCount() const { return FDigitCount; }
  void SetDigitCount(int Value);
  int GutterWidth() const;

  // The edited class and property, "Class.Property".
  QString FIdent;

signals:
  void OnChange(QObject* Sender);

protected:
  void resizeEvent(QResizeEvent* Event) override;

private:
  friend class TSynGutter;
  void PaintGutter(QPaintEvent* Event);
  void UpdateGutter();

  QWidget* FGutter;
  QPointer<QObject> FHighlighter;
  bool FGutterVisible = false;
  bool FShowLineNumbers = false;
  int FDigitCount = 4;
  int FTabWidth = 2;
  bool FSmartTabs = false;
};
