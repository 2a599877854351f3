/*
 * Shows the about box and start-up splash as a frameless form whose panels and labels are placed
 * by hand. The factory creates the view on its form and binds it to the view model. The
 * constructor turns the screen's pixel ratio into a scale, from which Build lays everything out
 * once. Title and version arrive afterwards through the setters, which stack the labels again.
 * Execute goes from the view model through the view to the form; when the dialog finishes, OnClose
 * carries the end back and the view model deletes itself. Clicks and Esc come in through the event
 * filter.
 */
#include "HelpAboutView.h"

#include "ViewBinding.h"
#include "HelpAboutViewModel.h"
#include "System.Logging.h"
#include "UI.AlignLayout.h"
#include "UI.ImageTools.Intf.h"
#include "ViewForm.h"

#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QRandomGenerator>
#include <QScreen>
#include <cmath>

namespace {

constexpr int SplashTag = 9999;

// Size receives the size to show, in device pixels, while the pixmap keeps its own pixels and the
// label stretches it (setScaledContents). At factor 1.5 a picture of 840x200 gives 1260x300. An
// image left null gives an empty size.
QPixmap LoadPicture(const QString& Name, double Factor, QSize& Size) {
  QImage image;
  ImageTools()->LoadBitmapFromRCData(image, Name);
  Size = QSize(int(std::lround(image.width() * Factor)), int(std::lround(image.height() * Factor)));
  return QPixmap::fromImage(image);
}

QLabel* MakeLabel(QWidget* Parent, int PointSize, bool Bold, bool WordWrap) {
  auto* label = new QLabel(Parent);
  QFont font(QStringLiteral("Segoe UI"));
  font.setPointSize(PointSize);
  font.setBold(Bold);
  label->setFont(font);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label->setWordWrap(WordWrap);
  QPalette palette = label->palette();
  // Black is fixed because the panels behind the labels are painted white; the application's own
  // text colour could be a light one.
  palette.setColor(QPalette::WindowText, Qt::black);
  label->setPalette(palette);
  return label;
}

QFrame* MakePanel(QWidget* Parent, const QColor& Color) {
  auto* panel = new QFrame(Parent);
  panel->setFrameShape(QFrame::NoFrame);
  // A plain child frame paints no background by itself, so the Window colour would not show
  // without this.
  panel->setAutoFillBackground(true);
  QPalette palette = panel->palette();
  palette.setColor(QPalette::Window, Color);
  panel->setPalette(palette);
  return panel;
}

// The owner's screen counts before the primary one, since each screen can have its own ratio. With
// no screen at all the ratio is 1.
double ScreenRatio(const QWidget* Owner) {
  const QScreen* screen = Owner ? Owner->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->devicePixelRatio() : 1.0;
}

} // namespace

TAboutScale AboutScaleForDpi(int Dpi) {
  TAboutScale scale;
  // Rounds up to the next step: 96 dpi gives 0, 97 to 120 give 1, 121 gives 2, and from 265 on the
  // index stays at 8.
  scale.Index = Dpi <= 96 ? 0 : std::min(8, (Dpi - 96 + 23) / 24);
  scale.Percent = 100 + 25 * scale.Index;
  // The picture names stop at index 4 (200 percent); beyond it the largest picture is enlarged. At
  // 288 dpi Percent is 300, the names are pngHeader_840x200 and pngLogo_256x256, and PictureFactor
  // is 1.5. Up to index 4 the factor is 1.
  const int pictureIndex = std::min(scale.Index, 4);
  const int picturePercent = 100 + 25 * pictureIndex;
  scale.HeaderPicture =
      QStringLiteral("pngHeader_%1x%2").arg(420 * picturePercent / 100).arg(100 * picturePercent / 100);
  // The single arg fills both %1 places, as the logo is square.
  scale.LogoPicture = QStringLiteral("pngLogo_%1x%1").arg(128 * picturePercent / 100);
  scale.PictureFactor = double(scale.Percent) / picturePercent;
  return scale;
}

TAboutScale AboutScaleForRatio(double Ratio) {
  // A ratio of 1.5 counts as 144 dpi, which is index 2 and 150 percent.
  TAboutScale scale = AboutScaleForDpi(int(std::lround(96 * Ratio)));
  // Logical divides by Ratio, so zero or a negative value is replaced by 1.
  scale.Ratio = Ratio > 0 ? Ratio : 1.0;
  return scale;
}

