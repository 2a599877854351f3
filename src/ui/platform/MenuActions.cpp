#include "MenuActions.h"

#include "Binding.Properties.h"
#include "Localization.h"
#include "SysUtils.h"
#include "System.ScopeGuard.h"
#include "System.SignalGuard.h"
#include "UI.ImageTools.h"
#include "UI.Menus.h"
#include "UI.Scaling.h"
#include "UI.Settings.Intf.h"

#include <QApplication>
#include <QBoxLayout>
#include <QIcon>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QStyleFactory>
#include <QToolBar>
#include <cmath>

namespace {

// Menus nest a few levels; a description that links deeper is not searched further.
constexpr int cMaxMenuDepth = 32;

int GPopupCounter = 0;
std::unique_ptr<TRecentFilesManager> GRecentFilesManager;

Qt::Key VirtualKeyToKey(int Code) {
  if ((Code >= '0' && Code <= '9') || (Code >= 'A' && Code <= 'Z'))
    return Qt::Key(Code);
  if (Code >= 0x70 && Code <= 0x87)
    return Qt::Key(Qt::Key_F1 + (Code - 0x70));
  if (Code >= 0x60 && Code <= 0x69)
    return Qt::Key(Qt::Key_0 + (Code - 0x60));
  switch (Code) {
  case 0x08:
    return Qt::Key_Backspace;
  case 0x09:
    return Qt::Key_Tab;
  case 0x0D:
    return Qt::Key_Return;
  case 0x13:
    return Qt::Key_Pause;
  case 0x1B:
    return Qt::Key_Escape;
  case 0x20:
    return Qt::Key_Space;
  case 0x21:
    return Qt::Key_PageUp;
  case 0x22:
    return Qt::Key_PageDown;
  case 0x23:
    return Qt::Key_End;
  case 0x24:
    return Qt::Key_Home;
  case 0x25:
    return Qt::Key_Left;
  case 0x26:
    return Qt::Key_Up;
  case 0x27:
    return Qt::Key_Right;
  case 0x28:
    return Qt::Key_Down;
  case 0x2C:
    return Qt::Key_Print;
  case 0x2D:
    return Qt::Key_Insert;
  case 0x2E:
    return Qt::Key_Delete;
  case 0x6A:
    return Qt::Key_Asterisk;
  case 0x6B:
    return Qt::Key_Plus;
  case 0x6D:
  case 0xBD:
    return Qt::Key_Minus;
  case 0x6E:
  case 0xBE:
    return Qt::Key_Period;
  case 0x6F:
  case 0xBF:
    return Qt::Key_Slash;
  case 0xBA:
    return Qt::Key_Semicolon;
  case 0xBB:
    return Qt::Key_Equal;
  case 0xBC:
    return Qt::Key_Comma;
  case 0xC0:
    return Qt::Key_QuoteLeft;
  case 0xDB:
    return Qt::Key_BracketLeft;
  case 0xDC:
    return Qt::Key_Backslash;
  case 0xDD:
    return Qt::Key_BracketRight;
  case 0xDE:
    return Qt::Key_Apostrophe;
  default:
    return Qt::Key_unknown;
  }
}

void Bind(QObject* Source, const QString& SourceProperty, QObject* Target, const QString& TargetProperty) {
  TPropertyBinding::Instance()->Add(Source, SourceProperty, Target, TargetProperty);
}

// The settings object, for binding to its published properties; null without settings.
QObject* SettingsObject() { return dynamic_cast<QObject*>(TryGetService<IUISettings>().get()); }

qreal PixelRatio(const QObject* Owner) {
  if (const auto* widget = qobject_cast<const QWidget*>(Owner))
    return widget->devicePixelRatioF();
  return qApp ? qApp->devicePixelRatio() : 1.0;
}

// A glyph in device pixels, shown at its size divided by the pixel ratio: no second scaling.
QPixmap GlyphPixmap(const QImage& Glyph, qreal Ratio) {
  QPixmap pixmap = QPixmap::fromImage(Glyph);
  pixmap.setDevicePixelRatio(Ratio);
  return pixmap;
}

IImageTools* Tools() {
  IImageTools* tools = ImageTools();
  Assert(tools != nullptr, QStringLiteral("Image tools not started"));
  return tools;
}

QImage LoadGlyph(const QString& Name) {
  QImage bitmap;
  Tools()->LoadBitmapFromRCData(bitmap, Name);
  return bitmap;
}

// The variant resource when the program has one, else the variant made from Normal.
QImage GlyphVariant(const QString& Name, const QImage& Normal, TImageType Type) {
  if (!FindGlyphResource(Name).isEmpty())
    return LoadGlyph(Name);
  QImage result;
  if (Type == itHot)
    Tools()->MakeHot(Normal, result);
  else
    Tools()->MakeDisabled(Normal, result);
  return result;
}

// The sub-menu named Name (letter case ignored) among the items of Links and their sub-menus.
QMenu* FindSubMenu(const QWidget* Links, const QString& Name, int Depth = 0) {
  if (Depth > cMaxMenuDepth)
    return nullptr;
  for (QAction* action : Links->actions()) {
    QMenu* menu = action->menu();
    if (!menu)
      continue;
    if (menu->objectName().compare(Name, Qt::CaseInsensitive) == 0)
      return menu;
    if (QMenu* found = FindSubMenu(menu, Name, Depth + 1))
      return found;
  }
  return nullptr;
}

void CollectBySuffix(const QWidget* Links, const QString& Suffix, QList<QMenu*>& Menus, int Depth = 0) {
  if (Depth > cMaxMenuDepth)
    return;
  for (QAction* action : Links->actions()) {
    QMenu* menu = action->menu();
    const QString name = menu ? menu->objectName() : action->objectName();
    if (!name.isEmpty() && name.endsWith(Suffix, Qt::CaseInsensitive)) {
      Assert(menu != nullptr, QStringLiteral("Not a sub-menu: ") + name);
      if (!Menus.contains(menu))
        Menus.append(menu);
    }
    if (menu)
      CollectBySuffix(menu, Suffix, Menus, Depth + 1);
  }
}

void AddLink(QWidget* Place, QAction* Item, bool BeginGroup) {
  if (BeginGroup) {
    auto* separator = new QAction(Item->parent());
    separator->setSeparator(true);
    Place->addAction(separator);
  }
  Place->addAction(Item);
}

TMenuAction* FindAction(TActionList* ActionList, const QString& ActionName) {
  if (ActionName.isEmpty())
    return nullptr;
  TMenuAction* action = ActionList->FindAction(ActionName);
  Assert(action != nullptr, QStringLiteral("Action not found: ") + ActionName);
  return action;
}

// The entry's glyph name, else the glyph name of its action.
QString GlyphName(TDroqActionList* Actions, const TDroqMenuItem* Entry, const TMenuAction* Action) {
  if (!Entry->ImageName().isEmpty() || !Action)
    return Entry->ImageName();
  const TDroqAction* source = Actions->GetItemByName(Action->objectName());
  return source ? source->ImageName() : QString();
}

// The items belong to ItemOwner (Owner when none is given).
void AddMenuEntries(TDroqActionList* Actions, TActionList* ActionList, TDroqMenu* Entries, QWidget* Links,
                    QWidget* Owner, const QString& Prefix, QWidget* ItemOwner = nullptr) {
  TBarManager* barManager = GetBarManager(Owner);
  QWidget* itemOwner = ItemOwner ? ItemOwner : Owner;
  bool beginGroup = false;
  for (int i = 0; i < Entries->Count(); ++i) {
    TDroqMenuItem* entry = Entries->Items(i);
    if (entry->IsSeparator()) {
      beginGroup = true;
      continue;
    }
    Assert(!entry->Name().isEmpty());
    const bool isSubMenu = entry->IsSubItem() || Entries->ChildCount(entry->Name()) > 0;
    QWidget* place = Links;
    if (!entry->ParentName().isEmpty()) {
      place = FindSubMenu(Links, Prefix + QLatin1Char('_') + entry->ParentName());
      if (!place)
        continue;
    }
    const QString name = Prefix + QLatin1Char('_') + entry->Name();
    TMenuAction* action = FindAction(ActionList, entry->ActionName());
    QIcon icon;
    const int imageIndex = LoadBarItemGlyphs(barManager, GlyphName(Actions, entry, action), icon);
    if (isSubMenu) {
      auto* item = new TBarSubItem(itemOwner);
      item->setObjectName(name);
      item->SetBeginGroup(beginGroup);
      item->SetImageIndex(imageIndex);
      item->setIcon(icon);
      if (action)
        item->setTitle(action->text());
      if (!entry->Caption().isEmpty())
        item->setTitle(entry->Caption());
      if (!action)
        Bind(entry, QStringLiteral("Caption"), item, QStringLiteral("Caption"));
      AddLink(place, item->menuAction(), beginGroup);
    } else {
      auto* item = new TBarItem(itemOwner);
      item->setObjectName(name);
      item->SetBeginGroup(beginGroup);
      item->SetPaintStyle(psCaptionGlyph);
      item->SetImageIndex(imageIndex);
      item->setIcon(icon);
      if (action)
        item->SetAction(action);
      if (!entry->Caption().isEmpty())
        item->setText(entry->Caption());
      if (!action)
        Bind(entry, QStringLiteral("Caption"), item, QStringLiteral("Caption"));
      AddLink(place, item, beginGroup);
    }
    beginGroup = false;
  }
}

// Puts a bar where the owner keeps its bars: a main window's own places, else the top of its layout.
void PlaceMenuBar(QWidget* Owner, QMenuBar* Bar) {
  if (auto* window = qobject_cast<QMainWindow*>(Owner))
    window->setMenuBar(Bar);
  else if (Owner->layout())
    Owner->layout()->setMenuBar(Bar);
}

void PlaceToolBar(QWidget* Owner, QToolBar* Bar, int Index) {
  if (auto* window = qobject_cast<QMainWindow*>(Owner))
    window->addToolBar(Qt::TopToolBarArea, Bar);
  else if (auto* layout = qobject_cast<QBoxLayout*>(Owner->layout()))
    layout->insertWidget(Index, Bar);
}

QToolBar* FindToolBar(QWidget* Owner, const QString& Name) {
  for (QToolBar* bar : Owner->findChildren<QToolBar*>())
    if (bar->objectName().compare(Name, Qt::CaseInsensitive) == 0)
      return bar;
  return nullptr;
}

void CreateMainToolbar(TDroqActionList* Actions, TActionList* ActionList, TDroqMenu* Toolbar, TBarManager* BarManager,
                       QWidget* Owner) {
  BarManager->BeginUpdate();
  auto endUpdate = ScopeExit([&] { BarManager->EndUpdate(); });
  QObject* settings = SettingsObject();
  int placed = 0;
  for (int i = 0; i < Toolbar->Count(); ++i) {
    TDroqMenuItem* entry = Toolbar->Items(i);
    Assert(!entry->Name().isEmpty());
    if (entry->ParentName().isEmpty()) {
      auto* bar = new QToolBar(Owner);
      bar->setObjectName(QStringLiteral("bar_") + entry->Name());
      bar->setWindowTitle(entry->Caption());
      // Fixed in place under the main menu, beside the other toolbars.
      bar->setMovable(false);
      bar->setFloatable(false);
      bar->setAllowedAreas(Qt::TopToolBarArea);
      bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
      bar->setIconSize(BarManager->ToolbarIconSize());
      PlaceToolBar(Owner, bar, placed++);
      BarManager->AddBar(bar);
      if (settings)
        Bind(settings, QStringLiteral("ShowToolbar"), bar, QStringLiteral("Visible"));
      continue;
    }
    QToolBar* bar = FindToolBar(Owner, QStringLiteral("bar_") + entry->ParentName());
    Assert(bar != nullptr, QStringLiteral("Bar not found: ") + entry->ParentName());
    auto* button = new TBarItem(Owner);
    button->setObjectName(QStringLiteral("tbitem_") + entry->Name());
    button->SetPaintStyle(psStandard);
    TMenuAction* action = FindAction(ActionList, entry->ActionName());
    if (action)
      button->SetAction(action, true);
    else {
      button->setText(entry->Caption());
      Bind(entry, QStringLiteral("Caption"), button, QStringLiteral("Hint"));
    }
    QIcon icon;
    button->SetImageIndex(LoadBarItemGlyphs(BarManager, GlyphName(Actions, entry, action), icon));
    button->setIcon(icon);
    bar->addAction(button);
  }
}

} // namespace

