#ifndef ZN_GATEWAY_TESTS_ENDPOINT_LINE_QUEUE_HELPERS_H
#define ZN_GATEWAY_TESTS_ENDPOINT_LINE_QUEUE_HELPERS_H

#include <sys/ipc.h>
#include <sys/msg.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "gateway/endpoint/queue/znmmpclientqueue.h"

// Messages of this process straight into the line event queue, past its send,
// each an event of `line` with `text`, until the queue takes no more; the
// number sent.
inline int fillLineQueue(int32_t line, const char* text)
{
    ZnMmpClientMsg filler{};
    filler.mtype = static_cast<long>(getpid());
    filler.body.line = line;
    filler.body.command = ZN_MMP_CLIENT_CMD_EVENT;
    std::strncpy(filler.body.text, text, ZN_MMP_CLIENT_TEXT_SIZE - 1);
    int sent = 0;
    while (msgsnd(znMmpClientQueueGetId(), &filler, ZN_MMP_CLIENT_MSG_SIZE, IPC_NOWAIT) == 0) {
        ++sent;
    }
    return sent;
}

// Takes up to `most` messages of this process out of the queue past its
// receive, as another reader would; the number taken.
inline int takeFromLineQueue(int most)
{
    ZnMmpClientMsg message{};
    int taken = 0;
    while (taken < most &&
           msgrcv(znMmpClientQueueGetId(), &message, ZN_MMP_CLIENT_MSG_SIZE, getpid(), IPC_NOWAIT) >= 0) {
        ++taken;
    }
    return taken;
}

// Everything of this process the queue holds or that waits for room in it,
// received and thrown away.
inline void drainLineQueue()
{
    ZnMmpClientMsg message{};
    while (znMmpClientQueueReceive(&message, 0) == ZN_MMP_CLIENT_RECV_OK) {
    }
}

#endif
