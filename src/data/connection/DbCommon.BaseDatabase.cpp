/*
 * Keeps the alias of a database connection and signals OnRenameAlias when it really changes.
 */
#include "DbCommon.BaseDatabase.h"

TBaseDatabase::TBaseDatabase(QObject* owner) : TCustomConnection(owner) {}

TBaseDatabase::~TBaseDatabase() = default;

void TBaseDatabase::SetAliasName(const QString& value) {
  if (value == FAliasName)
    return;
  FAliasName = value;
  emit OnRenameAlias(this);
}