QKeySequence ShortCutToKeySequence(TShortCut ShortCut) {
  const Qt::Key key = VirtualKeyToKey(ShortCut & 0xFF);
  if (ShortCut == 0 || key == Qt::Key_unknown)
    return QKeySequence();
  Qt::KeyboardModifiers modifiers;
  if (ShortCut & 0x2000)
    modifiers |= Qt::ShiftModifier;
  if (ShortCut & 0x4000)
    modifiers |= Qt::ControlModifier;
  if (ShortCut & 0x8000)
    modifiers |= Qt::AltModifier;
  // The numeric keypad's keys (0x60 to 0x6F) are other keys than their twins of the main block: Ctrl
  // with the keypad's + must not fire on Ctrl with the main block's +.
  const int code = ShortCut & 0xFF;
  if (code >= 0x60 && code <= 0x6F)
    modifiers |= Qt::KeypadModifier;
  return QKeySequence(QKeyCombination(modifiers, key));
}

// ---- TMenuAction ----------------------------------------------------------------------------------

TMenuAction::TMenuAction(QObject* parent) : QAction(parent) {
  connect(this, &QAction::triggered, this, [this] { RunFromSignal([this] { FOnExecute(this); }); });
}

void TMenuAction::SetShortCut(TShortCut Value) {
  if (FShortCut == Value)
    return;
  FShortCut = Value;
  setShortcut(ShortCutToKeySequence(Value));
}

