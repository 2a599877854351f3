#pragma once
// The layout guide: dialog-unit sizes and spacings of a desktop layout guideline in pixels of the
// main form's font. A horizontal dialog unit is a quarter of the horizontal base unit (the average
// character width), a vertical one an eighth of the vertical base unit (the character height).
//
// The guide is observable: observers hear "BaseUnits" (sender: the guide) whenever the base units
// change, so open layouts can be rebuilt.

#include "System.NotifyProperty.Intf.h"
#include "System.Services.h"

#include <QFont>
#include <QObject>
#include <QWidget>
#include <memory>

class IUxGuide : public INotifyPropertyChanged {
public:
  virtual int GetCommandButtonWidth() = 0;
  virtual int GetCommandButtonHeight() = 0;
  virtual int GetCheckBoxHeight() = 0;
  virtual int GetComboBoxHeight() = 0;
  virtual int GetOptionButtonHeight() = 0;
  virtual int GetTextBoxHeight() = 0;
  virtual int GetTextLabelHeight() = 0;
  virtual int GetScreenTextHeight() = 0;
  virtual int GetProgressBarHeight() = 0;
  virtual int GetRadioButtonHeight() = 0;
  virtual int GetSliderHeight() = 0;
  virtual int GetSpacingDialogBoxMarginVert() = 0;
  virtual int GetSpacingDialogBoxMarginHorz() = 0;
  virtual int GetSpacingTextParagraphVert() = 0;
  virtual int GetSpacingTextLabelVert() = 0;
  virtual int GetSpacingTextLabelHorz() = 0;
  virtual int GetSpacingRelatedControlsHorz() = 0;
  virtual int GetSpacingRelatedControlsVert() = 0;
  virtual int GetSpacingUnrelatedControlsHorz() = 0;
  virtual int GetSpacingUnrelatedControlsVert() = 0;
  virtual int GetSpacingFirstControlInGroupBoxVert() = 0;
  virtual int GetSpacingBetweenControlsInGroupBoxVert() = 0;
  virtual int GetSpacingLastControlInGroupBoxVert() = 0;
  virtual int GetSpacingBetweenButtonsVert() = 0;
  virtual int GetSpacingBetweenButtonsHorz() = 0;
  virtual int GetSpacingFromLeftEdgeOfGroupBoxHorz() = 0;
  virtual int GetSpacingSmallestSpaceBetweenControlsHorz() = 0;
  virtual int GetSpacingSmallestSpaceBetweenControlsVert() = 0;
  virtual int GetSpacingTextLabelBesideControlVert() = 0;
  virtual int GetSpacingCheckBoxBesideButtonVert() = 0;
  virtual int GetDefaultMemoHeight() = 0;
  virtual int GetDefaultGridHeight() = 0;
  virtual int GetDefaultSplitterWidth() = 0;
  virtual int GetDefaultSplitterHeight() = 0;
  virtual int GetHorzBaseUnits() = 0;
  virtual int GetVertBaseUnits() = 0;
  // The main form's font; else the application main form's; else the system's message font.
  virtual QFont GetMainFont() = 0;
  virtual QWidget* GetMainForm() = 0;
  // No measuring of its own: the next timer tick or base-unit read measures.
  virtual void SetMainForm(QWidget* Form) = 0;
  virtual void CheckModified() = 0;
};
Q_DECLARE_INTERFACE(IUxGuide, "{6A3E41C6-0E7B-4E43-9C0C-5F1B0D2C7A11}")

// The guide from the service registry; "Service factory not found for ..." when its module has not
// started.
inline std::shared_ptr<IUxGuide> GetUxGuide() { return GetService<IUxGuide>(); }
