#include "SQLite3.ExtensionsExt.h"

void TExtensionListExt::Assign(const TExtensionList* Source) {
  BeginUpdate();
  try {
    Clear();
    for (int i = 0; Source && i < Source->Count(); ++i) {
      auto copy = std::make_unique<TSQLiteExtension>();
      copy->SetFileName(Source->Items(i)->FileName());
      copy->SetEntryPoint(Source->Items(i)->EntryPoint());
      copy->SetAuto(Source->Items(i)->Auto());
      Add(copy.release());
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}