// ---- TActionList ----------------------------------------------------------------------------------

TActionList::TActionList(QObject* parent) : QObject(parent), FImages(new TImageList(this)) {}

QList<TMenuAction*> TActionList::Actions() const {
  QList<TMenuAction*> result;
  for (const QPointer<TMenuAction>& action : FActions)
    if (action)
      result.append(action.data());
  return result;
}

TMenuAction* TActionList::FindAction(const QString& Name) const {
  for (const QPointer<TMenuAction>& action : FActions)
    if (action && action->objectName().compare(Name, Qt::CaseInsensitive) == 0)
      return action.data();
  return nullptr;
}

void TActionList::Add(TMenuAction* Action) {
  FActions.append(Action);
  // Short-cuts work while the owner's window is active.
  if (auto* owner = qobject_cast<QWidget*>(parent()))
    owner->addAction(Action);
}

void TActionList::Clear() {
  const QList<QPointer<TMenuAction>> actions = std::exchange(FActions, {});
  for (const QPointer<TMenuAction>& action : actions)
    delete action.data();
  FImages->Clear();
}

// ---- TBarItem, TBarSubItem ------------------------------------------------------------------------

TBarItem::TBarItem(QObject* parent) : QAction(parent) {
  // The window's action holds the short-cut; the item only shows it.
  setShortcutContext(Qt::WidgetShortcut);
  connect(this, &QAction::triggered, this, [this] {
    if (FAction)
      FAction->trigger();
  });
}

