#pragma once
// An object that writes and reads its own JSON value instead of being written property by property.

#include <QCborMap>
#include <QObject>

// The JSON tree of the object forms. A QCborMap keeps its pairs in insertion order, which the written
// text must follow (type before value, properties in declaration order); QJsonObject would sort them.
using TJSONObject = QCborMap;
using TJSONArray = QCborArray;
using TJSONValue = QCborValue;

class IJSONObjectSerializer {
public:
  virtual ~IJSONObjectSerializer() = default;
  // The object's "Value".
  virtual TJSONObject ToJSON() const = 0;
  // Fills the object from its "Value"; its published properties are then not read.
  virtual void FromJSON(const TJSONObject& Value) = 0;
};
Q_DECLARE_INTERFACE(IJSONObjectSerializer, "{B7141623-5B07-4650-BF58-342F1C68D6AC}")
