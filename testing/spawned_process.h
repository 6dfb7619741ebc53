#ifndef ZN_TESTING_SPAWNED_PROCESS_H
#define ZN_TESTING_SPAWNED_PROCESS_H

// Helpers for tests that run programs as real processes: a scratch folder
// that disappears with the test, and a child process started with extra
// environment variables and its output in a file.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/deadline.h"
#include "testing/read_file.h"
#include "testing/wait_bounds.h"

extern char** environ;

namespace zntest {

// The current environment plus env, whose variables replace those of the
// same name: the environment a child is started with.
inline std::vector<std::string> environmentWith(const std::vector<std::pair<std::string, std::string>>& env)
{
    std::vector<std::string> text;
    for (char** e = environ; *e != nullptr; ++e) {
        bool replaced = false;
        for (const auto& [key, value] : env) {
            replaced = replaced || std::strncmp(*e, (key + "=").c_str(), key.size() + 1) == 0;
        }
        if (!replaced) {
            text.emplace_back(*e);
        }
    }
    for (const auto& [key, value] : env) {
        text.push_back(key + "=" + value);
    }
    return text;
}

class ScratchDir {
public:
    ScratchDir()
    {
        char pattern[] = "/tmp/zn-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        path_ = made != nullptr ? made : "";
    }
    ~ScratchDir()
    {
        if (!path_.empty()) {
            nftw(path_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
        }
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    static int removeEntry(const char* path, const struct stat*, int, FTW*)
    {
        remove(path);
        return 0;
    }
    std::string path_;
};

// Polls cond every 10 ms until it holds or the bound has passed (by default
// that of a program's start): readiness, never a measure of speed.
template <typename Cond>
bool waitFor(Cond cond, int boundMs = kStartMs)
{
    for (Deadline deadline(boundMs); !cond();) {
        const int wait = deadline.nextWaitMs();
        if (wait <= 0) {
            return cond();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(wait, 10)));
    }
    return true;
}

class SpawnedProcess {
public:
    SpawnedProcess() = default;
    ~SpawnedProcess() { stop(); }
    SpawnedProcess(const SpawnedProcess&) = delete;
    SpawnedProcess& operator=(const SpawnedProcess&) = delete;

    // Starts argv[0] with the current environment plus env (replacing
    // variables of the same name); stdout and stderr go to outputPath when
    // given. False when fork fails.
    bool start(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
               const std::string& outputPath = "")
    {
        std::vector<std::string> envText = environmentWith(env);
        std::vector<std::string> command = emulator(argv.empty() ? std::string() : argv[0]);
        command.insert(command.end(), argv.begin(), argv.end());
        std::vector<char*> args;
        for (const auto& a : command) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : envText) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        std::fflush(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            if (!outputPath.empty()) {
                int fd = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                if (fd >= 0) {
                    dup2(fd, 1);
                    dup2(fd, 2);
                }
            }
            execve(args[0], args.data(), envp.data());
            _exit(127);
        }
        return pid_ > 0;
    }

    pid_t pid() const { return pid_; }

    // Waits for the child to end by itself; its wait status, or -1.
    int wait()
    {
        if (pid_ <= 0) {
            return -1;
        }
        int status = 0;
        pid_t done;
        do {
            done = waitpid(pid_, &status, 0);
        } while (done < 0 && errno == EINTR);
        pid_ = -1;
        return done < 0 ? -1 : status;
    }

    void stop()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            wait();
        }
    }

    // A cross build runs its test programs under an emulator (qemu-user),
    // which does not follow an exec into another foreign binary: the
    // programs a test starts go under the same emulator, whose argument
    // vector the build gives blank-separated. Only the programs of this build
    // are foreign: host tools (a shell, scripts) run as they are; one that
    // starts a program of this build in its turn (a switch of user) puts
    // these words before it.
    static std::vector<std::string> emulator([[maybe_unused]] const std::string& program)
    {
        std::vector<std::string> words;
#ifdef ZN_TEST_EMULATOR
        if (program.rfind(std::string(ZN_BINARY_DIR) + "/", 0) != 0) {
            return words;
        }
        std::istringstream text(ZN_TEST_EMULATOR);
        for (std::string word; text >> word;) {
            words.push_back(word);
        }
#endif
        return words;
    }

private:
    pid_t pid_ = -1;
};

}  // namespace zntest

#endif
