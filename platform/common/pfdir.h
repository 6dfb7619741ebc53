#ifndef ZN_PLATFORM_COMMON_PFDIR_H
#define ZN_PLATFORM_COMMON_PFDIR_H

#include <string>

// Folders the stand-ins keep their files in.

// Makes dir (mode 0700) when it is missing; true when it is a real folder
// (not a link) owned by this process's user and closed to everyone else.
bool pfPrivateDirReady(const std::string& dir);

// The simulated unit's state folder (configuration database, traces):
// PLATFORM_STATE_DIR, or "/var/lib/platform".
std::string pfStateDir();

#endif
