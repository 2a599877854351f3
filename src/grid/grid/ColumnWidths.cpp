/*
 * Keeps column widths as name and width pairs searched from the start, and wraps and times cell
 * hints. Changes by name through SetWidthsByName raise the pending flag, while KeepWidth stores
 * the same pair silently.
 */
#include "ColumnWidths.h"

#include <algorithm>

void TColumnWidths::Clear() {
  FLines.clear();
  FUpdated = true;
}

int TColumnWidths::IndexOf(const QString& Name) const {
  for (int i = 0; i < Count(); ++i)
    if (FLines[size_t(i)].first.compare(Name, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

int TColumnWidths::GetWidthsByName(const QString& Name) const {
  const int index = IndexOf(Name);
  return index >= 0 ? GetWidths(index) : 0;
}

void TColumnWidths::SetWidthsByName(const QString& Name, int Width) {
  KeepWidth(Name, Width);
  FUpdated = true;
}

void TColumnWidths::UpdateWidth(const QString& Name, int Width) {
  if (Width > GetWidthsByName(Name))
    SetWidthsByName(Name, Width);
}

void TColumnWidths::KeepWidth(const QString& Name, int Width) {
  const int index = IndexOf(Name);
  if (index >= 0)
    SetWidths(index, Width);
  else
    FLines.emplace_back(Name, Width);
}

// With Width 4, "aa bb cc" reaches a count of 5 at the first c, so the blank before it becomes CR
// LF and the text reads "aa bb", "cc". The count then restarts at that c. With no blank since the
// last break, the line runs on past Width.
QString WrapHintText(const QString& Text, int Width) {
  QString result = Text;
  int count = 0;
  qsizetype blank = -1;
  for (qsizetype i = 0; i < result.size(); ++i) {
    const QChar c = result.at(i);
    if (c == u'\r' || c == u'\n') {
      count = 0;
      blank = -1;
    } else if (c == u' ') {
      blank = i;
    } else if (++count > Width && blank >= 0) {
      result[blank] = u'\r';
      result.insert(blank + 1, u'\n');
      // The words after the break start the next line.
      i = blank + 1;
      count = 0;
      blank = -1;
    }
  }
  return result;
}

int HintDisplayTime(const QString& Text, int HidePause) {
  const qint64 time = qint64(Text.size()) * 100;
  return int(std::clamp<qint64>(time, HidePause, qint64(HidePause) * 10));
}
