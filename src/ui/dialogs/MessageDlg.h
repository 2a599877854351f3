#pragma once
// The system's own message box: a text, a standard icon, any set of the twelve standard buttons, laid
// out in dialog units of the guide's main font and centred on the screen. Ctrl+C copies its whole
// text. MessageDlg answers the modal result of the button pressed (mrYes = 6 and so on); Esc presses
// Cancel, else No, else OK, when the dialog has that button.

#include "Labels.h"
#include "ViewForm.h"

#include <QString>
#include <initializer_list>
#include <memory>

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn {
  mbYes,
  mbNo,
  mbOK,
  mbCancel,
  mbAbort,
  mbRetry,
  mbIgnore,
  mbAll,
  mbNoToAll,
  mbYesToAll,
  mbHelp,
  mbClose
};

// A set of buttons: MessageDlg(text, mtConfirmation, {mbYes, mbNo}).
class TMsgDlgButtons {
public:
  TMsgDlgButtons() = default;
  TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> Buttons) {
    for (TMsgDlgBtn b : Buttons)
      FBits |= 1u << b;
  }
  bool Contains(TMsgDlgBtn Button) const { return FBits & (1u << Button); }

private:
  quint32 FBits = 0;
};

class TMessageForm : public TViewForm {
  Q_OBJECT

public:
  explicit TMessageForm(QWidget* Owner = nullptr);

  TDroqLabel* Message = nullptr;
  int HelpContext() const { return FHelpContext; }
  void SetHelpContext(int Value) { FHelpContext = Value; }
  QString HelpFile() const { return FHelpFile; }
  void SetHelpFile(const QString& Value) { FHelpFile = Value; }
  // What Ctrl+C puts on the clipboard: dividers of 27 "-", the caption, the message and the button
  // captions (each followed by three blanks, without "&"), lines ending in "\n".
  QString DialogText() const;

protected:
  void keyPressEvent(QKeyEvent* Event) override;

private:
  int FHelpContext = 0;
  QString FHelpFile;
};

int MessageDlg(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx = 0);
int ShowMessageDialog(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx, int X, int Y,
                      const QString& HelpFileName);
// The form with OK, else Yes, else Retry as the default button.
std::unique_ptr<TMessageForm> CreateMessageForm(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons);
// The new, not yet shown form; the caller owns it.
std::unique_ptr<TMessageForm> BuildMessageForm(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                                               TMsgDlgBtn DefaultButton);
// Places the form (X and Y when 0 or more, else it stays centred on the screen), runs it modally and
// answers the modal result; the form is freed in every case.
int ShowMessageForm(std::unique_ptr<TMessageForm> Form, int HelpCtx, int X, int Y, const QString& HelpFileName);