void TBarItem::SetAction(TMenuAction* Action, bool HintFollowsCaption) {
  if (FAction)
    disconnect(FAction, nullptr, this, nullptr);
  FAction = Action;
  FHintFollowsCaption = HintFollowsCaption;
  if (!Action)
    return;
  setText(Action->text());
  FLastCaption = Action->text();
  connect(Action, &QAction::changed, this, &TBarItem::ActionChanged);
  ActionChanged();
}

void TBarItem::ActionChanged() {
  if (!FAction)
    return;
  // A caption of the item's own stays; one taken from the action follows it.
  if (text() == FLastCaption)
    setText(FAction->text());
  FLastCaption = FAction->text();
  setToolTip(FHintFollowsCaption ? FAction->text() : FAction->toolTip());
  setEnabled(FAction->isEnabled());
  setVisible(FAction->isVisible());
  setShortcut(FAction->shortcut());
}

TBarSubItem::TBarSubItem(QWidget* parent) : QMenu(parent) {}

// ---- TBarManager ----------------------------------------------------------------------------------

TBarManager::TBarManager(QObject* parent)
    : QObject(parent), FImages(new TImageList(this)), FDisabledImages(new TImageList(this)),
      FHotImages(new TImageList(this)), FLargeImages(new TImageList(this)), FDisabledLargeImages(new TImageList(this)) {
  setObjectName(QStringLiteral("BarManager"));
  FImages->setObjectName(QStringLiteral("Images"));
  FDisabledImages->setObjectName(QStringLiteral("DisabledImages"));
  FHotImages->setObjectName(QStringLiteral("HotImages"));
  FLargeImages->setObjectName(QStringLiteral("LargeImages"));
  FDisabledLargeImages->setObjectName(QStringLiteral("DisabledLargeImages"));
}

