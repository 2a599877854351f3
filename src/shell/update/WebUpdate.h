#pragma once
// The update dialog: shows the installed and the latest version and downloads the setup file. The
// file, its MD5 file and its signature go into a folder made for this download (mode 0700); only a
// file whose Ed25519 signature verifies is offered ("Install"), and only that click starts it, as a
// program without a shell; then the main window is asked to close. Any other outcome removes the
// folder and starts nothing.

#include "ViewForm.h"
#include "UpdateInfo.h"

#include <QString>
#include <atomic>
#include <memory>

class QAction;
class QFrame;
class QTemporaryDir;
class QWidget;
class TDroqButton;
class TDroqGroupBox;
class TDroqLabel;
class TDroqProgressBar;

class TfrmWebUpdate : public TViewForm {
  Q_OBJECT

public:
  explicit TfrmWebUpdate(QWidget* Owner = nullptr);
  ~TfrmWebUpdate() override;

  enum class TUpdateOutcome { Aborted, Verified, NotExecutable, MD5Failed, SignatureFailed, InstallerMissing };

  TDroqGroupBox* FGroupBox = nullptr;
  QFrame* FBevel = nullptr;
  TDroqLabel* FProductNameLabel = nullptr;
  TDroqLabel* FInstalledVersionLabel = nullptr;
  TDroqLabel* FWebVersionLabel = nullptr;
  TDroqLabel* FAuthorLabel = nullptr;
  TDroqLabel* FFileTextLabel = nullptr;
  TDroqLabel* FManualDownloadLabel = nullptr;
  TDroqProgressBar* FProgressBar = nullptr;
  TDroqButton* FUpdateButton = nullptr;
  QAction* FEscapeAction = nullptr;
  QWidget* FProductNamePanel = nullptr;
  QWidget* FAuthorPanel = nullptr;
  QWidget* FInstalledVersionPanel = nullptr;
  QWidget* FWebVersionPanel = nullptr;
  TDroqLabel* FProductNameTextLabel = nullptr;
  TDroqLabel* FAuthorTextLabel = nullptr;
  TDroqLabel* FInstalledVersionTextLabel = nullptr;
  TDroqLabel* FWebVersionTextLabel = nullptr;

  // The product, publisher, versions and the three addresses of the setup files.
  void SetUpdateInfo(const QString& InstalledVersion, const QString& WebVersion, const TUpdateInfo& UpdateInfo);
  bool Downloading() const { return FDownloading; }
  // The full path of the downloaded setup file; empty before a download.
  QString FileName() const { return FFileName; }
  // The folder of this download; empty when there is none (never made, or removed).
  QString DownloadFolder() const;

  void FUpdateButtonClick(QObject* Sender);
  void FormCloseQuery(QObject* Sender, bool* CanClose);
  void WebUpdateDownload(qint64 Total, qint64 Downloaded);

  void reject() override;

protected:
  void showEvent(QShowEvent* Event) override;

private:
  TUpdateOutcome RunUpdate();
  void StartInstaller();
  void SetDownloading(bool Value);
  void SetStatus(const QString& Text);
  void ShowLink();
  void RemoveFolder();
  QString SetupFileName() const;

  bool FDownloading = false;
  std::atomic_bool FAborting{false};
  bool FVerified = false;
  QString FFileName;
  QString FUpdateURL;
  QString FMD5URL;
  QString FSignatureURL;
  std::unique_ptr<QTemporaryDir> FFolder;
};

// Runs the dialog modally on the main thread and frees it.
void ShowUpdateDialog(const QString& InstalledVersion, const QString& WebVersion, const TUpdateInfo& UpdateInfo);
