#pragma once
// The base of every dialog and of every factory-made top-level form. It sizes itself from the layout
// guide (50 horizontal and 5 vertical base units once the guide has a main form, else four fifths of
// the screen), is centred on its owner form, and is selected while it is the active window.

#include "UI.FormPlacement.h"

class TViewForm : public TDroqForm {
  Q_OBJECT
  Q_PROPERTY(bool HideBorder READ HideBorder WRITE SetHideBorder)
  Q_PROPERTY(bool Selected READ Selected WRITE SetSelected)

public:
  // Raises "Service factory not found for ..." when the layout guide's module has not started.
  explicit TViewForm(QWidget* Owner = nullptr);
  ~TViewForm() override;

  // No caption, a sizing frame.
  bool HideBorder() const { return FHideBorder; }
  void SetHideBorder(bool Value);
  bool Selected() const { return FSelected; }
  // Stores a change, then runs OnSelectedChanged.
  void SetSelected(bool Value);

  // Shows the form modally and frees it when the modal run ends; answers the modal result.
  Q_INVOKABLE int Execute();

signals:
  void OnSelectedChanged(QObject* Sender);

protected:
  void changeEvent(QEvent* Event) override;

private:
  bool FHideBorder = false;
  bool FSelected = false;
};
