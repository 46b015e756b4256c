// Folders that the process, module and secret services need. Kept private to them until the
// shared file helpers provide the same folders.
#pragma once

#include <string>

namespace platform_detail {

// The folder of the running executable, ending in "/".
std::string ExeDir();
// $XDG_RUNTIME_DIR, else /tmp, ending in "/".
std::string RuntimeFolder();
// $XDG_CONFIG_HOME, else ~/.config, ending in "/" (the user's configuration base folder).
std::string ConfigBase();
// ConfigBase() + "Strevant/".
std::string ConfigFolder();
// Creates path and its parents (mode 0700 for new folders); true when it exists afterwards.
bool MakeFolders(const std::string& path);

}  // namespace platform_detail
