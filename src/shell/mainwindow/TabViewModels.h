#pragma once
// The view models of the main window's document tabs that the designers will bring:
// until they do, each is its class with a title, so that the window shows its tab, the view commands
// select it and the tab factories have a class to serve. The DDL and schema tabs' models are the
// designers' own (included here for the tab list).

#include "DDLViewModel.h"
#include "ExtensionsViewModel.h"
#include "SchemaViewModel.h"
#include "UI.ViewModel.h"

// The database tab.
class TQuenlorDbPropertiesViewModel : public TViewModel {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TQuenlorDbPropertiesViewModel(QObject* parent = nullptr);
};

// The design tab.
class TQuenlorDesignViewModel : public TViewModel {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TQuenlorDesignViewModel(QObject* parent = nullptr);
};
