#pragma once
// Menu descriptions: the entries of one menu tree, linked to their parents by name and to their
// commands by action name. Views build the real menus and bars from them.

#include "System.Collections.h"
#include "System.NotifyProperty.h"

class TDroqMenuItem : public TNotifyPropertyChanged {
  Q_OBJECT
  Q_PROPERTY(QString Name READ Name WRITE SetName)
  Q_PROPERTY(QString ParentName READ ParentName WRITE SetParentName)
  Q_PROPERTY(QString ActionName READ ActionName WRITE SetActionName)
  Q_PROPERTY(QString DefaultCaption READ DefaultCaption WRITE SetDefaultCaption)
  Q_PROPERTY(QString ImageName READ ImageName WRITE SetImageName)
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(bool IsSeparator READ IsSeparator WRITE SetIsSeparator)
  Q_PROPERTY(bool IsSubItem READ IsSubItem WRITE SetIsSubItem)

public:
  Q_INVOKABLE explicit TDroqMenuItem(QObject* parent = nullptr);

  QString Name() const { return FName; }
  void SetName(const QString& Value);
  // Empty for a top-level entry.
  QString ParentName() const { return FParentName; }
  void SetParentName(const QString& Value);
  // Empty for sub-menus and separators.
  QString ActionName() const { return FActionName; }
  void SetActionName(const QString& Value);
  QString DefaultCaption() const { return FDefaultCaption; }
  // Also sets Caption to the same text.
  void SetDefaultCaption(const QString& Value);
  QString ImageName() const { return FImageName; }
  void SetImageName(const QString& Value);
  QString Caption() const { return FCaption; }
  void SetCaption(const QString& Value);
  bool IsSeparator() const { return FIsSeparator; }
  void SetIsSeparator(bool Value);
  bool IsSubItem() const { return FIsSubItem; }
  void SetIsSubItem(bool Value);

private:
  QString FName;
  QString FParentName;
  QString FActionName;
  QString FDefaultCaption;
  QString FImageName;
  QString FCaption;
  bool FIsSeparator = false;
  bool FIsSubItem = false;
};

// The entries of one menu tree in the order of addition. Parents must be added before their children:
// an entry naming an unknown parent fails with EAssertionFailed ("Assertion failure").
class TDroqMenu : public TDroqObjectList<TDroqMenuItem> {
  Q_OBJECT

public:
  Q_INVOKABLE TDroqMenu() : TDroqMenu(true) {}
  Q_INVOKABLE explicit TDroqMenu(bool AOwnsObjects) : TDroqObjectList<TDroqMenuItem>(AOwnsObjects) {}

  using TDroqObjectList<TDroqMenuItem>::Add;
  // An entry that runs the action named ActionName.
  TDroqMenuItem* Add(const QString& Name, const QString& ParentName, const QString& ActionName,
                     const QString& DefaultCaption = QString(), const QString& ImageName = QString());
  // An entry that opens a sub-menu.
  TDroqMenuItem* AddSubItem(const QString& Name, const QString& ParentName, const QString& DefaultCaption,
                            const QString& ImageName = QString());
  TDroqMenuItem* AddSeparator(const QString& ParentName);

  // The first entry named Name, ignoring letter case, or null.
  TDroqMenuItem* GetItemByName(const QString& Name) const;
  // The number of entries whose parent is Name, ignoring letter case.
  int ChildCount(const QString& Name) const;

private:
  TDroqMenuItem* AddItem(const QString& Name, const QString& ParentName, const QString& ActionName,
                         const QString& DefaultCaption, const QString& ImageName, bool IsSeparator, bool IsSubItem);
};
