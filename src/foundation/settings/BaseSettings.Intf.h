/*
 * Declares the settings as an abstract interface, so that code can read and change them without
 * knowing the class that holds them. GetBaseSettings asks the service registry for the
 * implementation on each call and hands back shared ownership, so a caller's pointer keeps the
 * object alive while it is held. The interface is no QObject and has no signals: a caller that
 * needs a current value reads it again.
 */
#pragma once
// The settings that do not depend on the user interface, as the rest of the system reaches them.

#include "Data.QuoteTools.h"
#include "DateTimeTypes.h"
#include "DbCommon.TypeMappingExt.h"
#include "FileAssociations.h"
#include "System.Services.h"

#include <QObject>
#include <QStringList>
#include <memory>

namespace BaseSettingsTypes {
// Q_ENUM_NS works only in a namespace that carries this macro, which is why the enum sits in a
// namespace of its own. The using declarations below make the type and its values available
// without the prefix.
Q_NAMESPACE

// Letter case of the SQL that the system generates.
enum TCapitalization { cpUpperCase, cpLowerCase };
// Registers the enum with Qt's meta-object system, so its values can be turned into their names
// and back through QMetaEnum. Renaming a value therefore changes that text too.
Q_ENUM_NS(TCapitalization)

} // namespace BaseSettingsTypes

using BaseSettingsTypes::TCapitalization;
using enum BaseSettingsTypes::TCapitalization;

// Each setting is a const getter paired with a setter, all pure virtual: a new pair has to be
// implemented by every concrete class before it compiles.
class IQuenlorBaseSettings {
public:
  // Lets an implementation be destroyed correctly through a pointer to this interface.
  virtual ~IQuenlorBaseSettings() = default;
  virtual bool AutoRefreshData() const = 0;
  virtual void SetAutoRefreshData(bool Value) = 0;
  virtual QString Language() const = 0;
  virtual void SetLanguage(const QString& Value) = 0;
  virtual bool RememberOpenDatabases() const = 0;
  virtual void SetRememberOpenDatabases(bool Value) = 0;
  virtual bool RememberEncryptionKeys() const = 0;
  virtual void SetRememberEncryptionKeys(bool Value) = 0;
  virtual bool SortDatabases() const = 0;
  virtual void SetSortDatabases(bool Value) = 0;
  virtual bool UseDefaultAlias() const = 0;
  virtual void SetUseDefaultAlias(bool Value) = 0;
  virtual bool OpenDatabasesAsReadOnly() const = 0;
  virtual void SetOpenDatabasesAsReadOnly(bool Value) = 0;
  virtual bool AlwaysShowOpenOptionsDialog() const = 0;
  virtual void SetAlwaysShowOpenOptionsDialog(bool Value) = 0;
  virtual TCapitalization Capitalization() const = 0;
  virtual void SetCapitalization(TCapitalization Value) = 0;
  virtual TQuoteChars QuoteChars() const = 0;
  virtual void SetQuoteChars(TQuoteChars Value) = 0;
  virtual QString DefaultEncryptionKey() const = 0;
  virtual void SetDefaultEncryptionKey(const QString& Value) = 0;
  virtual QString SQLiteLibrary() const = 0;
  virtual void SetSQLiteLibrary(const QString& Value) = 0;
  // The pointer is not const, so a caller can alter the mappings through it without calling the
  // setter, even though the getter itself is const.
  virtual TDLTypeMappingsExt* TypeMappings() const = 0;
  virtual void SetTypeMappings(TDLTypeMappingsExt* Value) = 0;
  virtual int CheckUpdateDays() const = 0;
  virtual void SetCheckUpdateDays(int Value) = 0;
  virtual bool ShowRecordNumbers() const = 0;
  virtual void SetShowRecordNumbers(bool Value) = 0;
  virtual bool ShowRowid() const = 0;
  virtual void SetShowRowid(bool Value) = 0;
  // The list comes back by value: adding a name to it leaves the setting unchanged until the whole
  // list is passed to SetRecentDatabases. The other string lists here work the same way.
  virtual QStringList RecentDatabases() const = 0;
  virtual void SetRecentDatabases(const QStringList& Value) = 0;
  virtual QStringList RecentSQLScripts() const = 0;
  virtual void SetRecentSQLScripts(const QStringList& Value) = 0;
  virtual QStringList RecentScripts() const = 0;
  virtual void SetRecentScripts(const QStringList& Value) = 0;
  virtual QStringList DefaultDBExtensions() const = 0;
  virtual void SetDefaultDBExtensions(const QStringList& Value) = 0;
  virtual TFileAssociationList* FileAssociations() const = 0;
  virtual void SetFileAssociations(TFileAssociationList* Value) = 0;
  virtual bool CodeCompletionEnabled() const = 0;
  virtual void SetCodeCompletionEnabled(bool Value) = 0;
  virtual bool CodeCompletionAutoInvoke() const = 0;
  virtual void SetCodeCompletionAutoInvoke(bool Value) = 0;
  virtual int CodeCompletionDelay() const = 0;
  virtual void SetCodeCompletionDelay(int Value) = 0;
  virtual bool CodeTemplateEnabled() const = 0;
  virtual void SetCodeTemplateEnabled(bool Value) = 0;
  virtual QString CodeTemplates() const = 0;
  virtual void SetCodeTemplates(const QString& Value) = 0;
  virtual bool AutoInstallGenericCollations() const = 0;
  virtual void SetAutoInstallGenericCollations(bool Value) = 0;
  virtual TNumTimeType NumTimeType() const = 0;
  virtual TTimeType TimeType() const = 0;
  virtual void SetNumTimeType(TNumTimeType Value) = 0;
  virtual void SetTimeType(TTimeType Value) = 0;
  virtual TGuidType GuidType() const = 0;
  virtual void SetGuidType(TGuidType Value) = 0;
};
// Ties the interface to its identifier, which lets qobject_cast find it on a QObject that lists it
// in Q_INTERFACES. The macro has to stand outside any namespace.
Q_DECLARE_INTERFACE(IQuenlorBaseSettings, "{F12F5DB3-460E-4E29-8FBC-4C17940CA85E}")

inline std::shared_ptr<IQuenlorBaseSettings> GetBaseSettings() { return GetService<IQuenlorBaseSettings>(); }
