/*
 * Builds the label a grid cell draws in place of a value, with centred text.
 */
#include "DBGrid.DX.EmptyLabel.h"

TGridEditProperties::TGridEditProperties(TGridEditKind Kind) : FKind(Kind) {}

TGridEditProperties::~TGridEditProperties() = default;

TcxEditRepositoryEmptyLabel::TcxEditRepositoryEmptyLabel(const QString& Text)
    : TGridEditProperties(ekLabel), FText(Text) {
  SetAlignment(Qt::AlignCenter);
}
