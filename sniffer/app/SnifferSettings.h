// The sniffer's settings on the registry store it shares with the main program (key
// SOFTWARE\Strevant\settings of the current user): SaveTo, the save folder, and AllowRipswf,
// the switch that records SWF files too.
#pragma once

#include <string>

namespace sniffer {

constexpr const char* kSettingsKey = "\\SOFTWARE\\Strevant\\settings";

// The save folder when SaveTo is missing, empty or "/": the documents folder + "Strevant/".
std::string DefaultSaveFolder();

// LoadSettings: SaveTo (with its trailing "/") and AllowRipswf into the engine's settings.
void LoadSettings();
// Writes both values of the engine's settings to the key.
void SaveSettings();

}  // namespace sniffer
