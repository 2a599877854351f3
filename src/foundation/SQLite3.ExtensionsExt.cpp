/*
 * Replaces the list's extensions with copies of the source's within one update block; a null
 * source empties it.
 */
#include "SQLite3.ExtensionsExt.h"

void TExtensionListExt::Assign(const TExtensionList* Source) {
  BeginUpdate();
  try {
    Clear();
    for (int i = 0; Source && i < Source->Count(); ++i) {
      auto copy = CopyOfExtension(*Source->Items(i));
      Add(copy.release());
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}
