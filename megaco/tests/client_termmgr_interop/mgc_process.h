/*
 * Runs the h248-mgc tool as a child process joined to the test by two pipes. start forks and execs
 * the tool; a reader thread splits its standard output into lines stored under a mutex; command
 * writes tab-separated lines to its standard input; lines, waitCount and transcript read the
 * stored lines. start must succeed before command is used, because input_ stays -1 until then. The
 * destructor works in a fixed order: send "quit" and close the input, reap or kill the child, and
 * only then join the reader, whose read returns 0 once the child's output end closes.
 */
#ifndef ZN_MEGACO_TESTS_CLIENT_TERMMGR_INTEROP_MGC_PROCESS_H
#define ZN_MEGACO_TESTS_CLIENT_TERMMGR_INTEROP_MGC_PROCESS_H

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The shared independent controller (h248-mgc) as a child process: its
// standard input stays open (it ends at end of input), and a reader thread
// keeps every line it prints.
class MgcProcess {
public:
    static std::string tool() { return std::string(ZN_SHARED_DIR) + "/tools/h248-mgc"; }
    // Only execute permission is checked, so a tool that exists but cannot be executed counts as
    // unavailable.
    static bool available() { return access(tool().c_str(), X_OK) == 0; }

    // Listens on ip:2944 (its mId mid when given); false when it cannot run
    // or never says ready.
    bool start(const std::string& ip, const std::string& mid = "")
    {
        int in[2];
        int out[2];
        // O_CLOEXEC keeps the original pipe descriptors from surviving exec in the child; the dup2
        // copies on 0 and 1 lack that flag, so only standard input and output stay open in the
        // tool.
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
            return false;
        }
        const std::string path = tool();
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            if (mid.empty()) {
                execl(path.c_str(), path.c_str(), "--ip", ip.c_str(), "--port", "2944", static_cast<char*>(nullptr));
            } else {
                execl(path.c_str(), path.c_str(), "--ip", ip.c_str(), "--port", "2944", "--mid", mid.c_str(),
                      static_cast<char*>(nullptr));
            }
            // Reached only when execl fails; _exit ends the child without running the parent's
            // cleanup.
            _exit(127);
        }
        // The parent must close its copies of the child's ends. With out[1] still open here the
        // reader would never see end of file, and with in[0] open the tool would never see its
        // input end.
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = out[0];
        reader_ = std::thread([this] { readLines(); });
        // Returns false when fork failed (pid_ not positive) or when no line starting "ready\t"
        // arrives within 30000 ms; the reader thread is started in either case, so the destructor
        // still has to run.
        return pid_ > 0 && waitCount("ready\t", 1, 30000) == 1;
    }

    ~MgcProcess()
    {
        if (input_ >= 0) {
            (void)!write(input_, "quit\n", 5);
            close(input_);
        }
        if (pid_ > 0) {
            int status = 0;
            // Polls up to 300 times at 10 ms intervals, about 3 s, for the child to exit after
            // "quit"; a child still running after that is killed and waited for without a bound.
            for (int i = 0; i < 300 && waitpid(pid_, &status, WNOHANG) == 0; ++i) {
                usleep(10000);
            }
            if (waitpid(pid_, &status, WNOHANG) == 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
        }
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

    // The lines printed so far that start with prefix and hold part.
    std::vector<std::string> lines(const std::string& prefix, const std::string& part = "")
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> found;
        for (const std::string& line : lines_) {
            // rfind at position 0 tests that the line starts with prefix; the default empty part
            // matches every line.
            if (line.rfind(prefix, 0) == 0 && line.find(part) != std::string::npos) {
                found.push_back(line);
            }
        }
        return found;
    }

    // Waits until count such lines were printed; how many there are.
    size_t waitCount(const std::string& prefix, size_t count, int boundMs = 20000, const std::string& part = "")
    {
        // Re-counts matching lines every 20 ms until count is reached or boundMs passes. The
        // returned n can be below count after a timeout, so callers compare it;
        // waitCount("ready\t", 1, 30000) returns 1 as soon as the ready line appears.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
        size_t n = 0;
        while ((n = lines(prefix, part).size()) < count && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return n;
    }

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
    void readLines()
    {
        std::string partial;
        char buffer[8192];
        for (;;) {
            const ssize_t n = read(output_, buffer, sizeof buffer);
            if (n <= 0) {
                return;
            }
            // A read may end mid-line, so bytes wait in partial until a newline arrives. The
            // newline is dropped from the stored line, and text still lacking one when the pipe
            // closes is never stored.
            partial.append(buffer, static_cast<size_t>(n));
            size_t newline;
            while ((newline = partial.find('\n')) != std::string::npos) {
                // The lock is taken per line, so lines and waitCount on the test thread never read
                // lines_ while it grows.
                std::lock_guard<std::mutex> lock(mutex_);
                lines_.push_back(partial.substr(0, newline));
                partial.erase(0, newline + 1);
            }
        }
    }

    // A value of -1 means not started; the destructor skips each step whose descriptor or pid is
    // still -1.
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    // Grows for the life of the object; lines and transcript always scan it from the start.
    std::vector<std::string> lines_;
};

#endif
