/*
 * Shows the picture held in a field in a modal dialog, lets the user replace, clear or export it,
 * and writes it back on OK. EditImage drives this: LoadBytes fills the image, the dialog runs, and
 * PictureBytes gives the value to store once FModified is set. Load, paste, drop and external edit
 * end in the same steps: mark as modified, fit the window, lay out the picture. For an external
 * edit the picture goes to a temporary file; a file notification and a delay timer bring saved
 * changes back until the dialog closes and the file is removed.
 */
#include "ImageView.h"

#include "Button.h"
#include "DataSet.h"
#include "DLDataSet.h"
#include "FileNotification.h"
#include "ShellTools.h"
#include "System.FileTools.h"
#include "System.ScopeGuard.h"
#include "System.Services.h"
#include "System.ThreadTimer.h"
#include "UI.ImageTools.Intf.h"
#include "UI.OpenDialog.Intf.h"
#include "UI.Progress.h"
#include "UI.Settings.Intf.h"
#include "ValueMessages.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QUuid>
#include <cmath>

namespace {

// The interval of FTimer: how long the temporary file must stay quiet before it is read again, and
// the pause between tries while it cannot be read.
constexpr int cReloadDelay = 300;

// Callers use the result without a check, so an image service has to be registered before this
// editor is used.
IImageTools* Tools() {
  IImageTools* tools = ImageTools();
  Assert(tools != nullptr);
  return tools;
}

// File names are case-sensitive here: every pattern in both letter cases.
QString Patterns(const QStringList& Extensions) {
  // For bmp and jpg the result is "*.BMP;*.JPG;*.bmp;*.jpg".
  QStringList patterns;
  for (const QString& ext : Extensions)
    patterns << QStringLiteral("*.") + ext.toUpper();
  for (const QString& ext : Extensions)
    patterns << QStringLiteral("*.") + ext.toLower();
  return patterns.join(QLatin1Char(';'));
}

QString LoadFilter() {
  return QCoreApplication::translate("TfrmImageView", "Image files") +
         QStringLiteral(" (*.BMP, *.JPG, *.JPEG, *.PNG, *.ICO, *.GIF, *.TIF)|") +
         Patterns({QStringLiteral("bmp"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                   QStringLiteral("ico"), QStringLiteral("gif"), QStringLiteral("tif")});
}

// What the save filter, the name of a written file and the status panel need to know of a picture
// format.
struct TSaveFormat {
  const char* Description;
  const char* Extension; // without the dot, lower case
  const char* Name;      // the status panel's text
};

// By TImageFormat: unknown, JPEG, PNG, GIF, TIFF, BMP, icon.
constexpr TSaveFormat cFormats[] = {
    {"", "jpg", ""},
    {"JPEG files", "jpg", "JPG"},
    {"PNG files", "png", "PNG"},
    {"GIF files", "gif", "GIF"},
    {"TIFF files", "tif", "TIF"},
    {"Bitmap files", "bmp", "BMP"},
    {"ICO files", "ico", "ICO"},
};

// The enum's value is the index, so a format added to TImageFormat needs its row at the same place
// in cFormats. A value outside the table gets the first row: extension jpg and no name.
const TSaveFormat& FormatOf(TImageFormat Format) {
  const int index = int(Format);
  return cFormats[index >= 0 && index < int(std::size(cFormats)) ? index : 0];
}

// Offers the one format the picture has. For PNG the result is "PNG files (*.PNG)|*.PNG;*.png",
// with the description translated.
QString SaveFilter(TImageFormat Format) {
  const QString ext = QString::fromLatin1(FormatOf(Format).Extension);
  return QCoreApplication::translate("TfrmImageView", FormatOf(Format).Description) + QStringLiteral(" (*.") +
         ext.toUpper() + QStringLiteral(")|") + Patterns({ext});
}

// Replaces the last suffix or adds one: with png, "photo.bmp" becomes "photo.png", "a.b.bmp"
// becomes "a.b.png" and "photo" becomes "photo.png". The 1 added to the suffix length is its dot.
QString ChangeFileExt(const QString& FileName, const QString& Extension) {
  const QFileInfo info(FileName);
  const QString suffix = info.suffix();
  QString base = FileName;
  if (!suffix.isEmpty())
    base.chop(suffix.size() + 1);
  return base + QLatin1Char('.') + Extension;
}

} // namespace

TfrmImageView::TfrmImageView(QWidget* Owner) : TValueEditorForm(Owner, QStringLiteral("ImageEditor")) {
  BuildControls();
  FTimer = std::make_unique<TThreadTimer>();
  FTimer->SetInterval(cReloadDelay);
  FTimer->SetOnTimer([this](TThreadTimer*) { ReloadTempFile(); });
  resize(640, 480);
  // Set last: until then LayoutImage returns at once, so a resize during construction does not
  // reach controls that are not built yet.
  FInitialized = true;
}

// The timer goes first, so that no reload can start while the file is being removed. done() has
// normally removed the file already; this covers a form destroyed without it, as when loading the
// value throws.
TfrmImageView::~TfrmImageView() {
  FTimer.reset();
  RemoveTempFile();
}

void TfrmImageView::BuildControls() {
  FImagePanel = new QWidget(this);
  FImagePanel->setObjectName(QStringLiteral("ImagePanel"));
  FImagePanel->setAutoFillBackground(true);
  QPalette palette = FImagePanel->palette();
  palette.setColor(QPalette::Window, Qt::black);
  FImagePanel->setPalette(palette);
  // The panel and the image are both watched: the panel for its resizes, and both for the double
  // click that maximizes the window.
  FImagePanel->installEventFilter(this);
  FNoPictureLabel = new QLabel(FImagePanel);
  FNoPictureLabel->setObjectName(QStringLiteral("NoPictureLabel"));
  FNoPictureLabel->setAlignment(Qt::AlignCenter);
  FNoPictureLabel->setWordWrap(true);
  FNoPictureLabel->setAutoFillBackground(true);
  // Child widgets inherit the panel's palette; with the application's own palette the message does
  // not stand on black.
  FNoPictureLabel->setPalette(QApplication::palette(FNoPictureLabel));
  FNoPictureLabel->hide();
  FImage = new TImage(FImagePanel);
  FImage->setObjectName(QStringLiteral("Image"));
  FImage->SetStretch(true);
  FImage->installEventFilter(this);
  BuildFrame(FImagePanel, FImagePanel);
  FStatusPanelModified = AddStatusPanel(spsText, tr("Modified") + QString(11, ' '));
  FStatusPanelFieldName = AddStatusPanel(spsText, QStringLiteral("123456789012345678901234567890"));
  FStatusPanelSize = AddStatusPanel(spsText, QStringLiteral("100000000 bytes"));
  FStatusPanelFormat = AddStatusPanel(spsText, QStringLiteral("Unknown"));
  FStatusPanelScale = AddStatusPanel(spsText, QStringLiteral("10000%"));

  FLoadButton = AddButton("LoadButton", tr("Load"), tr("Load image from file"));
  FSaveButton = AddButton("SaveButton", tr("Save"), tr("Save image to file"));
  FCopyButton = AddButton("CopyButton", tr("Copy"), tr("Copy image to clipboard"));
  FPasteButton = AddButton("PasteButton", tr("Paste"), tr("Paste image from clipboard"));
  FClearButton = AddButton("ClearButton", tr("Clear"), tr("Clear text"));
  FOpenButton = AddButton("OpenButton", tr("Open"), tr("Open with external editor"));
  FOpenWithButton = AddButton("OpenWithButton", tr("Open with..."), tr("Open with..."));
  AddOKCancelButtons();
  // OK only once the picture has changed.
  OKButton()->setEnabled(false);
  FinishButtonColumn(ColumnHeight(10, 9));

  FNotif = new TDroqFileNotification(this);
  FNotif->SetOnChanged([this](TDroqFileNotification*) { TempFileChanged(); });

  connect(FLoadButton, &TDroqButton::OnClick, this, [this] { LoadFromFile(); });
  connect(FSaveButton, &TDroqButton::OnClick, this, [this] { SaveToFile(); });
  connect(FCopyButton, &TDroqButton::OnClick, this, [this] { CopyToClipboard(); });
  connect(FPasteButton, &TDroqButton::OnClick, this, [this] { PasteFromClipboard(); });
  connect(FClearButton, &TDroqButton::OnClick, this, [this] { ClearImage(); });
  connect(FOpenButton, &TDroqButton::OnClick, this, [this] { EditExternally(false); });
  connect(FOpenWithButton, &TDroqButton::OnClick, this, [this] { EditExternally(true); });
}

// Save, Copy and the two Open buttons stay usable in a read-only form; EditExternally then opens a
// copy without watching it.
void TfrmImageView::SetReadOnly(bool Value) {
  TValueEditorForm::SetReadOnly(Value);
  FLoadButton->setEnabled(!Value);
  FPasteButton->setEnabled(!Value);
  FClearButton->setEnabled(!Value);
}

// A plain flag, not a comparison: loading the same picture again counts as a change. UpdateStatus
// carries the flag to the OK button.
void TfrmImageView::SetModified(bool Value) {
  if (FModified == Value)
    return;
  FModified = Value;
  UpdateStatus();
}

// The size test matters to the callers: UpdateStatus, FitToImage and LayoutImage divide by the
// width or the height once this has answered true.
bool TfrmImageView::HasPicture() const {
  TPicture* picture = FImage->Picture();
  return picture->HasGraphic() && picture->Width() > 0 && picture->Height() > 0;
}

QByteArray TfrmImageView::PictureBytes() const {
  QByteArray bytes;
  Tools()->SaveImageToBytes(FImage, bytes);
  return bytes;
}

// Fills the form with the field's value and, unlike the user's ways of loading, does not mark it
// as modified. Bytes that give no picture set FUnreadable, which selects the message in
// LayoutImage; the field keeps them unless the user changes the picture.
void TfrmImageView::LoadBytes(const QByteArray& Bytes) {
  Tools()->LoadImageFromBytes(FImage, Bytes);
  FUnreadable = !Bytes.isEmpty() && !HasPicture();
  LayoutImage();
}

void TfrmImageView::UpdateStatus() {
  FStatusPanelModified->SetText(FModified ? QStringLiteral(" ") + tr("Modified") : QString());
  OKButton()->setEnabled(FModified);
  FStatusPanelFieldName->SetText(FField ? FField->FieldName() : QString());
  if (!HasPicture()) {
    FStatusPanelSize->SetText(QString());
    FStatusPanelFormat->SetText(QString());
    FStatusPanelScale->SetText(QString());
    return;
  }
  const int w = FImage->Picture()->Width();
  const int h = FImage->Picture()->Height();
  FStatusPanelSize->SetText(QStringLiteral("%1x%2").arg(w).arg(h));
  FStatusPanelFormat->SetText(QString::fromLatin1(FormatOf(FImage->Picture()->Format()).Name));
  // The tighter side decides, as it does in LayoutImage: a 1000x500 picture in a 500x500 panel
  // gives 50 for the width and 100 for the height, so 50%. The products are 64-bit to keep large
  // sizes from overflowing.
  const qint64 scale =
      std::min(qint64(FImagePanel->width()) * 100 / w, qint64(FImagePanel->height()) * 100 / h);
  FStatusPanelScale->SetText(QStringLiteral("%1%").arg(scale));
}

// Returns the whole number to divide the picture by so that it takes up about Fraction of the
// screen; the 1.0 in the minimum keeps small pictures from being enlarged. A 4000x3000 picture on
// a 1920x1080 screen with Fraction 0.5 gives 0.24 and 0.18; 1 / 0.18 is about 5.56, so the divisor
// is 6. Rounding can leave the picture slightly larger than the fraction asks.
int TfrmImageView::FitDivisor(const QSize& Picture, const QSize& Screen, double Fraction) {
  if (Picture.width() <= 0 || Picture.height() <= 0)
    return 1;
  const double scale = std::min({Screen.width() * Fraction / Picture.width(),
                                 Screen.height() * Fraction / Picture.height(), 1.0});
  // The default rounding mode rounds halves to the even neighbour.
  return std::max(1, int(std::nearbyint(1.0 / scale)));
}

void TfrmImageView::FitToImage() {
  if (!HasPicture()) {
    resize(640, 480);
    return;
  }
  const int w = FImage->Picture()->Width();
  const int h = FImage->Picture()->Height();
  // Without a screen to measure, the default window size stands in for it.
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  const int divisor = FitDivisor(QSize(w, h), screen ? screen->size() : QSize(640, 480));
  // The height is settled first and the width follows from the picture's proportions, so a height
  // raised to the minimum widens the window too. A 4000x3000 picture with divisor 6 gets height
  // 500, if the minimum allows it, and width 666 plus the button column.
  const int clientHeight = std::max(h / divisor, MinClientHeight());
  const int statusHeight = StatusBar()->sizeHint().height();
  // The picture area gets the picture's height; the status bar comes below it.
  const int clientWidth = int(qint64(w) * clientHeight / h) + PanelRight()->width();
  resize(clientWidth, clientHeight + statusHeight);
}

// Centers the picture in the panel at the largest size that keeps its proportions, or shows the
// message in its place, then refreshes caption and status. It reads the panel's current size, so
// it has to run after each change of the picture or of the panel.
void TfrmImageView::LayoutImage() {
  if (!FInitialized)
    return;
  const QRect area = FImagePanel->rect();
  if (HasPicture()) {
    const qint64 w = FImage->Picture()->Width();
    const qint64 h = FImage->Picture()->Height();
    const qint64 W = area.width();
    const qint64 H = area.height();
    // Comparing cross products tells which side limits the size without rounding a ratio. For
    // 400x300 in an 800x800 panel, 400 * 800 is not less than 300 * 800, so the width is filled:
    // 800x600, placed 100 below the top.
    QSize size = w * H < h * W ? QSize(int(H * w / h), int(H)) : QSize(int(W), int(W * h / w));
    FImage->setGeometry(int((W - size.width()) / 2), int((H - size.height()) / 2), size.width(), size.height());
    SetCaption(tr("Image Editor") + QStringLiteral(": ") + FTitle);
  } else {
    FImage->setGeometry(0, 0, 0, 0);
    SetCaption(FTitle);
  }
  // No picture: a plain area that says so, never an empty black one.
  if (HasPicture()) {
    FUnreadable = false;
    FNoPictureLabel->hide();
  } else {
    FNoPictureLabel->setText(FUnreadable ? tr("The value is not a picture that can be shown.") : tr("No picture"));
    FNoPictureLabel->setGeometry(area);
    FNoPictureLabel->show();
  }
  FImage->Refresh();
  UpdateStatus();
}

// Replaces the picture if the bytes hold one and answers whether they did. It touches neither
// FModified nor the layout; a caller that gets true does both.
bool TfrmImageView::TryLoadPicture(const QByteArray& Bytes) {
  QBuffer buffer;
  buffer.setData(Bytes);
  buffer.open(QIODevice::ReadOnly);
  TImageFormat format = ifUnknown;
  int offset = 0;
  // The format is found in the bytes themselves, not in a file name. The offset tells where the
  // picture begins, and what lies before it is cut off for decoding.
  Tools()->GetImageFormat(&buffer, format, offset);
  if (format == ifUnknown)
    return false;
  try {
    // Bytes that do not decode leave the picture as it was.
    FImage->Picture()->LoadFromData(Bytes.mid(offset), format);
  } catch (const Exception&) {
    return false;
  }
  FImage->Refresh();
  return true;
}

// Fails in two ways: a file that cannot be opened throws, while one that holds no picture is
// reported to the user here and gives false, so callers show nothing more for it.
bool TfrmImageView::LoadPictureFile(const QString& FileName) {
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
  QByteArray bytes;
  {
    // The busy cursor ends with this block, before a message box can open.
    BeginBusyCursor();
    auto endBusy = ScopeExit([] { EndBusyCursor(); });
    bytes = file.readAll();
  }
  if (TryLoadPicture(bytes))
    return true;
  ShowValueError(tr("\"%1\" holds no picture that can be shown.").arg(QDir::toNativeSeparators(FileName)));
  return false;
}

void TfrmImageView::LoadFromFile() {
  if (FReadOnly)
    return;
  try {
    const std::shared_ptr<IOpenDialog> dialog = GetService<IOpenDialog>();
    dialog->SetIsSaveDialog(false);
    dialog->SetTitle(tr("Load image from file"));
    dialog->SetFilter(LoadFilter());
    if (!dialog->Execute())
      return;
    // FitToImage may leave the window at the size it had, and then no resize event arrives; the
    // explicit LayoutImage places the new picture in that case too.
    if (LoadPictureFile(dialog->GetFileName())) {
      SetModified(true);
      FitToImage();
      LayoutImage();
    }
  } catch (...) {
    HandleException();
  }
}

void TfrmImageView::SaveToFile() {
  try {
    const QByteArray bytes = PictureBytes();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // The format comes from the encoded bytes that will be written, so filter, extension and
    // contents agree. Where no format is recognized, no dialog opens.
    const TImageFormat format = Tools()->GetImageFormat(&buffer);
    if (format == ifUnknown)
      return;
    const std::shared_ptr<IOpenDialog> dialog = GetService<IOpenDialog>();
    dialog->SetIsSaveDialog(true);
    dialog->SetTitle(tr("Save image to file"));
    dialog->SetFilter(SaveFilter(format));
    // The file written is the chosen name with the picture's own extension: that name is the one
    // to ask about, so the dialog's own question about the typed name is off.
    dialog->SetOptions(dialog->GetOptions() & ~TOpenOptions(ofOverwritePrompt));
    if (!dialog->Execute())
      return;
    // A name typed as "photo.bmp" for a PNG picture is written as "photo.png".
    const QString fileName = ChangeFileExt(dialog->GetFileName(), QString::fromLatin1(FormatOf(format).Extension));
    if (QFileInfo::exists(fileName) &&
        !ConfirmValueAction(tr("\"%1\" already exists. Replace it?").arg(QDir::toNativeSeparators(fileName))))
      return;
    SaveBytesToFile(bytes, fileName);
  } catch (...) {
    HandleException();
  }
}

void TfrmImageView::CopyToClipboard() {
  // The Copy button stays enabled without a picture, so the test is made here; the clipboard then
  // keeps what it holds.
  if (HasPicture())
    QApplication::clipboard()->setImage(FImage->Picture()->Graphic());
}

void TfrmImageView::PasteFromClipboard() {
  if (FReadOnly)
    return;
  // The Paste button follows the read-only state alone, so the clipboard is examined at the click,
  // and anything but an image leaves the picture as it is.
  const QMimeData* data = QApplication::clipboard()->mimeData();
  if (!data || !data->hasImage())
    return;
  const QImage image = qvariant_cast<QImage>(data->imageData());
  if (image.isNull())
    return;
  FImage->Picture()->Assign(image);
  SetModified(true);
  FitToImage();
  LayoutImage();
}

void TfrmImageView::ClearImage() {
  if (FReadOnly)
    return;
  FImage->Picture()->Clear();
  // Once the user has cleared the value, the message must say that there is no picture, not that
  // the value cannot be shown.
  FUnreadable = false;
  SetModified(true);
  LayoutImage();
}

// A file that the image service does not support is ignored without a message.
void TfrmImageView::LoadDroppedFile(const QString& FileName) {
  if (!Tools()->IsSupportedImage(FileName))
    return;
  if (LoadPictureFile(FileName)) {
    SetModified(true);
    FitToImage();
    LayoutImage();
  }
}

void TfrmImageView::showEvent(QShowEvent* Event) {
  TValueEditorForm::showEvent(Event);
  if (!Event->spontaneous()) {
    SetReadOnly(FReadOnly);
    // After the stored placement: its place is kept, the size is the picture's.
    if (!isMaximized())
      FitToImage();
  }
  // Outside the test on purpose: a show by the window system lays out the picture too, but does
  // not resize the window.
  LayoutImage();
}

void TfrmImageView::resizeEvent(QResizeEvent* Event) {
  TValueEditorForm::resizeEvent(Event);
  LayoutImage();
}

bool TfrmImageView::eventFilter(QObject* Watched, QEvent* Event) {
  // The panel can get its new size after the form's own resize event, so the picture is laid out
  // again when the panel itself changes. The event still goes on to the base class.
  if (Watched == FImagePanel && Event->type() == QEvent::Resize)
    LayoutImage();
  if ((Watched == FImagePanel || Watched == FImage) && Event->type() == QEvent::MouseButtonDblClick) {
    // Flips the maximized bit alone, so the second double click restores the window and other
    // state bits are kept.
    setWindowState(windowState() ^ Qt::WindowMaximized);
    return true;
  }
  return TValueEditorForm::eventFilter(Watched, Event);
}

// Accepting and rejecting a dialog both pass through here. Watching stops before the file is
// removed, because the removal is itself a change to the file. EditImage can still read the
// picture afterwards, as it is held in memory.
void TfrmImageView::done(int Result) {
  FNotif->Stop();
  FTimer->SetEnabled(false);
  RemoveTempFile();
  TValueEditorForm::done(Result);
}

// ---- External edit --------------------------------------------------------------------------------

QString TfrmImageView::MakeTempFile() {
  // The folder is made once and serves later copies. FTempDir is set only after the checks, so a
  // failed attempt leaves it null and the next one starts afresh.
  if (!FTempDir) {
    // A folder of our own (random name, mode 0700): a fixed one in the shared temporary folder could
    // have been prepared by another user.
    auto dir = std::make_unique<QTemporaryDir>();
    if (!dir->isValid())
      throw EInOutError(QStringLiteral("Cannot create a temporary folder. %1").arg(dir->errorString()));
    QFile::setPermissions(dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    FTempDir = std::move(dir);
  }
  // Without a picture the extension is jpg, which matches the format the blank image below is
  // written in.
  const QString extension = QString::fromLatin1(FormatOf(HasPicture() ? FImage->Picture()->Format() : ifUnknown).Extension);
  QByteArray bytes = PictureBytes();
  if (bytes.isEmpty()) {
    // Something for the other program to draw on.
    QImage blank(96, 96, QImage::Format_RGB32);
    blank.fill(Qt::white);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    blank.save(&buffer, "JPG");
  }
  // NewOnly makes opening fail when the name exists already: then another name is tried. Other
  // failures throw, as repeating would not help.
  for (;;) {
    const QString fileName = QDir(FTempDir->path()).filePath(
        QUuid::createUuid().toString(QUuid::WithBraces).toUpper() + QLatin1Char('.') + extension);
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner)) {
      if (file.exists())
        continue;
      throw EInOutError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
    }
    // A short write, as on a full disk, must not leave half a picture for the other program to
    // open.
    if (file.write(bytes) != bytes.size()) {
      file.remove();
      throw EInOutError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, file.errorString()));
    }
    return fileName;
  }
}

