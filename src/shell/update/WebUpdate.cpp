/*
 * Shows the update dialog and takes an installer from download to launch. One button drives it: a
 * click starts RunUpdate, cancels it while it runs, or starts the installer once it is verified.
 * RunUpdate works on the main thread inside the transfers' local event loops, so clicks and close
 * requests arrive while it is still on the call stack; FDownloading and FAborting handle these.
 * FVerified goes with the file in the temporary folder FFolder, and both are dropped together.
 * SetUpdateInfo must run before the form is shown, because the width depends on the installer's
 * address.
 */
#include "WebUpdate.h"

#include "Button.h"
#include "GroupBox.h"
#include "Labels.h"
#include "MessageDlg.h"
#include "ProgressBar.h"
#include "ShellOpen.h"
#include "SysUtils.h"
#include "System.MD5.h"
#include "System.ScopeGuard.h"
#include "UI.Application.h"
#include "UI.UxGuide.Intf.h"
#include "UpdateSignature.h"
#include "WebUpdate.Consts.h"
#include "WebUpdate.Tools.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace {

// A detached Ed25519 signature is 64 bytes; anything longer is not one.
constexpr qint64 cSignatureSize = 64;
// QTemporaryDir replaces the six X with characters that make the folder name unique.
const QString cFolderTemplate = QStringLiteral("plurn-update-XXXXXX");

// The link of the manual download.
class TLinkLabel : public TDroqLabel {
public:
  using TDroqLabel::TDroqLabel;
  // May stay empty; a click then does nothing.
  std::function<void()> OnClicked;

protected:
  void mouseReleaseEvent(QMouseEvent* Event) override {
    // The button must be released inside the label, so a user can press, drag away and let go
    // without opening the link.
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()) && OnClicked)
      OnClicked();
    TDroqLabel::mouseReleaseEvent(Event);
  }
};

