/*
 * Builds and runs message boxes from a text, a type and a set of buttons. MessageDlg and
 * ShowMessageDialog pass through CreateMessageForm, which picks the default button, to
 * BuildMessageForm and then to ShowMessageForm, which places the form and returns its modal
 * result. BuildMessageForm uses no layouts: it measures text, icon and buttons first, fixes the
 * form size from them and then sets each geometry by hand. The finished form can copy its content
 * to the clipboard as text.
 */
#include "MessageDlg.h"

#include "Button.h"
#include "UI.Application.h"
#include "UI.Scaling.h"
#include "UI.UxGuide.Intf.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScreen>
#include <QStyle>
#include <array>

namespace {

struct TButtonInfo {
  const char* Name;
  const char* Caption;
  int ModalResult;
};

// Indexed by the ordinal of TMsgDlgBtn, so the entries must stay in the order of that enumeration.
// The length 12 recurs in GButtonWidths and in both button loops of BuildMessageForm and has to
// change with them.
const std::array<TButtonInfo, 12> cButtons = {{{"Yes", "&Yes", mrYes},
                                               {"No", "&No", mrNo},
                                               {"OK", "OK", mrOk},
                                               {"Cancel", "Cancel", mrCancel},
                                               {"Abort", "&Abort", mrAbort},
                                               {"Retry", "&Retry", mrRetry},
                                               {"Ignore", "&Ignore", mrIgnore},
                                               {"All", "&All", mrAll},
                                               {"NoToAll", "N&o to All", mrNoToAll},
                                               {"YesToAll", "Yes to &All", mrYesToAll},
                                               {"Help", "&Help", mrNone},
                                               {"Close", "&Close", mrClose}}};

// Widths measured with the font of the first dialog that shows each button kind.
std::array<int, 12> GButtonWidths{};

QString TypeCaption(TMsgDlgType Type) {
  switch (Type) {
  case mtWarning:
    return QStringLiteral("Warning");
  case mtError:
    return QStringLiteral("Error");
  case mtInformation:
    return QStringLiteral("Information");
  case mtConfirmation:
    return QStringLiteral("Confirm");
  default:
    return ApplicationTitle();
  }
}

// Icon is left unset when the answer is false, so read it only after true.
bool TypeIcon(TMsgDlgType Type, QStyle::StandardPixmap& Icon) {
  switch (Type) {
  case mtWarning:
    Icon = QStyle::SP_MessageBoxWarning;
    return true;
  case mtError:
    Icon = QStyle::SP_MessageBoxCritical;
    return true;
  case mtInformation:
    Icon = QStyle::SP_MessageBoxInformation;
    return true;
  case mtConfirmation:
    Icon = QStyle::SP_MessageBoxQuestion;
    return true;
  default:
    return false;
  }
}

// Average over the 52 letters, rounded down: a total advance of 420 pixels gives a width of 8.
QSize AverageCharSize(const QFontMetrics& Metrics) {
  const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  return QSize(Metrics.horizontalAdvance(letters) / 52, Metrics.height());
}

} // namespace

TMessageForm::TMessageForm(QWidget* Owner) : TViewForm(Owner) {}

// Lists title, message and button captions between lines of 27 dashes. The mnemonic marks are
// dropped, so Yes to &All is written as Yes to All.
QString TMessageForm::DialogText() const {
  const QString divider = QString(27, QLatin1Char('-')) + QLatin1Char('\n');
  QString buttons;
  for (QObject* child : findChildren<TDroqButton*>())
    buttons += static_cast<TDroqButton*>(child)->Caption().remove(QLatin1Char('&')) + QStringLiteral("   ");
  return divider + windowTitle() + QLatin1Char('\n') + divider + (Message ? Message->text() : QString()) +
         QLatin1Char('\n') + divider + buttons + QLatin1Char('\n') + divider;
}

void TMessageForm::keyPressEvent(QKeyEvent* Event) {
  // The modifiers must be exactly Ctrl; Ctrl+Shift+C goes on to the base class.
  if (Event->key() == Qt::Key_C && Event->modifiers() == Qt::ControlModifier) {
    QApplication::beep();
    QGuiApplication::clipboard()->setText(DialogText());
    Event->accept();
    return;
  }
  TViewForm::keyPressEvent(Event);
}

