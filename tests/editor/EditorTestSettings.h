#pragma once
// The settings object that the editor tests' registry serves as the base and key-value settings;
// a test points it at its own object and back to none.

class TQuenlorBaseSettings;
extern TQuenlorBaseSettings* GEditorTestSettings;
