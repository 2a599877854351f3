#pragma once
// Conditional colours of the data grid: per column, a comparison on the cell's value with a text
// colour and a background colour. The first rule of a column that the value meets colours the cell;
// null cells are never coloured. The rules dialog edits a copy of the list.

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

enum TGridFormatCompare { fcEqual, fcNotEqual, fcLess, fcLessOrEqual, fcGreater, fcGreaterOrEqual, fcContains };

struct TGridFormatRule {
  QString FieldName;
  TGridFormatCompare Compare = fcEqual;
  QString Value;
  // Invalid colours leave the cell's own.
  QColor TextColor;
  QColor BackgroundColor;

  friend bool operator==(const TGridFormatRule& a, const TGridFormatRule& b) = default;
};

// The operator's text as the dialog lists it ("=", "<>", ..., "contains").
QString FormatCompareText(TGridFormatCompare Compare);
// Numbers compare as numbers when both sides read as numbers, everything else as text ignoring
// letter case; "contains" looks for the rule's value in the text.
bool FormatRuleMatches(const TGridFormatRule& Rule, const QString& CellText);
// The first rule for the field that the text meets; null for none.
const TGridFormatRule* FindFormatRule(const QList<TGridFormatRule>& Rules, const QString& FieldName,
                                      const QString& CellText);

// The rules dialog over the given fields; Rules is changed only when the user presses OK.
bool ExecuteFormatRulesDialog(QWidget* Owner, const QStringList& FieldNames, QList<TGridFormatRule>& Rules);
