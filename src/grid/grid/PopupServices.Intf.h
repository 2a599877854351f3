#pragma once
// The shared context menus that the main window lends to the views of its tabs: grids and text views
// ask the service registry for them instead of building their own. While no main window exists the
// registry has nothing to give ("Service factory not found for ...").

#include "System.Services.h"

class QMenu;

// The context menu of read-only text views (DDL, schema, data and SQL tabs).
class IQuenlorTextPopup {
public:
  virtual ~IQuenlorTextPopup() = default;
  // Shows the menu at the mouse cursor.
  virtual void Popup() = 0;
};
Q_DECLARE_INTERFACE(IQuenlorTextPopup, "{3F0B5C2E-8E61-4B0A-9A43-2D6C1B7E5A10}")

// The context menu of grids that show data without editing commands.
class IQuenlorDataPopup {
public:
  virtual ~IQuenlorDataPopup() = default;
  virtual void Popup() = 0;
  virtual QMenu* GetPopupMenu() = 0;
};
Q_DECLARE_INTERFACE(IQuenlorDataPopup, "{8C7D2A14-5B3E-4F09-B6D1-7A2E9C4F3B21}")

// The context menu of the data tab's grid and the SQL tabs' result grids.
class IQuenlorMainDataPopup {
public:
  virtual ~IQuenlorMainDataPopup() = default;
  virtual void Popup() = 0;
  virtual QMenu* GetPopupMenu() = 0;
};
Q_DECLARE_INTERFACE(IQuenlorMainDataPopup, "{D25E8B47-1C6F-4E8A-93B0-5F4A7D1E2C32}")

inline std::shared_ptr<IQuenlorTextPopup> GetTextPopup() { return GetService<IQuenlorTextPopup>(); }
inline std::shared_ptr<IQuenlorDataPopup> GetDataPopup() { return GetService<IQuenlorDataPopup>(); }
inline std::shared_ptr<IQuenlorMainDataPopup> GetMainDataPopup() { return GetService<IQuenlorMainDataPopup>(); }
