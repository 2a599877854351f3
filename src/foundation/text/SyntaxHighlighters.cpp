/*
 * Copies, recolours, finds and stores highlighter schemes. Values pass between schemes in two
 * ways: Assign matches attributes by name and takes their colours and style, while
 * CopyHighlighterProperties goes through the published properties by reflection. The list routines
 * that replace the items share one pattern: open an update, clear, fill, and close the update
 * through a scope guard even when something throws. Darkness is worked out from the space
 * attribute at each call, so recolouring a scheme can change which Find call returns it.
 */
#include "SyntaxHighlighters.h"

#include "System.JSON.Serialization.h"
#include "System.Logging.h"
#include "System.Rtti.h"
#include "System.ScopeGuard.h"
#include "System.Unicode.Tools.h"

#include <exception>
#include <memory>

namespace {

// The function-local static is built on the first call, so a proc can be installed even while
// static objects of other files are still being initialised.
std::function<void(TDroqSyntaxHighlighterList&)>& DefaultsProc() {
  static std::function<void(TDroqSyntaxHighlighterList&)> proc;
  return proc;
}

const QString cType = QStringLiteral("Type");
const QString cItems = QStringLiteral("Items");

QString ClassName(const QObject* Obj) { return QString::fromLatin1(Obj->metaObject()->className()); }

} // namespace

// ---- Attributes and the highlighter base ------------------------------------------------------------

void THighlighterAttributes::Assign(const THighlighterAttributes* Source) {
  if (!Source || Source == this)
    return;
  // The names stay the target's own, so the attribute can still be matched by name afterwards.
  FBackground = Source->FBackground;
  FForeground = Source->FForeground;
  FStyle = Source->FStyle;
}

THighlighterAttributes* TDroqSyntaxHighlighter::GetDefaultAttribute(int /*Index*/) const { return nullptr; }

THighlighterAttributes* TDroqSyntaxHighlighter::AddAttribute(const QString& Name, const QString& FriendlyName,
                                                               TFont::TFontStyles Style) {
  // The highlighter is the QObject parent and deletes the attribute; FAttributes holds plain
  // pointers.
  auto* attribute = new THighlighterAttributes(Name, FriendlyName, this);
  attribute->SetStyle(Style);
  FAttributes.append(attribute);
  return attribute;
}

void TDroqSyntaxHighlighter::Assign(const TDroqSyntaxHighlighter* Source) {
  if (!Source || Source == this)
    return;
  // An attribute with no namesake in Source keeps its colours and style.
  for (THighlighterAttributes* own : FAttributes)
    for (const THighlighterAttributes* other : Source->FAttributes)
      if (other->Name() == own->Name()) {
        own->Assign(other);
        break;
      }
  emit AttributesChanged();
}

// ---- Free routines ----------------------------------------------------------------------------------

void SetHighlighterColors(TDroqSyntaxHighlighter* Highlighter, TColor Color) {
  const TColor foreground = IsDarkColor(Color) ? 0xFFFFFF : 0;
  // The setters emit nothing, so one signal after the loop covers all the attributes.
  for (THighlighterAttributes* attribute : Highlighter->Attributes()) {
    attribute->SetBackground(Color);
    attribute->SetForeground(foreground);
  }
  emit Highlighter->AttributesChanged();
}

void SetHighlighterBackground(TDroqSyntaxHighlighter* Highlighter, TColor Color) {
  for (THighlighterAttributes* attribute : Highlighter->Attributes())
    attribute->SetBackground(Color);
  emit Highlighter->AttributesChanged();
}

bool IsDarkScheme(const TDroqSyntaxHighlighter* Highlighter) {
  // Index 4 is the space attribute. The base class returns null here, so a highlighter that does
  // not override GetDefaultAttribute counts as light and gets no " Dark" suffix.
  const THighlighterAttributes* space = Highlighter->GetDefaultAttribute(4);
  return space && IsDarkColor(space->Background());
}

QString GetSchemeName(const TDroqSyntaxHighlighter* Highlighter) {
  return Highlighter->GetLanguageName() + (IsDarkScheme(Highlighter) ? QStringLiteral(" Dark") : QString());
}

void CopyHighlighterProperties(const TDroqSyntaxHighlighter* Source, TDroqSyntaxHighlighter* Target) {
  Assert(Source != nullptr && Target != nullptr);
  // The loop below applies Source's property descriptors to both objects, which works because
  // Target's class is Source's or derives from it.
  if (!Target->metaObject()->inherits(Source->metaObject()))
    throw Exception(QStringLiteral("Cannot copy %1 to %2").arg(ClassName(Source), ClassName(Target)));
  for (const QMetaProperty& prop : GetPublishedProperties(Source->metaObject(), false)) {
    try {
      if (prop.metaType().flags() & QMetaType::PointerToQObject) {
        // Attributes and option objects are copied member by member: never shared.
        const auto* from = prop.read(Source).value<QObject*>();
        // When either side is null the property is left out, and Target keeps what it had.
        auto* to = prop.read(Target).value<QObject*>();
        if (from && to)
          CopyPublishedProperties(from, to);
      } else if (prop.isWritable()) {
        if (!prop.write(Target, prop.read(Source)))
          throw Exception(QStringLiteral("Unsupported property type: ") + QString::fromLatin1(prop.name()));
      }
    } catch (...) {
      // The cause stays nested inside an error that names the class and property. Properties
      // copied before it remain in Target, and AttributesChanged is not emitted.
      std::throw_with_nested(
          Exception(QStringLiteral("Can not copy property ") + ClassName(Source) + QLatin1Char('.') + prop.name()));
    }
  }
  // Runs after the property loop, so what a target copies here has the last word.
  if (auto* copy = dynamic_cast<ICopyProperties*>(Target))
    copy->CopyProperties(Source);
  emit Target->AttributesChanged();
}

