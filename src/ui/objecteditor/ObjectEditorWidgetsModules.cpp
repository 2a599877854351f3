/*
 * Brings up the widget object editor's base module and then the property editor modules one by
 * one, and takes them down in exactly the reverse order. It holds no state of its own; the two
 * lists of calls are all there is, and they have to be kept in step.
 */
#include "ObjectEditorWidgetsModules.h"

#include "BooleanPropertyEditor.h"
#include "CheckListPropertyEditor.h"
#include "ColorPropertyEditor.h"
#include "ComboPropertyEditor.h"
#include "DirectoryNamePropertyEditor.h"
#include "FieldListPropertyEditor.h"
#include "FileNamePropertyEditor.h"
#include "FontPropertyEditor.h"
#include "HighlighterListPropertyEditor.h"
#include "IntegerPropertyEditor.h"
#include "MemoPropertyEditor.h"
#include "ObjectListPropertyEditor.h"
#include "RadioPropertyEditor.h"
#include "StringPropertyEditor.h"

// Moving a line here can change which editor a property gets. A new module goes below those it has
// to override, with its stop call at the mirrored place in the function below.
void ObjectEditorWidgetsModulesStart() {
  WidgetObjectEditorModuleStart();
  BooleanPropertyEditorModuleStart();
  CheckListPropertyEditorModuleStart();
  IntegerPropertyEditorModuleStart();
  ColorPropertyEditorModuleStart();
  StringPropertyEditorModuleStart();
  ComboPropertyEditorModuleStart();
  DirectoryNamePropertyEditorModuleStart();
  MemoPropertyEditorModuleStart();
  FieldListPropertyEditorModuleStart();
  FileNamePropertyEditorModuleStart();
  ObjectListPropertyEditorModuleStart();
  RadioPropertyEditorModuleStart();
  FontPropertyEditorModuleStart();
  HighlighterListPropertyEditorModuleStart();
}

// The base module stops last, so it is still up while each editor module ends.
void ObjectEditorWidgetsModulesStop() {
  HighlighterListPropertyEditorModuleStop();
  FontPropertyEditorModuleStop();
  RadioPropertyEditorModuleStop();
  ObjectListPropertyEditorModuleStop();
  FileNamePropertyEditorModuleStop();
  FieldListPropertyEditorModuleStop();
  MemoPropertyEditorModuleStop();
  DirectoryNamePropertyEditorModuleStop();
  ComboPropertyEditorModuleStop();
  StringPropertyEditorModuleStop();
  ColorPropertyEditorModuleStop();
  IntegerPropertyEditorModuleStop();
  CheckListPropertyEditorModuleStop();
  BooleanPropertyEditorModuleStop();
  WidgetObjectEditorModuleStop();
}
