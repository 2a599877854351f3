/*
 * Builds the grid's edit property items; the label kind replaces the left default with centring on
 * both axes.
 */
#include "GridEditProperties.h"

TGridEditProperties::TGridEditProperties(TGridEditKind Kind) : FKind(Kind) {}

TGridEditProperties::~TGridEditProperties() = default;

TGridEmptyLabelProperties::TGridEmptyLabelProperties(const QString& Text)
    : TGridEditProperties(ekLabel), FText(Text) {
  SetAlignment(Qt::AlignCenter);
}
