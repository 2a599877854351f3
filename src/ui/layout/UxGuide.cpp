#include "UxGuide.h"

#include "System.ServicesMark.h"
#include "UI.Application.h"
#include "UI.Scaling.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

const QString cLetters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");

std::unique_ptr<TUxGuide> GUxGuide;

class TUxGuideServiceFactory : public TServiceFactoryOf<TUxGuide, IUxGuide> {
public:
  std::shared_ptr<TUxGuide> CreateService() const override { return Singleton(GUxGuide.get()); }
};

// The system's dialog base units: average character width and height of the system's message font,
// already in logical pixels (Qt scales widgets itself).
void SystemDialogBaseUnits(int& Horz, int& Vert) {
  const QFontMetrics metrics(QApplication::font("QMessageBox"));
  Horz = (metrics.horizontalAdvance(cLetters) / 26 + 1) / 2;
  Vert = metrics.height();
}

} // namespace

TUxGuide::TUxGuide(QObject* parent)
    : QObject(parent), FNotifier(std::make_unique<TNotifyPropertyChanged>()), FTimer(std::make_unique<TThreadTimer>()) {
  // The units change only with the main form's font: a font change arms the timer, whose one tick
  // measures once after a burst of changes. Measuring on every tick of a running timer shaped the
  // letters ten times a second in an idle program.
  FTimer->SetInterval(100);
  FTimer->SetOnTimer([this](TThreadTimer* Timer) {
    Timer->SetEnabled(false);
    CheckModified();
  });
}

bool TUxGuide::eventFilter(QObject* Watched, QEvent* Event) {
  // A screen of another density changes the pixels of a font given in points.
  if (Watched == FMainForm && (Event->type() == QEvent::FontChange || Event->type() == QEvent::ScreenChangeInternal)) {
    FTimer->SetEnabled(false);
    FTimer->SetEnabled(true);
  }
  return QObject::eventFilter(Watched, Event);
}

TUxGuide::~TUxGuide() = default;

void TUxGuide::NotifyPropertyChanged(QObject* Sender, const QString& PropertyName) {
  FNotifier->NotifyPropertyChanged(Sender, PropertyName);
}

void TUxGuide::AddObserver(const TPropertyChangedEvent& Event) { FNotifier->AddObserver(Event); }

void TUxGuide::RemoveObserver(const TPropertyChangedEvent& Event) { FNotifier->RemoveObserver(Event); }

int TUxGuide::HorzBaseUnitsOfTextWidth(int Width) {
  // nearbyint rounds halves to even in the default rounding mode.
  return static_cast<int>(std::nearbyint((Width / 26.0 + 1.0) / 2.0));
}

int TUxGuide::MeasureTextWidth(const QFont& Font) { return QFontMetrics(Font).horizontalAdvance(cLetters); }

int TUxGuide::MeasureTextHeight(const QFont& Font) { return QFontMetrics(Font).height(); }

void TUxGuide::Measure(int& Horz, int& Vert) {
  try {
    const QFont font = FMainForm->font();
    Horz = HorzBaseUnitsOfTextWidth(MeasureTextWidth(font));
    Vert = MeasureTextHeight(font);
  } catch (const std::exception&) {
    // Measuring has no report of its own: the system's units stand in.
    SystemDialogBaseUnits(Horz, Vert);
  }
}

void TUxGuide::CheckModified() {
  if (!FMainForm)
    return;
  FMainFormCreated = true;
  int horz = 0;
  int vert = 0;
  Measure(horz, vert);
  if (horz == FHorzBaseUnits && vert == FVertBaseUnits)
    return;
  FHorzBaseUnits = horz;
  FVertBaseUnits = vert;
  FNotifier->NotifyPropertyChanged(this, QStringLiteral("BaseUnits"));
}

int TUxGuide::GetHorzBaseUnits() {
  if (!FMainFormCreated)
    CheckModified();
  return FHorzBaseUnits;
}

int TUxGuide::GetVertBaseUnits() {
  if (!FMainFormCreated)
    CheckModified();
  return FVertBaseUnits;
}

QFont TUxGuide::GetMainFont() {
  if (FMainForm)
    return FMainForm->font();
  if (QWidget* mainForm = ApplicationMainForm())
    return mainForm->font();
  return QApplication::font("QMessageBox");
}

QWidget* TUxGuide::GetMainForm() { return FMainForm.data(); }

void TUxGuide::SetMainForm(QWidget* Form) {
  if (FMainForm)
    FMainForm->removeEventFilter(this);
  FMainForm = Form;
  if (Form)
    Form->installEventFilter(this);
}