// A name the file system takes as one plain file name: letters, digits, ".", "-" and "_" only, no
// leading dot.
QString SafeFileName(const QString& Name) {
  QString result;
  result.reserve(Name.size());
  for (const QChar c : Name) {
    const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                       (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                       (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') ||
                       c == QLatin1Char('-') || c == QLatin1Char('_');
    // Replaces rather than drops, so "a b/c.run" becomes "a_b_c.run" and no separator survives.
    result.append(plain ? c : QLatin1Char('_'));
  }
  // ".." shrinks to nothing here and ends up as "setup"; "..a" becomes "a".
  while (result.startsWith(QLatin1Char('.')))
    result.remove(0, 1);
  return result.isEmpty() ? QStringLiteral("setup") : result;
}

} // namespace

TfrmWebUpdate::TfrmWebUpdate(QWidget* Owner) : TViewForm(Owner) {
  const std::shared_ptr<IUxGuide> guide = GetUxGuide();
  const int marginH = guide->GetSpacingDialogBoxMarginHorz();
  const int marginV = guide->GetSpacingDialogBoxMarginVert();
  setFont(guide->GetMainFont());
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  SetCaption(SCheckForUpdate);
  SetPosition(poOwnerFormCenter);

  auto* formLayout = new QVBoxLayout(this);
  formLayout->setContentsMargins(0, 0, 0, 0);
  formLayout->setSpacing(0);

  FGroupBox = new TDroqGroupBox(this);
  FGroupBox->setObjectName(QStringLiteral("FGroupBox"));
  FGroupBox->SetCaption(SNewVersionAvailable);
  auto* groupWrap = new QVBoxLayout;
  groupWrap->setContentsMargins(marginH, marginV, marginH, 0);
  groupWrap->addWidget(FGroupBox);
  formLayout->addLayout(groupWrap);

  auto* groupLayout = new QVBoxLayout(FGroupBox);
  groupLayout->setContentsMargins(marginH, 0, marginH, marginV);
  groupLayout->setSpacing(0);

  const int rowHeight = guide->GetTextLabelHeight() + guide->GetSpacingSmallestSpaceBetweenControlsVert();
  // Builds one caption and value line and hands both labels back through the reference parameters.
  // "FAuthor" yields the object names FAuthorPanel, FAuthorLabel and FAuthorTextLabel. Each call
  // appends to the group's layout, so the order of the calls is the order on screen.
  auto makeRow = [&](const char* Name, const QString& Caption, TDroqLabel*& CaptionLabel, TDroqLabel*& ValueLabel,
                     int SpaceAbove) {
    auto* panel = new QWidget(FGroupBox);
    panel->setObjectName(QString::fromLatin1(Name) + QStringLiteral("Panel"));
    panel->setFixedHeight(rowHeight);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    CaptionLabel = new TDroqLabel(panel);
    CaptionLabel->setObjectName(QString::fromLatin1(Name) + QStringLiteral("Label"));
    CaptionLabel->SetCaption(Caption);
    ValueLabel = new TDroqLabel(panel);
    ValueLabel->setObjectName(QString::fromLatin1(Name) + QStringLiteral("TextLabel"));
    // Values come from the server: never read as markup.
    ValueLabel->setTextFormat(Qt::PlainText);
    ValueLabel->SetCaption(QStringLiteral(" "));
    row->addWidget(CaptionLabel);
    row->addWidget(ValueLabel, 1);
    groupLayout->addSpacing(SpaceAbove);
    groupLayout->addWidget(panel);
    return panel;
  };
  FProductNamePanel = makeRow("FProductName", SProductName, FProductNameLabel, FProductNameTextLabel,
                              guide->GetSpacingFirstControlInGroupBoxVert());
  FAuthorPanel = makeRow("FAuthor", SPublisher, FAuthorLabel, FAuthorTextLabel, 0);
  FInstalledVersionPanel = makeRow("FInstalledVersion", SInstalledVersion, FInstalledVersionLabel,
                                   FInstalledVersionTextLabel, 2 * guide->GetSpacingUnrelatedControlsVert());
  FWebVersionPanel = makeRow("FWebVersion", SLatestVersion, FWebVersionLabel, FWebVersionTextLabel, 0);

  FBevel = new QFrame(FGroupBox);
  FBevel->setObjectName(QStringLiteral("FBevel"));
  FBevel->setFrameShape(QFrame::HLine);
  FBevel->setFrameShadow(QFrame::Sunken);
  FBevel->setFixedHeight(2);
  groupLayout->addSpacing(guide->GetSpacingUnrelatedControlsVert());
  groupLayout->addWidget(FBevel);

  // The status line, with the link at its right end.
  auto* statusRow = new QHBoxLayout;
  statusRow->setContentsMargins(0, 0, 0, 0);
  FFileTextLabel = new TDroqLabel(FGroupBox);
  FFileTextLabel->setObjectName(QStringLiteral("FFileTextLabel"));
  FFileTextLabel->setTextFormat(Qt::PlainText);
  FFileTextLabel->setMinimumHeight(guide->GetTextLabelHeight());
  statusRow->addWidget(FFileTextLabel, 1);
  auto* link = new TLinkLabel(FGroupBox);
  link->setObjectName(QStringLiteral("FManualDownloadLabel"));
  link->SetCaption(SManualDownload);
  link->SetAlignment(taRightJustify);
  QFont linkFont = link->font();
  linkFont.setUnderline(true);
  link->setFont(linkFont);
  link->setCursor(Qt::PointingHandCursor);
  // Reads FUpdateURL at the moment of the click, so the address that SetUpdateInfo stores after
  // construction is the one opened.
  link->OnClicked = [this] { ShellOpen(FUpdateURL, QStringLiteral("open")); };
  link->hide();
  FManualDownloadLabel = link;
  statusRow->addWidget(FManualDownloadLabel);
  groupLayout->addSpacing(guide->GetSpacingRelatedControlsVert());
  groupLayout->addLayout(statusRow);

  FProgressBar = new TDroqProgressBar(FGroupBox);
  FProgressBar->setObjectName(QStringLiteral("FProgressBar"));
  FProgressBar->setFixedHeight(guide->GetProgressBarHeight());
  // Must match the factor of 1000 in WebUpdateDownload.
  FProgressBar->SetMax(1000);
  FProgressBar->SetPosition(0);
  groupLayout->addSpacing(guide->GetSpacingRelatedControlsVert());
  groupLayout->addWidget(FProgressBar);

  FUpdateButton = new TDroqButton(this);
  FUpdateButton->setObjectName(QStringLiteral("FUpdateButton"));
  FUpdateButton->SetCaption(SDownloadAndInstall);
  FUpdateButton->setFixedHeight(2 * guide->GetCommandButtonHeight());
  auto* buttonWrap = new QVBoxLayout;
  buttonWrap->setContentsMargins(2 * marginH, marginV, 2 * marginH, marginV);
  buttonWrap->addWidget(FUpdateButton);
  formLayout->addLayout(buttonWrap);
  setTabOrder(FGroupBox, FUpdateButton);
  connect(FUpdateButton, &TDroqButton::OnClick, this, &TfrmWebUpdate::FUpdateButtonClick);

  FEscapeAction = new QAction(this);
  FEscapeAction->setObjectName(QStringLiteral("FEscapeAction"));
  FEscapeAction->setShortcut(QKeySequence(Qt::Key_Escape));
  FEscapeAction->setShortcutContext(Qt::WindowShortcut);
  // Goes through close(), so FormCloseQuery can refuse Escape during a download.
  connect(FEscapeAction, &QAction::triggered, this, [this] { close(); });
  addAction(FEscapeAction);
  connect(this, &TDroqForm::OnCloseQuery, this, &TfrmWebUpdate::FormCloseQuery);

  // A build without a key could never verify a download: offer the manual one only.
  if (!HasUpdatePublicKey()) {
    FUpdateButton->setEnabled(false);
    SetStatus(SNoSignatureKey);
  }
}

TfrmWebUpdate::~TfrmWebUpdate() = default;

// Only stores and displays the values; nothing is fetched until the button is clicked.
void TfrmWebUpdate::SetUpdateInfo(const QString& InstalledVersion, const QString& WebVersion,
                                  const TUpdateInfo& UpdateInfo) {
  FProductNameTextLabel->SetCaption(UpdateInfo.ProductName);
  FAuthorTextLabel->SetCaption(UpdateInfo.CompanyName);
  FInstalledVersionTextLabel->SetCaption(InstalledVersion);
  FWebVersionTextLabel->SetCaption(WebVersion);
  FUpdateURL = UpdateInfo.UrlInstaller;
  FMD5URL = UpdateInfo.UrlMD5;
  FSignatureURL = UpdateInfo.UrlSignature;
}

// Empty before the first download and after RemoveFolder.
QString TfrmWebUpdate::DownloadFolder() const { return FFolder ? FFolder->path() : QString(); }

void TfrmWebUpdate::showEvent(QShowEvent* Event) {
  const std::shared_ptr<IUxGuide> guide = GetUxGuide();
  // The template is as long as the real folder name, so the width can be measured before the
  // folder exists.
  const QString example = QDir::tempPath() + QLatin1Char('/') + cFolderTemplate + QLatin1Char('/') + SetupFileName();
  const int width =
      fontMetrics().horizontalAdvance(SDownloadingFile.arg(example)) + 6 * guide->GetSpacingDialogBoxMarginHorz();
  int captionWidth = 0;
  // The first pass finds the widest caption, with a "Z" added as a gap; the second gives all four
  // that width so the values line up in one column.
  for (TDroqLabel* label : {FProductNameLabel, FAuthorLabel, FInstalledVersionLabel, FWebVersionLabel})
    captionWidth = std::max(captionWidth, label->fontMetrics().horizontalAdvance(label->Caption() + QLatin1Char('Z')));
  for (TDroqLabel* label : {FProductNameLabel, FAuthorLabel, FInstalledVersionLabel, FWebVersionLabel})
    label->setFixedWidth(captionWidth);
  setFixedWidth(width);
  adjustSize();
  // The manual link is offered from the start, but not over a running or verified download.
  if (!FDownloading && !FVerified)
    ShowLink();
  TViewForm::showEvent(Event);
}

QString TfrmWebUpdate::SetupFileName() const {
  if (IsLocalPath(FUpdateURL)) {
    const QString path = FUpdateURL.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)
                             ? QUrl(FUpdateURL).toLocalFile()
                             : FUpdateURL;
    return SafeFileName(QFileInfo(path).fileName());
  }
  QString host, path;
  SplitUrl(FUpdateURL, host, path);
  const qsizetype query = path.indexOf(QLatin1Char('?'));
  if (query >= 0)
    path.truncate(query);
  // Without a slash lastIndexOf gives -1, so the whole path is taken; a path ending in a slash
  // leaves an empty name, which becomes "setup".
  return SafeFileName(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
}

void TfrmWebUpdate::SetStatus(const QString& Text) {
  FFileTextLabel->SetCaption(Text);
  // Paints at once instead of waiting for the event loop, so the text is visible before the next
  // long step.
  FFileTextLabel->repaint();
}

void TfrmWebUpdate::ShowLink() { FManualDownloadLabel->show(); }

void TfrmWebUpdate::RemoveFolder() {
  // Destroying the QTemporaryDir deletes the folder with the installer in it, unless automatic
  // removal was switched off. FVerified must fall with it, or the button would try to start a file
  // that is gone.
  FFolder.reset();
  FVerified = false;
}

void TfrmWebUpdate::SetDownloading(bool Value) {
  if (FDownloading == Value)
    return;
  FDownloading = Value;
  if (Value)
    FUpdateButton->SetCaption(SCancel);
  else {
    // Depends on FVerified, so the outcome must be stored before the download state is left.
    FUpdateButton->SetCaption(FVerified ? SInstall : SDownloadAndInstall);
    FProgressBar->SetPosition(0);
  }
  FUpdateButton->repaint();
}

void TfrmWebUpdate::FormCloseQuery(QObject* /*Sender*/, bool* CanClose) {
  // RunUpdate is still on the call stack and uses this form's fields and widgets, so the form has
  // to stay until it returns. Cancelling is left to the button.
  if (FDownloading)
    *CanClose = false;
}

void TfrmWebUpdate::reject() {
  // A dialog can be rejected without passing through the close query, so the same refusal is
  // needed here.
  if (FDownloading)
    return;
  TViewForm::reject();
}

void TfrmWebUpdate::WebUpdateDownload(qint64 Total, qint64 Downloaded) {
  // The bar counts in thousandths, so sizes beyond its integer range still show.
  FProgressBar->SetPosition(Total > 0 ? static_cast<int>(std::min<qint64>(Downloaded, Total) * 1000 / Total) : 0);
}

// Downloads the installer into a fresh folder, then checks its digest, its signature and its file
// header in that order, and stops at the first failure. It leaves the folder in place for every
// outcome; the caller removes it unless the result is Verified.
TfrmWebUpdate::TUpdateOutcome TfrmWebUpdate::RunUpdate() {
  RemoveFolder();
  FFolder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QLatin1Char('/') + cFolderTemplate);
  // Thrown rather than returned, as no outcome stands for a missing folder; FUpdateButtonClick
  // catches it.
  if (!FFolder->isValid())
    throw EInOutError(QStringLiteral("Cannot create a temporary folder: ") + FFolder->errorString());
  FFileName = FFolder->path() + QLatin1Char('/') + SetupFileName();
  SetStatus(SDownloadingFile.arg(FFileName));

  qint64 total = 0, lastRead = 0, received = 0;
  auto progress = [this](qint64 Total, qint64 Downloaded) { WebUpdateDownload(Total, Downloaded); };
  // The size is required here so that the progress bar has a total; over https, a reply without
  // Content-Length counts as a failure. FAborting then tells a cancelled transfer from a broken
  // one.
  if (!DownloadToFile(FUpdateURL, true, FFileName, FAborting, total, lastRead, received, progress))
    return FAborting ? TUpdateOutcome::Aborted : TUpdateOutcome::InstallerMissing;
  // Each transfer clears the flag when it starts: a click between two of them must not be lost.
  if (FAborting)
    return TUpdateOutcome::Aborted;

  // A missing address counts as a failed check, not as one to skip.
  if (FMD5URL.isEmpty())
    return TUpdateOutcome::MD5Failed;
  QString md5Text;
  if (!DownloadToString(FMD5URL, false, md5Text, FAborting, total, lastRead, received))
    return FAborting ? TUpdateOutcome::Aborted : TUpdateOutcome::MD5Failed;
  if (FAborting)
    return TUpdateOutcome::Aborted;
  // The digest is the text before the first blank: "abc  setup.run" gives "abc". A text without a
  // blank gives an empty digest and fails. The comparison is exact, letter case included.
  const qsizetype blank = md5Text.indexOf(QLatin1Char(' '));
  const QString digest = blank < 0 ? QString() : md5Text.left(blank);
  if (digest.isEmpty() || digest != GetFileMD5(FFileName))
    return TUpdateOutcome::MD5Failed;

  // The digest only guards the transfer; the signature decides.
  if (FSignatureURL.isEmpty())
    return TUpdateOutcome::SignatureFailed;
  QBuffer signature;
  signature.open(QIODevice::WriteOnly);
  if (!DownloadToStream(FSignatureURL, false, signature, FAborting, total, lastRead, received))
    return FAborting ? TUpdateOutcome::Aborted : TUpdateOutcome::SignatureFailed;
  if (FAborting)
    return TUpdateOutcome::Aborted;
  // The size is tested first, so VerifySetupSignature is called only with exactly 64 bytes.
  if (signature.size() != cSignatureSize || !VerifySetupSignature(FFileName, signature.data()))
    return TUpdateOutcome::SignatureFailed;
  // Comes last, so NotExecutable means a correctly signed file that has neither an ELF header nor
  // a "#!" line.
  return IsExecutableFile(FFileName) ? TUpdateOutcome::Verified : TUpdateOutcome::NotExecutable;
}

