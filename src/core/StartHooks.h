#pragma once
// Start-up hooks: subsystems above the application register a function at
// library load (a static registrar); the application runs each once on the
// message thread before the main window is made. Never run in tests, which
// build their objects themselves.

void AddStartHook(void (*hook)());
void RunStartHooks();
