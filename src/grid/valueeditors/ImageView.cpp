#include "ImageView.h"

#include "Button.h"
#include "DB.DataSet.h"
#include "Data.DataSet.h"
#include "DragDrop.h"
#include "FileNotification.h"
#include "ShellTools.h"
#include "StatusBar.h"
#include "System.FileTools.h"
#include "System.ScopeGuard.h"
#include "System.Services.h"
#include "System.ThreadTimer.h"
#include "UI.ImageTools.Intf.h"
#include "UI.OpenDialog.Intf.h"
#include "UI.Progress.h"
#include "UI.Settings.Intf.h"
#include "UI.UxGuide.Intf.h"
#include "ValueMessages.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QUuid>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr int cReloadDelay = 300;

int TextWidth(const QWidget* Widget, const QString& Text) {
  return Widget->fontMetrics().horizontalAdvance(Text) + 2 * Widget->fontMetrics().averageCharWidth();
}

IImageTools* Tools() {
  IImageTools* tools = ImageTools();
  Assert(tools != nullptr);
  return tools;
}

// File names are case-sensitive here: every pattern in both letter cases.
QString Patterns(const QStringList& Extensions) {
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

const TSaveFormat& FormatOf(TImageFormat Format) {
  const int index = int(Format);
  return cFormats[index >= 0 && index < int(std::size(cFormats)) ? index : 0];
}

QString SaveFilter(TImageFormat Format) {
  const QString ext = QString::fromLatin1(FormatOf(Format).Extension);
  return QCoreApplication::translate("TfrmImageView", FormatOf(Format).Description) + QStringLiteral(" (*.") +
         ext.toUpper() + QStringLiteral(")|") + Patterns({ext});
}

QString ChangeFileExt(const QString& FileName, const QString& Extension) {
  const QFileInfo info(FileName);
  const QString suffix = info.suffix();
  QString base = FileName;
  if (!suffix.isEmpty())
    base.chop(suffix.size() + 1);
  return base + QLatin1Char('.') + Extension;
}

} // namespace

TfrmImageView::TfrmImageView(QWidget* Owner) : TViewForm(Owner) {
  SetName(QStringLiteral("ImageEditor"));
  SetPersistPlacement(true);
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  if (auto settings = TryGetService<IUISettings>())
    setFont(settings->ApplicationFont()->Font());
  BuildControls();
  FTimer = std::make_unique<TThreadTimer>();
  FTimer->SetInterval(cReloadDelay);
  FTimer->SetOnTimer([this](TThreadTimer*) { ReloadTempFile(); });
  resize(640, 480);
  FInitialized = true;
}

TfrmImageView::~TfrmImageView() {
  FTimer.reset();
  RemoveTempFile();
}

