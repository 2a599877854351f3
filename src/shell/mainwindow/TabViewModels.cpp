/*
 * Gives the design tab's view model its translated title.
 */
#include "TabViewModels.h"

TQuenlorDesignViewModel::TQuenlorDesignViewModel(QObject* parent) : TViewModel(parent) { SetTitle(tr("Design")); }
