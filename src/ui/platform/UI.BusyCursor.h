#pragma once
// Gives the schema library's busy cursor (UI.Progress.h) its look: the application's override wait
// cursor while any BeginBusyCursor is unmatched.

void BusyCursorModuleStart();
void BusyCursorModuleStop();
