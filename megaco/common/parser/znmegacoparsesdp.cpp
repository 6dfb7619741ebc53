#include <cstring>

#include "megaco/common/parser/znmegacoparsegrammar.h"
#include "sdp/znsdpparse.h"

// Local and Remote bodies: the octet string is unescaped, trimmed and cut into
// session descriptions at every "v=" that starts a line; each piece goes to
// the SDP parser and is appended to the stream.
namespace znmegacoparse {

namespace {

bool isBlank(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
}

// The start of the next session description after from, or end.
char* nextDescription(char* from, char* end)
{
    for (char* q = from; q + 2 < end; ++q) {
        if (q[0] == '\n' && (q[1] == 'v' || q[1] == 'V') && q[2] == '=') {
            return q + 1;
        }
    }
    return end;
}

bool parsePiece(Ctl& c, ZnMegacoStreamDescriptor* stream, char* piece, char* end, bool local)
{
    const char saved = *end;
    *end = '\0';
    ZnSdpMsg msg;
    uint32_t consumed = 0;
    int32_t status = 0;
    const bool parsed = znSdpMsgConstructParseA(&msg, piece, &consumed, &status, c.alloc) != nullptr;
    *end = saved;
    if (!parsed) {
        return false;
    }
    for (char* q = piece + consumed; q < end; ++q) {
        if (!isBlank(*q)) {
            znSdpMsgDestruct(&msg);
            return false;
        }
    }
    if (local) {
        znMegacoStreamDescriptorAddLocalMove(stream, &msg);
    } else {
        znMegacoStreamDescriptorAddRemoteMove(stream, &msg);
    }
    return true;
}

} // namespace

bool addSdp(Ctl& c, ZnMegacoStreamDescriptor* stream, std::string_view body, bool local)
{
    static constexpr char kVersion[] = "v=0\n";
    constexpr uint32_t kPrefix = sizeof kVersion - 1;
    size_t b = 0;
    size_t e = body.size();
    while (b < e && isBlank(body[b])) {
        ++b;
    }
    while (e > b && isBlank(body[e - 1])) {
        --e;
    }
    if (b == e) {
        if (local) {
            znMegacoStreamDescriptorSetLocalEmpty(stream);
        } else {
            znMegacoStreamDescriptorSetRemoteEmpty(stream);
        }
        return true;
    }
    // Room for the version line in front, the unescaped text, a LF and a NUL.
    const uint32_t size = static_cast<uint32_t>(kPrefix + (e - b) + 2);
    char small[512];
    char* buffer = small;
    if (size > sizeof small) {
        buffer = static_cast<char*>(znAllocAllocate(c.alloc, size));
        znMegacoModelCheckAlloc(buffer, "addSdp");
    }
    char* out = buffer + kPrefix;
    for (size_t i = b; i < e; ++i) {
        if (body[i] == '\\' && i + 1 < e && body[i + 1] == '}') {
            ++i;
        }
        *out++ = body[i];
    }
    *out++ = '\n';
    *out = '\0';
    char* start = buffer + kPrefix;
    if (*start != 'v' && *start != 'V') {
        start = buffer;
        std::memcpy(start, kVersion, kPrefix);
    }
    bool ok = true;
    for (char* piece = start; ok && piece < out;) {
        char* next = nextDescription(piece + 1, out);
        ok = parsePiece(c, stream, piece, next, local);
        piece = next;
    }
    if (buffer != small) {
        znAllocDeallocate(c.alloc, size, buffer);
    }
    return ok || c.scan.semantic("SDP parse failed");
}

} // namespace znmegacoparse
