#pragma once
// One line of text, typed freely or picked from a fixed list.
//
//   QString name;
//   if (ExecuteTextInput(QStringLiteral("Savepoint"), QStringLiteral("Savepoint name"), {}, name))
//     ...
//
// With choices the entry is a drop-down list with Value selected (nothing when Value is not among
// them); without, an edit box holding Value. OK answers true with the entry in Value; Cancel, Esc and
// the close box answer false and leave Value.

#include "ViewForm.h"

#include <QStringList>

class QWidget;
class TDroqButton;
class TDroqComboBox;
class TDroqEdit;
class TDroqLabel;

class TfrmGenericTextInput : public TViewForm {
  Q_OBJECT

public:
  explicit TfrmGenericTextInput(QWidget* AOwner = nullptr);

  // Makes the controls: the combo box when Values has items, else the edit box.
  void CreateControls(const QStringList& Values, const QString& Value);
  // The entry: the combo box's text, else the edit box's.
  QString EnteredText() const;

  QWidget* pnlBottom = nullptr;
  QWidget* pnlTop = nullptr;
  TDroqButton* btnOK = nullptr;
  TDroqButton* btnCancel = nullptr;
  TDroqLabel* lblPrompt = nullptr;
  TDroqComboBox* cbValues = nullptr;
  TDroqEdit* edValue = nullptr;
};

bool ExecuteTextInput(const QString& Caption, const QString& Prompt, const QStringList& Values, QString& Value);

// The OK and Cancel buttons of the small input forms, right-aligned in a bottom panel: OK, then Cancel
// at the right edge; LeftControl, when given, stands at the left edge. Answers the panel's height.
int CreateInputButtonRow(TViewForm* Form, QWidget* Panel, TDroqButton*& OK, TDroqButton*& Cancel,
                         QWidget* LeftControl = nullptr);
