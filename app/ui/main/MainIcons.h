// The main window's pictures, looked up by their resource names. They are drawn by the program
// itself, so that nothing but the executable is needed to show them.
#pragma once

#include <QIcon>
#include <string>
#include <vector>

// "NormalIcon", "DownloadIcon", "FinishedIcon", "ErrorIcon", "QueueIcon", "RecordIcon" (the task
// states of the task list, in this order), "AppIcon", "TrayIcon". An unknown name gives a null icon.
QIcon ResourceIcon(const std::string& name);

// The images of the capture tool button: 0..3 at rest, 4..27 the frames of its animation.
std::vector<QIcon> CaptureButtonImages();
// The images of the convert tool button: 0 at rest, 1..7 the frames of its animation.
std::vector<QIcon> ConvertButtonImages();
