#pragma once
// What an update check needs to know of the product and the maker's server, and when the last check
// finished.

#include <QDateTime>
#include <QString>

struct TUpdateInfo {
  QString CompanyName;
  QString ProductName;
  QString UrlHomePage;
  QString UrlVersion;
  QString UrlInstaller;
  QString UrlMD5;
  // The detached Ed25519 signature of the installer, beside it on the server.
  QString UrlSignature;
};

// When the last update check finished; invalid when none is known.
extern QDateTime LastVersionCheck;

// The text stored under "LastUpdateCheck": ISO 8601 with the offset from UTC.
QString LastVersionCheckToText(const QDateTime& Value);
// Reads ISO 8601, else the older form in the user's locale (short or long date with time); invalid
// for anything else.
QDateTime LastVersionCheckFromText(const QString& Text);

// The maker's home page and the server of the update files: https:// and the build's host.
extern const QString cHomePage;
extern const QString cUpdateServer;