void TfrmImageView::EditExternally(bool OpenWith) {
  try {
    // A copy made earlier is reused as it is: the other program may still have it open.
    if (FFileName.isEmpty() || !QFileInfo::exists(FFileName))
      FFileName = MakeTempFile();
    // In a read-only form the copy is opened for viewing: it is not watched, so changes saved to
    // it do not come back.
    if (!FReadOnly) {
      // Watching before the program starts, so that no early save is missed.
      FNotif->Stop();
      FNotif->SetFileName(FFileName);
      FNotif->SetOptions({foNotifySize, foNotifyLastWrite});
      FNotif->Start();
    }
    ShowOpenWithDialog(FFileName, OpenWith);
  } catch (...) {
    HandleException();
  }
}

// Switching the timer off and on starts its delay again. With changes at 0, 100 and 250 and a
// delay of 300, the reload comes at 550.
void TfrmImageView::TempFileChanged() {
  // A burst of writes ends in one reload, a full delay after the last.
  FTimer->SetEnabled(false);
  FTimer->SetEnabled(true);
}

// Returning early leaves the timer running, which is what makes the retry happen. That also covers
// a file missing for a moment while the other program replaces it.
void TfrmImageView::ReloadTempFile() {
  if (FFileName.isEmpty() || !QFileInfo::exists(FFileName))
    return;
  QFile file(FFileName);
  // The other program may still be writing or holding the file: the next tick tries again.
  if (!file.open(QIODevice::ReadOnly) || !TryLoadPicture(file.readAll()))
    return;
  // Switched off only after a successful load; otherwise the same file would be loaded again at
  // the next tick.
  FTimer->SetEnabled(false);
  SetModified(true);
  FitToImage();
  LayoutImage();
}

