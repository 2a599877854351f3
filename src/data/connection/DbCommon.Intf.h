#pragma once
// A foreign row source (a record set of another database) read row by row and field by field, so that
// the SQLite connection can insert its rows without knowing where they come from. (The connection's
// statement events are its signals, in SQLite3.Database.h.)
//
// The interfaces are reference counted: they are handed out and kept as std::shared_ptr.

#include "DB.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

class IDroqColumn {
public:
  virtual ~IDroqColumn() = default;
  virtual TFieldType GetDataType() const = 0;
  virtual QString GetFieldName() const = 0;
  virtual int GetSize() const = 0;
  virtual int GetPrecision() const = 0;
  virtual int GetScale() const = 0;
  virtual bool GetRequired() const = 0;
};

class IDroqField : public IDroqColumn {
public:
  // The current row's value; a null value is a null QVariant.
  virtual QVariant GetAsVariant() const = 0;
};

// Read it with First, then, while Eof is false, read the fields and call Next.
class IDroqDataSet {
public:
  virtual ~IDroqDataSet() = default;
  virtual std::shared_ptr<IDroqField> FieldByName(const QString& FieldName) = 0;
  // Index from 0.
  virtual std::shared_ptr<IDroqField> GetFields(int Index) = 0;
  virtual int GetFieldCount() const = 0;
  virtual void First() = 0;
  virtual void Next() = 0;
  virtual bool Bof() const = 0;
  virtual bool Eof() const = 0;
};
