/*
 * Starts the WAN manager and serves its mipc requests. wan_init empties the state, reads the PON
 * MAC, raises the message-queue limit, creates lintaroSem and only then starts wan_if_scan_task,
 * because that task takes the semaphore for every slot it scans. Requests reach
 * lintaro_mipc_server_call through mipc_server_run's receive loop, one at a time. It checks the id
 * against REQUEST_SIZE, refuses short buffers, decodes the fields and calls the handler for the
 * id. Only id 0 runs under lintaroSem, so table commands and the scan task take turns on the same
 * semaphore.
 */
#include "wan/src/lintaro.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include <sys/resource.h>
#include <unistd.h>

#include "platform/osal/osal.h"
#include "platform/pfbytes.h"
#include "wan/src/lintaro_in.h"
#include "wan/src/wan_connect.h"
#include "wan/src/wan_diag.h"
#include "wan/src/wan_if.h"
#include "wan/src/wan_settings.h"

namespace {

// Shared by the scan task and the id 0 path. It stays null until wan_init creates it, so
// wan_sem_take and wan_sem_give depend on wan_init having succeeded.
OsSemId lintaroSem = nullptr;

// Returned by wan_init after a failed semaphore or task creation. The -1 for a missing PON MAC is
// checked before either.
constexpr int ERR_SEM_CREATE = 0x1305;
constexpr int ERR_TASK_CREATE = 0x1000;

// Message queues of any size may be made by the services this process talks to.
void liftMessageQueueLimit()
{
    rlimit limit;
    // If getrlimit fails, the limits are left as they are and start-up goes on.
    if (getrlimit(RLIMIT_MSGQUEUE, &limit) != 0) {
        return;
    }
    // The old hard limit is kept so that, if raising the hard limit is refused, the soft limit can
    // still be raised up to it.
    rlim_t hard = limit.rlim_max;
    limit.rlim_cur = RLIM_INFINITY;
    limit.rlim_max = RLIM_INFINITY;
    // Raising the hard limit needs privilege. If setrlimit refuses, the second call sets both
    // limits to the old hard value, and its result is ignored.
    if (setrlimit(RLIMIT_MSGQUEUE, &limit) != 0) {
        limit.rlim_cur = hard;
        limit.rlim_max = hard;
        setrlimit(RLIMIT_MSGQUEUE, &limit);
    }
}

}  // namespace

int wan_init()
{
    // The tables are emptied and the policy DNS file is removed first. A missing file only makes
    // std::remove return nonzero, which is ignored.
    wan_state_clear();
    std::remove(wan_policy_dns_file().c_str());
    // Without the PON interface's MAC, start-up stops with -1 before the semaphore or the task
    // exists.
    if (wan_get_if_hwaddr(wan_pon_ifname().c_str(), wan_pon_mac()) != 0) {
        WAN_FAILED_AT("wan_get_if_hwaddr");
        return -1;
    }
    liftMessageQueueLimit();
    if (osSemCreate(&lintaroSem, "/LintaroSem", 1, 0, 1) != 0) {
        std::printf("%s()-%d: Failed to create LINTARO semaphore.\n", __func__, __LINE__);
        return ERR_SEM_CREATE;
    }
    OsTaskId task = 0;
    // The task is created last, after the semaphore it takes. Its handle is not kept.
    if (osTaskCreate(&task, "LintaroScanThread", wan_if_scan_task, nullptr, 0, 80, 10240) != 0) {
        std::printf("%s()-%d: Failed to create LINTARO if scan task.\n", __func__, __LINE__);
        return ERR_TASK_CREATE;
    }
    return 0;
}

int lintaro_init()
{
    return wan_init();
}

void wan_sem_take()
{
    // Every take in this file is followed by a give on the same path, with no return in between.
    osSemTake(lintaroSem, 1);
}

void wan_sem_give()
{
    osSemGive(lintaroSem);
}

void wan_if_scan_task(void*)
{
    // Each pass waits, then scans slots 1 through WAN_SLOT_MAX. The semaphore is held for one slot
    // at a time and given back before the 500 pause, so requests can get in between slots rather
    // than only after a whole pass.
    for (;;) {
        osTaskDelay(10000);
        for (int N = 1; N <= WAN_SLOT_MAX; ++N) {
            wan_sem_take();
            wan_if_scan(N);
            wan_sem_give();
            osTaskDelay(500);
        }
    }
}

