#ifndef ZN_PLATFORM_SHELL_PFRUN_H
#define ZN_PLATFORM_SHELL_PFRUN_H

#include <string>

// How a tool run ended: exited with a code, or killed by a signal (timedOut
// when that was the time limit's kill).
struct PfRunResult {
    int exited;
    int exitCode;
    int signalNumber;
    int timedOut;
};

// Runs argv[0] with the arguments argv[1..] (NULL-terminated) and waits for
// it. No shell: arguments reach the program as they are. The program is
// looked up in the folder named by PLATFORM_TOOLS_DIR first (where tests and
// the simulated platform put the tools this machine lacks), then on PATH.
// Standard input is /dev/null. Returns 0 when the program ran (its result is
// in result), -1 when it could not be started. With a time limit (ms, 0 for
// none) the program runs in a process group of its own: past the limit the
// group is interrupted (SIGINT, so a tool such as ping still reports), and
// a second later killed.
int pfRun(const char* const* argv, PfRunResult* result, int timeoutMs = 0);

// The same, collecting what the program writes on standard output (at most
// maxOutput bytes are kept; the rest is read and dropped).
int pfRunCapture(const char* const* argv, std::string* output, PfRunResult* result,
                 size_t maxOutput = 64 * 1024, int timeoutMs = 0);

#endif
