/*
 * Resolves the unit's state folder, and checks that a folder is private to this process's user.
 * The state folder comes from an environment variable with a fixed fallback.
 */
#include "platform/common/pfdir.h"

#include <cerrno>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

bool pfPrivateDirReady(const std::string& dir)
{
    // An existing entry is not an error here, because the lstat check below decides whether it is
    // acceptable.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat st;
    // lstat reports a symbolic link as a link, not a directory, so a link pointing at a directory
    // is refused.
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
        return false;
    }
    // Any group or other permission bit, for example mode 0750, makes the folder unacceptable.
    return (st.st_mode & 077) == 0;
}

std::string pfStateDir()
{
    const char* dir = std::getenv("PLATFORM_STATE_DIR");
    // An empty variable counts as unset.
    return dir != nullptr && dir[0] != '\0' ? dir : "/var/lib/platform";
}