void TfrmImageView::BuildControls() {
  const std::shared_ptr<IUxGuide> guide = GetUxGuide();
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  auto* mainPanel = new QWidget(this);
  mainPanel->setObjectName(QStringLiteral("PanelMain"));
  auto* mainLayout = new QVBoxLayout(mainPanel);
  mainLayout->setContentsMargins(0, 0, 0, 0);
  mainLayout->setSpacing(0);
  FImagePanel = new QWidget(mainPanel);
  FImagePanel->setObjectName(QStringLiteral("ImagePanel"));
  FImagePanel->setAutoFillBackground(true);
  QPalette palette = FImagePanel->palette();
  palette.setColor(QPalette::Window, Qt::black);
  FImagePanel->setPalette(palette);
  FImagePanel->installEventFilter(this);
  FImage = new TImage(FImagePanel);
  FImage->setObjectName(QStringLiteral("Image"));
  FImage->SetStretch(true);
  FImage->installEventFilter(this);
  mainLayout->addWidget(FImagePanel, 1);

  FStatusBar = new TDroqStatusBar(mainPanel);
  FStatusBar->setObjectName(QStringLiteral("StatusBar"));
  FStatusBar->setSizeGripEnabled(false);
  FStatusPanelModified = FStatusBar->AddPanel(spsText, TextWidth(this, tr("Modified") + QString(11, ' ')));
  FStatusPanelFieldName = FStatusBar->AddPanel(spsText, TextWidth(this, QStringLiteral("123456789012345678901234567890")));
  FStatusPanelSize = FStatusBar->AddPanel(spsText, TextWidth(this, QStringLiteral("100000000 bytes")));
  FStatusPanelFormat = FStatusBar->AddPanel(spsText, TextWidth(this, QStringLiteral("Unknown")));
  FStatusPanelScale = FStatusBar->AddPanel(spsText, TextWidth(this, QStringLiteral("10000%")));
  mainLayout->addWidget(FStatusBar);
  outer->addWidget(mainPanel, 1);

  FPanelRight = new QWidget(this);
  FPanelRight->setObjectName(QStringLiteral("PanelRight"));
  auto* rightLayout = new QVBoxLayout(FPanelRight);
  const int marginH = guide->GetSpacingDialogBoxMarginHorz();
  const int marginV = guide->GetSpacingDialogBoxMarginVert();
  rightLayout->setContentsMargins(marginH, marginV, marginH, marginV);
  rightLayout->setSpacing(guide->GetSpacingBetweenButtonsVert());
  const auto addButton = [&](const char* Name, const QString& Caption, const QString& Hint) {
    auto* button = new TDroqButton(FPanelRight);
    button->setObjectName(QLatin1String(Name));
    button->SetCaption(Caption);
    button->setToolTip(Hint);
    button->setAutoDefault(false);
    button->setFixedHeight(guide->GetCommandButtonHeight());
    rightLayout->addWidget(button);
    return button;
  };
  FLoadButton = addButton("LoadButton", tr("Load"), tr("Load image from file"));
  FSaveButton = addButton("SaveButton", tr("Save"), tr("Save image to file"));
  FCopyButton = addButton("CopyButton", tr("Copy"), tr("Copy image to clipboard"));
  FPasteButton = addButton("PasteButton", tr("Paste"), tr("Paste image from clipboard"));
  FClearButton = addButton("ClearButton", tr("Clear"), tr("Clear text"));
  FOpenButton = addButton("OpenButton", tr("Open"), tr("Open with external editor"));
  FOpenWithButton = addButton("OpenWithButton", tr("Open with..."), tr("Open with..."));
  FOKButton = addButton("OKButton", tr("OK"), tr("Save changes and close"));
  FCancelButton = addButton("CancelButton", tr("Cancel"), tr("Close without saving"));
  FOKButton->SetModalResult(mrOk);
  FOKButton->setEnabled(false);
  FCancelButton->SetModalResult(mrCancel);
  FCancelButton->SetCancel(true);
  rightLayout->addStretch(1);
  outer->addWidget(FPanelRight);
  const QList<TDroqButton*> buttons = {FLoadButton, FSaveButton, FCopyButton, FPasteButton, FClearButton,
                                       FOpenButton, FOpenWithButton, FOKButton, FCancelButton};
  int width = 0;
  for (TDroqButton* button : buttons)
    width = std::max(width, button->GetOptimalWidth());
  for (TDroqButton* button : buttons)
    button->setFixedWidth(width);
  FPanelRight->setFixedWidth(width + 2 * marginH);
  FMinClientHeight = 10 * guide->GetCommandButtonHeight() + 9 * guide->GetSpacingBetweenButtonsVert() + 2 * marginV;
  setMinimumSize(FMinClientHeight * 4 / 3, FMinClientHeight);

  FFileDragDrop = new TDragDrop(this);
  FFileDragDrop->SetDropTarget(FImagePanel);
  connect(FFileDragDrop, &TDragDrop::OnDrop, this,
          [this](QObject*, const QPoint&, const QStringList& Files) { FilesDropped(Files); });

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

int TfrmImageView::ButtonColumnWidth() const { return FPanelRight->width(); }

void TfrmImageView::SetReadOnly(bool Value) {
  FReadOnly = Value;
  FLoadButton->setEnabled(!Value);
  FPasteButton->setEnabled(!Value);
  FClearButton->setEnabled(!Value);
  FFileDragDrop->SetAcceptDrag(!Value);
}

void TfrmImageView::SetModified(bool Value) {
  if (FModified == Value)
    return;
  FModified = Value;
  UpdateStatus();
}

bool TfrmImageView::HasPicture() const {
  TPicture* picture = FImage->Picture();
  return picture->HasGraphic() && picture->Width() > 0 && picture->Height() > 0;
}

QByteArray TfrmImageView::PictureBytes() const {
  QByteArray bytes;
  Tools()->SaveImageToBytes(FImage, bytes);
  return bytes;
}

void TfrmImageView::LoadBytes(const QByteArray& Bytes) { Tools()->LoadImageFromBytes(FImage, Bytes); }

void TfrmImageView::UpdateStatus() {
  FStatusPanelModified->SetText(FModified ? QStringLiteral(" ") + tr("Modified") : QString());
  FOKButton->setEnabled(FModified);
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
  const qint64 scale =
      std::min(qint64(FImagePanel->width()) * 100 / w, qint64(FImagePanel->height()) * 100 / h);
  FStatusPanelScale->SetText(QStringLiteral("%1%").arg(scale));
}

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
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  const int divisor = FitDivisor(QSize(w, h), screen ? screen->size() : QSize(640, 480));
  const int clientHeight = std::max(h / divisor, FMinClientHeight);
  const int statusHeight = FStatusBar->sizeHint().height();
  // The picture area gets the picture's height; the status bar comes below it.
  const int clientWidth = int(qint64(w) * clientHeight / h) + ButtonColumnWidth();
  resize(clientWidth, clientHeight + statusHeight);
}

