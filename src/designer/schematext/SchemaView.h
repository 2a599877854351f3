#pragma once
// The schema tab's view: the summary text in a read-only memo with line numbers and no highlighter,
// in the view's font. A right click shows the shared text menu (IQuenlorTextPopup). The factory binds
// it to TQuenlorSchemaViewModel by name.

#include "ViewPanel.h"

#include <QFont>

class QFrame;
class TDroqSQLEditor;

class TQuenlorSchemaView : public TViewPanel {
  Q_OBJECT
  Q_PROPERTY(QString Text READ Text WRITE SetText)
  Q_PROPERTY(QFont Font READ Font WRITE SetFont)

public:
  // Owner (the tab's page) gets "Tag" = 1; the view fills it.
  explicit TQuenlorSchemaView(QWidget* Owner);
  ~TQuenlorSchemaView() override;

  QString Text() const;
  void SetText(const QString& Value);
  // The view's font, which the memo takes.
  QFont Font() const { return font(); }
  void SetFont(const QFont& Value);
  TDroqSQLEditor* SQLEditor() const { return FSQLEditor; }

  QWidget* GetDefaultControl() override;

private:
  void LayoutControls();
  void GuideChanged(QObject* Sender, const QString& PropertyName);

  QFrame* FSQLEditorPanel = nullptr;
  TDroqSQLEditor* FSQLEditor = nullptr;
};