void TfrmWebUpdate::FUpdateButtonClick(QObject* /*Sender*/) {
  FManualDownloadLabel->hide();
  // This click arrives through the event loop of a transfer that an earlier click started. It only
  // raises the flag; the earlier call notices it, cleans up and reports the outcome.
  if (FDownloading) {
    FAborting = true;
    return;
  }
  if (FVerified) {
    StartInstaller();
    return;
  }
  // Removes what a previous cancel left behind, before any transfer has started.
  FAborting = false;
  TUpdateOutcome outcome = TUpdateOutcome::InstallerMissing;
  try {
    SetDownloading(true);
    // Runs at the end of the try block, after FVerified is set and a failed folder is removed, so
    // the button gets the right caption. An exception passes through it as well, before the
    // handler below runs.
    const auto leave = ScopeExit([this] { SetDownloading(false); });
    outcome = RunUpdate();
    FVerified = outcome == TUpdateOutcome::Verified;
    if (!FVerified)
      RemoveFolder();
  } catch (...) {
    RemoveFolder();
    SetStatus(SErrorDownloadingNewVersion);
    HandleException();
    return;
  }
  // The download state has ended by now, so a message box opened here does not find the form
  // locked against closing.
  switch (outcome) {
  case TUpdateOutcome::Aborted:
    SetStatus(SDownloadAborted);
    ShowLink();
    break;
  case TUpdateOutcome::Verified:
    SetStatus(SDownloadVerified);
    FUpdateButton->SetCaption(SInstall);
    break;
  // Shares its message with a broken download, since the user can do nothing different about it.
  case TUpdateOutcome::NotExecutable:
    SetStatus(QString());
    MessageDlg(SErrorDownloadingFile, mtError, {mbOK});
    ShowLink();
    break;
  case TUpdateOutcome::MD5Failed:
    SetStatus(SFailedMD5Check);
    ShowLink();
    break;
  case TUpdateOutcome::SignatureFailed:
    SetStatus(SFailedSignatureCheck);
    ShowLink();
    break;
  case TUpdateOutcome::InstallerMissing:
    SetStatus(QString());
    MessageDlg(SCannotDownloadData, mtError, {mbOK});
    ShowLink();
    break;
  }
}

