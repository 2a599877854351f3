#pragma once
// The commands of the main window's View, Tools and Help menus: the tab views, the options form, the
// font sizes, the help pages and the about window. None has an enabling rule: they stay enabled.

#include <QObject>
#include <QPointer>
#include <memory>

class IQuenlorCommandContext;
class TObjectEditorHelper;

class TQuenlorViewCommands : public QObject {
  Q_OBJECT

public:
  explicit TQuenlorViewCommands(IQuenlorCommandContext& Context, QObject* Parent = nullptr);
  ~TQuenlorViewCommands() override;

  void acViewDatabaseTabExecute(QObject* Sender);
  void acViewDataTabExecute(QObject* Sender);
  void acViewDDLTabExecute(QObject* Sender);
  void acViewDesignTabExecute(QObject* Sender);
  void acViewSQLTabExecute(QObject* Sender);
  // Opens the schema tab (one; it follows the selected database) and selects it.
  void acViewSchemaTabExecute(QObject* Sender);
  // The log is made on first opening, so nothing is logged before; it follows the open databases.
  void acViewSQLLogExecute(QObject* Sender);
  void acViewExtensionsTabExecute(QObject* Sender);

  // Builds the options view into the options form ("Settings_Editor", made on the first call); a
  // no-op while no object editor of a toolkit is in use.
  void InitSettingsView();
  // The layout guide changed: the options view is built again on a later turn.
  void UxGuideChanged(QObject* Sender, const QString& PropertyName);
  // How often InitSettingsView ran.
  int SettingsViewBuilds() const { return FSettingsViewBuilds; }
  // The options form goes before anything it shows does.
  void FreeSettingsForm();
  // Refreshes the settings' file associations from the desktop, attaches the settings to the
  // options view and shows the options form.
  void acToolsOptionsExecute(QObject* Sender);
  void acIncreaseFontSizeExecute(QObject* Sender);
  void acDecreaseFontSizeExecute(QObject* Sender);
  void acHelpContentsExecute(QObject* Sender);
  void acQuenlorHomepageExecute(QObject* Sender);
  void acSQLiteOnlineHelpExecute(QObject* Sender);
  void acSQLiteHomepageExecute(QObject* Sender);
  void acSendFeedbackExecute(QObject* Sender);
  void acHelpAboutExecute(QObject* Sender);

protected:
  // Shows the options form modally; true on OK.
  virtual bool ShowSettingsForm();

private:
  // The application, menu and editor fonts one point larger or smaller, within 4 to 30 points.
  void ChangeFontSizes(int Step);

  IQuenlorCommandContext& FContext;
  int FSettingsViewBuilds = 0;
  std::unique_ptr<QObject> FSettingsForm;
  QPointer<TObjectEditorHelper> FSettingsEditorHelper;
};
