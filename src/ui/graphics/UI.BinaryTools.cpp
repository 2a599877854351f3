/*
 * Converts bytes to and from hexadecimal text, and carries a window's placement between a widget
 * and a fixed-size record. GetFormPlacement fills a TWindowPlacement, which ToHex turns into text
 * by way of ToBytes; FromHex goes the same way back, and SetFormPlacement applies the record to a
 * window. Input of the wrong length raises an exception. ToBytes and FromBytes rely on the same
 * field order and must change together.
 */
#include "UI.BinaryTools.h"
#include "Data.BinaryTools.h"

#include "SysUtils.h"

#include <QtEndian>
#include <climits>

namespace {

[[noreturn]] void InvalidBufferSize() { throw Exception(QStringLiteral("Invalid buffer size")); }

} // namespace

QString BufferToHex(const void* Buffer, int Size) {
  if (Size <= 0)
    return QString();
  static const char digits[] = "0123456789ABCDEF";
  const auto* bytes = static_cast<const quint8*>(Buffer);
  // Two characters for each byte: 0x2C gives 2 from the high nibble and 12, the digit "C", from
  // the low one.
  QString text(2 * Size, Qt::Uninitialized);
  QChar* out = text.data();
  for (int i = 0; i < Size; ++i) {
    *out++ = QLatin1Char(digits[bytes[i] >> 4]);
    *out++ = QLatin1Char(digits[bytes[i] & 0xF]);
  }
  return text;
}

void HexToBuffer(const QString& Text, void* Buffer, int Size) {
  // The exact length is checked first, which keeps the index 2 * i + 1 below within Text.
  if (Size < 0 || Text.size() != 2 * static_cast<qsizetype>(Size))
    InvalidBufferSize();
  auto* bytes = static_cast<quint8*>(Buffer);
  for (int i = 0; i < Size; ++i) {
    const int high = TryHexDigitValue(Text[2 * i]);
    const int low = TryHexDigitValue(Text[2 * i + 1]);
    // The bytes before a bad digit are already written by then, so the buffer's content counts
    // only when the call returns normally.
    if (high < 0 || low < 0)
      InvalidBufferSize();
    bytes[i] = static_cast<quint8>(high << 4 | low);
  }
}

bool TWindowPlacement::NormalRectValid() const {
  // Taken in 64 bits because the difference may not fit in 32: Left -2147483648 and Right
  // 2147483647 give 4294967295, which the INT_MAX test then refuses.
  const qint64 width = qint64(Right) - Left;
  const qint64 height = qint64(Bottom) - Top;
  return width > 0 && height > 0 && width <= INT_MAX && height <= INT_MAX;
}

void TWindowPlacement::SetNormalRect(const QRect& Rect) {
  Left = Rect.x();
  Top = Rect.y();
  // One past the last column, unlike QRect::right(): x 10 and width 100 give 110, not 109.
  Right = Rect.x() + Rect.width();
  Bottom = Rect.y() + Rect.height();
}

QByteArray TWindowPlacement::ToBytes() const {
  // Eleven fields of four bytes make the 44 of Size. The unsigned ones keep their bits in the
  // cast, and FromBytes casts them back.
  const qint32 fields[11] = {static_cast<qint32>(Length),
                             static_cast<qint32>(Flags),
                             static_cast<qint32>(ShowCmd),
                             MinPosition.x(),
                             MinPosition.y(),
                             MaxPosition.x(),
                             MaxPosition.y(),
                             Left,
                             Top,
                             Right,
                             Bottom};
  QByteArray bytes(Size, Qt::Uninitialized);
  for (int i = 0; i < 11; ++i)
    qToLittleEndian<qint32>(fields[i], bytes.data() + 4 * i);
  return bytes;
}

