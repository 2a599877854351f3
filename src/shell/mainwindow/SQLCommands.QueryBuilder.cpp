// The query builder tab from the main window: opening it, its SQL into a new SQL tab (and run there),
// and an SQL tab's statement into the builder.

#include "SQLCommands.h"

#include "CommandContext.h"
#include "MetadataList.h"

#include "QueryBuilderViewModel.h"
#include "SQLViewModel.h"

TQuenlorQueryBuilderViewModel* TQuenlorSQLCommands::QueryBuilderTab() const {
  for (int i = 0; FContext.ViewModels() && i < FContext.ViewModels()->Count(); ++i)
    if (auto* tab = qobject_cast<TQuenlorQueryBuilderViewModel*>(FContext.ViewModels()->Items(i)))
      return tab;
  return nullptr;
}

TQuenlorQueryBuilderViewModel* TQuenlorSQLCommands::OpenQueryBuilder() {
  const bool existed = QueryBuilderTab() != nullptr;
  auto* tab = qobject_cast<TQuenlorQueryBuilderViewModel*>(
      FContext.SelectTabViewModel(&TQuenlorQueryBuilderViewModel::staticMetaObject));
  if (tab && !existed) {
    // The Build commands follow the builder's SQL.
    tab->AddObserver(TPropertyChangedEvent(this, &TQuenlorSQLCommands::QueryBuilderChanged));
    tab->SetCurrentMetadata(FContext.MetadataList() ? FContext.MetadataList()->CurrentMetadata() : nullptr);
  }
  FContext.ScheduleEnableActions();
  return tab;
}

void TQuenlorSQLCommands::QueryBuilderChanged(QObject* /*Sender*/, const QString& PropertyName) {
  if (PropertyName == u"SQL" || PropertyName == u"CurrentMetadata")
    FContext.ScheduleEnableActions();
}

QString TQuenlorSQLCommands::QueryBuilderSQL() const {
  TQuenlorQueryBuilderViewModel* tab = QueryBuilderTab();
  if (!tab || !tab->CurrentMetadata() || !FContext.CurrentMetadata())
    return QString();
  return tab->SQL();
}

void TQuenlorSQLCommands::acViewQueryBuilderExecute(QObject* /*Sender*/) { (void)OpenQueryBuilder(); }

void TQuenlorSQLCommands::acBuildSQLExecute(QObject* /*Sender*/) { BuildQueryBuilderSQL(false); }

void TQuenlorSQLCommands::acBuildAndExecuteSQLExecute(QObject* /*Sender*/) { BuildQueryBuilderSQL(true); }

void TQuenlorSQLCommands::BuildQueryBuilderSQL(bool Execute) {
  const QString sql = QueryBuilderSQL();
  if (sql.trimmed().isEmpty())
    return;
  NewSQLTab();
  TQuenlorSQLViewModel* tab = FContext.SelectedSQLTab();
  if (!tab)
    return;
  tab->SetSQL(sql);
  tab->SetSelectedSQL(sql);
  if (Execute)
    tab->ExecuteSQL();
}

void TQuenlorSQLCommands::acEditInQueryBuilderExecute(QObject* /*Sender*/) {
  TQuenlorSQLViewModel* sqlTab = FContext.SelectedSQLTab();
  if (!sqlTab)
    return;
  // A selection is what the user means; without one, the statement under the caret.
  QString text = sqlTab->SelectedSQL();
  if (text.trimmed().isEmpty() || text == sqlTab->SQL()) {
    const QString statement = sqlTab->GetCurrentSQLStatement();
    if (!statement.trimmed().isEmpty())
      text = statement;
  }
  if (text.trimmed().isEmpty())
    return;
  OpenQueryBuilder();
  emit OnLoadIntoSQLBuilder(this, text);
}
