// Connects the task model's name and folder hooks to the URL utilities. The program and the
// headless host call this once at start, before the first task is added.
#pragma once

void InstallUrlTaskHooks();
