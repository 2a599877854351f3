#pragma once
// The view models of the main window's document tabs are the designers' own; this header gathers
// them for the tab list, the view commands and the tab factories.

#include "DDLViewModel.h"
#include "DbPropertiesViewModel.h"
#include "DesignViewModel.h"
#include "ExtensionsViewModel.h"
#include "SchemaViewModel.h"
#include "UI.ViewModel.h"
