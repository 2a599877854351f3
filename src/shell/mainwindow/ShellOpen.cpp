#include "ShellOpen.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

TShellOpenHandler& Handler() {
  static TShellOpenHandler handler;
  return handler;
}

} // namespace

void ShellOpen(const QString& Text, const QString& Operation) {
  if (Handler()) {
    Handler()(Text, Operation);
    return;
  }
  // A text with a scheme is an address; anything else names a file.
  const QUrl url(Text, QUrl::StrictMode);
  QDesktopServices::openUrl(url.isValid() && url.scheme().size() > 1 ? url : QUrl::fromLocalFile(Text));
}

void SetShellOpenHandler(TShellOpenHandler Handler) { ::Handler() = std::move(Handler); }
