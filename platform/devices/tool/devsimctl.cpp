// devsim-ctl: works the device simulator of a running program through its
// control channel.
//
//   devsim-ctl [-s SOCKET] COMMAND [ARG...]
//
// SOCKET defaults to PLATFORM_DEVSIM_SOCKET. The channel's answer is printed;
// the exit status is 0 for "ok", 1 for an error answer, 2 for a usage or
// connection failure.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/devices/pfdevsimcommands.h"

namespace {

int usage()
{
    std::string commands;
    for (const PfDevSimCommand& c : PF_DEVSIM_COMMANDS) {
        commands += (commands.empty() ? "" : ", ") + std::string(c.name);
        if (!c.words.empty()) {
            commands += " " + std::string(c.words);
        }
    }
    std::fprintf(stderr, "usage: devsim-ctl [-s SOCKET] COMMAND [ARG...]\ncommands: %s\n", commands.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* path = std::getenv("PLATFORM_DEVSIM_SOCKET");
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "-s") == 0) {
        path = argv[2];
        first = 3;
    }
    if (first >= argc) {
        return usage();
    }
    if (path == nullptr || path[0] == '\0') {
        std::fprintf(stderr, "devsim-ctl: no simulator socket: set PLATFORM_DEVSIM_SOCKET or give -s SOCKET\n");
        return 2;
    }
    std::string command;
    for (int i = first; i < argc; ++i) {
        command += (i > first ? " " : "") + std::string(argv[i]);
    }
    command += '\n';

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::strlen(path) >= sizeof address.sun_path) {
        std::fprintf(stderr, "devsim-ctl: socket path too long: %s\n", path);
        return 2;
    }
    std::strcpy(address.sun_path, path);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        write(fd, command.data(), command.size()) != static_cast<ssize_t>(command.size())) {
        std::fprintf(stderr, "devsim-ctl: %s: %s\n", path, std::strerror(errno));
        return 2;
    }
    std::string reply;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) {
        reply.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    std::fputs(reply.c_str(), stdout);
    return reply.rfind("ok", 0) == 0 ? 0 : reply.empty() ? 2 : 1;
}
