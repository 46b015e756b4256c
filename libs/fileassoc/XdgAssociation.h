// The desktop's side of a file association (freedesktop.org rules): a desktop entry per program
// and verb in $XDG_DATA_HOME/applications (default ~/.local/share) that claims the extension's
// MIME type, the entry listed for that type in $XDG_CONFIG_HOME/mimeapps.list (default
// ~/.config) - as the default application for the "open" association - and the desktop's caches
// brought up to date (update-desktop-database, and update-mime-database for a type this library
// had to define because the MIME database knows none for the extension).
//
// The entries are named "tiemark-<program>-<hash>.desktop" and carry the key X-Tiemark-Verb, so
// that removing an association by extension and verb finds them again.
#pragma once

#include <string>

// An extension the desktop side can claim: "." followed by letters, digits and "._+-~".
bool IsAssociableExtension(const std::string& ext);

// The MIME type the desktop gives files of the extension ("" when none is known).
std::string DesktopMimeType(const std::string& ext);

// Makes program the handler of the extension's files for the verb; with makeDefault also their
// default application. False when a file could not be written.
bool AddDesktopAssociation(const std::string& ext, const std::string& program, const std::string& verb,
                           bool makeDefault);

// Takes back every association of the extension with the verb that this library made; the
// applications that were there before come first again. False when a file could not be written.
bool RemoveDesktopAssociation(const std::string& ext, const std::string& verb);
