#pragma once
// Menus and toolbars of a view, built at run time from its view model's actions and menu descriptions
// (TDroqActionList, TDroqMenu), and recent-file lists in named sub-menus.
//
// Every component made here is a child of the owning window or panel and is found there by name:
//
//   "BarManager"                       the bar manager (five glyph lists, the bars it made)
//   "MainActions"                      the window's actions, one TMenuAction per TDroqAction, named after it
//   "bar_MainMenu"                     the main menu bar
//   "bar_MainMenu_" + entry name       an item or sub-menu of the main menu
//   "bar_" + entry name                a toolbar (a toolbar entry without parent)
//   "tbitem_" + entry name             a toolbar button
//   popup name + "_" + n + "_" + name  an item of a popup menu, n counting every popup fill of the process
//
// Bar items follow their action (caption, hint, enabled, visible, short-cut) and run it when clicked.
// Each item's glyph is one QIcon with its normal, disabled and hot (QIcon::Active) pictures in the
// small and the large size, read from the glyph resources image name + "_" + size (see
// UI.ImageTools.h).

#include "UI.Actions.h"
#include "UI.Graphics.h"
#include "UI.Menus.Types.h"

#include <QAction>
#include <QHash>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QStringList>

class QMenuBar;
class QToolBar;
class TDroqMenu;

// The key sequence of a short-cut word (the key code in the low byte, shift 0x2000, ctrl 0x4000, alt
// 0x8000); the numeric keypad's codes (0x60 to 0x6F) add the keypad modifier; empty for 0 or a key
// code without a key here.
QKeySequence ShortCutToKeySequence(TShortCut ShortCut);

// The window's command for a TDroqAction; it runs the view model's OnExecute with itself as sender.
class TMenuAction : public QAction {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ text WRITE setText)
  Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)
  Q_PROPERTY(quint16 ShortCut READ ShortCut WRITE SetShortCut)
  Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)

public:
  explicit TMenuAction(QObject* parent = nullptr);

  TShortCut ShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut Value);
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int Value) { FImageIndex = Value; }
  void SetOnExecute(const TNotifyEvent& Value) { FOnExecute = Value; }

private:
  TShortCut FShortCut = 0;
  int FImageIndex = -1;
  TNotifyEvent FOnExecute;
};

// The actions of a window ("MainActions") with their glyph list.
class TActionList : public QObject {
  Q_OBJECT

public:
  explicit TActionList(QObject* parent = nullptr);

  TImageList* Images() const { return FImages; }
  QList<TMenuAction*> Actions() const;
  // The action named Name, ignoring letter case, or null.
  TMenuAction* FindAction(const QString& Name) const;
  void Add(TMenuAction* Action);
  // Frees every action and empties the glyph list.
  void Clear();

private:
  TImageList* FImages;
  QList<QPointer<TMenuAction>> FActions;
};

enum TBarItemPaintStyle { psStandard, psCaptionGlyph };

// A button of a menu, popup menu or toolbar.
class TBarItem : public QAction {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ text WRITE setText)
  Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)
  Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
  Q_PROPERTY(bool BeginGroup READ BeginGroup WRITE SetBeginGroup)

public:
  explicit TBarItem(QObject* parent = nullptr);

  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int Value) { FImageIndex = Value; }
  bool BeginGroup() const { return FBeginGroup; }
  void SetBeginGroup(bool Value) { FBeginGroup = Value; }
  TBarItemPaintStyle PaintStyle() const { return FPaintStyle; }
  void SetPaintStyle(TBarItemPaintStyle Value) { FPaintStyle = Value; }

  TMenuAction* Action() const { return FAction.data(); }
  // Links the item to Action: it takes the action's caption (unless the item has a caption of its
  // own), enabled, visible and short-cut now and on every change, and runs the action when clicked.
  // With HintFollowsCaption the hint is the action's caption.
  void SetAction(TMenuAction* Action, bool HintFollowsCaption = false);

private:
  void ActionChanged();

  QPointer<TMenuAction> FAction;
  bool FHintFollowsCaption = false;
  // The action's caption when the item last took it: an item showing another text has its own.
  QString FLastCaption;
  int FImageIndex = -1;
  bool FBeginGroup = false;
  TBarItemPaintStyle FPaintStyle = psCaptionGlyph;
};

// An item that opens a sub-menu; the sub-menu is the item itself.
class TBarSubItem : public QMenu {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ title WRITE setTitle)
  Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
  Q_PROPERTY(bool BeginGroup READ BeginGroup WRITE SetBeginGroup)

public:
  explicit TBarSubItem(QWidget* parent = nullptr);

  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int Value) { FImageIndex = Value; }
  bool BeginGroup() const { return FBeginGroup; }
  void SetBeginGroup(bool Value) { FBeginGroup = Value; }

private:
  int FImageIndex = -1;
  bool FBeginGroup = false;
};

