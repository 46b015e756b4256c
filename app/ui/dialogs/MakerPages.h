// The maker's web pages that the small windows open: their addresses are values of "vk.ini"
// [General] (no address is built in); a value that is not set opens nothing.
#pragma once

#include <string>

// The trimmed address of the key, empty when it is not set or the file cannot be read.
std::string MakerPageAddress(const char* key);
// Opens the address of the key in the desktop's browser; false when none is set.
bool OpenMakerPage(const char* key);