// Can be called twice, from done() and from the destructor: the cleared name makes the second call
// harmless. An empty name also tells ReloadTempFile to do nothing and EditExternally to make a new
// copy.
void TfrmImageView::RemoveTempFile() {
  if (!FFileName.isEmpty())
    QFile::remove(FFileName);
  FFileName.clear();
  // The folder goes with whatever the other program left in it.
  FTempDir.reset();
}

// ---- Entry point ----------------------------------------------------------------------------------

void TfrmImageView::EditImage(TField* Field) {
  // A null field opens nothing.
  if (!Field)
    return;
  TDataSet* dataSet = Field->DataSet();
  std::unique_ptr<TfrmImageView> form(new TfrmImageView());
  form->Prepare(Field);
  form->SetTitle(Field->FieldName());
  {
    BeginBusyCursor();
    auto endBusy = ScopeExit([] { EndBusyCursor(); });
    RequireFullValue(Field);
    // A new record starts empty.
    auto* dlDataSet = dynamic_cast<TDLDataSet*>(dataSet);
    // A null value and a new record skip ReadBytes and show as no picture. A data set of another
    // class fails the cast, and its field is read in every state.
    const bool empty = dlDataSet && (dataSet->State() == dsInsert || dlDataSet->FieldIsNull(Field));
    form->LoadBytes(empty ? QByteArray() : ReadBytes(Field));
  }
  // Without a change the stored bytes stay as they are, including bytes that could not be shown.
  // PictureBytes encodes the picture anew, so writing it back regardless could replace a value the
  // user only looked at.
  if (form->ShowModal() != mrOk || form->FReadOnly || !form->FModified)
    return;
  WriteBytes(Field, form->PictureBytes());
}