// The bars of a window and their glyph lists. The five lists are filled in step: one index addresses
// the same glyph in each.
class TBarManager : public QObject {
  Q_OBJECT

public:
  explicit TBarManager(QObject* parent = nullptr);

  TImageList* Images() const { return FImages; }
  TImageList* DisabledImages() const { return FDisabledImages; }
  TImageList* HotImages() const { return FHotImages; }
  TImageList* LargeImages() const { return FLargeImages; }
  TImageList* DisabledLargeImages() const { return FDisabledLargeImages; }
  // Glyph sizes in device pixels: small for menus, small or large for toolbars.
  void SetImageSizes(int Small, int Large);
  bool LargeIcons() const { return FLargeIcons; }
  // Resizes the toolbars' icons; a change runs LargeIconsChanged.
  void SetLargeIcons(bool Value);
  // The toolbar icon size in the window's logical pixels.
  QSize ToolbarIconSize() const;

  // The menu bar and toolbars made for this manager, in the order they were made.
  QList<QWidget*> Bars() const;
  void AddBar(QWidget* Bar);

  // Changes between the pair are shown at once at the end.
  void BeginUpdate();
  void EndUpdate();

protected:
  // The icon size changed (whoever changed it).
  virtual void LargeIconsChanged() {}

private:
  TImageList* FImages;
  TImageList* FDisabledImages;
  TImageList* FHotImages;
  TImageList* FLargeImages;
  TImageList* FDisabledLargeImages;
  bool FLargeIcons = false;
  QList<QPointer<QWidget>> FBars;
  int FUpdateCount = 0;
  bool FUpdatesWereEnabled = true;
};

// A recent-files list inside a sub-menu: one entry per file name, at most MaxItemCount.
class TRecentFilesList : public QObject {
  Q_OBJECT
  Q_PROPERTY(QStringList Items READ Items WRITE SetItems)

public:
  // Appends the list to Menu.
  explicit TRecentFilesList(QMenu* Menu);
  ~TRecentFilesList() override;

  QStringList Items() const { return FItems; }
  void SetItems(const QStringList& Value);
  int MaxItemCount() const { return FMaxItemCount; }
  void SetMaxItemCount(int Value);
  // The entries shown.
  QList<QAction*> EntryActions() const;

signals:
  // An entry was clicked; Text is its file name as given.
  void Click(const QString& Text);

private:
  void Rebuild();

  QPointer<QMenu> FMenu;
  // Marks the list's place in the menu; entries go before it.
  QAction* FAnchor;
  QList<QAction*> FEntries;
  QStringList FItems;
  int FMaxItemCount = 10;
};

// Passes a click on a recent-files entry to the handler registered for its list.
class TRecentFilesManager : public QObject {
  Q_OBJECT

public:
  void Register(TRecentFilesList* List, const TFileNameProc& Handler);
  // Calls the handler of Sender with Text, unless Text is empty.
  void RecentFileClick(TRecentFilesList* Sender, const QString& Text);

private:
  QHash<const TRecentFilesList*, TFileNameProc> FHandlers;
};

// The process-wide dispatcher; none before the module starts.
TRecentFilesManager* RecentFilesManager();
void RecentFilesManagerModuleStart();
void RecentFilesManagerModuleStop();

// The owner's bar manager and action list, made when missing.
TBarManager* GetBarManager(QWidget* Owner);
TActionList* GetActionList(QWidget* Owner);

// Rebuilds the window's actions from the view model's.
void RecreateActions(TDroqActionList* Actions, TActionList* ActionList);
// The main menu bar, the toolbars and the window's actions.
void CreateMainMenu(TDroqActionList* Actions, TDroqMenu* MainMenu, TDroqMenu* Toolbar, QWidget* Owner);
// Fills a popup menu; its items are named after the menu's object name and belong to the menu.
void InitPopupMenu(TDroqActionList* Actions, TDroqMenu* Menu, QMenu* PopupMenu, QWidget* Owner);
// Loads the glyphs ImageName + "_" + size of one bar item into the manager's lists and answers their
// index (-1 for an empty name) and the item's icon.
int LoadBarItemGlyphs(TBarManager* BarManager, const QString& ImageName, QIcon& Icon);

// A recent-files list in every sub-menu whose name ends with Suffix (letter case ignored), in every bar
// of the manager or in the popup menu; Source.SourceProperty (a string list) is bound to its Items.
void AddRecentFilesLists(TBarManager* Root, const QString& Suffix, const TFileNameProc& Handler, QObject* Source,
                         const QString& SourceProperty);
void AddRecentFilesLists(QMenu* Root, const QString& Suffix, const TFileNameProc& Handler, QObject* Source,
                         const QString& SourceProperty);

// The look-and-feel names: five fixed ones, then the styles of this platform in sorted order.
void GetLookAndFeelNames(QStringList& Strings);
