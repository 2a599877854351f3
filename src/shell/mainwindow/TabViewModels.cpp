#include "TabViewModels.h"

TQuenlorDbPropertiesViewModel::TQuenlorDbPropertiesViewModel(QObject* parent) : TViewModel(parent) {
  SetTitle(tr("Database"));
}

TQuenlorDDLViewModel::TQuenlorDDLViewModel(QObject* parent) : TViewModel(parent) { SetTitle(tr("DDL")); }

TQuenlorDesignViewModel::TQuenlorDesignViewModel(QObject* parent) : TViewModel(parent) { SetTitle(tr("Design")); }
