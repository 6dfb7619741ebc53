#ifndef ZN_TESTING_DEVSIM_ASK_H
#define ZN_TESTING_DEVSIM_ASK_H

#include <cerrno>
#include <cstring>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace zntest {

// One command on the device simulator's control channel at socket, sent as
// devsim-ctl sends it but from the test itself: a test that works the
// simulator after every step pays no program start for each. The answer
// ("ok" or "error ..." first), or why the channel was not reached.
inline std::string devsimAsk(const std::string& socket, const std::string& command)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socket.size() >= sizeof address.sun_path) {
        return "devsim: socket path too long: " + socket;
    }
    socket.copy(address.sun_path, socket.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const std::string line = command + "\n";
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        const std::string reason = std::strerror(errno);
        if (fd >= 0) {
            close(fd);
        }
        return "devsim: " + socket + ": " + reason;
    }
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        answer.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return answer;
}

} // namespace zntest

#endif