void TBarManager::SetImageSizes(int Small, int Large) {
  for (TImageList* list : {FImages, FDisabledImages, FHotImages})
    list->SetSize(Small, Small);
  for (TImageList* list : {FLargeImages, FDisabledLargeImages})
    list->SetSize(Large, Large);
}

void TBarManager::SetLargeIcons(bool Value) {
  const bool changed = FLargeIcons != Value;
  FLargeIcons = Value;
  for (QWidget* bar : Bars())
    if (auto* toolBar = qobject_cast<QToolBar*>(bar))
      toolBar->setIconSize(ToolbarIconSize());
  if (changed)
    LargeIconsChanged();
}

QSize TBarManager::ToolbarIconSize() const {
  const int pixels = FLargeIcons ? FLargeImages->Width() : FImages->Width();
  const int logical = int(std::lround(pixels / PixelRatio(parent())));
  return QSize(logical, logical);
}

QList<QWidget*> TBarManager::Bars() const {
  QList<QWidget*> result;
  for (const QPointer<QWidget>& bar : FBars)
    if (bar)
      result.append(bar.data());
  return result;
}

void TBarManager::AddBar(QWidget* Bar) { FBars.append(Bar); }

void TBarManager::BeginUpdate() {
  if (FUpdateCount++ > 0)
    return;
  if (auto* owner = qobject_cast<QWidget*>(parent())) {
    FUpdatesWereEnabled = owner->updatesEnabled();
    owner->setUpdatesEnabled(false);
  }
}

void TBarManager::EndUpdate() {
  if (--FUpdateCount > 0)
    return;
  if (auto* owner = qobject_cast<QWidget*>(parent()))
    owner->setUpdatesEnabled(FUpdatesWereEnabled);
}

// ---- Recent files ---------------------------------------------------------------------------------

TRecentFilesList::TRecentFilesList(QMenu* Menu) : QObject(Menu), FMenu(Menu), FAnchor(new QAction(this)) {
  FAnchor->setVisible(false);
  Menu->addAction(FAnchor);
}

TRecentFilesList::~TRecentFilesList() { qDeleteAll(std::exchange(FEntries, {})); }

void TRecentFilesList::SetItems(const QStringList& Value) {
  if (FItems == Value)
    return;
  FItems = Value;
  Rebuild();
}

void TRecentFilesList::SetMaxItemCount(int Value) {
  if (FMaxItemCount == Value)
    return;
  FMaxItemCount = Value;
  Rebuild();
}

QList<QAction*> TRecentFilesList::EntryActions() const { return FEntries; }

void TRecentFilesList::Rebuild() {
  qDeleteAll(std::exchange(FEntries, {}));
  if (!FMenu)
    return;
  for (const QString& item : FItems.mid(0, qMax(0, FMaxItemCount))) {
    // "&" would mark a mnemonic in a menu text; the file name itself travels unchanged.
    auto* entry = new QAction(QString(item).replace(QLatin1Char('&'), QLatin1String("&&")), this);
    connect(entry, &QAction::triggered, this, [this, item] { emit Click(item); });
    FMenu->insertAction(FAnchor, entry);
    FEntries.append(entry);
  }
}

