#include "gateway/endpoint/queue/znmmpclientqueue.h"

#include <sys/ipc.h>
#include <sys/msg.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "gateway/log/velcor_log.h"

namespace {

std::atomic<int> g_queueId{-1};

// A queue that cannot be opened leaves every line unregistered: said as an
// error naming the key (for ipcs and ipcrm), on the log and, once per cause,
// on stderr, which a person starting the gateway sees even while the log has
// no listener or a level that drops errors.
void reportUnusable(key_t key, const char* why)
{
    static std::mutex mutex;
    static std::string reported;
    char text[192];
    snprintf(text, sizeof text, "line event queue key 0x%08x cannot be used: %s", static_cast<unsigned>(key), why);
    VELCOR_LOG_ERROR("%s\n", text);
    std::lock_guard<std::mutex> lock(mutex);
    if (reported != text) {
        reported = text;
        fprintf(stderr, "%s\n", text);
    }
}

// Refuses a queue that another user made (it could read our digits and write
// hook events), and narrows one of ours that is open to others.
int checkQueue(int id)
{
    msqid_ds state{};
    if (msgctl(id, IPC_STAT, &state) != 0) {
        VELCOR_LOG_ERROR("Failed to read msq state | errno=%d [%s]\n", errno, strerror(errno));
        return -1;
    }
    if (state.msg_perm.uid != geteuid()) {
        char why[64];
        snprintf(why, sizeof why, "msq %d belongs to user %u, refused", id, static_cast<unsigned>(state.msg_perm.uid));
        reportUnusable(state.msg_perm.__key, why);
        return -1;
    }
    if ((state.msg_perm.mode & 0777) != ZN_MMP_CLIENT_QUEUE_MODE) {
        state.msg_perm.mode = static_cast<decltype(state.msg_perm.mode)>(
            (state.msg_perm.mode & ~0777u) | ZN_MMP_CLIENT_QUEUE_MODE);
        if (msgctl(id, IPC_SET, &state) != 0) {
            VELCOR_LOG_ERROR("Failed to narrow msq mode | errno=%d [%s]\n", errno, strerror(errno));
            return -1;
        }
    }
    return id;
}

} // namespace

key_t znMmpClientQueueKey()
{
    key_t key = ftok(ZN_MMP_CLIENT_KEY_PATH, ZN_MMP_CLIENT_KEY_PROJECT);
    if (key == -1) {
        VELCOR_LOG_ERROR("Failed to create msq | errno=%d [%s]\n", errno, strerror(errno));
        key = ZN_MMP_CLIENT_KEY_FALLBACK;
    }
    return key;
}

int znMmpClientQueueOpen()
{
    const key_t key = znMmpClientQueueKey();
    int id = msgget(key, IPC_CREAT | ZN_MMP_CLIENT_QUEUE_MODE);
    if (id < 0) {
        const int error = errno;
        char why[128];
        snprintf(why, sizeof why, "msgget errno=%d [%s]%s", error, strerror(error),
                 error == EACCES ? ", a queue of another user holds the key" : "");
        reportUnusable(key, why);
        return -1;
    }
    id = checkQueue(id);
    if (id >= 0) {
        g_queueId = id;
    }
    return id;
}

int znMmpClientQueueGetId()
{
    return g_queueId;
}

