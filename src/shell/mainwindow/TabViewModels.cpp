#include "TabViewModels.h"

TQuenlorDbPropertiesViewModel::TQuenlorDbPropertiesViewModel(QObject* parent) : TViewModel(parent) {
  SetTitle(tr("Database"));
}

TQuenlorDataTabViewModel::TQuenlorDataTabViewModel(QObject* parent) : TViewModel(parent) { SetTitle(tr("Data")); }

TQuenlorDDLViewModel::TQuenlorDDLViewModel(QObject* parent) : TViewModel(parent) { SetTitle(tr("DDL")); }

TQuenlorDesignViewModel::TQuenlorDesignViewModel(QObject* parent) : TViewModel(parent) { SetTitle(tr("Design")); }