void ApplyBackgroundToHighlighter(TDroqSyntaxHighlighter* Highlighter, TColor Color) {
  // The plain colours come first as a fallback: they remain when no shared scheme matches. With a
  // match, Assign also brings in the scheme's own backgrounds, so Color has to be laid over them
  // last.
  SetHighlighterColors(Highlighter, Color);
  if (const TDroqSyntaxHighlighter* scheme = SharedHighlighters()->Find(Highlighter->GetLanguageName(), IsDarkColor(Color))) {
    Highlighter->Assign(scheme);
    SetHighlighterBackground(Highlighter, Color);
  }
}

// ---- The list ---------------------------------------------------------------------------------------

void SetDefaultHighlightersProc(std::function<void(TDroqSyntaxHighlighterList&)> Proc) {
  DefaultsProc() = std::move(Proc);
}

TDroqSyntaxHighlighterList* SharedHighlighters() {
  // The static pointer owns the list until the program ends; callers must not delete it.
  static const auto list = std::make_unique<TDroqSyntaxHighlighterList>();
  return list.get();
}

void TDroqSyntaxHighlighterList::Assign(const TDroqSyntaxHighlighterList* Source) {
  if (Source != this) {
    BeginUpdate();
    // Ends the update when this block is left, so before OnChange below, and also when a copy
    // throws.
    auto endUpdate = ScopeExit([this] { EndUpdate(); });
    Clear();
    // A null Source leaves the list empty.
    for (int i = 0; Source && i < Source->Count(); ++i) {
      const TDroqSyntaxHighlighter* scheme = Source->Items(i);
      // made owns the copy until its properties are in, so a throw before release frees it. By
      // then the old items are gone, the copies already added stay, and OnChange is not fired.
      std::unique_ptr<QObject> made = CreateObjectByRtti(scheme->metaObject());
      auto* copy = qobject_cast<TDroqSyntaxHighlighter*>(made.get());
      if (!copy)
        throw Exception(QStringLiteral("Cannot copy %1 to %2").arg(ClassName(scheme), ClassName(made.get())));
      CopyHighlighterProperties(scheme, copy);
      made.release();
      Add(copy);
    }
  }
  // Assigning the list to itself leaves the items alone but still fires this.
  emit OnChange(this);
}

void TDroqSyntaxHighlighterList::CopyProperties(const QObject* Source) {
  if (const auto* list = qobject_cast<const TDroqSyntaxHighlighterList*>(Source))
    Assign(list);
  emit OnChange(this);
}

TDroqSyntaxHighlighter* TDroqSyntaxHighlighterList::Find(const QString& LanguageName, bool Dark) const {
  // Both parts must match: with "SQL" and "SQL Dark" in the list, Find("sql", true) passes over
  // the light scheme and returns the dark one.
  for (int i = 0; i < Count(); ++i) {
    TDroqSyntaxHighlighter* scheme = Items(i);
    if (scheme->GetLanguageName().compare(LanguageName, Qt::CaseInsensitive) == 0 && IsDarkScheme(scheme) == Dark)
      return scheme;
  }
  return nullptr;
}

TDroqSyntaxHighlighter* TDroqSyntaxHighlighterList::Find(const QString& SchemeName) const {
  // Compares the composed name, so "sql dark" finds the dark SQL scheme and "sql" the light one.
  for (int i = 0; i < Count(); ++i)
    if (GetSchemeName(Items(i)).compare(SchemeName, Qt::CaseInsensitive) == 0)
      return Items(i);
  return nullptr;
}

void TDroqSyntaxHighlighterList::SetDefaultHighlighters() {
  BeginUpdate();
  auto endUpdate = ScopeExit([this] { EndUpdate(); });
  Clear();
  // With no proc installed the list ends up empty.
  if (DefaultsProc())
    DefaultsProc()(*this);
}

TJSONObject TDroqSyntaxHighlighterList::ToJSON() const {
  TJSONArray items;
  for (int i = 0; i < Count(); ++i)
    items.append(TSerializer::ObjectToJSON(Items(i)));
  TJSONObject result;
  // FromJSON checks this name before it touches the list, so both must use the same class name.
  result.insert(cType, QString::fromLatin1(metaObject()->className()));
  result.insert(cItems, items);
  return result;
}

void TDroqSyntaxHighlighterList::FromJSON(const TJSONObject& Value) {
  Assert(SameTextAscii(Value.value(cType).toString(), QString::fromLatin1(metaObject()->className())));
  {
    BeginUpdate();
    // The inner block closes the update before OnChange fires.
    auto endUpdate = ScopeExit([this] { EndUpdate(); });
    Clear();
    for (const TJSONValue& item : Value.value(cItems).toArray()) {
      const TJSONObject form = item.toMap();
      // A scheme of a language this build has no highlighter for is left out; the user's other
      // schemes still count.
      const QString className = form.value(cType).toString();
      if (!GetClass(className)) {
        TLogging::Log(this, QStringLiteral("Highlighter scheme skipped: no class ") + className);
        continue;
      }
      // release hands the new scheme to the list. If creation throws, the schemes read so far
      // stay, the old ones are gone, and OnChange is not fired.
      Add(TSerializer::CreateObjectFromJSON<TDroqSyntaxHighlighter>(form).release());
    }
  }
  emit OnChange(this);
}
