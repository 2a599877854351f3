/*
 * Keeps the declared-type table as a list of observable objects and converts it from and to the
 * plain table. Changes to an item go through setters that notify only when the value differs,
 * while sorting and loading are bracketed as one list update. Lookups and sorting share one
 * comparison that ignores ASCII letter case. Field type names are registered before items are
 * used, by the module start or by the first item made.
 */
#include "DbCommon.TypeMappingExt.h"

#include "System.JSON.Serialization.h"
#include "System.Rtti.h"
#include "System.ScopeGuard.h"
#include "System.Unicode.Tools.h"

namespace {

void RegisterFieldTypeNames() {
  static const bool registered = [] {
    QStringList names;
    // The names are collected in ordinal order, so a name's position in the list equals its field
    // type's value.
    for (int i = 0; i < cFieldTypeCount; ++i)
      names.append(FieldTypeName(static_cast<TFieldType>(i)));
    RegisterEnumNames<TFieldType>(names);
    return true;
  }();
  Q_UNUSED(registered);
}

// Ordinal with a-z taken as A-Z, as the type tables have always been sorted.
int CompareDeclaredTypes(const QString& S1, const QString& S2) {
  const qsizetype count = qMin(S1.size(), S2.size());
  for (qsizetype i = 0; i < count; ++i) {
    char16_t c1 = S1.at(i).unicode();
    char16_t c2 = S2.at(i).unicode();
    if (c1 >= u'a' && c1 <= u'z')
      c1 -= 32;
    if (c2 >= u'a' && c2 <= u'z')
      c2 -= 32;
    if (c1 != c2)
      return c1 < c2 ? -1 : 1;
  }
  return S1.size() == S2.size() ? 0 : (S1.size() < S2.size() ? -1 : 1);
}

} // namespace

QString FieldTypeDisplayName(TFieldType DataType) { return FieldTypeName(DataType).mid(2); }

TFieldType DisplayTypeToDataType(const QString& DisplayType) {
  // Only the ordinals from ftUnknown to ftSingle are searched; a name outside that range gives
  // ftUnknown.
  for (int i = ftUnknown; i <= ftSingle; ++i)
    if (SameTextAscii(FieldTypeDisplayName(static_cast<TFieldType>(i)), DisplayType))
      return static_cast<TFieldType>(i);
  return ftUnknown;
}

void TypeMappingExtModuleStart() {
  RegisterFieldTypeNames();
  RegisterClass<TDLTypeMappingExt>();
}

TDLTypeMappingExt::TDLTypeMappingExt(QObject* parent) : TNotifyPropertyChanged(parent) {
  // Whoever makes a mapping may write it, even before the module has started.
  RegisterFieldTypeNames();
}

void TDLTypeMappingExt::SetDeclaredType(const QString& Value) {
  // The comparison is exact, so a change of letter case alone is stored and notified.
  if (FDeclaredType == Value)
    return;
  FDeclaredType = Value;
  NotifyPropertyChanged(QStringLiteral("DeclaredType"));
}

void TDLTypeMappingExt::SetDataType(TFieldType Value) {
  if (FDataType == Value)
    return;
  FDataType = Value;
  NotifyPropertyChanged(QStringLiteral("DataType"));
}

QString TDLTypeMappingExt::DisplayType() const { return FieldTypeDisplayName(FDataType); }

void TDLTypeMappingExt::SetDisplayType(const QString& Value) {
  // An unrecognised name is not refused but sets ftUnknown. A real change sends two notifications,
  // DataType from SetDataType and then DisplayType.
  const TFieldType dataType = DisplayTypeToDataType(Value);
  if (dataType == FDataType)
    return;
  SetDataType(dataType);
  NotifyPropertyChanged(QStringLiteral("DisplayType"));
}

void TDLTypeMappingsExt::Sort() {
  BeginUpdate();
  // The guard ends the update on every way out, including an exception.
  auto endUpdate = ScopeExit([this] { EndUpdate(); });
  // Selection by exchanges keeps the list's own notifications; the table is small.
  for (int i = 0; i < Count() - 1; ++i) {
    // Each pass brings the least remaining item to position i. TEXT, BLOB, INT becomes BLOB, TEXT,
    // INT and then BLOB, INT, TEXT, with two exchanges. An empty list makes no pass.
    int least = i;
    for (int j = i + 1; j < Count(); ++j)
      if (CompareDeclaredTypes(Items(j)->DeclaredType(), Items(least)->DeclaredType()) < 0)
        least = j;
    if (least != i)
      Exchange(i, least);
  }
}

void TDLTypeMappingsExt::Assign(const TDLTypeMappings& Source) {
  BeginUpdate();
  auto endUpdate = ScopeExit([this] { EndUpdate(); });
  Clear();
  for (int i = 0; i < Source.Count(); ++i) {
    // The item is filled while the unique_ptr still owns it, so an exception in a setter does not
    // leak it.
    auto item = std::make_unique<TDLTypeMappingExt>();
    item->SetDeclaredType(Source.Items(i).FDeclaredType);
    item->SetDataType(Source.Items(i).FDataType);
    Add(item.release());
  }
}

void TDLTypeMappingsExt::AssignTo(TDLTypeMappings& Target) const {
  // Target upper-cases each name and asserts that it is new, so this list's declared types must be
  // unique regardless of letter case.
  Target.Clear();
  for (int i = 0; i < Count(); ++i)
    Target.AddTypeMapping(Items(i)->DeclaredType(), Items(i)->DataType());
}

TDLTypeMappingExt* TDLTypeMappingsExt::FindDeclaredType(const QString& DeclaredType) const {
  // The scan does not rely on sorted order, so it also works before Sort.
  for (int i = 0; i < Count(); ++i)
    if (CompareDeclaredTypes(Items(i)->DeclaredType(), DeclaredType) == 0)
      return Items(i);
  return nullptr;
}

TDLTypeMappingExt* TDLTypeMappingsExt::AddTypeMapping(const QString& DeclaredType, TFieldType DataType) {
  Assert(FindDeclaredType(DeclaredType) == nullptr);
  auto item = std::make_unique<TDLTypeMappingExt>();
  item->SetDeclaredType(DeclaredType.toUpper());
  item->SetDataType(DataType);
  // The pointer is taken before release() empties the unique_ptr.
  TDLTypeMappingExt* result = item.get();
  Add(item.release());
  return result;
}

void TDLTypeMappingsExt::EnsureTypeMapping(const QString& DeclaredType, TFieldType DataType) {
  // An existing mapping keeps its field type, even when it differs from DataType.
  if (!FindDeclaredType(DeclaredType))
    AddTypeMapping(DeclaredType, DataType);
}

void TDLTypeMappingsExt::EnsureSQLiteTypeMappings() {
  // Repeated calls add nothing. With INT, TEXT and BLOB present, those fall-back names of the
  // plain table find a row once this list is copied there.
  EnsureTypeMapping(QStringLiteral("INT"), ftLargeint);
  EnsureTypeMapping(QStringLiteral("INTEGER"), ftLargeint);
  EnsureTypeMapping(QStringLiteral("REAL"), ftFloat);
  EnsureTypeMapping(QStringLiteral("TEXT"), ftWideString);
  EnsureTypeMapping(QStringLiteral("BLOB"), ftBlob);
  EnsureTypeMapping(QStringLiteral("ANY"), ftWideString);
}
