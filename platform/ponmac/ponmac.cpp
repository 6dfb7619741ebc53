/*
 * Keeps the PON MAC address as one text line in the state folder's pon_mac file. ponMacSet formats
 * six bytes as lowercase colon-separated hex with a line end and replaces the file. HbExtOamGetMac
 * reads the line back, strips the line end and accepts it only when it parses to exactly six
 * bytes.
 */
#include "platform/ponmac/ponmac.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/common/pfdir.h"
#include "platform/common/pfhex.h"

namespace {

constexpr size_t MAC_BYTES = 6;
// "aa:bb:cc:dd:ee:ff" and a line end.
constexpr size_t TEXT_MAX = 18;

}  // namespace

std::string ponMacPath()
{
    return pfStateDir() + "/pon_mac";
}

int HbExtOamGetMac(uint8_t* mac)
{
    // Zeroing first means every failure path leaves mac all zero.
    std::memset(mac, 0, MAC_BYTES);
    int fd = open(ponMacPath().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    char text[TEXT_MAX + 1] = {};
    ssize_t n = read(fd, text, TEXT_MAX);
    close(fd);
    if (n <= 0) {
        return -1;
    }
    text[n] = '\0';
    // The text is cut at the first CR or LF, so "aa:bb:cc:dd:ee:ff\n" parses without its line end.
    text[std::strcspn(text, "\r\n")] = '\0';
    std::vector<uint8_t> bytes;
    if (!pfHexParse(text, &bytes) || bytes.size() != MAC_BYTES) {
        return -1;
    }
    std::memcpy(mac, bytes.data(), MAC_BYTES);
    return 0;
}

int ponMacSet(const uint8_t* mac)
{
    std::string dir = pfStateDir();
    if (!pfPrivateDirReady(dir)) {
        return -1;
    }
    char text[TEXT_MAX + 1];
    // The result is always 17 characters plus a newline, so n is 18 for any address.
    int n = std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x\n", mac[0], mac[1], mac[2], mac[3],
                          mac[4], mac[5]);
    int fd = open(ponMacPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return -1;
    }
    bool written = write(fd, text, static_cast<size_t>(n)) == n;
    // An error from close also counts as a failed write.
    return close(fd) == 0 && written ? 0 : -1;
}
