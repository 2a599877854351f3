#pragma once
// The base of the designers' editors: each compares a stored object with the copy the user edits
// and writes the script that turns the one into the other.

#include "System.NotifyProperty.h"

#include <QStringList>

class TSQLiteBaseEditor : public TNotifyPropertyChanged {
  Q_OBJECT
  Q_PROPERTY(bool Modified READ Modified WRITE SetModified)

public:
  Q_INVOKABLE explicit TSQLiteBaseEditor(QObject* parent = nullptr) : TNotifyPropertyChanged(parent) {}

  // The edited copy differs from the stored object.
  bool Modified() const { return FModified; }
  void SetModified(bool Value);

  // Appends the change script, one statement an entry, each ended by ";" and a line break.
  virtual void GetSQL(QStringList& List);

private:
  bool FModified = false;
};
