#pragma once
// The colour schemes of the SQL editors' highlighters as the settings keep them. The editor supplies
// the scheme classes (descendants of TDroqSyntaxHighlighter, registered by name) and the default set;
// the settings only store, copy and compare the list.

#include "System.Collections.h"
#include "System.Events.h"
#include "System.JSON.Serializer.h"

#include <QObject>
#include <functional>

// Base of the editor's highlighter schemes.
class TDroqSyntaxHighlighter : public QObject {
  Q_OBJECT

public:
  Q_INVOKABLE explicit TDroqSyntaxHighlighter(QObject* parent = nullptr) : QObject(parent) {}
};

class TDroqSyntaxHighlighterList : public TDroqObjectList<TDroqSyntaxHighlighter>, public IJSONObjectSerializer {
  Q_OBJECT
  Q_INTERFACES(IJSONObjectSerializer)

public:
  Q_INVOKABLE TDroqSyntaxHighlighterList() = default;

  void SetOnChange(const TNotifyEvent& Value) { FOnChange = Value; }
  // Replaces the items by copies of Source's, then fires OnChange.
  void Assign(const TDroqSyntaxHighlighterList* Source);
  // Empties the list and adds the editor's default schemes (none until the editor supplies them).
  void SetDefaultHighlighters();

  // {"Type": class name, "Items": [object form of each scheme]}.
  TJSONObject ToJSON() const override;
  // "Type" must name this class (letter case aside); the items are made by their "Type" and read;
  // then OnChange fires.
  void FromJSON(const TJSONObject& Value) override;

private:
  TNotifyEvent FOnChange;
};

// The editor installs how the default schemes are made.
void SetDefaultHighlightersProc(std::function<void(TDroqSyntaxHighlighterList&)> Proc);

// The editors' one shared list of schemes (made on first use).
TDroqSyntaxHighlighterList* SharedHighlighters();