void TfrmWebUpdate::StartInstaller() {
  // Executable by its owner only, and started as a program: no shell reads its name.
  QFile::setPermissions(FFileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  // The setup runs detached so that it survives this program, with the download folder as its
  // working directory.
  if (!QProcess::startDetached(FFileName, {}, FFolder->path())) {
    // Also clears FVerified, so the next click downloads again instead of retrying the same file.
    RemoveFolder();
    FUpdateButton->SetCaption(SDownloadAndInstall);
    SetStatus(QString());
    MessageDlg(SCannotExecuteSetup, mtError, {mbOK});
    ShowLink();
    return;
  }
  // The running setup needs its file: the folder stays.
  FFolder->setAutoRemove(false);
  if (QWidget* mainForm = ApplicationMainForm())
    QMetaObject::invokeMethod(mainForm, &QWidget::close, Qt::QueuedConnection);
  done(mrOk);
}

void ShowUpdateDialog(const QString& InstalledVersion, const QString& WebVersion, const TUpdateInfo& UpdateInfo) {
  // The form owns the download folder, so closing the dialog without installing deletes a verified
  // setup too; only a successful start keeps it.
  TfrmWebUpdate form;
  form.SetUpdateInfo(InstalledVersion, WebVersion, UpdateInfo);
  form.ShowModal();
}
