/*
 * Refills the settings list with fresh copies that it then owns; a null Source leaves it empty.
 */
#include "SQLite3.ExtensionsExt.h"
#include "System.ScopeGuard.h"

void TExtensionListExt::Assign(const TExtensionList* Source) {
  BeginUpdate();
  auto endUpdate = ScopeExit([this] { EndUpdate(); });
  Clear();
  for (int i = 0; Source && i < Source->Count(); ++i) {
    auto copy = CopyOfExtension(*Source->Items(i));
    Add(copy.release());
  }
}
