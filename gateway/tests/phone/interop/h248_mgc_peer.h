#ifndef ZN_GATEWAY_TESTS_PHONE_INTEROP_H248_MGC_PEER_H
#define ZN_GATEWAY_TESTS_PHONE_INTEROP_H248_MGC_PEER_H

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

// The shared independent controller (h248-mgc) as a child process, driven
// through its line protocol: commands on its standard input, one event per
// line on its standard output. Lines are kept so a test can look back.
class H248MgcPeer {
public:
    static std::string tool() { return std::string(ZN_SHARED_DIR) + "/tools/h248-mgc"; }

    // Starts it on ip:2944 (with a log of every datagram when logFile is
    // given); false when it cannot run or never says ready.
    bool start(const std::string& ip, const std::string& logFile = "")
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
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            if (logFile.empty()) {
                execl(path.c_str(), path.c_str(), "--ip", ip.c_str(), "--port", "2944", static_cast<char*>(nullptr));
            } else {
                execl(path.c_str(), path.c_str(), "--ip", ip.c_str(), "--port", "2944", "--log", logFile.c_str(),
                      static_cast<char*>(nullptr));
            }
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = out[0];
        return pid_ > 0 && !waitLine("ready\t", 30000).empty();
    }

    ~H248MgcPeer()
    {
        if (input_ >= 0) {
            command("quit");
            close(input_);
        }
        if (pid_ > 0) {
            int status = 0;
            for (int i = 0; i < 200 && waitpid(pid_, &status, WNOHANG) == 0; ++i) {
                usleep(10000);
            }
            if (waitpid(pid_, &status, WNOHANG) == 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
        }
        if (output_ >= 0) {
            close(output_);
        }
    }

    void command(const std::string& line)
    {
        const std::string text = line + "\n";
        (void)!write(input_, text.data(), text.size());
    }

    // The next line after the last one taken that holds every part; "" at
    // the bound (generous: the bound only ends a test that failed).
    std::string waitLine(const std::string& part, int boundMs = 20000) { return waitLine(std::vector<std::string>{part}, boundMs); }

    std::string waitLine(const std::vector<std::string>& parts, int boundMs = 20000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
        for (;;) {
            while (taken_ < lines_.size()) {
                const std::string& line = lines_[taken_++];
                bool all = true;
                for (const std::string& part : parts) {
                    all = all && line.find(part) != std::string::npos;
                }
                if (all) {
                    return line;
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !readMore(static_cast<int>(left.count()))) {
                return "";
            }
        }
    }

    // Waits until at least count lines so far hold every part; those lines.
    std::vector<std::string> waitLines(const std::vector<std::string>& parts, size_t count, int boundMs = 20000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
        for (;;) {
            std::vector<std::string> found;
            for (const std::string& line : lines_) {
                bool all = true;
                for (const std::string& part : parts) {
                    all = all && line.find(part) != std::string::npos;
                }
                if (all) {
                    found.push_back(line);
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (found.size() >= count || left.count() <= 0 || !readMore(static_cast<int>(left.count()))) {
                return found;
            }
        }
    }

    // Every line so far, for a failure message.
    std::string transcript() const
    {
        std::string text;
        for (const std::string& line : lines_) {
            text += line + "\n";
        }
        return text;
    }

private:
    bool readMore(int boundMs)
    {
        pollfd p{output_, POLLIN, 0};
        if (poll(&p, 1, boundMs) != 1) {
            return false;
        }
        char buffer[8192];
        const ssize_t n = read(output_, buffer, sizeof buffer);
        if (n <= 0) {
            return false;
        }
        partial_.append(buffer, static_cast<size_t>(n));
        size_t newline;
        while ((newline = partial_.find('\n')) != std::string::npos) {
            lines_.push_back(partial_.substr(0, newline));
            partial_.erase(0, newline + 1);
        }
        return true;
    }

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string partial_;
    std::vector<std::string> lines_;
    size_t taken_ = 0;
};

#endif
