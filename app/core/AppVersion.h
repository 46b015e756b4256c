// The program's version, as shown in the about box and compared by the update check.
#pragma once

extern const char* const kAppVersion;