uint32_t WAN_keltoapi_common_locked(wan_api_cmd cmd, wan_api_cmd* out)
{
    wan_sem_take();
    uint32_t result = WAN_keltoapi_common(cmd, out);
    wan_sem_give();
    return result;
}

namespace {

// The record of each request id, by id (the command, the six words of the
// VoIP binding, the four of a ping, the diagnostic request, the dump's word
// and command line): a request shorter than its record is refused before
// any of it is read.
constexpr uint32_t REQUEST_SIZE[] = {sizeof(wan_api_cmd), 6 * 4, 4 * 4, sizeof(wan_diag_req), 4 + 128};

// A failed send is only printed. Nothing is retried, and the request's effect stays in place.
void reply(mipc_sender* sender, int32_t id, const void* record, uint32_t size)
{
    if (mipc_response_msg(sender, id, record, size) != 0) {
        std::printf("%s: failed to send response message\n", "lintaro_mipc_server_call");
    }
}

// A short request runs nothing and changes nothing; the ids that answer
// say so with the code of a refused value.
void refuseShort(mipc_sender* sender, int32_t id, uint32_t len)
{
    // The caller has already checked the id's range, so REQUEST_SIZE[id] is within the array.
    std::printf("%s: request %d of %u bytes is shorter than its %u: refused\n", "lintaro_mipc_server_call",
                static_cast<int>(id), static_cast<unsigned>(len), static_cast<unsigned>(REQUEST_SIZE[id]));
    // Only ids 0 and 1 ever answer, so only they get a refusal, in the same shape as their normal
    // replies. A short request for ids 2 to 4 is only printed.
    if (id == 0) {
        wan_api_reply refused{};
        refused.ret = static_cast<int32_t>(WAN_ERR_VALUE);
        reply(sender, 0, &refused, sizeof refused);
    } else if (id == 1) {
        uint8_t refused[4];
        pfStoreI32(refused, static_cast<int32_t>(WAN_ERR_VALUE));
        reply(sender, 1, refused, sizeof refused);
    }
}

}  // namespace

void lintaro_mipc_server_call(mipc_sender* sender, int32_t id, uint8_t* buffer, uint32_t len)
{
    // std::size(REQUEST_SIZE) is 5, so any id outside 0..4 gets neither a reply nor a printed
    // line.
    if (id < 0 || id >= static_cast<int32_t>(std::size(REQUEST_SIZE))) {
        return;
    }
    // For example, id 1 with len 20 is below 24 and is refused. A longer buffer is accepted, and
    // its extra bytes are ignored.
    if (len < REQUEST_SIZE[id]) {
        refuseShort(sender, id, len);
        return;
    }
    switch (id) {
    case 0: {
        wan_api_cmd cmd;
        // memcpy reads the record whatever the alignment of the mipc buffer.
        std::memcpy(&cmd, buffer, sizeof cmd);
        wan_api_reply answer{};
        answer.ret = static_cast<int32_t>(WAN_keltoapi_common_locked(cmd, &answer.out));
        reply(sender, 0, &answer, sizeof answer);
        break;
    }
    case 1: {
        uint32_t w[6];
        for (int i = 0; i < 6; ++i) {
            // The six words are read at offsets 0 to 20, in the byte order pfLoadU32 uses.
            w[i] = pfLoadU32(buffer + 4 * i);
        }
        uint8_t answer[4];
        pfStoreI32(answer, static_cast<int32_t>(WAN_keltoapi_voip_bind(w[0], w[1], w[2], w[3], w[4], w[5])));
        reply(sender, 1, answer, sizeof answer);
        break;
    }
    // Ids 2 and 3 send no reply and run without lintaroSem, unlike id 0.
    case 2:
        WAN_keltoapi_ping_remote(pfLoadU32(buffer), pfLoadU32(buffer + 4), pfLoadU32(buffer + 8),
                                 pfLoadU32(buffer + 12));
        break;
    case 3: {
        wan_diag_req req;
        std::memcpy(&req, buffer, sizeof req);
        WAN_keltoapi_diag_connect(req);
        break;
    }
    case 4: {
        char cmdline[128];
        // The command line starts after the 4-byte word. Its last byte is forced to NUL, so
        // sys_kmsg_dump gets a terminated string of at most 127 characters.
        std::memcpy(cmdline, buffer + 4, sizeof cmdline);
        cmdline[sizeof cmdline - 1] = '\0';
        sys_kmsg_dump(pfLoadU32(buffer), cmdline);
        break;
    }
    default:
        break;
    }
}

void mipc_server_run()
{
    mipc_receive_loop_len(lintaro_mipc_server_call);
}
