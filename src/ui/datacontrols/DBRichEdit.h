#pragma once
// Data-aware multi-line text, edited as plain text. The text control gives its text back in a form
// of its own (CR LF, CR and the line and paragraph separators as LF, a non-breaking space as a
// space), so the box writes the stored text with only what the user changed replaced: the rest keeps
// its characters. A value the box cannot show whole (one holding a NUL character, or bytes that are no
// UTF-8) is shown read-only with a message.

#include "DB.DataSource.h"

#include <QTextEdit>
#include <optional>

class TDroqDBRichEdit : public QTextEdit, public TFieldLinkedControl {
  Q_OBJECT

public:
  explicit TDroqDBRichEdit(QWidget* Parent = nullptr);

  // The box shows its value whole (and so can write it back).
  bool Whole() const { return FWhole; }
  // The message of a value the box cannot show whole.
  static QString NotWholeMessage();
  // The stored text Stored after an edit that turned Shown, the form of Stored the text control gives
  // back, into Now: the characters the edit left alone are kept as stored. None when Shown is not a
  // form of Stored the mapping knows.
  static std::optional<QString> ApplyShownEdit(const QString& Stored, const QString& Shown, const QString& Now);

signals:
  // The box shows another value (Whole tells whether it can be edited).
  void ValueShown();

protected:
  void focusOutEvent(QFocusEvent* Event) override;

private:
  void ShowValue();
  void Edited();

  // The value as stored (with the user's changes) and as the control gave it back.
  QString FValue;
  QString FShown;
  bool FWhole = true;
};
