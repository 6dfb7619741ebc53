#include "platform/devices/pfdevsimstate.h"
#include "platform/pfbytes.h"

#include <arpa/inet.h>
#include <netinet/in.h>

// The simulated media processor's state: which bridges exist, which lines
// are open and in which bridge, and what each IP line was told. Ids come
// from ranges of their own (IP lines above the phone lines, bridges apart
// from every line id) so that an id passed in the wrong place is refused
// rather than taken for another.
namespace pfdevsim {

namespace {

constexpr int32_t kPhoneLines = 2;
constexpr int32_t kFirstLine = kPhoneLines;
constexpr int32_t kFirstBridge = 100;
// Ids of each kind; also the most that can be alive at once (the bridge
// list of command 34 has room for 64).
constexpr int32_t kIds = 64;
// The result word of a refused or failed command.
constexpr int32_t kFailed = -1;

// Where the device answers the id of a creating command.
constexpr size_t kBridgeCreatedAt = 8;
constexpr size_t kLineBridgeAt = 12;
constexpr size_t kIpLineCreatedAt = 72;
constexpr size_t kPlaybackCreatedAt = 16;
constexpr size_t kBridgeListAt = 8;
constexpr size_t kBridgeCountAt = 264;

// The IP line record of command 19: local then remote end, each a family
// word (1: IPv6), an IPv4 address, an IPv6 address and a port word.
constexpr size_t kLocalEnd = 0;
constexpr size_t kRemoteEnd = 28;
constexpr size_t kEndIpv4 = 4;
constexpr size_t kEndIpv6 = 8;
constexpr size_t kEndPort = 24;
// The word after the two ends: which ways the line carries media.
constexpr size_t kDirection = 56;
// The stream settings of the voice (21) and voice-band-data (11) records.
constexpr size_t kModeCodec = 0;
constexpr size_t kModeTxPt = 4;
constexpr size_t kModePtime = 8;
constexpr size_t kVoipRxPt = 16;
// The delay word of the jitter buffer record (23).
constexpr size_t kJitterDelay = 8;

int32_t value(const PfSimMmpCommand& cmd, const char* name)
{
    auto it = cmd.values.find(name);
    return it == cmd.values.end() ? -1 : static_cast<int32_t>(it->second);
}

const std::vector<uint8_t>* record(const PfSimMmpCommand& cmd)
{
    auto it = cmd.blobs.find("record");
    return it != cmd.blobs.end() && value(cmd, "present") == 1 ? &it->second : nullptr;
}

bool isPhoneLine(int32_t line) { return line >= 0 && line < kPhoneLines; }

bool isOpen(const MmpModel& m, int32_t line) { return m.lines.count(line) != 0; }

// A phone line is always there, open or not; IP and playback lines only
// while open.
bool lineExists(const MmpModel& m, int32_t line) { return isPhoneLine(line) || isOpen(m, line); }

int32_t lineBridge(const MmpModel& m, int32_t line)
{
    auto it = m.lines.find(line);
    return it == m.lines.end() ? -1 : it->second.bridge;
}

// The next free id after the last one handed out, in [first, first + kIds);
// -1 when every one is alive.
template <typename Alive>
int32_t allocate(int32_t first, int32_t* last, Alive alive)
{
    const int32_t from = *last < first ? first - 1 : *last;
    for (int32_t i = 1; i <= kIds; ++i) {
        const int32_t id = first + (from - first + i) % kIds;
        if (!alive(id)) {
            *last = id;
            return id;
        }
    }
    return -1;
}

std::string endpoint(const std::vector<uint8_t>& rec, size_t end)
{
    char text[INET6_ADDRSTRLEN] = {};
    const bool v6 = pfLoadU32(rec.data() + end) == 1;
    inet_ntop(v6 ? AF_INET6 : AF_INET, rec.data() + end + (v6 ? kEndIpv6 : kEndIpv4), text, sizeof text);
    const std::string port = std::to_string(pfLoadU32(rec.data() + end + kEndPort));
    return v6 ? "[" + std::string(text) + "]:" + port : std::string(text) + ":" + port;
}

// The line's mode, and the stream settings of a voice or voice-band-data
// record.
void setMode(MmpModel& m, int32_t line, const char* mode, const std::vector<uint8_t>* rec, bool voip)
{
    auto it = m.lines.find(line);
    if (it == m.lines.end()) {
        return;
    }
    PfSimMmpLine& l = it->second;
    l.mode = mode;
    if (rec != nullptr) {
        l.codec = static_cast<int32_t>(pfLoadU32(rec->data() + kModeCodec));
        l.txPt = (*rec)[kModeTxPt];
        l.rxPt = voip ? (*rec)[kVoipRxPt] : l.txPt;
        l.ptime = static_cast<int32_t>(pfLoadU32(rec->data() + kModePtime));
    }
}

int32_t openLine(MmpModel& m, const char* kind, size_t at, uint8_t* block, int32_t* created)
{
    const int32_t id = allocate(kFirstLine, &m.lastLine, [&](int32_t i) { return m.lines.count(i) != 0; });
    if (id < 0) {
        return kFailed;
    }
    PfSimMmpLine& l = m.lines[id];
    l.id = id;
    l.kind = kind;
    pfStoreI32(block + at, id);
    *created = id;
    return 0;
}

// The command's own work once the ids it names are known to exist; a
// creating command fails when every id of its kind is alive.
int32_t apply(MmpModel& m, const PfSimMmpCommand& cmd, uint8_t* block, int32_t* created)
{
    const int32_t line = value(cmd, "line");
    const int32_t bridge = value(cmd, "bridge");
    switch (cmd.code) {
    case 3:
        // A line in no bridge: the query fails, which is an answer, not a
        // refusal.
        pfStoreI32(block + kLineBridgeAt, lineBridge(m, line));
        return lineBridge(m, line) >= 0 ? 0 : kFailed;
    case 4:
        for (auto& [id, l] : m.lines) {
            l.bridge = l.bridge == bridge ? -1 : l.bridge;
        }
        m.bridges.erase(bridge);
        return 0;
    case 5:
        m.lines[line].bridge = -1;
        return 0;
    case 6:
        m.lines[line].bridge = bridge;
        return 0;
    case 7: {
        const int32_t id = allocate(kFirstBridge, &m.lastBridge, [&](int32_t i) { return m.bridges.count(i) != 0; });
        if (id < 0) {
            return kFailed;
        }
        m.bridges.insert(id);
        pfStoreI32(block + kBridgeCreatedAt, id);
        *created = id;
        return 0;
    }
    case 8:
        if (m.lines.count(line) == 0) {
            m.lines[line].id = line;
            m.lines[line].kind = "phone";
        }
        return 0;
    case 16:
        m.lines.erase(line);
        return 0;
    case 19: {
        const int32_t result = openLine(m, "ip", kIpLineCreatedAt, block, created);
        if (const std::vector<uint8_t>* rec = record(cmd); result == 0 && rec != nullptr) {
            m.lines[*created].local = endpoint(*rec, kLocalEnd);
            m.lines[*created].remote = endpoint(*rec, kRemoteEnd);
            m.lines[*created].direction = static_cast<int32_t>(pfLoadU32(rec->data() + kDirection));
        }
        return result;
    }
    case 20:
        return openLine(m, "playback", kPlaybackCreatedAt, block, created);
    case 2:
        setMode(m, line, "foip", nullptr, false);
        return 0;
    case 11:
        setMode(m, line, "vbd", record(cmd), false);
        return 0;
    case 21:
        setMode(m, line, "voip", record(cmd), true);
        return 0;
    case 23:
        if (auto it = m.lines.find(line); it != m.lines.end() && record(cmd) != nullptr) {
            it->second.jitter = static_cast<int32_t>(pfLoadU32(record(cmd)->data() + kJitterDelay));
        }
        return 0;
    case 25:
        if (auto it = m.lines.find(line); it != m.lines.end()) {
            it->second.eventRxPt = value(cmd, "rx_pt");
            it->second.eventTxPt = value(cmd, "tx_pt");
        }
        return 0;
    case 34: {
        uint32_t n = 0;
        for (int32_t id : m.bridges) {
            pfStoreI32(block + kBridgeListAt + 4 * n++, id);
        }
        pfStoreU32(block + kBridgeCountAt, n);
        return 0;
    }
    default:
        return 0;
    }
}

// Whether every bridge and line the command names exists: a line to join or
// leave is open, the line to leave is in that bridge and a line to join in
// no other.
bool namesExist(const MmpModel& m, const PfSimMmpCommand& cmd)
{
    const int32_t line = value(cmd, "line");
    const int32_t bridge = value(cmd, "bridge");
    if (cmd.values.count("bridge") != 0 && m.bridges.count(bridge) == 0) {
        return false;
    }
    switch (cmd.code) {
    case 5:
        return isOpen(m, line) && lineBridge(m, line) == bridge;
    case 6:
        return isOpen(m, line) && (lineBridge(m, line) < 0 || lineBridge(m, line) == bridge);
    case 8:
        return isPhoneLine(line);
    case 16:
        return isOpen(m, line);
    default:
        return cmd.values.count("line") == 0 || lineExists(m, line);
    }
}

} // namespace

int32_t mmpModelRun(MmpModel& m, const PfSimMmpCommand& cmd, uint8_t* block, int32_t* created)
{
    *created = -1;
    const bool named = namesExist(m, cmd);
    const int32_t result = named ? apply(m, cmd, block, created) : kFailed;
    // Command 3 failing for a line in no bridge is the answer to the query.
    if (!named || (result != 0 && cmd.code != 3)) {
        m.refused.push_back(cmd);
    }
    return result;
}

void mmpModelAdopt(MmpModel& m, uint32_t code, int32_t created, const uint8_t* block)
{
    if (created < 0) {
        return;
    }
    const size_t at = code == 7 ? kBridgeCreatedAt : code == 19 ? kIpLineCreatedAt : kPlaybackCreatedAt;
    const int32_t given = pfLoadI32(block + at);
    if (given == created) {
        return;
    }
    if (code == 7) {
        m.bridges.erase(created);
        if (given >= 0) {
            m.bridges.insert(given);
        }
        return;
    }
    PfSimMmpLine l = m.lines[created];
    m.lines.erase(created);
    if (given >= 0 && m.lines.count(given) == 0) {
        l.id = given;
        m.lines[given] = l;
    }
}

} // namespace pfdevsim

using namespace pfdevsim;

PfSimMmpState pfSimMmpState()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    PfSimMmpState out;
    for (int32_t id : s.mmpModel.bridges) {
        out.bridges[id];
    }
    for (const auto& [id, l] : s.mmpModel.lines) {
        if (l.bridge >= 0) {
            out.bridges[l.bridge].push_back(id);
        }
    }
    out.lines = s.mmpModel.lines;
    out.refused = s.mmpModel.refused;
    return out;
}

void pfSimMmpResetState()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.mmpModel = MmpModel{};
}