namespace {

// Messages the queue had no room for, oldest first, until it has: a sender
// never waits for the queue's reader, which may itself be waiting (for the
// termination manager's mutex, with a line's register command) for a lock
// the sender holds. Moved on, in order, by each send and by the reader before
// each receive; a message sent while others wait goes behind them. The mutex
// is the innermost lock of the line handling: taken under the manager's
// mutex, a line's hook mutex or its digit queue's, and nothing is taken or
// waited for under it (the reader's sleep lets it go).
//
// The reader never sleeps in the queue: a sender that finds it full could
// not wake it there. It sleeps on `changed`, which each send and each wake
// signal under the mutex, and takes from the queue only under the mutex, so
// no message goes into the queue between its look and its sleep unseen.
constexpr size_t kWaitingMost = ZN_MMP_CLIENT_WAITING_MOST;
// How soon the reader looks again while messages of ours wait for room that
// other processes' messages hold: nothing of ours tells when those leave.
constexpr std::chrono::milliseconds kWaitingPoll{20};
struct Waiting {
    std::mutex mutex;
    std::condition_variable changed;
    // A send or a wake since the reader last woke; cleared only by the
    // reader's wait, which then returns, so a wake that comes before the
    // reader sleeps still ends its next wait.
    bool news = false;
    ZnMmpClientMsg messages[kWaitingMost];
    size_t first = 0;
    size_t count = 0;
};
Waiting g_waiting;

// Under the waiting mutex.
void tellReader()
{
    g_waiting.news = true;
    g_waiting.changed.notify_all();
}

void logLost(const ZnMmpClientMsgBody& body, int error)
{
    VELCOR_LOG_ERROR("SEND MESSAGE FAILED!: LINEID %d   COMMAND %d   EVENT %s\n", body.line, body.command, body.text);
    VELCOR_LOG_ERROR("the msgsnd is failure errno :%d [%s]", error, strerror(error));
}

// One message into the queue without waiting: 0, or the errno of the failure
// (EAGAIN: no room now; ENOENT: no queue could be opened, its open said why).
// Opens the queue when nobody has yet, and once more when it was removed
// under us.
int sendNow(const ZnMmpClientMsg& message)
{
    for (int round = 0;; ++round) {
        int id = g_queueId;
        if (id < 0 && (id = znMmpClientQueueOpen()) < 0) {
            return ENOENT;
        }
        if (msgsnd(id, &message, ZN_MMP_CLIENT_MSG_SIZE, IPC_NOWAIT) == 0) {
            return 0;
        }
        const int error = errno;
        if ((error != EIDRM && error != EINVAL) || round == 1) {
            return error;
        }
        g_queueId.compare_exchange_strong(id, -1);
    }
}

// Under the waiting mutex: what waits goes into the queue while it has room.
// A message the queue refuses for another cause is lost, as one sent at once
// would be.
void moveWaiting()
{
    while (g_waiting.count > 0) {
        const ZnMmpClientMsg& message = g_waiting.messages[g_waiting.first];
        const int error = sendNow(message);
        if (error == EAGAIN) {
            return;
        }
        if (error != 0) {
            logLost(message.body, error);
        }
        g_waiting.first = (g_waiting.first + 1) % kWaitingMost;
        --g_waiting.count;
    }
}

void sendMessage(int32_t line, int32_t command, const char* text, uint32_t hookNumber, uint32_t call)
{
    ZnMmpClientMsg message{};
    message.mtype = static_cast<long>(getpid());
    message.body.line = line;
    message.body.command = command;
    message.body.hookNumber = hookNumber;
    message.body.call = call;
    if (text != nullptr) {
        strncpy(message.body.text, text, ZN_MMP_CLIENT_TEXT_SIZE - 1);
    }
    VELCOR_LOG_DEBUG("Recieved Event Params: LINEID %d   COMMAND %d   EVENT %s\n", line, command,
                     text != nullptr ? message.body.text : "Register");

    std::lock_guard<std::mutex> lock(g_waiting.mutex);
    tellReader();
    moveWaiting();
    if (g_waiting.count == 0) {
        const int error = sendNow(message);
        if (error != EAGAIN) {
            if (error != 0) {
                logLost(message.body, error);
            }
            return;
        }
        VELCOR_LOG_WARNING("line event queue full: line events wait in the gateway\n");
    } else if (g_waiting.count == kWaitingMost) {
        VELCOR_LOG_ERROR("line event queue full and %zu messages waiting: LINEID %d   COMMAND %d   EVENT %s dropped\n",
                         kWaitingMost, line, command, message.body.text);
        return;
    }
    g_waiting.messages[(g_waiting.first + g_waiting.count) % kWaitingMost] = message;
    ++g_waiting.count;
}

} // namespace

void mgcMmpClientSendEvent(int32_t line, int32_t command, const char* text)
{
    sendMessage(line, command, text, 0, 0);
}

void mgcMmpClientSendHookEvent(int32_t line, const char* text, uint32_t hookNumber)
{
    sendMessage(line, ZN_MMP_CLIENT_CMD_EVENT, text, hookNumber, 0);
}

void mgcMmpClientSendHeardEvent(int32_t line, const char* text, uint32_t call)
{
    sendMessage(line, ZN_MMP_CLIENT_CMD_EVENT, text, 0, call);
}

void znMmpClientQueueWake()
{
    std::lock_guard<std::mutex> lock(g_waiting.mutex);
    tellReader();
}

int znMmpClientQueueReceive(ZnMmpClientMsg* message, int wait)
{
    const long self = static_cast<long>(getpid());
    std::unique_lock<std::mutex> lock(g_waiting.mutex);
    for (int reopened = 0;;) {
        // Room this receive or another process made since the last send.
        moveWaiting();
        int id = g_queueId;
        if (id < 0 && (id = znMmpClientQueueOpen()) < 0) {
            return ZN_MMP_CLIENT_RECV_FAILED;
        }
        const ssize_t got = msgrcv(id, message, ZN_MMP_CLIENT_MSG_SIZE, self, MSG_NOERROR | IPC_NOWAIT);
        if (got >= 0) {
            // A short message leaves the rest of the body as it was: clear it.
            if (static_cast<size_t>(got) < ZN_MMP_CLIENT_MSG_SIZE) {
                memset(reinterpret_cast<char*>(&message->body) + got, 0, ZN_MMP_CLIENT_MSG_SIZE - got);
            }
            message->body.text[ZN_MMP_CLIENT_TEXT_SIZE - 1] = '\0';
            return ZN_MMP_CLIENT_RECV_OK;
        }
        const int error = errno;
        if (error == ENOMSG) {
            if (wait != 0) {
                const auto news = [] { return g_waiting.news; };
                if (g_waiting.count == 0) {
                    g_waiting.changed.wait(lock, news);
                } else {
                    g_waiting.changed.wait_for(lock, kWaitingPoll, news);
                }
                g_waiting.news = false;
            }
            // Back to the caller, which looks for its end before it asks
            // again.
            return ZN_MMP_CLIENT_RECV_NONE;
        }
        if ((error == EIDRM || error == EINVAL) && reopened++ == 0) {
            // The queue went away under us: the next round opens a new one,
            // once; a fresh queue that fails the same way is a real failure.
            VELCOR_LOG_WARNING("msq %d removed, opening it again\n", id);
            g_queueId.compare_exchange_strong(id, -1);
            continue;
        }
        VELCOR_LOG_ERROR("the msgrcv is failure errno :%d [%s]", error, strerror(error));
        return ZN_MMP_CLIENT_RECV_FAILED;
    }
}
