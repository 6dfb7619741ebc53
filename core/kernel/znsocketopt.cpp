/*
 * Wraps setsockopt and getsockopt for the multicast interface, loop, TTL and group membership, the
 * type of service and the socket buffer sizes. Each wrapper returns 1 on success and 0 on failure.
 * Byte-sized options go through one pair of helpers at the IP level and int options through
 * another at the socket level. Joining and leaving a group share one function that builds the log
 * text. Each error is saved from errno right after the failing call, before any message is
 * formatted.
 */
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "core/kernel/znnetlog.h"
#include "core/kernel/znsocket.h"

// Socket options; failures (and some successes) are told on the default log
// with the socket's local port.

namespace {

std::string prefix(const ZnSocket* socket)
{
    // Reads the socket's local port each time a message is built, so the message shows the port
    // bound at that moment.
    return "ZnSocket(Port = " + std::to_string(znSocketGetLocalPort(socket)) + "): ";
}

std::string dotted(uint32_t address)
{
    char text[16];
    // Copied into the returned string before the local buffer goes out of scope.
    return znIpv4ToString(address, text);
}

int setByte(ZnSocket* socket, int option, uint8_t value)
{
    // Used for the byte-sized options at the IP level; on failure errno is left for the caller to
    // report.
    return setsockopt(*socket, IPPROTO_IP, option, &value, sizeof(value)) == 0 ? 1 : 0;
}

int getByte(ZnSocket* socket, int option, uint8_t* value)
{
    socklen_t length = sizeof(*value);
    return getsockopt(*socket, IPPROTO_IP, option, value, &length) == 0 ? 1 : 0;
}

int setInt(ZnSocket* socket, int option, int value)
{
    // Socket-level int options. Unlike the IP-level setters, no caller here logs a failure from
    // these.
    return setsockopt(*socket, SOL_SOCKET, option, &value, sizeof(value)) == 0 ? 1 : 0;
}

int getInt(ZnSocket* socket, int option, int* value)
{
    socklen_t length = sizeof(*value);
    return getsockopt(*socket, SOL_SOCKET, option, value, &length) == 0 ? 1 : 0;
}

int membership(ZnSocket* socket, int option, uint32_t group, uint32_t interfaceAddress, const char* done,
               const char* failed)
{
    // Zero-initialised, so any field of ip_mreq not set below stays 0.
    ip_mreq request{};
    request.imr_multiaddr.s_addr = group;
    request.imr_interface.s_addr = interfaceAddress;
    const int ok = setsockopt(*socket, IPPROTO_IP, option, &request, sizeof(request)) == 0;
    // Saved at once, because building the strings below may change errno.
    const int error = errno;
    std::string text = prefix(socket);
    if (ok) {
        text += done;
    } else {
        char head[128];
        // failed is a format that takes the error number and then its text, as both callers pass
        // it.
        std::snprintf(head, sizeof(head), failed, error, znSocketErrorText(error));
        text += head;
    }
    // Both outcomes end with the group and the interface on an indented second line.
    text += "\n  " + dotted(group) + ":" + dotted(interfaceAddress) + ".";
    // Success is logged at INFO4 and failure as an error.
    znNetLogf(ok ? ZN_LOG_INFO4 : ZN_LOG_ERROR, "%s", text.c_str());
    return ok;
}

} // namespace

int znSocketSetMulticastInterface(ZnSocket* socket, uint32_t interfaceAddress)
{
    in_addr address{};
    address.s_addr = interfaceAddress;
    const int ok = setsockopt(*socket, IPPROTO_IP, IP_MULTICAST_IF, &address, sizeof(address)) == 0;
    // Saved before the strings are built, as in the membership helper.
    const int error = errno;
    std::string text = prefix(socket);
    if (ok) {
        text += "Set multicast interface to  ";
    } else {
        char head[128];
        std::snprintf(head, sizeof(head), "Failed to set multicast interface (Error = %i, %s ) to ", error,
                      znSocketErrorText(error));
        text += head;
    }
    text += dotted(interfaceAddress) + ":.";
    znNetLogf(ok ? ZN_LOG_INFO4 : ZN_LOG_ERROR, "%s", text.c_str());
    return ok;
}

int znSocketSetMulticastLoop(ZnSocket* socket, int on)
{
    // Any nonzero on is sent as 1.
    if (setByte(socket, IP_MULTICAST_LOOP, on != 0 ? 1 : 0)) {
        return 1;
    }
    const int error = errno;
    znNetLogf(ZN_LOG_ERROR, "%sFailed to set multicast loop %s  (Error = %i, %s).", prefix(socket).c_str(),
              on != 0 ? "on" : "off", error, znSocketErrorText(error));
    return 0;
}

int znSocketGetMulticastLoop(ZnSocket* socket, int* on)
{
    uint8_t value = 0;
    if (!getByte(socket, IP_MULTICAST_LOOP, &value)) {
        return 0;
    }
    *on = value != 0 ? 1 : 0;
    return 1;
}

int znSocketSetMulticastTtl(ZnSocket* socket, uint8_t ttl)
{
    if (setByte(socket, IP_MULTICAST_TTL, ttl)) {
        return 1;
    }
    const int error = errno;
    znNetLogf(ZN_LOG_ERROR, "%sFailed to set multicast TTL to %i  (Error = %i, %s).", prefix(socket).c_str(), ttl,
              error, znSocketErrorText(error));
    return 0;
}

int znSocketGetMulticastTtl(ZnSocket* socket, uint8_t* ttl)
{
    // Nothing is logged on failure, unlike in the setter.
    return getByte(socket, IP_MULTICAST_TTL, ttl);
}

int znSocketSetTypeOfService(ZnSocket* socket, uint8_t tos)
{
    if (setByte(socket, IP_TOS, tos)) {
        return 1;
    }
    const int error = errno;
    // A failure here is only a warning, and the byte is printed in hex.
    znNetLogf(ZN_LOG_WARNING, "%sFailed to set type of service to %08X (Error = %i, %s).", prefix(socket).c_str(),
              tos, error, znSocketErrorText(error));
    return 0;
}

int znSocketGetTypeOfService(ZnSocket* socket, uint8_t* tos)
{
    return getByte(socket, IP_TOS, tos);
}

int znSocketJoinMulticastGroup(ZnSocket* socket, uint32_t group, uint32_t interfaceAddress)
{
    return membership(socket, IP_ADD_MEMBERSHIP, group, interfaceAddress, "Joined multicast group: ",
                      "Failed to join multicast group (Error = %i, %s): ");
}

int znSocketLeaveMulticastGroup(ZnSocket* socket, uint32_t group, uint32_t interfaceAddress)
{
    return membership(socket, IP_DROP_MEMBERSHIP, group, interfaceAddress, "Left multicast group: ",
                      "Failed to leave multicast group (Error = %i, %s): ");
}

int znSocketSetReceiveBufferSize(ZnSocket* socket, int bytes)
{
    // Returns the raw result; nothing is logged.
    return setInt(socket, SO_RCVBUF, bytes);
}

int znSocketSetSendBufferSize(ZnSocket* socket, int bytes)
{
    return setInt(socket, SO_SNDBUF, bytes);
}

int znSocketGetReceiveBufferSize(ZnSocket* socket, int* bytes)
{
    return getInt(socket, SO_RCVBUF, bytes);
}

int znSocketGetSendBufferSize(ZnSocket* socket, int* bytes)
{
    return getInt(socket, SO_SNDBUF, bytes);
}
