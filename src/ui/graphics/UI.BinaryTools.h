#pragma once
// Bytes as hexadecimal text, and a window's placement as the 44-byte record that the settings keep:
// length (44), flags, show command (1 normal, 2 minimised, 3 maximised), minimised and maximised
// positions, normal rectangle (left, top, right, bottom), all 32-bit little-endian. The record is
// filled from the window's state and its normal geometry: the rectangle's top-left corner is where the
// window's frame stands, its size that of the window's inside.

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QWidget>

// 2 * Size upper-case digits, high nibble first; empty for Size 0 or less.
QString BufferToHex(const void* Buffer, int Size);
// Fills Size bytes from Text; raises Exception "Invalid buffer size" unless Text has exactly 2 * Size
// hexadecimal digits (either case).
void HexToBuffer(const QString& Text, void* Buffer, int Size);

enum : int { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3 };

struct TWindowPlacement {
  static constexpr int Size = 44;
  quint32 Length = Size;
  quint32 Flags = 0;
  quint32 ShowCmd = SW_SHOWNORMAL;
  QPoint MinPosition;
  QPoint MaxPosition;
  // Left, top, right and bottom; right and bottom lie just outside the window.
  qint32 Left = 0;
  qint32 Top = 0;
  qint32 Right = 0;
  qint32 Bottom = 0;

  // Whether left, top, right and bottom make a rectangle a window can have: neither inverted nor empty,
  // its width and height within 32-bit coordinates. NormalRect is the rectangle only then.
  bool NormalRectValid() const;
  QRect NormalRect() const { return QRect(Left, Top, Right - Left, Bottom - Top); }
  void SetNormalRect(const QRect& Rect);
  // The 44 bytes in record order.
  QByteArray ToBytes() const;
  // Raises "Invalid buffer size" unless Bytes holds exactly 44 bytes.
  static TWindowPlacement FromBytes(const QByteArray& Bytes);
  QString ToHex() const;
  static TWindowPlacement FromHex(const QString& Text);
};

// The window's placement: its state and its normal (restored) geometry.
TWindowPlacement GetFormPlacement(const QWidget* Form);
// Gives the window the normal geometry and the state of the show command; SW_HIDE leaves the
// window's state and visibility as they are. Never shows a hidden window.
void SetFormPlacement(QWidget* Form, const TWindowPlacement& Placement);