void TfrmImageView::LayoutImage() {
  if (!FInitialized)
    return;
  const QRect area = FImagePanel->rect();
  if (HasPicture()) {
    const qint64 w = FImage->Picture()->Width();
    const qint64 h = FImage->Picture()->Height();
    const qint64 W = area.width();
    const qint64 H = area.height();
    QSize size = w * H < h * W ? QSize(int(H * w / h), int(H)) : QSize(int(W), int(W * h / w));
    FImage->setGeometry(int((W - size.width()) / 2), int((H - size.height()) / 2), size.width(), size.height());
    SetCaption(tr("Image Editor") + QStringLiteral(": ") + FTitle);
  } else {
    FImage->setGeometry(0, 0, 0, 0);
    SetCaption(FTitle);
  }
  FImage->Refresh();
  UpdateStatus();
}

bool TfrmImageView::TryLoadPicture(const QByteArray& Bytes) {
  QBuffer buffer;
  buffer.setData(Bytes);
  buffer.open(QIODevice::ReadOnly);
  TImageFormat format = ifUnknown;
  int offset = 0;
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

bool TfrmImageView::LoadPictureFile(const QString& FileName) {
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
  QByteArray bytes;
  {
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
  if (HasPicture())
    QApplication::clipboard()->setImage(FImage->Picture()->Graphic());
}

void TfrmImageView::PasteFromClipboard() {
  if (FReadOnly)
    return;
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
  SetModified(true);
  LayoutImage();
}

void TfrmImageView::FilesDropped(const QStringList& Files) {
  if (FReadOnly || Files.size() != 1)
    return;
  try {
    if (!Tools()->IsSupportedImage(Files.first()))
      return;
    if (LoadPictureFile(Files.first())) {
      SetModified(true);
      FitToImage();
      LayoutImage();
    }
  } catch (...) {
    HandleException();
  }
}

void TfrmImageView::showEvent(QShowEvent* Event) {
  TViewForm::showEvent(Event);
  if (!Event->spontaneous()) {
    SetReadOnly(FReadOnly);
    // After the stored placement: its place is kept, the size is the picture's.
    if (!isMaximized())
      FitToImage();
  }
  LayoutImage();
}

void TfrmImageView::resizeEvent(QResizeEvent* Event) {
  TViewForm::resizeEvent(Event);
  LayoutImage();
}

void TfrmImageView::changeEvent(QEvent* Event) {
  if (Event->type() == QEvent::ActivationChange && isActiveWindow()) {
    FFileDragDrop->SetAcceptDrag(false);
    FFileDragDrop->SetAcceptDrag(!FReadOnly);
  }
  TViewForm::changeEvent(Event);
}

bool TfrmImageView::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FImagePanel && Event->type() == QEvent::Resize)
    LayoutImage();
  if ((Watched == FImagePanel || Watched == FImage) && Event->type() == QEvent::MouseButtonDblClick) {
    setWindowState(windowState() ^ Qt::WindowMaximized);
    return true;
  }
  return TViewForm::eventFilter(Watched, Event);
}

