#pragma once
// The user-editable, observable form of the declared-type table: the settings keep it (key
// TypeMappings), the options window edits it, and each connection receives a plain copy of it.

#include "DB.h"
#include "DbCommon.TypeMapping.h"
#include "System.Collections.h"
#include "System.NotifyProperty.h"

class TDLTypeMappingExt : public TNotifyPropertyChanged {
  Q_OBJECT
  Q_PROPERTY(QString DeclaredType READ DeclaredType WRITE SetDeclaredType)
  Q_PROPERTY(TFieldType DataType READ DataType WRITE SetDataType)
  // The field type's name without its "ft" prefix (WideString); setting it sets DataType.
  Q_PROPERTY(QString DisplayType READ DisplayType WRITE SetDisplayType)

public:
  Q_INVOKABLE explicit TDLTypeMappingExt(QObject* parent = nullptr);

  QString DeclaredType() const { return FDeclaredType; }
  void SetDeclaredType(const QString& Value);
  TFieldType DataType() const { return FDataType; }
  void SetDataType(TFieldType Value);
  QString DisplayType() const;
  void SetDisplayType(const QString& Value);

private:
  QString FDeclaredType;
  TFieldType FDataType = ftUnknown;
};

class TDLTypeMappingsExt : public TDroqObjectList<TDLTypeMappingExt> {
  Q_OBJECT

public:
  Q_INVOKABLE TDLTypeMappingsExt() = default;

  // By declared type, A-Z folded, in one update (observers see one change).
  void Sort();
  void Assign(const TDLTypeMappingsExt& Source) { CopyFrom(&Source); }
  void Assign(const TDLTypeMappings& Source);
  // Replaces Target's mappings by this list's, in order.
  void AssignTo(TDLTypeMappings& Target) const;
  TDLTypeMappingExt* FindDeclaredType(const QString& DeclaredType) const;
  // Adds the declared type upper-cased; it must not be present yet (assertion).
  TDLTypeMappingExt* AddTypeMapping(const QString& DeclaredType, TFieldType DataType);
  void EnsureTypeMapping(const QString& DeclaredType, TFieldType DataType);
  // The base entries of SQLite's type affinity: INT, INTEGER, REAL, TEXT, BLOB, ANY.
  void EnsureSQLiteTypeMappings();
};

// "WideMemo" for ftWideMemo.
QString FieldTypeDisplayName(TFieldType DataType);
// The field type of a display name, any letter case; ftUnknown when none has it.
TFieldType DisplayTypeToDataType(const QString& DisplayType);

// Field types are written and read by name, and TDLTypeMappingExt is found by name.
void TypeMappingExtModuleStart();
