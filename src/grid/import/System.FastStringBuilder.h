#pragma once
// The characters of one value as a parser collects them: appending is a store and a count, the room
// doubles when full and goes back to its start size when cleared, so one long value does not keep a
// large buffer alive for the rest of the text.

#include <QChar>
#include <QString>
#include <vector>

class TFastStringBuilder {
public:
  static constexpr qsizetype cInitialRoom = 256;

  TFastStringBuilder() : FData(cInitialRoom) {}

  void AppendChar(QChar c) {
    if (FLength == qsizetype(FData.size()))
      FData.resize(FData.size() * 2);
    FData[size_t(FLength++)] = c;
  }
  void Clear() {
    FLength = 0;
    if (FData.size() > size_t(cInitialRoom)) {
      FData.resize(cInitialRoom);
      FData.shrink_to_fit();
    }
  }
  qsizetype Length() const { return FLength; }
  QString ToString() const { return QString(FData.data(), FLength); }

private:
  std::vector<QChar> FData;
  qsizetype FLength = 0;
};
