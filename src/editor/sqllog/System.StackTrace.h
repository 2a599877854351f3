#pragma once
// Call stacks as the SQL log keeps them: capturing costs one backtrace(3) into a fixed array of
// return addresses; names are made only when a stack is shown (StackTraceText), since symbol lookup
// costs far more than the capture and most rows are never looked at.

#include <QString>

#include <array>
#include <cstdint>

struct TStackAddresses {
  static constexpr int cMaxFrames = 16;
  std::array<void*, cMaxFrames> Frames{};
  std::uint8_t Count = 0;
};

// The caller's stack, leaving out the innermost Skip frames (this function's own frame is never
// kept). Never throws; an empty stack where the platform gives none.
TStackAddresses CaptureStackTrace(int Skip = 0);

// One line per frame, innermost first: "module function", the function's name demangled, without
// its parameter list and without blanks, "??" where the module exports no name for it.
QString StackTraceText(const TStackAddresses& Stack);

// The trimmed line's last two blank-separated words joined by one blank; a line of one word gives a
// blank followed by the word.
QString LastTwoWords(const QString& Line);

// The first 11 lines of a stack text, each reduced to LastTwoWords, joined by "|".
QString CompactStackTrace(const QString& Text);