std::unique_ptr<TMessageForm> BuildMessageForm(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                                               TMsgDlgBtn DefaultButton) {
  auto form = std::make_unique<TMessageForm>();
  auto* panel = new QFrame(form.get());
  panel->setFrameShape(QFrame::NoFrame);
  form->setFont(GetUxGuide()->GetMainFont());
  form->setLayoutDirection(QGuiApplication::layoutDirection());
  form->SetPosition(poDesigned);

  const QFontMetrics metrics(form->font());
  const QSize unit = AverageCharSize(metrics);
  // Sizes are given in quarters of the average character width and eighths of the character
  // height, so they grow with the font. With a character of 8 by 16 pixels the margins are 16 by
  // 16 and a button is at least 100 by 28.
  const int horzMargin = MulDiv(8, unit.width(), 4);
  const int vertMargin = MulDiv(8, unit.height(), 8);
  const int horzSpacing = MulDiv(10, unit.width(), 4);
  const int vertSpacing = MulDiv(10, unit.height(), 8);
  int buttonWidth = MulDiv(50, unit.width(), 4);
  const int buttonHeight = MulDiv(14, unit.height(), 8);
  const int buttonSpacing = MulDiv(4, unit.width(), 4);

  int buttonCount = 0;
  for (int b = 0; b < 12; ++b) {
    if (!Buttons.Contains(TMsgDlgBtn(b)))
      continue;
    ++buttonCount;
    // Zero means not measured yet; a width once stored is used again by later dialogs.
    if (GButtonWidths[b] == 0)
      GButtonWidths[b] =
          metrics.size(Qt::TextSingleLine | Qt::TextShowMnemonic, QString::fromLatin1(cButtons[b].Caption)).width() + 8;
    // All buttons share the width of the widest one.
    buttonWidth = std::max(buttonWidth, GButtonWidths[b]);
  }

  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect screenRect = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
  // Lines wrap at half the screen width; the height of 0 is only a start, as the returned
  // rectangle covers the whole wrapped text.
  const QRect textRect =
      metrics.boundingRect(QRect(0, 0, screenRect.width() / 2, 0), Qt::TextWordWrap | Qt::TextExpandTabs, Msg);
  // A text taller than most of the screen (an error quoting a statement of a thousand columns) scrolls
  // in its own area, so the buttons below it stay on the screen.
  const int maxTextHeight =
      std::max(4 * metrics.height(), screenRect.height() * 2 / 3 - buttonHeight - vertSpacing - 2 * vertMargin);
  // QRect's bottom is one less than the height when the top is 0, hence the + 1. On a screen 1080
  // high, with the sizes above, the limit is 720 - 28 - 20 - 32 = 640.
  const bool textScrolls = textRect.bottom() + 1 > maxTextHeight;
  // Room for the scroll bar is added to the text width, so the bar doesn't narrow the lines that
  // were just measured.
  const int scrollBarWidth =
      textScrolls ? form->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, form.get()) + 4 : 0;
  const int measuredWidth = textRect.right() + 1 + scrollBarWidth;
  // textWidth grows by the icon and its gap below, while measuredWidth stays the width of the text
  // area alone.
  int textWidth = measuredWidth;
  int textHeight = std::min(textRect.bottom() + 1, maxTextHeight);

  QStyle::StandardPixmap iconKind;
  if (TypeIcon(DlgType, iconKind)) {
    const int iconSize = form->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, form.get());
    auto* image = new QLabel(panel);
    image->setObjectName(QStringLiteral("Image"));
    image->setPixmap(form->style()->standardIcon(iconKind, nullptr, form.get()).pixmap(iconSize, iconSize));
    image->setGeometry(horzMargin, vertMargin, iconSize, iconSize);
    textWidth += iconSize + horzSpacing;
    textHeight = std::max(textHeight, iconSize);
  }

  // Three buttons of 100 with gaps of 8 take 316. Without buttons the width is 0, not a negative
  // gap.
  const int groupWidth = buttonCount > 0 ? buttonCount * buttonWidth + (buttonCount - 1) * buttonSpacing : 0;
  const int clientHeight = textHeight + buttonHeight + vertSpacing + 2 * vertMargin;
  // Keeps the form at least twice as wide as it is high.
  const int clientWidth = std::max(std::max(textWidth, groupWidth) + 2 * horzMargin, 2 * clientHeight);
  form->setFixedSize(clientWidth, clientHeight);
  panel->setGeometry(0, 0, clientWidth, clientHeight);
  form->move(screenRect.width() / 2 - clientWidth / 2, screenRect.height() / 2 - clientHeight / 2);
  form->setWindowTitle(TypeCaption(DlgType));

  QWidget* textParent = panel;
  // The difference is the share of the icon: an icon of 32, a gap of 20 and a margin of 16 put the
  // text at 68; without an icon it starts at the margin.
  int left = textWidth - measuredWidth + horzMargin;
  if (form->layoutDirection() == Qt::RightToLeft)
    left = clientWidth - left - measuredWidth;
  QScrollArea* scroll = nullptr;
  if (textScrolls) {
    scroll = new QScrollArea(panel);
    scroll->setObjectName(QStringLiteral("MessageScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setGeometry(left, vertMargin, measuredWidth, textHeight);
    // The label starts without a parent because setWidget hands it to the scroll area, which then
    // owns it.
    textParent = nullptr;
  }
  auto* label = new TDroqLabel(textParent);
  label->setObjectName(QStringLiteral("Message"));
  label->setWordWrap(true);
  label->SetCaption(Msg);
  // Markup in a message is shown literally instead of being rendered.
  label->setTextFormat(Qt::PlainText);
  label->SetAlignment(taCenter);
  if (scroll) {
    // The label keeps its full text height, and the lower scroll area shows a part of it.
    label->setFixedSize(measuredWidth - scrollBarWidth, textRect.height());
    scroll->setWidget(label);
  } else {
    label->setGeometry(left, vertMargin, measuredWidth, textRect.height());
  }
  form->Message = label;

  // Picks the button for Esc: Yes and No give No; with Cancel present it is Cancel. For Abort,
  // Retry and Ignore the fallback OK isn't in the set, so the loop below marks none.
  const TMsgDlgBtn cancelButton = Buttons.Contains(mbCancel) ? mbCancel : Buttons.Contains(mbNo) ? mbNo : mbOK;
  int x = (clientWidth - groupWidth) / 2;
  // Buttons run from left to right in enumeration order, starting where the group is centred.
  for (int b = 0; b < 12; ++b) {
    if (!Buttons.Contains(TMsgDlgBtn(b)))
      continue;
    auto* button = new TDroqButton(panel);
    button->setObjectName(QString::fromLatin1(cButtons[b].Name));
    button->SetCaption(QString::fromLatin1(cButtons[b].Caption));
    button->SetModalResult(cButtons[b].ModalResult);
    if (b == DefaultButton) {
      button->SetDefault(true);
      button->setFocus();
    }
    if (b == cancelButton)
      button->SetCancel(true);
    // textHeight already includes the icon, so the row clears whichever of the two is taller.
    button->setGeometry(x, textHeight + vertMargin + vertSpacing, buttonWidth, buttonHeight);
    x += buttonWidth + buttonSpacing;
  }
  return form;
}

std::unique_ptr<TMessageForm> CreateMessageForm(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons) {
  // When OK, Yes and Retry are all absent, no button matches and the form gets no default button.
  const TMsgDlgBtn defaultButton = Buttons.Contains(mbOK) ? mbOK : Buttons.Contains(mbYes) ? mbYes : mbRetry;
  return BuildMessageForm(Msg, DlgType, Buttons, defaultButton);
}

// Takes over the form and destroys it on return. A negative X or Y keeps the centred coordinate,
// each on its own: X = 100 with Y = -1 moves the form only sideways.
int ShowMessageForm(std::unique_ptr<TMessageForm> Form, int HelpCtx, int X, int Y, const QString& HelpFileName) {
  Form->SetHelpContext(HelpCtx);
  Form->SetHelpFile(HelpFileName);
  if (X >= 0)
    Form->move(X, Form->y());
  if (Y >= 0)
    Form->move(Form->x(), Y);
  return Form->ShowModal();
}

int ShowMessageDialog(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx, int X, int Y,
                      const QString& HelpFileName) {
  return ShowMessageForm(CreateMessageForm(Msg, DlgType, Buttons), HelpCtx, X, Y, HelpFileName);
}

int MessageDlg(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx) {
  return ShowMessageDialog(Msg, DlgType, Buttons, HelpCtx, -1, -1, QString());
}
