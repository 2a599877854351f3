#pragma once
// The DDL tab's view: the read-only, highlighted SQL memo and the "Format SQL" check box below it.
// The check box starts from the key-value setting "FormatSQL" and stores every click there ("-1" or
// "0") before raising OnFormatSQLChange. A right click on the memo shows the shared text menu
// (IQuenlorTextPopup). The factory binds it to TQuenlorDDLViewModel by name.

#include "SQLEditor.h"
#include "ViewPanel.h"

#include <optional>

class QFrame;
class TDroqCheckBox;

class TQuenlorDDLView : public TViewPanel {
  Q_OBJECT
  Q_PROPERTY(QString Text READ Text WRITE SetText)
  Q_PROPERTY(TDroqSQLEditor* SQLEditor READ SQLEditor)
  Q_PROPERTY(bool ShowFormatted READ ShowFormatted WRITE SetShowFormatted)

public:
  // Owner (the tab's page) gets "Tag" = 1; the view fills it.
  explicit TQuenlorDDLView(QWidget* Owner);
  ~TQuenlorDDLView() override;

  QString Text() const;
  void SetText(const QString& Value);
  TDroqSQLEditor* SQLEditor() const { return FSQLEditor; }
  bool ShowFormatted() const;
  void SetShowFormatted(bool Value);
  TDroqCheckBox* FormatSQLCheckBox() const { return FFormatSQL; }

  // The current editor theme onto the memo and its highlighter.
  Q_INVOKABLE void HighlightersChange(QObject* Sender);

  QWidget* GetDefaultControl() override;

signals:
  void OnFormatSQLChange(QObject* Sender);

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void LayoutControls();
  void GuideChanged(QObject* Sender, const QString& PropertyName);
  void FormatSQLClick();

  QFrame* FSQLEditorPanel = nullptr;
  TDroqSQLEditor* FSQLEditor = nullptr;
  QFrame* FBottomPanel = nullptr;
  TDroqCheckBox* FFormatSQL = nullptr;
  // The text set while the tab was hidden, put into the memo when the tab is shown.
  std::optional<QString> FPendingText;
};

// Reads a key-value setting's Boolean text: "-1", "1" or "true" (any case) are true.
bool KeyValueIsTrue(const QString& Value);
