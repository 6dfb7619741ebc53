#include "management/src/kelto_dispatch.h"

#include <cstdio>

#include "management/src/kelto_messages.h"
#include "platform/pfbytes.h"
#include "platform/trace/systrace.h"

void kelto_mipc_server_call(mipc_sender* sender, int32_t id, uint8_t* buffer)
{
    const KeltoMessage* message = keltoMessageFind(id);
    if (message == nullptr || message->adapter == nullptr) {
        return;
    }
    uint8_t reply[KELTO_REPLY_MAX] = {};
    int32_t result;
    {
        // The request's trace lines are written once, and before its answer,
        // so that whoever asked finds them in the trace.
        SysTraceBatch trace;
        result = message->adapter(*message, buffer, reply);
    }
    if (message->replyLength == 0) {
        return;
    }
    pfStoreI32(reply, result);
    if (mipc_response_msg(sender, id, reply, message->replyLength) != 0) {
        std::printf("%s: failed to send response message\n", "kelto_mipc_server_call");
    }
}

void mipc_server_run()
{
    mipc_receive_loop(kelto_mipc_server_call);
}
