#pragma once
// The query builder tab's view: the builder control with its metadata and syntax providers. It keeps
// the builder's diagram and the view model's layout text in step, rebuilds the builder's object list
// when the database or its schema changes (deferred, at most one pending), and reports the SQL the
// builder writes. The factory binds it to TQuenlorQueryBuilderViewModel by name.
//
// Main thread only.

#include "BaseSettings.Intf.h"
#include "QueryBuilder.h"
#include "SQLite3.Metadata.h"
#include "ViewPanel.h"

#include <QAction>
#include <QPointer>
#include <memory>

class IAsync;

class TQuenlorQueryBuilderView : public TViewPanel {
  Q_OBJECT
  Q_PROPERTY(TDroqQueryBuilder* QueryBuilder READ QueryBuilder)
  Q_PROPERTY(TDLSQLiteMetadata* CurrentMetadata READ CurrentMetadata WRITE SetCurrentMetadata)
  Q_PROPERTY(QString Layout READ Layout WRITE SetLayout)
  Q_PROPERTY(QString SQL READ SQL)
  Q_PROPERTY(TQuoteChars QuoteChars READ QuoteChars WRITE SetQuoteChars)
  Q_PROPERTY(BaseSettingsTypes::TCapitalization Capitalization READ Capitalization WRITE SetCapitalization)
  Q_PROPERTY(QAction* QueryBuilderBuildSQL READ QueryBuilderBuildSQL WRITE SetQueryBuilderBuildSQL)
  Q_PROPERTY(QAction* QueryBuilderBuildAndExecuteSQL READ QueryBuilderBuildAndExecuteSQL WRITE
                 SetQueryBuilderBuildAndExecuteSQL)

public:
  // Owner (the tab's page) gets "Tag" = 1; the view fills it.
  explicit TQuenlorQueryBuilderView(QWidget* Owner);
  // Drops a refresh still queued.
  ~TQuenlorQueryBuilderView() override;

  TDroqQueryBuilder* QueryBuilder() const { return FQueryBuilder; }
  TDroqSQLiteMetadataProvider* MetadataProvider() const { return FMetadataProvider; }
  TDroqSQLiteSyntaxProvider* SyntaxProvider() const { return FSyntaxProvider; }
  TDLSQLiteMetadata* CurrentMetadata() const { return FCurrentMetadata.data(); }
  // Another database: a refresh is scheduled.
  void SetCurrentMetadata(TDLSQLiteMetadata* Value);
  QString Layout() const { return FLayout; }
  // Stores and announces it (OnLayoutChange); a text other than the builder's is applied by a refresh.
  void SetLayout(const QString& Value);
  QString SQL() const { return FSQL; }
  TQuoteChars QuoteChars() const { return FQuoteChars; }
  void SetQuoteChars(TQuoteChars Value);
  TCapitalization Capitalization() const { return FCapitalization; }
  void SetCapitalization(TCapitalization Value);
  QAction* QueryBuilderBuildSQL() const { return FQueryBuilderBuildSQL.data(); }
  void SetQueryBuilderBuildSQL(QAction* Value) { FQueryBuilderBuildSQL = Value; }
  QAction* QueryBuilderBuildAndExecuteSQL() const { return FQueryBuilderBuildAndExecuteSQL.data(); }
  void SetQueryBuilderBuildAndExecuteSQL(QAction* Value) { FQueryBuilderBuildAndExecuteSQL = Value; }
  // Whether a refresh is queued or ran into an error; the builder's layout is then not taken.
  bool LayoutPending() const { return FLayoutPending; }

  // The text, its backquoted names made bracketed, goes into the builder (a statement the diagram
  // cannot show is refused with a note, the diagram unchanged).
  Q_INVOKABLE void LoadIntoSQLBuilder(QObject* Sender, const QString& SQL);
  // Sender is the schema model that was refreshed: the current one, when modified, schedules a refresh.
  Q_INVOKABLE void MetadataAfterRefresh(QObject* Sender);
  void ScheduleRefresh();
  // Clears the builder, reloads its object list from the current database and applies Layout.
  void RefreshBuilder();

  QWidget* GetDefaultControl() override;

signals:
  void OnLayoutChange(QObject* Sender);
  void OnSQLChange(QObject* Sender);

private:
  void SetSQL(const QString& Value);
  void BuilderLayoutChanged();
  void BuilderSQLUpdated();
  void PopupMenuCompleted();
  void LayoutControls();
  void GuideChanged(QObject* Sender, const QString& PropertyName);

  TDroqQueryBuilder* FQueryBuilder = nullptr;
  TDroqSQLiteMetadataProvider* FMetadataProvider = nullptr;
  TDroqSQLiteSyntaxProvider* FSyntaxProvider = nullptr;
  TQuoteChars FQuoteChars = qcBrackets;
  QPointer<TDLSQLiteMetadata> FCurrentMetadata;
  QString FSQL;
  TCapitalization FCapitalization = cpUpperCase;
  int FCurrentIndex = 0;
  QString FLayout;
  QPointer<QAction> FQueryBuilderBuildAndExecuteSQL;
  QPointer<QAction> FQueryBuilderBuildSQL;
  std::shared_ptr<IAsync> FAsync;
  bool FLayoutPending = false;
};

// Registers the view's property types.
void QueryBuilderViewModuleStart();