void TfrmImageView::done(int Result) {
  FNotif->Stop();
  FTimer->SetEnabled(false);
  RemoveTempFile();
  TViewForm::done(Result);
}

// ---- External edit --------------------------------------------------------------------------------

QString TfrmImageView::MakeTempFile() {
  if (!FTempDir) {
    // A folder of our own (random name, mode 0700): a fixed one in the shared temporary folder could
    // have been prepared by another user.
    auto dir = std::make_unique<QTemporaryDir>();
    if (!dir->isValid())
      throw EInOutError(QStringLiteral("Cannot create a temporary folder. %1").arg(dir->errorString()));
    QFile::setPermissions(dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    FTempDir = std::move(dir);
  }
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
  for (;;) {
    const QString fileName = QDir(FTempDir->path()).filePath(
        QUuid::createUuid().toString(QUuid::WithBraces).toUpper() + QLatin1Char('.') + extension);
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner)) {
      if (file.exists())
        continue;
      throw EInOutError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
    }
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

void TfrmImageView::TempFileChanged() {
  // A burst of writes ends in one reload, a full delay after the last.
  FTimer->SetEnabled(false);
  FTimer->SetEnabled(true);
}

void TfrmImageView::ReloadTempFile() {
  if (FFileName.isEmpty() || !QFileInfo::exists(FFileName))
    return;
  QFile file(FFileName);
  // The other program may still be writing or holding the file: the next tick tries again.
  if (!file.open(QIODevice::ReadOnly) || !TryLoadPicture(file.readAll()))
    return;
  FTimer->SetEnabled(false);
  SetModified(true);
  FitToImage();
  LayoutImage();
}

void TfrmImageView::RemoveTempFile() {
  if (!FFileName.isEmpty())
    QFile::remove(FFileName);
  FFileName.clear();
  // The folder goes with whatever the other program left in it.
  FTempDir.reset();
}

// ---- Entry point ----------------------------------------------------------------------------------

void TfrmImageView::EditImage(TField* Field) {
  if (!Field)
    return;
  TDataSet* dataSet = Field->DataSet();
  std::unique_ptr<TfrmImageView> form(new TfrmImageView());
  form->SetField(Field);
  form->FReadOnly = Field->ReadOnly() || !dataSet->CanModify();
  form->SetTitle(Field->FieldName());
  {
    BeginBusyCursor();
    auto endBusy = ScopeExit([] { EndBusyCursor(); });
    QByteArray bytes;
    if (auto* dlDataSet = dynamic_cast<TDLDataSet*>(dataSet)) {
      // A new record starts empty; a stored one may keep a long value shortened.
      if (dataSet->State() != dsInsert && !dlDataSet->FieldIsNull(Field)) {
        dlDataSet->RequestFullData(Field);
        if (!dlDataSet->HasFullData(Field))
          throw EDatabaseError(tr("Could not load data for field %1").arg(Field->DisplayName()));
        dlDataSet->GetNativeFieldData(Field, bytes);
      }
    } else {
      bytes = Field->GetAsBytes();
    }
    form->LoadBytes(bytes);
  }
  if (form->ShowModal() != mrOk || form->FReadOnly || !form->FModified)
    return;
  if (dataSet->State() != dsEdit && dataSet->State() != dsInsert)
    dataSet->Edit();
  const QByteArray bytes = form->PictureBytes();
  if (bytes.isEmpty())
    Field->Clear();
  else if (auto* dlDataSet = dynamic_cast<TDLDataSet*>(dataSet))
    dlDataSet->SetNativeFieldData(Field, bytes, true);
  else
    Field->SetAsBytes(bytes);
}
