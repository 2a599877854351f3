/*
 * Declares the integer editor and the 64-bit spin box it uses for wide types. The box offers
 * Value, Min, Max and OnChange by name, so the property binding can drive it like the ordinary
 * spin edit.
 */
#pragma once
// Whole-number properties: a spin edit; 64-bit (and unsigned 32-bit) properties get a spin edit of
// 64 bits, since the ordinary one holds 32.

#include "WidgetObjectEditor.h"

#include <QAbstractSpinBox>

class TDroqInt64SpinEdit : public QAbstractSpinBox {
  Q_OBJECT
  Q_PROPERTY(qint64 Value READ Value WRITE SetValue)
  Q_PROPERTY(qint64 Min READ Min WRITE SetMin)
  Q_PROPERTY(qint64 Max READ Max WRITE SetMax)

public:
  explicit TDroqInt64SpinEdit(QWidget* Parent = nullptr);

  qint64 Value() const { return FValue; }
  // Kept between Min and Max.
  void SetValue(qint64 Value);
  qint64 Min() const { return FMin; }
  void SetMin(qint64 Value);
  qint64 Max() const { return FMax; }
  void SetMax(qint64 Value);

  void stepBy(int Steps) override;
  QValidator::State validate(QString& Input, int& Pos) const override;
  void fixup(QString& Input) const override;

signals:
  // Emitted after the value has really changed, whether by typing, stepping, a setter or a moved
  // limit; setting the same value again is silent.
  void OnChange(QObject* Sender);

protected:
  StepEnabled stepEnabled() const override;

private:
  // Takes over typed text as soon as it is a number within the limits.
  void TextEdited(const QString& Text);

  // FMin <= FValue <= FMax holds after each setter; the setters of the limits move the opposite
  // limit and the value to keep it so.
  qint64 FValue = 0;
  qint64 FMin = std::numeric_limits<qint64>::min();
  qint64 FMax = std::numeric_limits<qint64>::max();
};

class TIntegerPropertyEditor : public TWidgetPropertyEditor {
  Q_OBJECT

public:
  Q_INVOKABLE TIntegerPropertyEditor() = default;
  bool HandlesProperty(const QMetaProperty& PropInfo, TProperty* Prop) const override;
  void AddPropertyEditor(const QMetaObject* SourceClass, const QString& PropertyName, TProperty* Prop, QObject* Row,
                         TObjectEditorHelper* EditorHelper) const override;
};

void IntegerPropertyEditorModuleStart();
void IntegerPropertyEditorModuleStop();
