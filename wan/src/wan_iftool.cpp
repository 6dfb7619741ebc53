// Which running processes are a connection's own DHCP client or dialler:
// processes of this manager's user whose command line is the tool's, for
// this connection (a dialler's also in this network namespace). Pid files outlive their clients and pids are reused, so
// a number alone names nobody.

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "wan/src/wan_if.h"
#include "wan/src/wan_settings.h"

namespace {

// The whole of a small /proc file opened relative to the process's folder.
bool readProcFile(int folder, const char* name, std::string* text)
{
    const int fd = openat(folder, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char chunk[512];
    ssize_t n = 0;
    while (text->size() < 8192 && (n = read(fd, chunk, sizeof chunk)) > 0) {
        text->append(chunk, static_cast<size_t>(n));
    }
    close(fd);
    return n >= 0;
}

// The real user id of the "Uid:" line; false when it cannot be read.
bool realUid(const std::string& status, uid_t* uid)
{
    const size_t at = status.find("\nUid:");
    if (at == std::string::npos) {
        return false;
    }
    const char* digits = status.c_str() + at + 5;
    char* end = nullptr;
    const unsigned long value = std::strtoul(digits, &end, 10);
    if (end == digits || (*end != '\t' && *end != ' ')) {
        return false;
    }
    *uid = static_cast<uid_t>(value);
    return true;
}

// The arguments of process pid when it runs as our user, else none. The
// owner is the process's real user id: the owner of its /proc files is root
// for any process that made itself non-dumpable. Both files are read
// through one handle of the process's folder, which stops answering once
// that process is gone, so they never come from two processes of one pid.
std::vector<std::string> ownProcessArgs(int pid)
{
    const int folder = open(("/proc/" + std::to_string(pid)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return {};
    }
    std::string status;
    std::string text;
    uid_t uid = 0;
    const bool ours = readProcFile(folder, "status", &status) && realUid(status, &uid) && uid == geteuid() &&
                      readProcFile(folder, "cmdline", &text);
    close(folder);
    std::vector<std::string> args;
    for (size_t at = 0; ours && at < text.size();) {
        const size_t end = text.find('\0', at);
        args.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return args;
}

// Where tool stands in args: the tool itself, or the script a shell runs
// (0 or 1); args.size() when it is neither.
size_t toolAt(const std::vector<std::string>& args, const char* tool)
{
    for (size_t i = 0; i < args.size() && i < 2; ++i) {
        const size_t slash = args[i].rfind('/');
        if ((slash == std::string::npos ? args[i] : args[i].substr(slash + 1)) == tool) {
            return i;
        }
    }
    return args.size();
}

// Whether process pid lives in our network namespace: an interface name
// names another interface in another one. A namespace that cannot be read
// counts as ours, so that a dialler is never taken for another's.
bool inOurNetwork(int pid)
{
    struct stat ours {};
    struct stat theirs {};
    const std::string theirPath = "/proc/" + std::to_string(pid) + "/ns/net";
    if (stat("/proc/self/ns/net", &ours) != 0 || stat(theirPath.c_str(), &theirs) != 0) {
        return true;
    }
    return ours.st_dev == theirs.st_dev && ours.st_ino == theirs.st_ino;
}

}  // namespace

int wan_dhcpc_pid(const char* name)
{
    if (!wan_if_named(name)) {
        return -1;
    }
    const std::string pidFile = wan_pid_file(name);
    int pid = -1;
    if (wan_get_pid(pidFile.c_str(), &pid) != 0 || pid == -1) {
        return -1;
    }
    const std::vector<std::string> args = ownProcessArgs(pid);
    const size_t tool = toolAt(args, "udhcpc");
    bool namedInterface = false;
    bool namedPidFile = false;
    for (size_t i = tool + 1; i + 1 < args.size(); ++i) {
        namedInterface |= args[i] == "-i" && args[i + 1] == name;
        namedPidFile |= args[i] == "-p" && args[i + 1] == pidFile;
    }
    return namedInterface && namedPidFile ? pid : -1;
}

std::vector<int> wan_dialler_pids(const char* name)
{
    std::vector<int> pids;
    DIR* proc = wan_if_named(name) ? opendir("/proc") : nullptr;
    if (proc == nullptr) {
        return pids;
    }
    while (const dirent* e = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (end == e->d_name || *end != '\0' || pid <= 0) {
            continue;
        }
        const std::vector<std::string> args = ownProcessArgs(static_cast<int>(pid));
        const size_t tool = toolAt(args, "pppoe-connect");
        if (tool + 1 < args.size() && args[tool + 1] == name && inOurNetwork(static_cast<int>(pid))) {
            pids.push_back(static_cast<int>(pid));
        }
    }
    closedir(proc);
    return pids;
}
