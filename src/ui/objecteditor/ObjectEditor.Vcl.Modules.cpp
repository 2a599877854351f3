/*
 * Starts and stops the toolkit module and its property-editor modules as one set. The order of the
 * start matters: FindPropertyEditorClass takes the last registered editor that handles a property,
 * so moving a line can change which editor wins where two handle the same one. The stop runs
 * through the same modules in exact reverse.
 */
#include "ObjectEditor.Vcl.Modules.h"

#include "ObjectEditor.Vcl.BoolProp.h"
#include "ObjectEditor.Vcl.CheckListProp.h"
#include "ObjectEditor.Vcl.ColorProp.h"
#include "ObjectEditor.Vcl.ComboProp.h"
#include "ObjectEditor.Vcl.DirectoryNameProp.h"
#include "ObjectEditor.Vcl.FieldListProp.h"
#include "ObjectEditor.Vcl.FileNameProp.h"
#include "ObjectEditor.Vcl.FontProp.h"
#include "ObjectEditor.Vcl.HighlighterList.h"
#include "ObjectEditor.Vcl.IntegerProp.h"
#include "ObjectEditor.Vcl.MemoProp.h"
#include "ObjectEditor.Vcl.ObjectListProp.Generic.h"
#include "ObjectEditor.Vcl.RadioProp.h"
#include "ObjectEditor.Vcl.StringProp.h"

void ObjectEditorVclModulesStart() {
  // The toolkit module starts first and stops last, so it is there for as long as the editor
  // modules are.
  ObjectEditorVclModuleStart();
  ObjectEditorVclBoolPropModuleStart();
  ObjectEditorVclCheckListPropModuleStart();
  ObjectEditorVclIntegerPropModuleStart();
  ObjectEditorVclColorPropModuleStart();
  ObjectEditorVclStringPropModuleStart();
  ObjectEditorVclComboPropModuleStart();
  ObjectEditorVclDirectoryNamePropModuleStart();
  ObjectEditorVclMemoPropModuleStart();
  ObjectEditorVclFieldListPropModuleStart();
  ObjectEditorVclFileNamePropModuleStart();
  ObjectEditorVclObjectListPropModuleStart();
  ObjectEditorVclRadioPropModuleStart();
  ObjectEditorVclFontPropModuleStart();
  ObjectEditorVclHighlighterListModuleStart();
}

void ObjectEditorVclModulesStop() {
  // A new module needs a line here as well as in the start, at the mirrored place.
  ObjectEditorVclHighlighterListModuleStop();
  ObjectEditorVclFontPropModuleStop();
  ObjectEditorVclRadioPropModuleStop();
  ObjectEditorVclObjectListPropModuleStop();
  ObjectEditorVclFileNamePropModuleStop();
  ObjectEditorVclFieldListPropModuleStop();
  ObjectEditorVclMemoPropModuleStop();
  ObjectEditorVclDirectoryNamePropModuleStop();
  ObjectEditorVclComboPropModuleStop();
  ObjectEditorVclStringPropModuleStop();
  ObjectEditorVclColorPropModuleStop();
  ObjectEditorVclIntegerPropModuleStop();
  ObjectEditorVclCheckListPropModuleStop();
  ObjectEditorVclBoolPropModuleStop();
  ObjectEditorVclModuleStop();
}
