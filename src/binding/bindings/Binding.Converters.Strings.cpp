/*
 * Converts between string lists and texts for three pairs of property kinds. Each converter reads
 * both properties, compares them as text and writes only when they differ, so an unchanged
 * target's setter is not called. StringsText and TextToStrings carry lists to text and back;
 * JoinedLines serves where a single string must not end in an added line break.
 */
#include "Binding.Converters.Strings.h"

namespace {

const QString LineBreak = QStringLiteral("\n");

QString TrimRight(const QString& Text) {
  qsizetype end = Text.size();
  while (end > 0 && Text.at(end - 1).isSpace())
    --end;
  return Text.left(end);
}

// The list's text without its final line break.
QString JoinedLines(const QStringList& Lines) { return Lines.join(LineBreak); }

} // namespace

// The lines a and b give "a\nb\n", and an empty list gives an empty text.
QString StringsText(const QStringList& Lines) {
  QString result;
  for (const QString& line : Lines)
    result += line + LineBreak;
  return result;
}

QStringList TextToStrings(const QString& Text) {
  QString text = Text;
  // The pair must be replaced before the single carriage return, or "a\r\nb" would become three
  // lines instead of two.
  text.replace(QLatin1String("\r\n"), LineBreak).replace(QLatin1Char('\r'), LineBreak);
  // Splitting an empty text would give one empty line, not an empty list.
  if (text.isEmpty())
    return {};
  // Only one break is removed: "a\n\n" gives the lines a and an empty one, and "\n" gives a single
  // empty line.
  if (text.endsWith(LineBreak))
    text.chop(1);
  return text.split(LineBreak);
}

bool TPropertyConverterStrings::Handles(const QMetaProperty& SourceProperty,
                                        const QMetaProperty& TargetProperty) const {
  return IsStringsProperty(SourceProperty) && IsStringsProperty(TargetProperty);
}

void TPropertyConverterStrings::UpdateProperty(QObject* Source, const QMetaProperty& SourceProperty, QObject* Target,
                                               const QMetaProperty& TargetProperty) const {
  CheckTypes(SourceProperty, TargetProperty);
  const QStringList source = SourceProperty.read(Source).toStringList();
  const QStringList target = TargetProperty.read(Target).toStringList();
  // The lists {a} and {a, ""} count as equal here. The way through text also splits an item that
  // holds a line break, so {"a\nb"} arrives as {a, b}.
  if (TrimRight(StringsText(source)) != TrimRight(StringsText(target)))
    WritePropertyValue(Target, TargetProperty, TextToStrings(StringsText(source)), SourceProperty.typeName());
}

bool TPropertyConverterStringsToString::Handles(const QMetaProperty& SourceProperty,
                                                const QMetaProperty& TargetProperty) const {
  return IsStringsProperty(SourceProperty) && IsStringProperty(TargetProperty);
}

void TPropertyConverterStringsToString::UpdateProperty(QObject* Source, const QMetaProperty& SourceProperty,
                                                       QObject* Target, const QMetaProperty& TargetProperty) const {
  CheckTypes(SourceProperty, TargetProperty);
  // An empty list and a list with one empty line both give an empty string.
  const QString text = JoinedLines(SourceProperty.read(Source).toStringList());
  if (TargetProperty.read(Target).toString() != text)
    WritePropertyValue(Target, TargetProperty, text, SourceProperty.typeName());
}

bool TPropertyConverterStringToStrings::Handles(const QMetaProperty& SourceProperty,
                                                const QMetaProperty& TargetProperty) const {
  return IsStringProperty(SourceProperty) && IsStringsProperty(TargetProperty);
}

void TPropertyConverterStringToStrings::UpdateProperty(QObject* Source, const QMetaProperty& SourceProperty,
                                                       QObject* Target, const QMetaProperty& TargetProperty) const {
  CheckTypes(SourceProperty, TargetProperty);
  const QString text = SourceProperty.read(Source).toString();
  // The target's lines are joined before comparing, so the list {a, b} already matches the text
  // "a\nb" and is left alone.
  if (JoinedLines(TargetProperty.read(Target).toStringList()) != text)
    WritePropertyValue(Target, TargetProperty, TextToStrings(text), SourceProperty.typeName());
}

// The three accept different pairs of kinds, so their order among themselves does not matter.
void RegisterStringsConverters() {
  RegisterPropertyConverter<TPropertyConverterStrings>();
  RegisterPropertyConverter<TPropertyConverterStringsToString>();
  RegisterPropertyConverter<TPropertyConverterStringToStrings>();
}
