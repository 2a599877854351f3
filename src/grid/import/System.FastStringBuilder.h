#pragma once
// The characters a parser collects: appending is a store and a count, the room doubles when full and
// goes back to its start size when cleared, so one long value does not keep a large buffer alive for
// the rest of the text.

#include <QChar>
#include <QString>
#include <QStringView>
#include <algorithm>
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
  void AppendChars(const QChar* chars, qsizetype count) {
    if (FLength + count > qsizetype(FData.size()))
      FData.resize(std::max(FData.size() * 2, size_t(FLength + count)));
    std::copy(chars, chars + count, FData.begin() + FLength);
    FLength += count;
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
  // Characters Start .. Start + Length - 1, valid until the next change.
  QStringView View(qsizetype Start, qsizetype Length) const { return QStringView(FData.data() + Start, Length); }

private:
  std::vector<QChar> FData;
  qsizetype FLength = 0;
};