// The list is built on the first call and lives until the program ends, so the reference stays
// valid. Both draws from it use bounded(40), which yields 0 to 39: the list and that number must
// change together.
const QStringList& AboutTaglines() {
  static const QStringList taglines = {
      QStringLiteral("Make the world a better place with SQLite."),
      QStringLiteral("Discover the Power of SQLite."),
      QStringLiteral("SQLite - as good as it gets!"),
      QStringLiteral("Behold the Power of SQLite."),
      QStringLiteral("SQLite Born and Bred."),
      QStringLiteral("Easy, Breezy, Beautiful SQLite."),
      QStringLiteral("Free SQLite with your purchase."),
      QStringLiteral("The Better Way to Start with SQLite."),
      QStringLiteral("The Passionate Pursuit of SQLite."),
      QStringLiteral("The Spirit of SQLite."),
      QStringLiteral("Feel the Magic of SQLite."),
      QStringLiteral("Make the Most of SQLite."),
      QStringLiteral("Designed for SQLite."),
      QStringLiteral("SQLite, Love It or Leave It."),
      QStringLiteral("Life's Beautiful With SQLite."),
      QStringLiteral("Driven by SQLite."),
      QStringLiteral("SQLite. It's Everywhere You Wanna Be."),
      QStringLiteral("SQLite loaded for bear."),
      QStringLiteral("This Is The Age Of SQLite."),
      QStringLiteral("Once SQLite, Always SQLite."),
      QStringLiteral("Get your daily dose of SQLite."),
      QStringLiteral("SQLite - Enjoy The Difference."),
      QStringLiteral("I want SQLite and I want it now."),
      QStringLiteral("SQLite the only way to fly."),
      QStringLiteral("Stay cool with SQLite."),
      QStringLiteral("SQLite is forever."),
      QStringLiteral("Easy SQLite."),
      QStringLiteral("SQLite. It's a Kind of Magic."),
      QStringLiteral("Have You Had Your SQLite Today?"),
      QStringLiteral("Turn Loose The SQLite."),
      QStringLiteral("The SQLite Way of Life."),
      QStringLiteral("The SQLite Effect."),
      QStringLiteral("The Joy of SQLite."),
      QStringLiteral("Step into the light with SQLite."),
      QStringLiteral("Everything is simple with SQLite."),
      QStringLiteral("Discover the world of SQLite."),
      QStringLiteral("There is no life without SQLite."),
      QStringLiteral("I see SQLite in your future."),
      QStringLiteral("Inspired by SQLite."),
      QStringLiteral("The one and only SQLite."),
  };
  return taglines;
}

TQuenlorHelpAboutView::TQuenlorHelpAboutView(QWidget* Owner)
    : TQuenlorHelpAboutView(Owner, AboutScaleForRatio(ScreenRatio(Owner))) {}

TQuenlorHelpAboutView::TQuenlorHelpAboutView(QWidget* Owner, const TAboutScale& Scale)
    : TViewPanel(Owner), FForm(Owner) {
  Build(Scale);
}

TQuenlorHelpAboutView::~TQuenlorHelpAboutView() {
  const auto log = TLogging::BeginProc(QStringLiteral("TQuenlorHelpAboutView.Destroy"));
}

