#pragma once
// The nine menu descriptions of the main window: which items each menu holds, in which order, under
// which captions, and which command each runs (an item miX runs the command acX unless given). The main view
// model owns them; the main view and the tab views build their bars and popups from them.

#include "UI.Menus.h"

#include <memory>

std::unique_ptr<TDroqMenu> MainMenuItems();
std::unique_ptr<TDroqMenu> ToolbarMenuItems();
std::unique_ptr<TDroqMenu> TreePopupMenuItems();
std::unique_ptr<TDroqMenu> MainDataPopupMenuItems();
std::unique_ptr<TDroqMenu> DataPopupMenuItems();
std::unique_ptr<TDroqMenu> SQLPopupMenuItems();
std::unique_ptr<TDroqMenu> SQLTabPopupMenuItems();
std::unique_ptr<TDroqMenu> TextPopupMenuItems();
std::unique_ptr<TDroqMenu> ExtensionPopupMenuItems();
