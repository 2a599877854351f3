#pragma once
// The base of every tab view. It is selected while the focus is inside it; when it becomes selected
// and the focus is not already in one of its own input controls, the tab sheets that hold it come to
// the front and its default focus control (the top-left input control that can take the focus)
// gets the focus.

#include <QFrame>
#include <QList>

class TViewPanel : public QFrame {
  Q_OBJECT
  Q_PROPERTY(bool Selected READ Selected WRITE SetSelected)

public:
  explicit TViewPanel(QWidget* Owner = nullptr);
  ~TViewPanel() override;

  bool Selected() const { return FSelected; }
  virtual void SetSelected(bool Value);
  // Becoming visible runs DoOnShow.
  void setVisible(bool Visible) override;
  bool Visible() const { return isVisible(); }
  void SetVisible(bool Value) { setVisible(Value); }

  // The control to focus when the panel is selected; the base takes the top-left input control.
  virtual QWidget* GetDefaultControl();
  // The screens changed; views override it.
  virtual void DisplayChanged() {}
  virtual void DoOnShow();

signals:
  void OnSelectedChange(QObject* Sender);
  void OnShow(QObject* Sender);

private:
  void FocusChanged(QWidget* Old, QWidget* Now);

  bool FSelected = false;
};

// An input control of the views: edits, memos, combo boxes, check boxes, a switched-on radio button,
// spin edits, buttons, the SQL editor and the data grid.
bool IsInputControl(const QWidget* Control);
// The input controls below Root that can take the focus, top-left first (only the active page of a
// page control counts).
QList<QWidget*> FocusableInputControls(QWidget* Root);
