/*
 * Closes a phone line in the media layer only when no call record and no line pair holds it, with
 * the check and the close done under the shared line mutex.
 */
#include "gateway/call/velcor_call_hold.h"

#include "gateway/call/velcor_call.h"
#include "gateway/call/velcor_call_lock.h"
#include "gateway/call/velcor_call_pair.h"
#include "gateway/log/velcor_log.h"
#include "media/voice/velcor_media_port.h"

std::mutex& velcor_call_line_mutex()
{
    // A function-local static is built once, thread-safely, on first use, so every caller locks
    // the same mutex.
    static std::mutex mutex;
    return mutex;
}

void velcor_call_close_line_unless_held(int line)
{
    std::lock_guard<std::mutex> lock(velcor_call_line_mutex());
    if (velcor_call_find_by_line(line) != nullptr || velcor_call_pair_holds(line) != 0) {
        VELCOR_LOG_DEBUG("line %d stays open in its call", line);
        return;
    }
    velcor_media_port_close_line(line);
}
