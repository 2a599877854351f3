#pragma once
// The terms every command part's enabling rules read, computed once per run of the command states
// from the window's state, and the two ways a part applies its rules: Enabled for a group of commands,
// a shared key for the commands of the control that owns it. See docs/command-states.md.
//
// The focused control is known only as a plain object (ActiveControl); its kind is read by class name
// and its properties by name, so the rules need nothing of the widget libraries.

#include "UI.Actions.h"

#include <initializer_list>
#include <utility>

class IQuenlorCommandContext;
class QObject;

// The short-cut word: key code in the low byte, ctrl 0x4000.
constexpr TShortCut scStateCtrl = 0x4000;
constexpr TShortCut scDeleteKey = 0x2E;
constexpr TShortCut scCopyKey = scStateCtrl | 'C';
constexpr TShortCut scPasteKey = scStateCtrl | 'V';
constexpr TShortCut scCutKey = scStateCtrl | 'X';
constexpr TShortCut scSaveKey = scStateCtrl | 'S';

// Who gets Del, Ctrl+C, Ctrl+V and Ctrl+X in this run: none (a cell editor or the filter row takes
// them), the text commands, the record commands or the object commands.
enum TKeyOwner { koNone, koText, koRecords, koObjects };

// The terms the parts share; each part reads its own further terms itself.
struct TCommandTerms {
  bool M = false, D = false, Sel = false, Ln = false, Q = false;
  bool DA = false, DR = false, DM = false, DRM = false, DE = false, BF = false;
  bool F = false, G = false, T = false, R = false, P = false, W = false, X = false;
  // The focused SQL memo is read-only.
  bool ReadOnlyMemo = false;
  TKeyOwner KeyOwner = koNone;
};

// TreePopupVisible: the tree's context menu is open (P).
TCommandTerms ReadCommandTerms(const IQuenlorCommandContext& Context, bool TreePopupVisible);

// Object is Ancestor or lies inside it (a parent chain longer than any real one is not followed).
bool IsInsideObject(const QObject* Object, const QObject* Ancestor);

// Enabled := Value for each named command of Actions.
void EnableCommands(TDroqActionList* Actions, std::initializer_list<const char*> Commands, bool Value);
// While a run goes (RunInProgress), the commands that reach a connection or the rows being read are
// disabled, and nothing else is read: the run's connection is busy and its data set half read. The
// other commands keep their state; the next run of the states after the run sets them all again.
void DisableCommandsDuringRun(TDroqActionList* Actions);
// Each named command gets its key while Group owns the keys, none otherwise.
void SetCommandKeys(TDroqActionList* Actions, TKeyOwner Group, TKeyOwner Owner,
                    std::initializer_list<std::pair<const char*, TShortCut>> Commands);
