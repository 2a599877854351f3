#pragma once
// Making a view model from its class together with its view.

#include "UI.ViewModel.h"

#include <QMetaObject>
#include <memory>

// A new view model of ViewModelClass (which must derive from TViewModel; "Invalid class typecast"
// otherwise) and its view made by its factory. The caller owns the view model; the view belongs to
// whoever its factory gives it (an application form to the application).
void CreateServiceClasses(const QMetaObject* ViewModelClass, std::unique_ptr<TViewModel>& ViewModel, QObject*& View);
