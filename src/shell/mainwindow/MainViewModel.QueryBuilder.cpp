// The query builder tab from the main window: opening it, its SQL into a new SQL tab (and run there),
// and an SQL tab's statement into the builder.

#include "MainViewModel.h"

#include "QueryBuilderViewModel.h"
#include "SQLViewModel.h"

TQuenlorQueryBuilderViewModel* TQuenlorMainViewModel::QueryBuilderTab() const {
  for (int i = 0; FViewModels && i < FViewModels->Count(); ++i)
    if (auto* tab = qobject_cast<TQuenlorQueryBuilderViewModel*>(FViewModels->Items(i)))
      return tab;
  return nullptr;
}

TQuenlorQueryBuilderViewModel* TQuenlorMainViewModel::OpenQueryBuilder() {
  const bool existed = QueryBuilderTab() != nullptr;
  auto* tab = qobject_cast<TQuenlorQueryBuilderViewModel*>(
      SelectTabViewModel(&TQuenlorQueryBuilderViewModel::staticMetaObject));
  if (tab && !existed) {
    // The Build commands follow the builder's SQL.
    tab->AddObserver(TPropertyChangedEvent(this, &TQuenlorMainViewModel::QueryBuilderChanged));
    tab->SetCurrentMetadata(FMetadataList ? FMetadataList->CurrentMetadata() : nullptr);
  }
  ScheduleEnableActions();
  return tab;
}

void TQuenlorMainViewModel::QueryBuilderChanged(QObject* /*Sender*/, const QString& PropertyName) {
  if (PropertyName == u"SQL" || PropertyName == u"CurrentMetadata")
    ScheduleEnableActions();
}

QString TQuenlorMainViewModel::QueryBuilderSQL() const {
  TQuenlorQueryBuilderViewModel* tab = QueryBuilderTab();
  if (!tab || !tab->CurrentMetadata() || !FCurrentMetadata)
    return QString();
  return tab->SQL();
}

void TQuenlorMainViewModel::acViewQueryBuilderExecute(QObject* /*Sender*/) { (void)OpenQueryBuilder(); }

void TQuenlorMainViewModel::acBuildSQLExecute(QObject* /*Sender*/) { BuildQueryBuilderSQL(false); }

void TQuenlorMainViewModel::acBuildAndExecuteSQLExecute(QObject* /*Sender*/) { BuildQueryBuilderSQL(true); }

void TQuenlorMainViewModel::BuildQueryBuilderSQL(bool Execute) {
  const QString sql = QueryBuilderSQL();
  if (sql.trimmed().isEmpty())
    return;
  NewSQLTab();
  TQuenlorSQLViewModel* tab = SelectedSQLTab();
  if (!tab)
    return;
  tab->SetSQL(sql);
  tab->SetSelectedSQL(sql);
  if (Execute)
    tab->ExecuteSQL();
}

void TQuenlorMainViewModel::acEditInQueryBuilderExecute(QObject* /*Sender*/) {
  TQuenlorSQLViewModel* sqlTab = SelectedSQLTab();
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
