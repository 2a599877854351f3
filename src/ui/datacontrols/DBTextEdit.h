#pragma once
// Data-aware one-line text box: shows its field's text and writes what the user types into it through
// its field link. A text the field does not take yet (a lone "-" on the way to a negative number)
// stays in the box unwritten; it is checked when the box is left for another field and when the
// record is posted, where the field's error is shown.

#include "DB.DataSource.h"
#include "Labels.h"

#include <QLineEdit>

class TDroqDBTextEdit : public QLineEdit, public TFieldLinkedControl {
  Q_OBJECT

public:
  explicit TDroqDBTextEdit(QWidget* Parent = nullptr);

  TAlignment Alignment() const;
  void SetAlignment(TAlignment Value);
  // The box holds a text its field has not taken yet.
  bool Pending() const { return FLink.Pending(); }

protected:
  void focusOutEvent(QFocusEvent* Event) override;
  virtual void ShowValue();
};
