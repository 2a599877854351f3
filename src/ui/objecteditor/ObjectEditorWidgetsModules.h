#pragma once
// The object editor on widgets with all its property editors, started in their order (a later
// editor wins over an earlier one for the same property).

void ObjectEditorWidgetsModulesStart();
void ObjectEditorWidgetsModulesStop();