void TRecentFilesManager::Register(TRecentFilesList* List, const TFileNameProc& Handler) {
  FHandlers.insert(List, Handler);
  connect(List, &QObject::destroyed, this, [this, List] { FHandlers.remove(List); });
  connect(List, &TRecentFilesList::Click, this, [this, List](const QString& Text) { RecentFileClick(List, Text); });
}

void TRecentFilesManager::RecentFileClick(TRecentFilesList* Sender, const QString& Text) {
  if (Text.isEmpty())
    return;
  const auto it = FHandlers.constFind(Sender);
  if (it != FHandlers.cend())
    (*it)(Text);
}

TRecentFilesManager* RecentFilesManager() { return GRecentFilesManager.get(); }

void RecentFilesManagerModuleStart() { GRecentFilesManager = std::make_unique<TRecentFilesManager>(); }

void RecentFilesManagerModuleStop() { GRecentFilesManager.reset(); }

namespace {

void AddRecentFilesList(QMenu* Menu, const TFileNameProc& Handler, QObject* Source, const QString& SourceProperty) {
  TRecentFilesManager* manager = RecentFilesManager();
  Assert(manager != nullptr, QStringLiteral("Recent files manager not started"));
  auto* list = new TRecentFilesList(Menu);
  manager->Register(list, Handler);
  Bind(Source, SourceProperty, list, QStringLiteral("Items"));
}

} // namespace

void AddRecentFilesLists(TBarManager* Root, const QString& Suffix, const TFileNameProc& Handler, QObject* Source,
                         const QString& SourceProperty) {
  QList<QMenu*> menus;
  for (QWidget* bar : Root->Bars())
    CollectBySuffix(bar, Suffix, menus);
  for (QMenu* menu : menus)
    AddRecentFilesList(menu, Handler, Source, SourceProperty);
}

void AddRecentFilesLists(QMenu* Root, const QString& Suffix, const TFileNameProc& Handler, QObject* Source,
                         const QString& SourceProperty) {
  QList<QMenu*> menus;
  CollectBySuffix(Root, Suffix, menus);
  for (QMenu* menu : menus)
    AddRecentFilesList(menu, Handler, Source, SourceProperty);
}

// ---- Builders -------------------------------------------------------------------------------------

TBarManager* GetBarManager(QWidget* Owner) {
  if (auto* manager = Owner->findChild<TBarManager*>(QStringLiteral("BarManager"), Qt::FindDirectChildrenOnly))
    return manager;
  auto* manager = new TBarManager(Owner);
  manager->SetImageSizes(SmallIconSize(), LargeIconSize());
  return manager;
}

TActionList* GetActionList(QWidget* Owner) {
  if (auto* list = Owner->findChild<TActionList*>(QStringLiteral("MainActions"), Qt::FindDirectChildrenOnly))
    return list;
  auto* list = new TActionList(Owner);
  list->setObjectName(QStringLiteral("MainActions"));
  list->Images()->SetSize(SmallIconSize(), SmallIconSize());
  return list;
}

void RecreateActions(TDroqActionList* Actions, TActionList* ActionList) {
  ActionList->Clear();
  TImageList* images = ActionList->Images();
  const qreal ratio = PixelRatio(ActionList->parent());
  for (int i = 0; i < Actions->Count(); ++i) {
    TDroqAction* source = Actions->Items(i);
    const int imageIndex = images && !source->ImageName().isEmpty()
                               ? Tools()->AddImageToImageList(images, source->ImageName(), itNormal)
                               : -1;
    auto* action = new TMenuAction(ActionList->parent());
    action->setObjectName(source->Name());
    action->SetImageIndex(imageIndex);
    if (imageIndex >= 0)
      action->setIcon(QIcon(GlyphPixmap(images->Image(imageIndex), ratio)));
    action->SetOnExecute(source->OnExecute());
    ActionList->Add(action);
    Bind(source, QStringLiteral("Caption"), action, QStringLiteral("Caption"));
    Bind(source, QStringLiteral("Caption"), action, QStringLiteral("Hint"));
    Bind(source, QStringLiteral("Enabled"), action, QStringLiteral("Enabled"));
    Bind(source, QStringLiteral("Visible"), action, QStringLiteral("Visible"));
    Bind(source, QStringLiteral("Shortcut"), action, QStringLiteral("ShortCut"));
  }
}

