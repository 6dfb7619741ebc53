#include "platform/shell/pfrun.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <algorithm>
#include <chrono>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The path to execute: a name with a slash as it is, else the tools folder's
// copy when it has one, else the name for execvp's PATH search.
std::string resolve(const char* name)
{
    if (std::strchr(name, '/') != nullptr) {
        return name;
    }
    if (const char* dir = std::getenv("PLATFORM_TOOLS_DIR"); dir != nullptr && *dir != '\0') {
        std::string candidate = std::string(dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return name;
}

// In the child: only async-signal-safe calls until exec.
[[noreturn]] void execChild(const std::string& path, const char* const* argv, int stdoutFd, bool ownGroup)
{
    if (ownGroup) {
        setpgid(0, 0);
    }
    const int devNull = open("/dev/null", O_RDWR);
    if (devNull >= 0) {
        dup2(devNull, STDIN_FILENO);
        if (stdoutFd < 0) {
            dup2(devNull, STDOUT_FILENO);
        }
    }
    if (stdoutFd >= 0) {
        dup2(stdoutFd, STDOUT_FILENO);
    }
    execvp(path.c_str(), const_cast<char* const*>(argv));
    _exit(127);
}

using Clock = std::chrono::steady_clock;

// How long a tool past its limit has, after an interrupt, to finish (a ping
// prints its summary) before its group is killed.
constexpr auto kGrace = std::chrono::seconds(1);

// The time limit of one run: past it the tool's group is interrupted, and
// killed once the grace is over too.
struct Limit {
    pid_t group;
    Clock::time_point deadline;
    bool interrupted = false;

    // Milliseconds until the next step, at least 0; a step due now is
    // taken first. -1 once the group was killed.
    int nextMs(PfRunResult* result)
    {
        if (Clock::now() >= deadline) {
            if (interrupted) {
                kill(-group, SIGKILL);
                return -1;
            }
            kill(-group, SIGINT);
            interrupted = true;
            result->timedOut = 1;
            deadline = Clock::now() + kGrace;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        return left > 0 ? static_cast<int>(left) : 0;
    }
};

void record(int status, PfRunResult* result)
{
    result->exited = WIFEXITED(status) ? 1 : 0;
    result->exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result->signalNumber = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// Within a limit, the child's end is watched through a pid descriptor where
// the kernel has them, else in short steps.
int waitFor(pid_t child, PfRunResult* result, Limit* limit)
{
    int status = 0;
    if (limit != nullptr) {
        const int handle = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
        pid_t done = 0;
        int left = 0;
        while ((done = waitpid(child, &status, WNOHANG)) == 0 && (left = limit->nextMs(result)) >= 0) {
            if (handle >= 0) {
                pollfd p{handle, POLLIN, 0};
                poll(&p, 1, left);
            } else {
                usleep(static_cast<useconds_t>(std::min(left, 10) * 1000));
            }
        }
        if (handle >= 0) {
            close(handle);
        }
        if (limit->interrupted) {
            // Whatever the tool started goes with it. The group's number
            // cannot have been reused: its members keep it taken.
            kill(-child, SIGKILL);
        }
        if (done > 0) {
            record(status, result);
            return 0;
        }
        if (done < 0 && errno != EINTR) {
            return -1;
        }
    }
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    record(status, result);
    return 0;
}

int run(const char* const* argv, std::string* output, PfRunResult* result, size_t maxOutput, int timeoutMs)
{
    if (argv == nullptr || argv[0] == nullptr || result == nullptr) {
        return -1;
    }
    result->timedOut = 0;
    const std::string path = resolve(argv[0]);
    int pipeFds[2] = {-1, -1};
    if (output != nullptr && pipe2(pipeFds, O_CLOEXEC) != 0) {
        return -1;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const pid_t child = fork();
    if (child < 0) {
        if (output != nullptr) {
            close(pipeFds[0]);
            close(pipeFds[1]);
        }
        return -1;
    }
    if (child == 0) {
        execChild(path, argv, pipeFds[1], timeoutMs > 0);
    }
    Limit limitAt{child, deadline};
    Limit* limit = timeoutMs > 0 ? &limitAt : nullptr;
    if (limit != nullptr) {
        // Also here, so the group exists before any signal to it.
        setpgid(child, child);
    }
    if (output != nullptr) {
        close(pipeFds[1]);
        output->clear();
        char buffer[4096];
        for (;;) {
            if (limit != nullptr) {
                const int left = limit->nextMs(result);
                if (left < 0) {
                    break;
                }
                pollfd p{pipeFds[0], POLLIN, 0};
                const int ready = poll(&p, 1, left);
                if (ready < 0 && errno == EINTR) {
                    continue;
                }
                if (ready == 0) {
                    continue;  // the next step of the limit is due
                }
                if (ready < 0) {
                    break;
                }
            }
            const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            const size_t room = maxOutput - output->size();
            output->append(buffer, static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room);
        }
        close(pipeFds[0]);
    }
    return waitFor(child, result, limit);
}

} // namespace

int pfRun(const char* const* argv, PfRunResult* result, int timeoutMs)
{
    return run(argv, nullptr, result, 0, timeoutMs);
}

int pfRunCapture(const char* const* argv, std::string* output, PfRunResult* result, size_t maxOutput, int timeoutMs)
{
    return output == nullptr ? -1 : run(argv, output, result, maxOutput, timeoutMs);
}
