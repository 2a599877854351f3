#pragma once
// One schema object to transfer: its source item, a clone of it as the destination item (edit the
// clone to rename or reshape the destination) and what to transfer of it.

#include "System.Collections.h"

#include <QObject>
#include <QPointer>
#include <memory>

class TObjectOption : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool IncludeStructure READ IncludeStructure WRITE SetIncludeStructure)
  Q_PROPERTY(bool IncludeData READ IncludeData WRITE SetIncludeData)

public:
  Q_INVOKABLE explicit TObjectOption(QObject* parent = nullptr) : QObject(parent) {}
  ~TObjectOption() override;

  QObject* Source() const { return FSource; }
  // The same item again keeps Dest with its edits; another item replaces Dest by a fresh clone;
  // null leaves no Dest. The source item is not owned.
  void SetSource(QObject* Value);
  QObject* Dest() const { return FDest.get(); }
  bool IncludeStructure() const { return FIncludeStructure; }
  void SetIncludeStructure(bool Value) { FIncludeStructure = Value; }
  bool IncludeData() const { return FIncludeData; }
  void SetIncludeData(bool Value) { FIncludeData = Value; }

private:
  QPointer<QObject> FSource;
  std::unique_ptr<QObject> FDest;
  bool FIncludeStructure = true;
  bool FIncludeData = true;
};

class TObjectOptionList : public TDroqObjectList<TObjectOption> {
  Q_OBJECT
public:
  Q_INVOKABLE TObjectOptionList() = default;
  Q_INVOKABLE explicit TObjectOptionList(bool AOwnsObjects) : TDroqObjectList<TObjectOption>(AOwnsObjects) {}
};