int LoadBarItemGlyphs(TBarManager* BarManager, const QString& ImageName, QIcon& Icon) {
  Icon = QIcon();
  if (ImageName.isEmpty())
    return -1;
  const QString small = ImageName + QLatin1Char('_') + QString::number(BarManager->Images()->Width());
  const QString large = ImageName + QLatin1Char('_') + QString::number(BarManager->LargeImages()->Width());
  const QImage normal = LoadGlyph(small);
  const QImage disabled = GlyphVariant(small + QStringLiteral("_d"), normal, itDisabled);
  const QImage hot = GlyphVariant(small + QStringLiteral("_h"), normal, itHot);
  const QImage largeNormal = LoadGlyph(large);
  const QImage largeDisabled = GlyphVariant(large + QStringLiteral("_d"), largeNormal, itDisabled);

  const int index = BarManager->Images()->Add(normal);
  BarManager->DisabledImages()->Add(disabled);
  BarManager->HotImages()->Add(hot);
  BarManager->LargeImages()->Add(largeNormal);
  BarManager->DisabledLargeImages()->Add(largeDisabled);

  const qreal ratio = PixelRatio(BarManager->parent());
  Icon.addPixmap(GlyphPixmap(normal, ratio), QIcon::Normal);
  Icon.addPixmap(GlyphPixmap(disabled, ratio), QIcon::Disabled);
  Icon.addPixmap(GlyphPixmap(hot, ratio), QIcon::Active);
  Icon.addPixmap(GlyphPixmap(largeNormal, ratio), QIcon::Normal);
  Icon.addPixmap(GlyphPixmap(largeDisabled, ratio), QIcon::Disabled);
  return index;
}

void CreateMainMenu(TDroqActionList* Actions, TDroqMenu* MainMenu, TDroqMenu* Toolbar, QWidget* Owner) {
  TBarManager* barManager = GetBarManager(Owner);
  barManager->SetImageSizes(SmallIconSize(), LargeIconSize());
  if (const std::shared_ptr<IUISettings> settings = TryGetService<IUISettings>())
    barManager->SetLargeIcons(settings->LargeToolbarIcons());
  TActionList* actionList = GetActionList(Owner);
  RecreateActions(Actions, actionList);
  {
    barManager->BeginUpdate();
    auto endUpdate = ScopeExit([&] { barManager->EndUpdate(); });
    auto* bar = new QMenuBar(Owner);
    bar->setObjectName(QStringLiteral("bar_MainMenu"));
    bar->setWindowTitle(Localize(QStringLiteral("Main Menu")));
    PlaceMenuBar(Owner, bar);
    barManager->AddBar(bar);
    AddMenuEntries(Actions, actionList, MainMenu, bar, Owner, QStringLiteral("bar_MainMenu"));
  }
  CreateMainToolbar(Actions, actionList, Toolbar, barManager, Owner);
}

void InitPopupMenu(TDroqActionList* Actions, TDroqMenu* Menu, QMenu* PopupMenu, QWidget* Owner) {
  TBarManager* barManager = GetBarManager(Owner);
  TActionList* actionList = GetActionList(Owner);
  barManager->BeginUpdate();
  auto endUpdate = ScopeExit([&] { barManager->EndUpdate(); });
  ++GPopupCounter;
  // The entries go with the popup: a tab's view takes its popup's entries and their bindings along.
  AddMenuEntries(Actions, actionList, Menu, PopupMenu, Owner,
                 PopupMenu->objectName() + QLatin1Char('_') + QString::number(GPopupCounter), PopupMenu);
}

void GetLookAndFeelNames(QStringList& Strings) {
  Strings = {QStringLiteral("Flat"), QStringLiteral("Standard"), QStringLiteral("Ultra Flat"), QStringLiteral("Office"),
             QStringLiteral("Native")};
  QStringList styles = QStyleFactory::keys();
  styles.sort(Qt::CaseInsensitive);
  Strings.append(styles);
}
