#pragma once
// The column widths a grid remembers by field name, so that a rebuild of the columns (a refresh of
// the same table) keeps the widths the user dragged, and the wrapping of cell hints.

#include <QString>
#include <utility>
#include <vector>

// One width per line, each line a field name (an empty name stands for a column whose field is hidden
// or missing); names compare without regard to case. Widths are pending (Updated) from creation,
// after Clear and after every change by name, until the grid has applied them to its columns.
class TColumnWidths {
public:
  TColumnWidths() = default;

  void Clear();
  int Count() const { return int(FLines.size()); }
  const QString& Names(int Index) const { return FLines.at(size_t(Index)).first; }
  int GetWidths(int Index) const { return FLines.at(size_t(Index)).second; }
  // Leaves the pending flag as it is.
  void SetWidths(int Index, int Width) { FLines.at(size_t(Index)).second = Width; }
  // 0 for a name that is not there.
  int GetWidthsByName(const QString& Name) const;
  // Adds the name or replaces its width; the widths become pending.
  void SetWidthsByName(const QString& Name, int Width);
  // SetWidthsByName when Width is larger than the width stored for the name.
  void UpdateWidth(const QString& Name, int Width);
  // Stores a width without making the widths pending (a width the user dragged is already shown).
  void KeepWidth(const QString& Name, int Width);

  bool Updated() const { return FUpdated; }
  void SetUpdated(bool Value) { FUpdated = Value; }

private:
  int IndexOf(const QString& Name) const;

  std::vector<std::pair<QString, int>> FLines;
  bool FUpdated = true;
};

// Breaks a hint into lines of about Width visible characters: counting the non-blank characters since
// the last line break, the last blank before the count exceeds Width becomes CR LF. A text without
// blanks stays whole.
QString WrapHintText(const QString& Text, int Width);

// How long a hint of that text stays: 100 ms per character, at least HidePause and at most ten times
// it.
int HintDisplayTime(const QString& Text, int HidePause);
