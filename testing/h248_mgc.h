#ifndef ZN_TESTING_H248_MGC_H
#define ZN_TESTING_H248_MGC_H

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testing/deadline.h"
#include "testing/spawned_process.h"
#include "testing/wait_bounds.h"

namespace zntest {

// The shared independent controller (h248-mgc) as a child process, driven
// through its line protocol: commands on its standard input (it ends at end
// of input), one event per line on its standard output. A reader thread keeps
// every line, so a test can wait for the next one that matches or look back
// over all of them.
class H248Mgc {
public:
    static std::string tool() { return std::string(ZN_SHARED_DIR) + "/tools/h248-mgc"; }
    static bool available() { return access(tool().c_str(), X_OK) == 0; }

    H248Mgc() = default;
    H248Mgc(const H248Mgc&) = delete;
    H248Mgc& operator=(const H248Mgc&) = delete;

    // Listens on ip:2944, with further options of its own (such as
    // {"--log", file} or {"--mid", mid}); false when it cannot run or never
    // says ready.
    bool start(const std::string& ip, const std::vector<std::string>& options = {})
    {
        int in[2];
        int out[2];
        if (pipe2(in, O_CLOEXEC) != 0) {
            return false;
        }
        if (pipe2(out, O_CLOEXEC) != 0) {
            close(in[0]);
            close(in[1]);
            return false;
        }
        const std::string path = tool();
        std::vector<std::string> args{path, "--ip", ip, "--port", "2944"};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        // The controller compiles itself into $TMPDIR on its first run; the
        // build folder keeps that cache, so the suite leaves nothing in /tmp.
        const std::string cache = std::string(ZN_BINARY_DIR) + "/h248-mgc-cache";
        mkdir(cache.c_str(), 0700);
        std::vector<std::string> env = environmentWith({{"TMPDIR", cache}});
        std::vector<char*> envp;
        for (std::string& entry : env) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            execve(path.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = out[0];
        if (pid_ < 0) {
            return false;
        }
        reader_ = std::thread([this] { readLines(); });
        return waitCount("ready\t", 1, kStartMs) == 1;
    }

    ~H248Mgc()
    {
        if (input_ >= 0) {
            command("quit");
            close(input_);
        }
        if (pid_ > 0) {
            int status = 0;
            for (int i = 0; i < 300 && waitpid(pid_, &status, WNOHANG) == 0; ++i) {
                usleep(10000);
            }
            if (waitpid(pid_, &status, WNOHANG) == 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
        }
        stop_ = true;
        if (reader_.joinable()) {
            reader_.join();
        }
        if (output_ >= 0) {
            close(output_);
        }
    }

    // One command line of its protocol (fields separated by tabs).
    void command(const std::string& line)
    {
        const std::string text = line + "\n";
        (void)!write(input_, text.data(), text.size());
    }

    // The next line after the last one taken this way that holds every part;
    // "" at the bound (generous: the bound only ends a test that failed) or
    // once the controller has ended.
    std::string waitLine(const std::string& part, int boundMs = kAnswerMs)
    {
        return waitLine(std::vector<std::string>{part}, boundMs);
    }

    std::string waitLine(const std::vector<std::string>& parts, int boundMs = kAnswerMs)
    {
        std::string found;
        waitUntil(boundMs, [&] {
            while (taken_ < lines_.size()) {
                const std::string& line = lines_[taken_++];
                if (holdsAll(line, parts)) {
                    found = line;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    // Waits until at least count lines so far hold every part; those lines.
    std::vector<std::string> waitLines(const std::vector<std::string>& parts, size_t count, int boundMs = kAnswerMs)
    {
        std::vector<std::string> found;
        waitUntil(boundMs, [&] {
            found.clear();
            for (const std::string& line : lines_) {
                if (holdsAll(line, parts)) {
                    found.push_back(line);
                }
            }
            return found.size() >= count;
        });
        return found;
    }

    // The lines printed so far that start with prefix and hold part.
    std::vector<std::string> lines(const std::string& prefix, const std::string& part = "")
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return linesLocked(prefix, part);
    }

    // Waits until count lines that start with prefix and hold part were
    // printed; how many there are.
    size_t waitCount(const std::string& prefix, size_t count, int boundMs = kAnswerMs, const std::string& part = "")
    {
        size_t n = 0;
        waitUntil(boundMs, [&] {
            n = linesLocked(prefix, part).size();
            return n >= count;
        });
        return n;
    }

    // Every line so far, for a failure message.
    std::string transcript()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::string text;
        for (const std::string& line : lines_) {
            text += line + "\n";
        }
        return text;
    }

private:
    static bool holdsAll(const std::string& line, const std::vector<std::string>& parts)
    {
        for (const std::string& part : parts) {
            if (line.find(part) == std::string::npos) {
                return false;
            }
        }
        return true;
    }

    std::vector<std::string> linesLocked(const std::string& prefix, const std::string& part) const
    {
        std::vector<std::string> found;
        for (const std::string& line : lines_) {
            if (line.rfind(prefix, 0) == 0 && line.find(part) != std::string::npos) {
                found.push_back(line);
            }
        }
        return found;
    }

    // Runs done under the lock each time a line arrives, until it holds, the
    // bound passes or the controller's output ends.
    template <typename Done>
    void waitUntil(int boundMs, Done done)
    {
        Deadline deadline(boundMs);
        std::unique_lock<std::mutex> lock(mutex_);
        while (!done() && !ended_) {
            const int wait = deadline.nextWaitMs();
            if (wait <= 0) {
                return;
            }
            arrived_.wait_for(lock, std::chrono::milliseconds(wait));
        }
    }

    // Polls with a short bound so the destructor can stop it even when some
    // other process still holds the pipe's writing end.
    void readLines()
    {
        std::string partial;
        char buffer[8192];
        while (!stop_) {
            pollfd p{output_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) {
                continue;
            }
            const ssize_t n = read(output_, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            partial.append(buffer, static_cast<size_t>(n));
            size_t newline;
            std::lock_guard<std::mutex> lock(mutex_);
            while ((newline = partial.find('\n')) != std::string::npos) {
                lines_.push_back(partial.substr(0, newline));
                partial.erase(0, newline + 1);
            }
            arrived_.notify_all();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
        arrived_.notify_all();
    }

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::atomic<bool> stop_{false};
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::string> lines_;
    size_t taken_ = 0;
    bool ended_ = false;
};

} // namespace zntest

#endif