int TUxGuide::GetCommandButtonWidth() { return std::max(MulDiv(50, GetHorzBaseUnits(), 4), 75); }
int TUxGuide::GetCommandButtonHeight() { return std::max(MulDiv(12, GetVertBaseUnits(), 8), 24); }
int TUxGuide::GetCheckBoxHeight() { return MulDiv(10, GetVertBaseUnits(), 8); }
int TUxGuide::GetComboBoxHeight() { return GetTextLabelHeight() + 8; }
int TUxGuide::GetOptionButtonHeight() { return MulDiv(10, GetVertBaseUnits(), 8); }
int TUxGuide::GetTextBoxHeight() { return GetTextLabelHeight() + 8; }
int TUxGuide::GetTextLabelHeight() { return MulDiv(8, GetVertBaseUnits(), 8); }
int TUxGuide::GetScreenTextHeight() { return MulDiv(8, GetVertBaseUnits(), 8); }
int TUxGuide::GetProgressBarHeight() { return MulDiv(8, GetVertBaseUnits(), 8); }
int TUxGuide::GetRadioButtonHeight() { return MulDiv(10, GetVertBaseUnits(), 8); }
int TUxGuide::GetSliderHeight() { return MulDiv(15, GetVertBaseUnits(), 8); }
int TUxGuide::GetSpacingDialogBoxMarginVert() { return MulDiv(7, GetVertBaseUnits(), 8); }
int TUxGuide::GetSpacingDialogBoxMarginHorz() { return MulDiv(7, GetHorzBaseUnits(), 4); }
int TUxGuide::GetSpacingTextParagraphVert() { return MulDiv(7, GetVertBaseUnits(), 8); }
int TUxGuide::GetSpacingTextLabelVert() { return MulDiv(3, GetVertBaseUnits(), 8); }
int TUxGuide::GetSpacingTextLabelHorz() { return MulDiv(3, GetHorzBaseUnits(), 4); }
int TUxGuide::GetSpacingRelatedControlsHorz() { return MulDiv(2, GetHorzBaseUnits(), 4); }
int TUxGuide::GetSpacingRelatedControlsVert() { return MulDiv(2, GetVertBaseUnits(), 8); }
int TUxGuide::GetSpacingUnrelatedControlsHorz() { return MulDiv(5, GetHorzBaseUnits(), 4); }
int TUxGuide::GetSpacingUnrelatedControlsVert() { return MulDiv(5, GetVertBaseUnits(), 8); }
int TUxGuide::GetSpacingFirstControlInGroupBoxVert() { return MulDiv(11, GetVertBaseUnits(), 8); }
int TUxGuide::GetSpacingBetweenControlsInGroupBoxVert() { return MulDiv(2, GetVertBaseUnits(), 8); }
int TUxGuide::GetSpacingLastControlInGroupBoxVert() { return MulDiv(7, GetVertBaseUnits(), 8); }
int TUxGuide::GetSpacingBetweenButtonsVert() { return MulDiv(4, GetVertBaseUnits(), 8); }
int TUxGuide::GetSpacingBetweenButtonsHorz() { return MulDiv(4, GetHorzBaseUnits(), 4); }
int TUxGuide::GetSpacingFromLeftEdgeOfGroupBoxHorz() { return MulDiv(6, GetHorzBaseUnits(), 4); }
int TUxGuide::GetSpacingSmallestSpaceBetweenControlsHorz() { return MulDiv(2, GetHorzBaseUnits(), 4); }
int TUxGuide::GetSpacingSmallestSpaceBetweenControlsVert() { return MulDiv(2, GetVertBaseUnits(), 8); }
int TUxGuide::GetSpacingTextLabelBesideControlVert() { return MulDiv(3, GetVertBaseUnits(), 8); }
int TUxGuide::GetSpacingCheckBoxBesideButtonVert() { return MulDiv(2, GetVertBaseUnits(), 8); }
int TUxGuide::GetDefaultMemoHeight() { return 10 * GetTextBoxHeight(); }
int TUxGuide::GetDefaultGridHeight() { return 10 * GetTextBoxHeight(); }
int TUxGuide::GetDefaultSplitterWidth() { return std::max(MulDiv(4, GetHorzBaseUnits(), 8), 5); }
int TUxGuide::GetDefaultSplitterHeight() { return GetDefaultSplitterWidth(); }
int TUxGuide::GetSpacingFirstControlInGroupBoxHorz() { return MulDiv(4, GetHorzBaseUnits(), 4); }

void UxGuideModuleStart() {
  GUxGuide = std::make_unique<TUxGuide>();
  RegisterServiceFactoryOnce<TUxGuideServiceFactory>();
  // A program that ends without stopping the module must still free the guide before what its timer
  // uses: an exit handler runs before the destruction of every static object that was complete when
  // it was registered, and the guide's timer has made the window table by now.
  static bool exitHandled = false;
  if (!std::exchange(exitHandled, true))
    std::atexit([] { UxGuideModuleStop(); });
}

void UxGuideModuleStop() { GUxGuide.reset(); }
