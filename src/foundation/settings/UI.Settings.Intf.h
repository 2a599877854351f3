/*
 * Abstract access to the display options, so that callers depend on the interface and not on the
 * class that keeps the values. A caller obtains the shared object through GetUISettings, which
 * asks the service registry for it, then reads or changes one option at a time through a getter
 * and its setter. The enumerations sit in a namespace of their own so that Qt's meta-object system
 * can describe them without a QObject class, and are then brought into the global scope for
 * unqualified use.
 */
#pragma once
// The look of the windows, grids and editors.

#include "Graphics.h"
#include "SyntaxHighlighters.h"
#include "System.Services.h"

#include <QObject>
#include <memory>

namespace UISettingsTypes {
// Gives the namespace a meta-object, which the Q_ENUM_NS lines below need; moc therefore has to
// process this header.
Q_NAMESPACE

// How query results are shown.
enum TShowResults { srGrid, srText };
Q_ENUM_NS(TShowResults)
enum TDroqHorzAlignment { taLeftJustify, taRightJustify, taCenter, taDefault };
// Both alignment enumerations are unscoped and share one namespace, so their enumerators must
// differ: hence taVCenter and taVDefault beside taCenter and taDefault.
Q_ENUM_NS(TDroqHorzAlignment)
enum TDroqVertAlignment { taTopJustify, taBottomJustify, taVCenter, taVDefault };
Q_ENUM_NS(TDroqVertAlignment)

} // namespace UISettingsTypes

using UISettingsTypes::TDroqHorzAlignment;
using UISettingsTypes::TDroqVertAlignment;
using UISettingsTypes::TShowResults;
using enum UISettingsTypes::TShowResults;
using enum UISettingsTypes::TDroqHorzAlignment;
using enum UISettingsTypes::TDroqVertAlignment;

class IUISettings {
public:
  virtual ~IUISettings() = default;
  // Font setters copy the given font into the settings' own; getters give the settings' own.
  virtual void SetApplicationFont(TFont* Value) = 0;
  virtual void SetMenuFont(TFont* Value) = 0;
  virtual void SetEditorFont(TFont* Value) = 0;
  // The pointer is not const although the getter is: a change made through it alters the settings'
  // own font without passing through the setter.
  virtual TFont* ApplicationFont() const = 0;
  virtual TFont* MenuFont() const = 0;
  virtual TFont* EditorFont() const = 0;
  virtual bool ShowFilter() const = 0;
  virtual void SetShowFilter(bool Value) = 0;
  virtual bool CellSelect() const = 0;
  virtual void SetCellSelect(bool Value) = 0;
  virtual bool ShowCellHints() const = 0;
  virtual void SetShowCellHints(bool Value) = 0;
  virtual bool CellAutoHeight() const = 0;
  virtual void SetCellAutoHeight(bool Value) = 0;
  virtual bool ShowImages() const = 0;
  virtual void SetShowImages(bool Value) = 0;
  virtual bool ShowNullValues() const = 0;
  virtual void SetShowNullValues(bool Value) = 0;
  virtual bool ShowHyperlinks() const = 0;
  virtual void SetShowHyperlinks(bool Value) = 0;
  virtual bool ThumbTracking() const = 0;
  virtual void SetThumbTracking(bool Value) = 0;
  virtual int MaxTextSize() const = 0;
  virtual TShowResults ShowResults() const = 0;
  virtual void SetMaxTextSize(int Value) = 0;
  virtual void SetShowResults(TShowResults Value) = 0;
  virtual bool WordWrap() const = 0;
  virtual void SetWordWrap(bool Value) = 0;
  virtual int TabWidth() const = 0;
  virtual void SetTabWidth(int Value) = 0;
  virtual bool AutoSaveFiles() const = 0;
  virtual void SetAutoSaveFiles(bool Value) = 0;
  virtual bool ShowEditButtons() const = 0;
  virtual void SetShowEditButtons(bool Value) = 0;
  virtual bool HighlightSuspiciousValues() const = 0;
  virtual void SetHighlightSuspiciousValues(bool Value) = 0;
  virtual bool LargeToolbarIcons() const = 0;
  virtual void SetLargeToolbarIcons(bool Value) = 0;
  virtual bool SmartTabs() const = 0;
  virtual void SetSmartTabs(bool Value) = 0;
  virtual TDroqSyntaxHighlighterList* Highlighters() const = 0;
  virtual void SetHighlighters(TDroqSyntaxHighlighterList* Value) = 0;
  virtual bool ImmediateEditor() const = 0;
  virtual void SetImmediateEditor(bool Value) = 0;
  virtual TDroqHorzAlignment HorzAlignment() const = 0;
  virtual TDroqVertAlignment VertAlignment() const = 0;
  virtual void SetHorzAlignment(TDroqHorzAlignment Value) = 0;
  virtual void SetVertAlignment(TDroqVertAlignment Value) = 0;
  virtual bool AlignmentFixed() const = 0;
  virtual void SetAlignmentFixed(bool Value) = 0;
};
// Must stay at global scope, outside any namespace; it lets qobject_cast find the interface by
// this identifier, which has to be unique among interfaces.
Q_DECLARE_INTERFACE(IUISettings, "{F263D053-1D41-4F9A-9A7F-8C962A04B33C}")

inline std::shared_ptr<IUISettings> GetUISettings() { return GetService<IUISettings>(); }
