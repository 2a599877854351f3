#include "TabViewModels.h"

TQuenlorDbPropertiesViewModel::TQuenlorDbPropertiesViewModel(QObject* parent) : TViewModel(parent) {
  SetTitle(tr("Database"));
}

TQuenlorDesignViewModel::TQuenlorDesignViewModel(QObject* parent) : TViewModel(parent) { SetTitle(tr("Design")); }
