/*
 * Keeps the shared theme pointer in a function-local static, so it is constructed before its first
 * use.
 */
#include "EditorTheme.Intf.h"

namespace {

std::shared_ptr<IEditorTheme>& Current() {
  static std::shared_ptr<IEditorTheme> theme;
  return theme;
}

} // namespace

std::shared_ptr<IEditorTheme> CurrentEditorTheme() { return Current(); }

void SetCurrentEditorTheme(std::shared_ptr<IEditorTheme> Value) { Current() = std::move(Value); }
