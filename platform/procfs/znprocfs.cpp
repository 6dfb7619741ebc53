/*
 * Opens kernel text files from a root folder held in a function-local static string that defaults
 * to "/proc".
 */
#include "platform/procfs/znprocfs.h"

#include <string>

namespace {

std::string& root()
{
    static std::string folder = "/proc";
    return folder;
}

} // namespace

FILE* znProcfsOpen(const char* name)
{
    const std::string path = root() + "/" + name;
    return std::fopen(path.c_str(), "re");
}

void znProcfsSetRoot(const char* folder)
{
    root() = folder != nullptr ? folder : "/proc";
}
