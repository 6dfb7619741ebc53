#ifndef ZN_GATEWAY_ENDPOINT_QUEUE_ZNMMPCLIENTQUEUE_H
#define ZN_GATEWAY_ENDPOINT_QUEUE_ZNMMPCLIENTQUEUE_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

// The line event message and the System V queue that carries it from the line
// event handling to the line endpoint client's "Wex Client" thread. Any thread
// may send, holding any lock: a send never waits. While the queue is full (or
// messages of the process still wait for room) the message waits in the
// process, behind those, and goes into the queue in order as room comes, at
// the next send or receive; at most ZN_MMP_CLIENT_WAITING_MOST (1024) wait,
// and one more is dropped with an error logged. The reader may itself wait,
// handling a line's register command, for the termination manager's mutex,
// which a sender may hold or wait for: no sender waits for the reader. The
// reader waits for messages in the process, where every send wakes it, the
// ones that find the queue full too: what waits for room reaches it once
// room comes, whatever the reader was doing when it began to wait.
//
// The queue is private to the gateway's user (mode 0600) and every message is
// typed with the sending process's id; the receiver takes only messages of its
// own process id, so no other process on the unit can inject hook events or
// read dialled digits, and a message left behind by another process can never
// sit in front of ours.

// Commands of the line event message.
enum : int32_t {
    ZN_MMP_CLIENT_CMD_REGISTER = 0,
    ZN_MMP_CLIENT_CMD_EVENT = 1,
    ZN_MMP_CLIENT_CMD_UNREGISTER = 2,
};

constexpr size_t ZN_MMP_CLIENT_TEXT_SIZE = 28;
constexpr size_t ZN_MMP_CLIENT_WAITING_MOST = 1024;
// The message body after the type word: what msgsnd and msgrcv are told.
constexpr size_t ZN_MMP_CLIENT_MSG_SIZE = 44;

// The queue key: ftok of this path with this project id, or the fixed key
// when ftok fails (the file is missing).
constexpr const char* ZN_MMP_CLIENT_KEY_PATH = "/etc/xml_params/velcor.xml";
constexpr int ZN_MMP_CLIENT_KEY_PROJECT = 97;
constexpr key_t ZN_MMP_CLIENT_KEY_FALLBACK = 0x610c023a;
constexpr int ZN_MMP_CLIENT_QUEUE_MODE = 0600;

// The body is fixed: 32-bit little-endian words and the text, 44 bytes. The
// type word in front of it is the platform's long, as the queue calls want it.
// A hook event ("of", "on") carries the number of its hook change, counted per
// line by the line handling (0 for every other message): the termination
// tells by it whether a state report already covered the change. What the
// line heard (a key, a tone) carries the line's call count when it was heard
// (0 for every other message): the endpoint client's owner drops it once the
// line has left that call.
struct ZnMmpClientMsgBody {
    int32_t line;
    int32_t command;
    char text[ZN_MMP_CLIENT_TEXT_SIZE];
    uint32_t hookNumber;
    uint32_t call;
};
static_assert(sizeof(ZnMmpClientMsgBody) == ZN_MMP_CLIENT_MSG_SIZE);
static_assert(offsetof(ZnMmpClientMsgBody, line) == 0);
static_assert(offsetof(ZnMmpClientMsgBody, command) == 4);
static_assert(offsetof(ZnMmpClientMsgBody, text) == 8);
static_assert(offsetof(ZnMmpClientMsgBody, hookNumber) == 36);
static_assert(offsetof(ZnMmpClientMsgBody, call) == 40);

struct ZnMmpClientMsg {
    long mtype;
    ZnMmpClientMsgBody body;
};

// The key by the rule above; logs when ftok fails.
key_t znMmpClientQueueKey();
// Opens the queue, creating it 0600 when missing, and makes it the process's
// queue. A queue of that key owned by another user is refused; one of ours
// with wider permissions is narrowed to 0600. Returns the id or -1.
int znMmpClientQueueOpen();
// The process's queue id, -1 before it was opened.
int znMmpClientQueueGetId();

// Sends one line event message (the text cut to 27 characters, empty for
// null). Opens the queue when nobody has yet. Never blocks: with the queue
// full the message waits, as said above; a failure is logged and the message
// is lost.
void mgcMmpClientSendEvent(int32_t line, int32_t command, const char* text);
// The same for a hook event with the number of its change.
void mgcMmpClientSendHookEvent(int32_t line, const char* text, uint32_t hookNumber);
// The same for what the line heard, with the line's call count then.
void mgcMmpClientSendHeardEvent(int32_t line, const char* text, uint32_t call);

enum : int {
    ZN_MMP_CLIENT_RECV_OK = 1,
    ZN_MMP_CLIENT_RECV_NONE = 0,
    ZN_MMP_CLIENT_RECV_FAILED = -1,
};

// Takes the next message of this process from the queue, first moving into
// it what waits for room. With wait 0 it returns NONE at once when there is
// none; with wait it sleeps until a message is sent or a wake comes, and then
// returns NONE (the caller looks for its end and asks again); while messages
// of ours wait for room that other processes' messages hold it returns NONE
// a moment later anyway, having looked for room. A queue removed under it is
// opened again. A message longer than the body is cut to it. FAILED only for
// a failure that repeating at once would not mend: the caller pauses before
// it tries again. The text is always terminated.
int znMmpClientQueueReceive(ZnMmpClientMsg* message, int wait);
// Ends the wait of a receive, or else the next one's: it returns NONE.
void znMmpClientQueueWake();

#endif
