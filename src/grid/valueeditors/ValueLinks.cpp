#include "ValueLinks.h"

#include "MessageDlg.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

QString LinkAt(const QString& Line, int Position) {
  if (Position < 0 || Position >= Line.size())
    return {};
  const auto ends = [](QChar C) {
    return C.isSpace() || C == QLatin1Char('<') || C == QLatin1Char('>') || C == QLatin1Char('"') ||
           C == QLatin1Char('\'');
  };
  if (ends(Line[Position]))
    return {};
  int start = Position;
  while (start > 0 && !ends(Line[start - 1]))
    --start;
  int end = Position;
  while (end < Line.size() && !ends(Line[end]))
    ++end;
  QString word = Line.mid(start, end - start);
  while (!word.isEmpty() && QStringLiteral(".,;:!?)]}").contains(word.back()))
    word.chop(1);
  const int colon = static_cast<int>(word.indexOf(QLatin1Char(':')));
  if (colon < 1 || colon + 1 >= word.size())
    return {};
  if (!word[0].isLetter() || word[0].unicode() >= 0x80)
    return {};
  for (int i = 1; i < colon; ++i) {
    const QChar c = word[i];
    if (c.unicode() >= 0x80 || !(c.isLetterOrNumber() || c == QLatin1Char('+') || c == QLatin1Char('-') ||
                                 c == QLatin1Char('.')))
      return {};
  }
  if (Position >= start + word.size())
    return {};
  const QUrl url(word, QUrl::StrictMode);
  return url.isValid() && !url.scheme().isEmpty() ? word : QString();
}

bool IsTrustedLinkScheme(const QString& Url) {
  const QString scheme = QUrl(Url).scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

void OpenValueLink(const QString& Url) {
  if (!IsTrustedLinkScheme(Url) &&
      MessageDlg(QCoreApplication::translate("TfrmMemoView", "Open \"%1\"?").arg(Url), mtConfirmation, {mbYes, mbNo}) !=
          mrYes)
    return;
  QDesktopServices::openUrl(QUrl(Url));
}
