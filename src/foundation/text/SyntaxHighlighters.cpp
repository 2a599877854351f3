#include "SyntaxHighlighters.h"

#include "System.JSON.Serialization.h"
#include "System.Rtti.h"
#include "System.ScopeGuard.h"
#include "System.Unicode.Tools.h"

#include <memory>

namespace {

std::function<void(TDroqSyntaxHighlighterList&)>& DefaultsProc() {
  static std::function<void(TDroqSyntaxHighlighterList&)> proc;
  return proc;
}

const QString cType = QStringLiteral("Type");
const QString cItems = QStringLiteral("Items");

} // namespace

void SetDefaultHighlightersProc(std::function<void(TDroqSyntaxHighlighterList&)> Proc) {
  DefaultsProc() = std::move(Proc);
}

TDroqSyntaxHighlighterList* SharedHighlighters() {
  static const auto list = std::make_unique<TDroqSyntaxHighlighterList>();
  return list.get();
}

void TDroqSyntaxHighlighterList::Assign(const TDroqSyntaxHighlighterList* Source) {
  if (Source != this) {
    BeginUpdate();
    auto endUpdate = ScopeExit([this] { EndUpdate(); });
    Clear();
    for (int i = 0; Source && i < Source->Count(); ++i)
      Add(static_cast<TDroqSyntaxHighlighter*>(CloneObject(Source->Items(i)).release()));
  }
  FOnChange(this);
}

void TDroqSyntaxHighlighterList::SetDefaultHighlighters() {
  BeginUpdate();
  auto endUpdate = ScopeExit([this] { EndUpdate(); });
  Clear();
  if (DefaultsProc())
    DefaultsProc()(*this);
}

TJSONObject TDroqSyntaxHighlighterList::ToJSON() const {
  TJSONArray items;
  for (int i = 0; i < Count(); ++i)
    items.append(TSerializer::ObjectToJSON(Items(i)));
  TJSONObject result;
  result.insert(cType, QString::fromLatin1(metaObject()->className()));
  result.insert(cItems, items);
  return result;
}

void TDroqSyntaxHighlighterList::FromJSON(const TJSONObject& Value) {
  Assert(SameTextAscii(Value.value(cType).toString(), QString::fromLatin1(metaObject()->className())));
  {
    BeginUpdate();
    auto endUpdate = ScopeExit([this] { EndUpdate(); });
    Clear();
    for (const TJSONValue& item : Value.value(cItems).toArray())
      Add(TSerializer::CreateObjectFromJSON<TDroqSyntaxHighlighter>(item.toMap()).release());
  }
  FOnChange(this);
}
