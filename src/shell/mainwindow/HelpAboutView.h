#pragma once
// The about window, also the splash of start-up: a header picture, the logo, the title, the version
// line, the rights line and a tagline drawn at random. Any click outside the tagline, or Esc, closes
// it; the first three clicks on the tagline draw another one, the fourth closes the window.
//
// The form carries the dynamic property "Tag" = 9999: the main window's look and feel leaves it alone.

#include "WidgetViewFactory.h"
#include "ViewPanel.h"

#include <QPointer>
#include <QString>

class QLabel;
class QFrame;

// The display scale of the about window: index 0 up to 96 dpi, one step per 24 dpi, at most 8. Its
// lengths are device pixels; Ratio is how many of them make one of Qt's logical pixels, which Qt
// scales by itself, so a length is divided by it once and never scaled twice.
struct TAboutScale {
  int Index = 0;
  int Percent = 100;
  QString HeaderPicture;
  QString LogoPicture;
  double PictureFactor = 1.0;
  double Ratio = 1.0;
  // L scaled: L * Percent / 100 (integer), in device pixels.
  int Scaled(int Length) const { return Length * Percent / 100; }
  // A device length in logical pixels.
  int Logical(int Device) const { return qRound(Device / Ratio); }
};
// For a density in device pixels per inch, laid out one logical pixel per device pixel.
TAboutScale AboutScaleForDpi(int Dpi);
// For a screen whose device pixel ratio is Ratio (96 dpi times the ratio).
TAboutScale AboutScaleForRatio(double Ratio);

// The 40 taglines, index 0 to 39.
const QStringList& AboutTaglines();

class TQuenlorHelpAboutView : public TViewPanel {
  Q_OBJECT
  Q_PROPERTY(QString Title READ Title WRITE SetTitle)
  Q_PROPERTY(QString Version READ Version WRITE SetVersion)

public:
  // Builds itself on the container form Owner, for the device pixel ratio of its screen.
  explicit TQuenlorHelpAboutView(QWidget* Owner);
  // The same for a given scale (tests).
  TQuenlorHelpAboutView(QWidget* Owner, const TAboutScale& Scale);
  ~TQuenlorHelpAboutView() override;

  QString Title() const;
  void SetTitle(const QString& Value);
  QString Version() const;
  void SetVersion(const QString& Value);
  QString Description() const;
  int ClickCount() const { return FClickCount; }
  // The size the form's client area takes, in logical pixels: the outer panel's.
  QSize ClientSize() const;
  // The header picture's size as shown, in device pixels.
  QSize HeaderSize() const;

  // Runs the container form modally; the form frees itself afterwards (and this view with it).
  Q_INVOKABLE void Execute(QObject* Sender);
  // The form's run ended (closed, or ended as a dialog): fires OnClose.
  Q_INVOKABLE void ViewClose(QObject* Sender);
  Q_INVOKABLE void ViewShow(QObject* Sender);
  // A click on the tagline.
  void DescriptionClick();

signals:
  void OnClose(QObject* Sender);

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void Build(const TAboutScale& Scale);
  void CloseForm();

  QFrame* FOuterPanel = nullptr;
  QFrame* FInnerPanel = nullptr;
  QFrame* FCenterPanel = nullptr;
  QFrame* FRightPanel = nullptr;
  QLabel* FAboutLogo = nullptr;
  QLabel* FAboutHeader = nullptr;
  QLabel* FTitleLabel = nullptr;
  QLabel* FVersionLabel = nullptr;
  QLabel* FCopyrightLabel = nullptr;
  QLabel* FDescriptionLabel = nullptr;
  QPointer<QWidget> FForm;
  int FClickCount = 0;
};

class TQuenlorHelpAboutViewFactory : public TWidgetViewFactory {
public:
  const QMetaObject* ViewModelClass() const override;
  void BindViewModelToView(TViewModel* ViewModel, TViewModel* MainViewModel, QObject* View) const override;
};

void HelpAboutViewModuleStart();
