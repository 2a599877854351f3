#pragma once
// The about window, also the splash of start-up: a header picture, the logo, the title, the version
// line, the rights line and a tagline drawn at random. Any click outside the tagline, or Esc, closes
// it; the first three clicks on the tagline draw another one, the fourth closes the window.
//
// The form carries the dynamic property "Tag" = 9999: the main window's look and feel leaves it alone.

#include "UI.ViewFactory.Vcl.h"
#include "UI.ViewPanel.Vcl.h"

#include <QPointer>
#include <QString>

class QLabel;
class QFrame;

// The display scale of the about window: index 0 up to 96 dpi, one step per 24 dpi, at most 8.
struct TAboutScale {
  int Index = 0;
  int Percent = 100;
  QString HeaderPicture;
  QString LogoPicture;
  double PictureFactor = 1.0;
  // L scaled: L * Percent / 100 (integer).
  int Scaled(int Length) const { return Length * Percent / 100; }
};
TAboutScale AboutScaleForDpi(int Dpi);

// The 40 taglines, index 0 to 39.
const QStringList& AboutTaglines();

class TQuenlorHelpAboutView : public TViewPanel {
  Q_OBJECT
  Q_PROPERTY(QString Title READ Title WRITE SetTitle)
  Q_PROPERTY(QString Version READ Version WRITE SetVersion)

public:
  // Builds itself on the container form Owner, for the screen's scale.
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
  // The size the form's client area takes: the outer panel's.
  QSize ClientSize() const;
  QSize HeaderSize() const;

  // Runs the container form modally; the form frees itself afterwards (and this view with it).
  Q_INVOKABLE void Execute(QObject* Sender);
  // The form closes: fires OnClose.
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

class TQuenlorHelpAboutViewFactory : public TViewFactoryVcl {
public:
  const QMetaObject* ViewModelClass() const override;
  void BindViewModelToView(TViewModel* ViewModel, TViewModel* MainViewModel, QObject* View) const override;
};

void HelpAboutViewModuleStart();