// The parts are made from the outside in, because each takes its size from those before it. At
// ratio 1.5 the outer panel is 692x512 device pixels, 461x341 logical ones; the inner panel is
// 459x339, the header 100 high, the logo 128 wide at 20, and the right panel starts at 168 and is
// 291 wide.
void TQuenlorHelpAboutView::Build(const TAboutScale& Scale) {
  // An owner that is no TDroqForm gets none of these settings or connections, yet the view is
  // still laid out.
  if (auto* form = qobject_cast<TDroqForm*>(FForm.data())) {
    form->SetPersistPlacement(false);
    form->setProperty("Tag", SplashTag);
    form->SetCaption(QString());
    form->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    form->installEventFilter(this);
    // Every way the form ends passes through done(): a close, Escape, a click, and a reject or accept,
    // which end a dialog without a close event. The view model frees itself on this one signal.
    connect(form, &QDialog::finished, this, [this](int) { ViewClose(this); });
    connect(form, &TDroqForm::OnShow, this, [this](QObject*) { ViewShow(this); });
  }
  setFrameShape(QFrame::NoFrame);
  installEventFilter(this);

  // Lengths are worked out in device pixels, then laid out in logical ones.
  const auto logical = [&Scale](int Device) { return Scale.Logical(Device); };
  const int outerWidth = logical(Scale.Scaled(460) + 2);
  const int outerHeight = logical(Scale.Scaled(340) + 2);
  FOuterPanel = MakePanel(this, Qt::black);
  FOuterPanel->setGeometry(0, 0, outerWidth, outerHeight);
  FInnerPanel = MakePanel(FOuterPanel, Qt::white);
  // One pixel stays free on each side, where the black outer panel shows as a border; the 2 added
  // to the outer lengths makes room for it.
  FInnerPanel->setGeometry(1, 1, outerWidth - 2, outerHeight - 2);
  const int innerWidth = outerWidth - 2;
  const int innerHeight = outerHeight - 2;

  QSize headerSize;
  const QPixmap header = LoadPicture(Scale.HeaderPicture, Scale.PictureFactor, headerSize);
  FAboutHeader = new QLabel(FInnerPanel);
  FAboutHeader->setScaledContents(true);
  FAboutHeader->setPixmap(header);
  // The header spans the whole inner width, so only its height comes from the picture.
  FAboutHeader->setGeometry(0, 0, innerWidth, logical(headerSize.height()));
  // HeaderSize reads this back; the label's own geometry is in logical pixels and could not give
  // it.
  FAboutHeader->setProperty("PictureSize", headerSize);

  FCenterPanel = MakePanel(FInnerPanel, Qt::white);
  FCenterPanel->setGeometry(0, FAboutHeader->height(), innerWidth, innerHeight - FAboutHeader->height());

  QSize logoSize;
  const QPixmap logo = LoadPicture(Scale.LogoPicture, Scale.PictureFactor, logoSize);
  FAboutLogo = new QLabel(FCenterPanel);
  FAboutLogo->setScaledContents(true);
  FAboutLogo->setPixmap(logo);
  FAboutLogo->setGeometry(logical(Scale.Scaled(20)), logical(Scale.Scaled(56)), logical(logoSize.width()),
                          logical(logoSize.height()));

  const int rightLeft = logical(Scale.Scaled(20)) * 2 + FAboutLogo->width();
  FRightPanel = MakePanel(FCenterPanel, Qt::white);
  // The lower bound keeps the width positive should the logo column leave no room.
  FRightPanel->setGeometry(rightLeft, 0, std::max(1, innerWidth - rightLeft), FCenterPanel->height());

  FTitleLabel = MakeLabel(FRightPanel, 15, true, false);
  FVersionLabel = MakeLabel(FRightPanel, 13, true, false);
  FCopyrightLabel = MakeLabel(FRightPanel, 10, false, true);
  FCopyrightLabel->setText(QStringLiteral("Copyright \u00A9 the Plurn developers. All rights reserved."));
  FDescriptionLabel = MakeLabel(FRightPanel, 10, false, true);
  FDescriptionLabel->setText(AboutTaglines()[QRandomGenerator::global()->bounded(40)]);

  // Each part is named as its field and closes the form on a click (the tagline aside).
  const std::pair<QWidget*, const char*> named[] = {
      {FOuterPanel, "FOuterPanel"},         {FInnerPanel, "FInnerPanel"},
      {FAboutHeader, "FAboutHeader"},       {FCenterPanel, "FCenterPanel"},
      {FAboutLogo, "FAboutLogo"},           {FRightPanel, "FRightPanel"},
      {FTitleLabel, "FTitleLabel"},         {FVersionLabel, "FVersionLabel"},
      {FCopyrightLabel, "FCopyrightLabel"}, {FDescriptionLabel, "FDescriptionLabel"}};
  // Frames and labels have no clicked signal, so the event filter watches their mouse releases
  // instead.
  for (const auto& [widget, name] : named) {
    widget->setObjectName(QLatin1String(name));
    widget->installEventFilter(this);
  }

  resize(outerWidth, outerHeight);
  if (FForm) {
    auto* form = static_cast<QWidget*>(FForm.data());
    // The parts have fixed geometry and no layout to move them, so the form must not be resized.
    form->setFixedSize(outerWidth, outerHeight);
    QPalette palette = form->palette();
    palette.setColor(QPalette::Window, Qt::white);
    form->setPalette(palette);
    // Centred on the main form when there is one (and this is not it), else on the screen.
    if (auto* viewForm = qobject_cast<TDroqForm*>(form))
      viewForm->SetPosition(poOwnerFormCenter);
  }
  // Needs the final width of the right panel and the labels' fonts, hence last. Title and version
  // are still empty here; their setters repeat the call.
  ViewShow(this);
}

// The labels themselves hold the texts, so there is no field to keep in step with them.
QString TQuenlorHelpAboutView::Title() const { return FTitleLabel->text(); }
void TQuenlorHelpAboutView::SetTitle(const QString& Value) {
  FTitleLabel->setText(Value);
  // A new text can change the label's height, and the labels below are placed from it.
  ViewShow(this);
}
QString TQuenlorHelpAboutView::Version() const { return FVersionLabel->text(); }
void TQuenlorHelpAboutView::SetVersion(const QString& Value) {
  FVersionLabel->setText(Value);
  ViewShow(this);
}
QString TQuenlorHelpAboutView::Description() const { return FDescriptionLabel->text(); }

