#pragma once
// What the designers' forms need in a test program: the modules of the object editor on widgets with
// the data grid as its list grid, the SQL highlighter, the bindings and the schema model, started once
// per process; the engine; and the key-value and type-mapping settings of the test in force.

#include "BaseSettings.h"
#include "ServiceScope.h"
#include "TestEngine.h"

void StartDesignerFormModules();

// The settings object the settings services answer with while the scope lives; its factory goes with it.
class TDesignerTestSettings {
public:
  TDesignerTestSettings();
  ~TDesignerTestSettings();

private:
  TServiceScope FServices;

public:
  TQuenlorBaseSettings Settings;
};