TWindowPlacement TWindowPlacement::FromBytes(const QByteArray& Bytes) {
  if (Bytes.size() != Size)
    InvalidBufferSize();
  qint32 f[11];
  for (int i = 0; i < 11; ++i)
    f[i] = qFromLittleEndian<qint32>(Bytes.constData() + 4 * i);
  TWindowPlacement p;
  p.Length = static_cast<quint32>(f[0]);
  p.Flags = static_cast<quint32>(f[1]);
  p.ShowCmd = static_cast<quint32>(f[2]);
  p.MinPosition = QPoint(f[3], f[4]);
  p.MaxPosition = QPoint(f[5], f[6]);
  p.Left = f[7];
  p.Top = f[8];
  p.Right = f[9];
  p.Bottom = f[10];
  return p;
}

QString TWindowPlacement::ToHex() const {
  const QByteArray bytes = ToBytes();
  return BufferToHex(bytes.constData(), Size);
}

TWindowPlacement TWindowPlacement::FromHex(const QString& Text) {
  QByteArray bytes(Size, Qt::Uninitialized);
  HexToBuffer(Text, bytes.data(), Size);
  return FromBytes(bytes);
}

TWindowPlacement GetFormPlacement(const QWidget* Form) {
  TWindowPlacement p;
  const Qt::WindowStates state = Form->windowState();
  // Minimised is tested first, since a window minimised from the maximised state has both flags.
  // Full screen alone is recorded as normal.
  p.ShowCmd = state & Qt::WindowMinimized   ? SW_SHOWMINIMIZED
              : state & Qt::WindowMaximized ? SW_SHOWMAXIMIZED
                                            : SW_SHOWNORMAL;
  // The rectangle holds where the window's frame stands and the size of its inside: the frame's
  // position is what a window manager honours when the window is placed again, while an inside
  // position comes back shifted by the frame at every start.
  const QPoint frameOffset = Form->geometry().topLeft() - Form->frameGeometry().topLeft();
  QRect normal = Form->geometry();
  if (state & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) {
    // In these states geometry() is not the restored rectangle; it serves only when Qt has no
    // valid normal geometry.
    const QRect restored = Form->normalGeometry();
    if (restored.isValid())
      normal = restored;
  }
  // With the frame at (100, 50) and the inside at (104, 80) the offset is (4, 30); moving the
  // rectangle back by it gives the corner (100, 50) with the inside's size.
  p.SetNormalRect(normal.translated(-frameOffset));
  return p;
}

namespace {
// The frame's position, then the inside's size: see GetFormPlacement.
void SetNormalPlacement(QWidget* Form, const QRect& Rect) {
  // For a window, move() places the frame and resize() sets the inside, matching the stored
  // rectangle. setGeometry() would take the corner as the inside's.
  Form->move(Rect.topLeft());
  Form->resize(Rect.size());
}
} // namespace

void SetFormPlacement(QWidget* Form, const TWindowPlacement& Placement) {
  const Qt::WindowStates special = Qt::WindowMinimized | Qt::WindowMaximized;
  // The normal geometry first: where a maximised window goes back to. A window that stands
  // maximised or minimised on the screen keeps the normal geometry it has.
  if (!(Form->windowState() & special) || !Form->isVisible())
    SetNormalPlacement(Form, Placement.NormalRect());
  switch (Placement.ShowCmd) {
  case SW_SHOWMAXIMIZED:
    // The minimised flag has to go, or the window would stay minimised; other flags are kept.
    Form->setWindowState((Form->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    break;
  case SW_SHOWMINIMIZED:
    // A maximised flag is kept, so the window can return to that state.
    Form->setWindowState(Form->windowState() | Qt::WindowMinimized);
    break;
  case SW_SHOWNORMAL:
    // A visible window in such a state was passed over above, so it gets its rectangle here, once
    // the state is cleared.
    if (Form->windowState() & special) {
      Form->setWindowState(Form->windowState() & ~special);
      SetNormalPlacement(Form, Placement.NormalRect());
    }
    break;
  // SW_HIDE and unknown commands end here, with at most the geometry changed.
  default:
    break;
  }
}
