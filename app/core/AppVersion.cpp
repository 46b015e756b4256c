/*
 * Holds the one definition of the program's version text.
 */
#include "app/core/AppVersion.h"

const char* const kAppVersion = "3.29";
