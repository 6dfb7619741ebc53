#include "gateway/call/velcor_call_pair.h"

#include "gateway/call/velcor_call.h"
#include "gateway/call/velcor_call_lock.h"
#include "gateway/log/velcor_log.h"
#include "media/voice/velcor_media.h"
#include "media/voice/velcor_media_port.h"
#include "unitstate/tavgw_line.h"

namespace {

struct Pair {
    int32_t bridge = -1; // -1: no pair
    int lines[2] = {-1, -1}; // -1 once a line has left
    bool leftOver = false;   // its leave was refused: what it holds goes at the next try
    // Whether its release closes a line: not one a refused join found open
    // (off hook), which stays open for its tones and digits.
    bool closes[2] = {true, true};
};

Pair pair;

bool joined(int line, int other)
{
    return pair.bridge >= 0 && !pair.leftOver && ((pair.lines[0] == line && pair.lines[1] == other) ||
                                (pair.lines[0] == other && pair.lines[1] == line));
}

// Under the line lock: the pair's lines out of its bridge and closed, their
// call states released, and the bridge destroyed, every step tried. A line
// the bridge keeps stays the pair's, open, and the bridge with it; a bridge
// the media processor will not destroy stays the pair's with no line. 0, or
// -1 with what the media processor kept in the pair for a later try.
int releaseLocked()
{
    for (int i = 0; i < 2; ++i) {
        int& line = pair.lines[i];
        if (line < 0) {
            continue;
        }
        if (velcor_media_conf_bridge_leave(pair.bridge, line) != 0) {
            VELCOR_LOG_ERROR("the media processor keeps line %d in bridge %d", line, static_cast<int>(pair.bridge));
            continue;
        }
        if (pair.closes[i]) {
            velcor_media_port_close_line(line);
            velcor_call_line_released(line);
        }
        line = -1;
    }
    if (pair.lines[0] >= 0 || pair.lines[1] >= 0) {
        pair.leftOver = true;
        return -1;
    }
    if (velcor_media_conf_bridge_destroy(pair.bridge) != 0) {
        VELCOR_LOG_ERROR("the media processor keeps bridge %d of the two lines", static_cast<int>(pair.bridge));
        pair.leftOver = true;
        return -1;
    }
    pair = Pair{};
    return 0;
}

// Under the line lock: a join of the two lines refused at lines[refused],
// undone: the lines before it leave the bridge, a line the join opened is
// closed again, and the bridge is destroyed. A bridge the media processor
// will not destroy stays the pair's, with any line whose leave it refused
// (open), left over for the next try, as a refused leave leaves them; its
// let-go closes only a line the join opened.
void undoJoinLocked(int32_t bridge, const int lines[2], const uint8_t opened[2], int refused)
{
    Pair kept;
    kept.bridge = bridge;
    for (int j = 0; j <= refused; ++j) {
        if (j < refused && velcor_media_conf_bridge_leave(bridge, lines[j]) != 0) {
            VELCOR_LOG_ERROR("the media processor keeps line %d in bridge %d", lines[j], static_cast<int>(bridge));
            kept.lines[j] = lines[j];
            kept.closes[j] = opened[j] != 0;
        } else if (opened[j] != 0) {
            velcor_media_port_close_line(lines[j]);
        }
    }
    if (velcor_media_conf_bridge_destroy(bridge) != 0) {
        VELCOR_LOG_ERROR("the media processor keeps bridge %d of the two lines", static_cast<int>(bridge));
        kept.leftOver = true;
        pair = kept;
        return;
    }
    // The destroy took out a line whose leave was refused: closed now where
    // the join opened it.
    for (int j = 0; j < refused; ++j) {
        if (kept.lines[j] >= 0 && opened[j] != 0)
            velcor_media_port_close_line(lines[j]);
    }
}

} // namespace

int velcor_call_pair_join(int line, int other)
{
    std::lock_guard<std::mutex> lock(velcor_call_line_mutex());
    if (joined(line, other)) {
        return 0;
    }
    velcor_call_pair_release_left_over_locked();
    if (pair.bridge >= 0 || line == other || !tavgw_line_is_valid(line) || !tavgw_line_is_valid(other)) {
        VELCOR_LOG_WARNING("lines %d and %d cannot be joined", line, other);
        return -1;
    }
    // A line that another call's bridge holds would be taken from that call
    // without the call knowing.
    for (const int l : {line, other}) {
        if (velcor_call_find_by_line(l) != nullptr) {
            VELCOR_LOG_WARNING("line %d is in a call: it cannot join line %d", l, l == line ? other : line);
            return -1;
        }
    }
    const int32_t bridge = velcor_media_conf_bridge_create();
    if (bridge < 0) {
        return -1;
    }
    // A refused join undoes what it did: the lines that joined leave, and a
    // line is closed again only where the join opened it (an off-hook line
    // stays open for its tones and digits).
    const int lines[2] = {line, other};
    uint8_t opened[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        if (velcor_media_port_open_line(lines[i], &opened[i]) != 0) {
            VELCOR_LOG_WARNING("unable to open local line %d", lines[i]);
        }
        if (velcor_media_conf_bridge_join(bridge, lines[i]) != 0) {
            VELCOR_LOG_ERROR("line %d cannot join bridge %d", lines[i], static_cast<int>(bridge));
            undoJoinLocked(bridge, lines, opened, i);
            return -1;
        }
    }
    pair.bridge = bridge;
    pair.lines[0] = line;
    pair.lines[1] = other;
    VELCOR_LOG_DEBUG("lines %d and %d speak in bridge %d", line, other, static_cast<int>(bridge));
    return 0;
}

int velcor_call_pair_leave(int line, int other)
{
    std::lock_guard<std::mutex> lock(velcor_call_line_mutex());
    // A pair one of whose lines left already is still these two lines'.
    const auto ours = [&](int l) { return l < 0 || l == line || l == other; };
    if (pair.bridge < 0 || (pair.lines[0] < 0 && pair.lines[1] < 0) || !ours(pair.lines[0]) || !ours(pair.lines[1])) {
        return 0;
    }
    VELCOR_LOG_DEBUG("lines %d and %d leave bridge %d", line, other, static_cast<int>(pair.bridge));
    return releaseLocked();
}

int velcor_call_pair_release_left_over_locked()
{
    return pair.leftOver ? releaseLocked() : 0;
}

int velcor_call_pair_release_left_over()
{
    std::lock_guard<std::mutex> lock(velcor_call_line_mutex());
    return velcor_call_pair_release_left_over_locked();
}

int velcor_call_pair_holds(int line)
{
    return pair.bridge >= 0 && (pair.lines[0] == line || pair.lines[1] == line) ? 1 : 0;
}
