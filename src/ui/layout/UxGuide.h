#pragma once
// The layout guide over the main form's font. A change of the main form's font (or a move to a screen
// of another density) arms a 100 ms timer on the main thread whose one tick re-measures the font, so
// the change reaches observers within a tick and an idle program measures nothing.

#include "System.NotifyProperty.h"
#include "System.ThreadTimer.h"
#include "UI.UxGuide.Intf.h"

#include <QPointer>
#include <memory>

class TUxGuide : public QObject, public IUxGuide {
  Q_OBJECT
  Q_INTERFACES(INotifyPropertyChanged IUxGuide)

public:
  explicit TUxGuide(QObject* parent = nullptr);
  ~TUxGuide() override;

  void NotifyPropertyChanged(QObject* Sender, const QString& PropertyName) override;
  void AddObserver(const TPropertyChangedEvent& Event) override;
  void RemoveObserver(const TPropertyChangedEvent& Event) override;

  int GetCommandButtonWidth() override;
  int GetCommandButtonHeight() override;
  int GetCheckBoxHeight() override;
  int GetComboBoxHeight() override;
  int GetOptionButtonHeight() override;
  int GetTextBoxHeight() override;
  int GetTextLabelHeight() override;
  int GetScreenTextHeight() override;
  int GetProgressBarHeight() override;
  int GetRadioButtonHeight() override;
  int GetSliderHeight() override;
  int GetSpacingDialogBoxMarginVert() override;
  int GetSpacingDialogBoxMarginHorz() override;
  int GetSpacingTextParagraphVert() override;
  int GetSpacingTextLabelVert() override;
  int GetSpacingTextLabelHorz() override;
  int GetSpacingRelatedControlsHorz() override;
  int GetSpacingRelatedControlsVert() override;
  int GetSpacingUnrelatedControlsHorz() override;
  int GetSpacingUnrelatedControlsVert() override;
  int GetSpacingFirstControlInGroupBoxVert() override;
  int GetSpacingBetweenControlsInGroupBoxVert() override;
  int GetSpacingLastControlInGroupBoxVert() override;
  int GetSpacingBetweenButtonsVert() override;
  int GetSpacingBetweenButtonsHorz() override;
  int GetSpacingFromLeftEdgeOfGroupBoxHorz() override;
  int GetSpacingSmallestSpaceBetweenControlsHorz() override;
  int GetSpacingSmallestSpaceBetweenControlsVert() override;
  int GetSpacingTextLabelBesideControlVert() override;
  int GetSpacingCheckBoxBesideButtonVert() override;
  int GetDefaultMemoHeight() override;
  int GetDefaultGridHeight() override;
  int GetDefaultSplitterWidth() override;
  int GetDefaultSplitterHeight() override;
  int GetHorzBaseUnits() override;
  int GetVertBaseUnits() override;
  QFont GetMainFont() override;
  QWidget* GetMainForm() override;
  void SetMainForm(QWidget* Form) override;
  void CheckModified() override;

  // Not part of IUxGuide.
  int GetSpacingFirstControlInGroupBoxHorz();

  // The horizontal base unit of a 52-letter text width: (Width / 26 + 1) / 2, halves to even.
  static int HorzBaseUnitsOfTextWidth(int Width);

protected:
  // A font change of the main form arms the measuring timer.
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  // Pixel width of the 52 letters A-Z a-z and the text height in Font; tests replace them.
  virtual int MeasureTextWidth(const QFont& Font);
  virtual int MeasureTextHeight(const QFont& Font);

private:
  void Measure(int& Horz, int& Vert);

  bool FMainFormCreated = false;
  int FHorzBaseUnits = 0;
  int FVertBaseUnits = 0;
  std::unique_ptr<TNotifyPropertyChanged> FNotifier;
  std::unique_ptr<TThreadTimer> FTimer;
  QPointer<QWidget> FMainForm;
};

// Makes the process-wide guide and registers its service factory (once per process); the stop
// routine frees the guide, after which GetUxGuide fails. A program that ends without the stop has the
// guide freed at exit, before the static objects it uses.
void UxGuideModuleStart();
void UxGuideModuleStop();
