// The one registration point of the media tools in the download engine: what the engine asks of
// them at a task's end (the converter's rule for a finished task) and of the media libraries (the
// facts of a probed stream). The programs and the headless host call InstallMediaTools once at
// start, after InstallDownloadEngine and before the first task runs; the engine itself includes
// no media tool.
#pragma once

void InstallMediaTools();