QSize TQuenlorHelpAboutView::ClientSize() const { return FOuterPanel->size(); }
QSize TQuenlorHelpAboutView::HeaderSize() const { return FAboutHeader->property("PictureSize").toSize(); }

void TQuenlorHelpAboutView::Execute(QObject*) {
  // On an owner that is no TViewForm nothing is run.
  if (auto* form = qobject_cast<TViewForm*>(FForm.data()))
    form->Execute();
}

void TQuenlorHelpAboutView::ViewClose(QObject*) {
  const auto log = TLogging::BeginProc(QStringLiteral("TQuenlorHelpAboutView.ViewClose"));
  emit OnClose(this);
}

void TQuenlorHelpAboutView::ViewShow(QObject*) {
  // The labels stand one below the other in creation order, each at its top margin from the one above.
  const int width = FRightPanel->width() - 8;
  int top = 0;
  const int margins[] = {10, 0, 10, 10};
  int i = 0;
  for (QLabel* label : {FTitleLabel, FVersionLabel, FCopyrightLabel, FDescriptionLabel}) {
    top += margins[i++];
    // Only a wrapping label's height depends on the width; the size hint then serves as its least
    // height.
    const int height = label->wordWrap() ? label->heightForWidth(width) : label->sizeHint().height();
    label->setGeometry(0, top, width, std::max(height, label->sizeHint().height()));
    top += label->height();
  }
}

void TQuenlorHelpAboutView::DescriptionClick() {
  // Three draws take the count from 0 to 3, and the next click finds 3 and closes. A draw can hit
  // the tagline already shown.
  if (FClickCount >= 3) {
    CloseForm();
    return;
  }
  FDescriptionLabel->setText(AboutTaglines()[QRandomGenerator::global()->bounded(40)]);
  ++FClickCount;
}

void TQuenlorHelpAboutView::CloseForm() {
  // The pointer is null when the view has no owner or the form is already destroyed.
  if (FForm)
    FForm->close();
}

bool TQuenlorHelpAboutView::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FForm && Event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape) {
    // The key is swallowed after this, so QDialog's own handling of Esc does not run as well.
    CloseForm();
    return true;
  }
  if (Event->type() == QEvent::MouseButtonRelease && Watched != FForm) {
    if (Watched == FDescriptionLabel)
      DescriptionClick();
    else
      CloseForm();
    // Labels and frames ignore a mouse release, so without this it would travel on to the parent,
    // whose turn in this filter would close the form even after a click on the tagline.
    return true;
  }
  return TViewPanel::eventFilter(Watched, Event);
}

const QMetaObject* TQuenlorHelpAboutViewFactory::ViewModelClass() const {
  // HelpAboutViewModuleStart looks for a registered factory under this same meta object.
  return &TQuenlorHelpAboutViewModel::staticMetaObject;
}

void TQuenlorHelpAboutViewFactory::BindViewModelToView(TViewModel* ViewModel, TViewModel*, QObject* View) const {
  // The cast is unchecked: View has to be a QWidget.
  auto* form = static_cast<QWidget*>(View);
  auto* vm = ViewBinding::Cast<TQuenlorHelpAboutViewModel>(ViewModel);
  TViewBinder bind;
  auto* view = bind.Own(new TQuenlorHelpAboutView(form));
  SetAlign(view, alClient);
  // Selected is bound in both directions, title and version only from the view model to the view.
  // The constructor has created the labels by now, which the setters need.
  bind.Property(DROQ_PROPERTY(view, Selected), DROQ_PROPERTY(vm, Selected), &TViewPanel::OnSelectedChange);
  bind.Property(DROQ_PROPERTY(vm, Selected), DROQ_PROPERTY(view, Selected));
  bind.Property(DROQ_PROPERTY(vm, Title), DROQ_PROPERTY(view, Title));
  bind.Property(DROQ_PROPERTY(vm, Version), DROQ_PROPERTY(view, Version));
  // The form's Execute takes no sender; the view passes the event on.
  bind.Event(vm, &TQuenlorHelpAboutViewModel::OnExecute, DROQ_METHOD(view, Execute));
  bind.Event(view, &TQuenlorHelpAboutView::OnClose, DROQ_METHOD(vm, ViewClose));
  bind.Done();
}

void HelpAboutViewModuleStart() {
  // A factory registered earlier is kept, so a second call changes nothing.
  if (!TViewFactory::GetViewFactoryClass(&TQuenlorHelpAboutViewModel::staticMetaObject))
    TViewFactory::RegisterViewFactoryClass<TQuenlorHelpAboutViewFactory>();
}
