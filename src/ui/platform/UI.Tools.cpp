/*
 * Blends colours, judges the skin, shortens separated text to a width and stores control margins.
 * The skin tests read the setting anew on each call, so a changed setting counts at once. Path
 * shortening is the general shortener fed with font metrics. Margins live as two dynamic
 * properties on the widget itself, written together and read back through the flag.
 */
#include "UI.Tools.h"

#include "SysUtils.h"
#include "UISettings.Intf.h"

#include <QApplication>
#include <QPalette>

#include <QFontMetrics>
#include <QLayout>
#include <QMargins>
#include <QStringList>
#include <cmath>

namespace {

const char* const cAlignWithMargins = "DroqAlignWithMargins";
const char* const cMargins = "DroqMargins";

void ToRgb(TColor Color, int& R, int& G, int& B) {
  const QColor c = ColorToQColor(Color);
  R = c.red();
  G = c.green();
  B = c.blue();
}

} // namespace

TColor BlendColors(TColor Color1, TColor Color2, int Alpha) {
  int r1, g1, b1, r2, g2, b2;
  ToRgb(Color1, r1, g1, b1);
  ToRgb(Color2, r2, g2, b2);
  const float a = static_cast<float>(Alpha) / 255.0f;
  const auto mix = [a](int c1, int c2) {
    // Alpha 51 gives a = 0.2, so channels 100 and 200 mix to 20 + 160 = 180.
    return static_cast<int>(std::nearbyint(a * static_cast<float>(c1) + (1.0f - a) * static_cast<float>(c2)));
  };
  return RGBColor(mix(r1, r2), mix(g1, g2), mix(b1, b2));
}

namespace {

QString LookAndFeelName() {
  const auto settings = TryGetService<IQuenlorUISettings>();
  return settings ? settings->LookAndFeel() : QString();
}

} // namespace

bool SkinPainterActive() {
  const QString name = LookAndFeelName();
  return !name.isEmpty() && name.compare(QLatin1String("Native"), Qt::CaseInsensitive) != 0;
}

bool IsDarkSkin() {
  // With native painting the answer is false even under a dark palette.
  if (!SkinPainterActive())
    return false;
  return IsDarkColor(QApplication::palette().color(QPalette::Base)) ||
         LookAndFeelName().compare(QLatin1String("Sharp"), Qt::CaseInsensitive) == 0;
}

QString ShortenText(const QString& Text, const QString& Sep, const std::function<int(const QString&)>& Width,
                    int MaxWidth, TShortenMode Mode) {
  const QStringList parts = Text.split(Sep);
  const QString& first = parts.first();
  // An empty first part is the root of an absolute path; it stays in front like a drive.
  const bool drive = parts.size() > 1 && ((first.size() > 1 && first.endsWith(QLatin1Char(':'))) || first.isEmpty());
  if (Text.isEmpty() || Width(Text) <= MaxWidth)
    return Text;
  const QString ellipsis = QStringLiteral("...") + Sep;
  const QString& last = parts.last();
  int used = Width(last) + Width(ellipsis);
  // The last part is never cut, so the result can be wider than MaxWidth.
  if (used >= MaxWidth)
    return last;
  const QString head = drive ? first + Sep : QString();
  // A drive or root is already in the head; scanning it again would repeat it.
  const qsizetype firstScanned = drive ? 1 : 0;
  if (used + Width(head) >= MaxWidth)
    return ellipsis + last;
  used += Width(head);
  QString mid;
  if (Mode == TShortenMode::KeepLastParts) {
    // Grows the middle backwards. Counting characters, "/home/docs/2024/r.txt" at 16 uses 10 for
    // root, ellipsis and name; "2024/" makes 15, "docs/2024/" would make 20, leaving
    // "/.../2024/r.txt".
    for (qsizetype i = parts.size() - 2; i >= firstScanned; --i) {
      const QString candidate = parts[i] + Sep + mid;
      if (used + Width(candidate) > MaxWidth)
        break;
      mid = candidate;
    }
    return head + ellipsis + mid + last;
  }
  // Grows the middle forwards: the same text and limit give "/home/.../r.txt".
  for (qsizetype i = firstScanned; i <= parts.size() - 2; ++i) {
    const QString candidate = mid + parts[i] + Sep;
    if (used + Width(candidate) > MaxWidth)
      break;
    mid = candidate;
  }
  return head + mid + ellipsis + last;
}

QString MinimizePath(const QString& Path, int MaxWidth, const QFont& Font) {
  const QFontMetrics metrics(Font);
  return ShortenText(
      Path, QStringLiteral("/"), [&metrics](const QString& s) { return metrics.horizontalAdvance(s); }, MaxWidth,
      TShortenMode::KeepLastParts);
}

void SetControlMargins(QWidget* Control, int Left, int Top, int Right, int Bottom) {
  // Checked before any property is written, so a refused call leaves the old margins in place.
  if (Left < 0 || Top < 0 || Right < 0 || Bottom < 0)
    throw ERangeError(QStringLiteral("Range check error"));
  Control->setProperty(cAlignWithMargins, true);
  Control->setProperty(cMargins, QVariant::fromValue(QMargins(Left, Top, Right, Bottom)));
  // A dynamic property does not trigger a new layout by itself, so the parent is told.
  if (QWidget* parent = Control->parentWidget())
    parent->updateGeometry();
  if (Control->parentWidget() && Control->parentWidget()->layout())
    Control->parentWidget()->layout()->invalidate();
}

bool AlignWithMargins(const QWidget* Control) { return Control->property(cAlignWithMargins).toBool(); }

QMargins ControlMargins(const QWidget* Control) {
  // The flag decides: a control without it reports zero margins.
  if (!AlignWithMargins(Control))
    return QMargins();
  return Control->property(cMargins).value<QMargins>();
}
