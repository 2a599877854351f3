#include "TabViewModels.h"

TQuenlorDbPropertiesViewModel::TQuenlorDbPropertiesViewModel(QObject* parent) : TViewModel(parent) {
  SetTitle(tr("Database"));
}
