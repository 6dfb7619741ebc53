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
    int lines[2] = {-1, -1};
};

Pair pair;

bool joined(int line, int other)
{
    return pair.bridge >= 0 && ((pair.lines[0] == line && pair.lines[1] == other) ||
                                (pair.lines[0] == other && pair.lines[1] == line));
}

// The lines taken out of the bridge and closed, the bridge destroyed, as
// the call records undo a line's join.
void release(int32_t bridge, const int* lines, int count)
{
    for (int i = 0; i < count; ++i) {
        velcor_media_conf_bridge_leave(bridge, lines[i]);
        velcor_media_port_close_line(lines[i]);
    }
    velcor_media_conf_bridge_destroy(bridge);
}

} // namespace

int velcor_call_pair_join(int line, int other)
{
    std::lock_guard<std::mutex> lock(velcor_call_line_mutex());
    if (joined(line, other)) {
        return 0;
    }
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
            for (int j = 0; j <= i; ++j) {
                if (j < i) {
                    velcor_media_conf_bridge_leave(bridge, lines[j]);
                }
                if (opened[j] != 0) {
                    velcor_media_port_close_line(lines[j]);
                }
            }
            velcor_media_conf_bridge_destroy(bridge);
            return -1;
        }
    }
    pair.bridge = bridge;
    pair.lines[0] = line;
    pair.lines[1] = other;
    VELCOR_LOG_DEBUG("lines %d and %d speak in bridge %d", line, other, static_cast<int>(bridge));
    return 0;
}

void velcor_call_pair_leave(int line, int other)
{
    std::lock_guard<std::mutex> lock(velcor_call_line_mutex());
    if (!joined(line, other)) {
        return;
    }
    VELCOR_LOG_DEBUG("lines %d and %d leave bridge %d", line, other, static_cast<int>(pair.bridge));
    release(pair.bridge, pair.lines, 2);
    velcor_call_line_released(line);
    velcor_call_line_released(other);
    pair = Pair{};
}

int velcor_call_pair_holds(int line)
{
    return pair.bridge >= 0 && (pair.lines[0] == line || pair.lines[1] == line) ? 1 : 0;
}
