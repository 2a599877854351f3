#pragma once
// Named commands of the view models. Views turn them into menu entries and tool buttons and bind to
// their published properties by name; menus and bars find them by Name.

#include "System.Collections.h"
#include "System.Events.h"
#include "System.NotifyProperty.h"

// A key code (low byte) with the modifier bits of the platform's short-cut word.
using TShortCut = quint16;

class TDroqAction : public TNotifyPropertyChanged {
  Q_OBJECT
  Q_PROPERTY(QString Name READ Name WRITE SetName)
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(QString DefaultCaption READ DefaultCaption WRITE SetDefaultCaption)
  Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
  Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
  Q_PROPERTY(QString ImageName READ ImageName WRITE SetImageName)
  Q_PROPERTY(quint16 Shortcut READ Shortcut WRITE SetShortcut)

public:
  Q_INVOKABLE explicit TDroqAction(QObject* parent = nullptr);

  QString Name() const { return FName; }
  void SetName(const QString& Value);
  QString Caption() const { return FCaption; }
  void SetCaption(const QString& Value);
  QString DefaultCaption() const { return FDefaultCaption; }
  // Also sets Caption to the same text.
  void SetDefaultCaption(const QString& Value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  QString ImageName() const { return FImageName; }
  void SetImageName(const QString& Value);
  TShortCut Shortcut() const { return FShortcut; }
  void SetShortcut(TShortCut Value);

  // What runs when the command is given; the view calls it with the action as sender. A method
  // pointer, not a published value, so it is not copied or compared by reflection; it notifies
  // "OnExecute" when it changes.
  TNotifyEvent OnExecute() const { return FOnExecute; }
  void SetOnExecute(const TNotifyEvent& Value);
  // Runs OnExecute with this action as sender; nothing when none is set or its target has died.
  void Execute() { FOnExecute(this); }

private:
  QString FName;
  QString FCaption;
  QString FDefaultCaption;
  bool FEnabled = true;
  bool FVisible = true;
  QString FImageName;
  TShortCut FShortcut = 0;
  TNotifyEvent FOnExecute;
};

class TDroqActionList : public TDroqObjectList<TDroqAction> {
  Q_OBJECT

public:
  Q_INVOKABLE TDroqActionList() : TDroqActionList(true) {}
  Q_INVOKABLE explicit TDroqActionList(bool AOwnsObjects) : TDroqObjectList<TDroqAction>(AOwnsObjects) {}

  using TDroqObjectList<TDroqAction>::Add;
  // Creates and appends an action; answers it (the list owns it).
  TDroqAction* Add(const QString& Name, const QString& DefaultCaption, const QString& ImageName,
                   TShortCut Shortcut = 0);
  TDroqAction* Add(const QString& Name, const QString& DefaultCaption, const QString& ImageName,
                   const TNotifyEvent& OnExecute, TShortCut Shortcut = 0);

  // The first action named exactly Name (letter case counts), or null.
  TDroqAction* GetItemByName(const QString& Name) const;
};
