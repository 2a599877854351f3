#pragma once
// String lists to string lists, string lists to strings and strings to string lists. A list's text is
// its lines, each ended by a line break.

#include "Binding.Converters.h"

#include <QStringList>

class TPropertyConverterStrings : public TPropertyConverter {
public:
  bool Handles(const QMetaProperty& SourceProperty, const QMetaProperty& TargetProperty) const override;
  // Leaves the target alone when the two texts differ only in trailing white space.
  void UpdateProperty(QObject* Source, const QMetaProperty& SourceProperty, QObject* Target,
                      const QMetaProperty& TargetProperty) const override;
};

class TPropertyConverterStringsToString : public TPropertyConverter {
public:
  bool Handles(const QMetaProperty& SourceProperty, const QMetaProperty& TargetProperty) const override;
  // The lines joined by line breaks, without a final one.
  void UpdateProperty(QObject* Source, const QMetaProperty& SourceProperty, QObject* Target,
                      const QMetaProperty& TargetProperty) const override;
};

class TPropertyConverterStringToStrings : public TPropertyConverter {
public:
  bool Handles(const QMetaProperty& SourceProperty, const QMetaProperty& TargetProperty) const override;
  void UpdateProperty(QObject* Source, const QMetaProperty& SourceProperty, QObject* Target,
                      const QMetaProperty& TargetProperty) const override;
};

// The text of a list: every line followed by a line break.
QString StringsText(const QStringList& Lines);
// The lines of a text; a final line break does not start another line.
QStringList TextToStrings(const QString& Text);

void RegisterStringsConverters();
