#pragma once
// The push button of every form: a caption with "&" accelerators, an optional automatic width, and
// the modal result that closes its modal form when clicked. The Default button answers Enter; the
// Cancel button answers Esc on a TDroqForm.

#include <QPushButton>

class TDroqButton : public QPushButton {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(bool AutoWidth READ AutoWidth WRITE SetAutoWidth)
  Q_PROPERTY(int ModalResult READ ModalResult WRITE SetModalResult)
  Q_PROPERTY(bool Default READ Default WRITE SetDefault)
  Q_PROPERTY(bool Cancel READ Cancel WRITE SetCancel)

public:
  explicit TDroqButton(QWidget* Parent = nullptr);

  QString Caption() const { return text(); }
  void SetCaption(const QString& Value);
  bool AutoWidth() const { return FAutoWidth; }
  void SetAutoWidth(bool Value);
  int ModalResult() const { return FModalResult; }
  void SetModalResult(int Value) { FModalResult = Value; }
  bool Default() const { return isDefault(); }
  void SetDefault(bool Value);
  bool Cancel() const { return FCancel; }
  void SetCancel(bool Value) { FCancel = Value; }

  // The width the caption needs in the button's font, never less than the guide's command-button width.
  int GetOptimalWidth() const;
  // Sets the optimal width, keeping left, top and height.
  void AdjustWidth();

  QSize sizeHint() const override;

signals:
  void OnClick(QObject* Sender);

protected:
  void changeEvent(QEvent* Event) override;
  void showEvent(QShowEvent* Event) override;

private:
  void Clicked();

  bool FAutoWidth = false;
  bool FCancel = false;
  int FModalResult = 0;
};

// The text a caption shows: each "&" dropped and the character after it kept ("&&" gives "&"), a
// final "&" becomes "_"; an empty result is " ".
QString ButtonCaptionText(const QString& Caption);
