/*
 * Supplies the wording that the message boxes and the update dialog show, as inline constants, so
 * the whole program shares one object for each text. Texts holding %1 or %2 are templates: the
 * caller completes them with arg(), so their markers must stay in step with the arguments passed
 * there.
 */
#pragma once
// The texts of the update check and the update dialog.

#include <QString>

inline const QString SMostRecentVersion = QStringLiteral("You are running the most recent version of");
inline const QString SCouldNotConnect =
    QStringLiteral("Could not connect to %1. Please check your Internet connection.");
// %1 is the address of the version file.
inline const QString SVersionAnswerTooLarge = QStringLiteral("The answer of %1 is too large for a version number.");
// %1 is the address, %2 the start of the answer. Both go into a single arg() call, so a "%2"
// inside the address is not taken for a marker.
inline const QString SNoVersionNumber = QStringLiteral("The answer of %1 is no version number: %2");
inline const QString SCheckForUpdate = QStringLiteral("Check for update");
inline const QString SNewVersionAvailable = QStringLiteral("New version available:");
inline const QString SProductName = QStringLiteral("Product name:");
inline const QString SPublisher = QStringLiteral("Publisher:");
inline const QString SInstalledVersion = QStringLiteral("Installed version:");
inline const QString SLatestVersion = QStringLiteral("Latest version:");
inline const QString SDownloadAndInstall = QStringLiteral("Download and Install");
inline const QString SCancel = QStringLiteral("Cancel");
inline const QString SInstall = QStringLiteral("Install");
inline const QString SManualDownload = QStringLiteral("Manual download");
// %1 is the full path of the local file; the dialog also measures this text to choose its width.
inline const QString SDownloadingFile = QStringLiteral("Downloading file %1");
inline const QString SDownloadAborted = QStringLiteral("Download aborted.");
inline const QString SDownloadVerified = QStringLiteral("Download verified.");
inline const QString SFailedMD5Check = QStringLiteral("Setup file failed MD5 check!");
inline const QString SFailedSignatureCheck = QStringLiteral("Setup file failed signature check!");
inline const QString SNoSignatureKey = QStringLiteral("This build cannot verify setup files.");
inline const QString SCannotDownloadData = QStringLiteral("Cannot download data!");
inline const QString SErrorDownloadingFile = QStringLiteral("Error downloading file!");
inline const QString SCannotExecuteSetup = QStringLiteral("Cannot execute setup!");
inline const QString SErrorDownloadingNewVersion = QStringLiteral("Error downloading new version.");
