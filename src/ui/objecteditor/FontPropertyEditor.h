#pragma once
// Font properties: the font's name and size, a sample and a "Modify" button that opens the font
// dialog.

#include "WidgetObjectEditor.h"

class TDroqLabel;
#include "Graphics.h"
class TDroqButton;

// The panel of a font or highlighter-list row: a top bar with a "Modify" button (hidden when the
// property is read-only). Answers the bar.
QWidget* MakeModifyBar(QWidget* Row, TObjectEditorHelper* EditorHelper, TProperty* Prop, TDroqButton*& Button,
                       QWidget*& Panel);

class TFontHelper : public TControlPropertyHelper {
  Q_OBJECT
  Q_PROPERTY(TFont* Font READ Font WRITE SetFont)

public:
  using TControlPropertyHelper::TControlPropertyHelper;
  ~TFontHelper() override;

  TFont* Font() const { return FFont; }
  // Another font object (identity, not content) is shown and announced.
  void SetFont(TFont* Value);
  void Modify();
  // The font dialog; replaceable for tests. Answers false on cancel.
  static bool (*PickFont)(QFont& Font);

  QPointer<TDroqLabel> FontLabel, SampleLabel;

signals:
  void OnChange(QObject* Sender);

protected:
  // A font changes in place (a reset of the settings sets the same object's name and size), which the
  // binding does not pass on as a new value: the row watches its property and shows the font again.
  void AttachSource() override;
  void DetachSource() override;

private:
  void ShowFont();
  void SourceChanged(QObject* Sender, const QString& ChangedProperty);

  QPointer<TFont> FFont;
  std::unique_ptr<TFont> FChosen;
};

class TFontPropertyEditor : public TWidgetPropertyEditor {
  Q_OBJECT

public:
  Q_INVOKABLE TFontPropertyEditor() = default;
  bool HandlesProperty(const QMetaProperty& PropInfo, TProperty* Prop) const override;
  void AddPropertyEditor(const QMetaObject* SourceClass, const QString& PropertyName, TProperty* Prop, QObject* Row,
                         TObjectEditorHelper* EditorHelper) const override;
  int GetHeightUnits(TProperty* /*Prop*/) const override { return 4; }
};

void FontPropertyEditorModuleStart();
void FontPropertyEditorModuleStop();
