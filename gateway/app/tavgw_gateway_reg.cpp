// The registration up-calls of the termination manager: a line's result,
// the reset of the lines when the gateway's registration restarts, and the
// line registrations once the gateway itself is registered.

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "gateway/app/tavgw_gateway.h"
#include "gateway/config/tavgw_text.h"
#include "gateway/config/velcor_config_active.h"
#include "gateway/endpoint/znmmpclient.h"
#include "gateway/line/tavgw_mg_line.h"
#include "gateway/log/velcor_log.h"
#include "media/slic/libslic.h"

namespace {

enum : int { LED_ON = 0, LED_OFF = 1 };

// Set while the lines' registered flags wait in g_tavgw_line_reg_saved for
// the gateway's next registration: a second failure before it must not save
// the zeros the first one left over the real state. The reset and the
// restore both run under the termination manager's mutex.
std::atomic<bool> lineStateSaved{false};

bool lineActive(int line)
{
    return velcor_config_get_active()->accounts[line].active != 0;
}

// Lines whose register command is still to be sent (bit n: line n), and
// whether a thread sends them. One thread at a time: lines asked for while it
// runs (a registration again before the lines of the first were all sent)
// join its list, and no line is sent twice for one ask. A stop wakes the
// thread from its pause between two lines, sends nothing more and waits
// until the thread is done: it touches nothing once it says so, and a
// process that ends without a stop leaves no thread to join.
std::mutex waitingMutex;
std::condition_variable waitingChanged;
uint32_t waitingLines = 0;
bool sending = false;
bool stopping = false;

// A line the controller took while it waited its turn (an earlier
// ServiceChange of it answered late) is not sent again: at the endpoint that
// would take the registered line down, and a call it began with it.
void dropWaitingLine(int line)
{
    std::lock_guard<std::mutex> lock(waitingMutex);
    waitingLines &= ~(1u << line);
}

// The line the configuration has in use is registered: it reads its hook,
// unless it rings or is in a call. Put back in use in the configuration in
// force before the change was applied, it still reads out of use (10), which
// no store of its own handling replaces, and the update finds it registered
// and leaves it: it is in use from here. Under the termination manager's
// mutex, as every store that takes a line out of use or puts it back.
void lineRegistered(int line)
{
    tavgw_line_back_in_use(line);
    tavgw_mg_line_registered(line);
}

} // namespace

void MegacoGatewayDealPhyTermReg(const ZnMegacoTermRegResult* reply)
{
    // The line's name and use from one record: the whole answer follows one
    // configuration.
    const velcor_config_ref config = velcor_config_get_active();
    char name[sizeof reply->name + 1];
    std::memcpy(name, reply->name, sizeof reply->name);
    name[sizeof reply->name] = '\0';
    for (int line = 0; line < TAVGW_LINE_COUNT; ++line) {
        const velcor_config_str& tid = config->accounts[line].user_tid_name;
        if (tid.ptr == nullptr || std::strcmp(tid.ptr, name) != 0) {
            continue;
        }
        const bool active = config->accounts[line].active != 0;
        tavgw_line_set_name(line, name);
        if (lineStateSaved) {
            // A line's answer that comes while the gateway re-registers is
            // what the restore is to give it.
            g_tavgw_line_reg_saved[line] = active && reply->result == 1 ? 1 : 0;
        }
        if (active && reply->result == 1) {
            VELCOR_LOG_INFO("Phone line %s Reg OK ", name);
            dropWaitingLine(line);
            g_tavgw_line_reg[line].registered = 1;
            libslic_set_phone_led(line, LED_ON);
            lineRegistered(line);
            g_tavgw_port_service[line].service_state = TAVGW_SERVICE_IN;
        } else {
            g_tavgw_line_reg[line].registered = 0;
            libslic_set_phone_led(line, LED_OFF);
            // A line the configuration took out of use meanwhile reads so,
            // whatever the answer.
            if (active) {
                tavgw_line_set_state(line, MEGACO_PORT_REG_REFUSED);
            } else {
                tavgw_line_set_in_use(line, false);
            }
            g_tavgw_port_service[line].service_state = TAVGW_SERVICE_UNREGISTERED;
        }
    }
}

void MegacoGatewaResetPhyTermRegStatus()
{
    const bool first = !lineStateSaved.exchange(true);
    for (int line = 0; line < TAVGW_LINE_COUNT; ++line) {
        if (first) {
            g_tavgw_line_reg_saved[line] = g_tavgw_line_reg[line].registered.load();
        }
        g_tavgw_line_reg[line].registered = 0;
        // The gateway registers again with its calls kept: a line that rings
        // or is in a call still does, through the registration and after.
        tavgw_line_set_state(line, MEGACO_PORT_ACTIVE, TAVGW_LINE_STATES_IN_CALL);
        libslic_set_phone_led(line, LED_OFF);
    }
}

void MegacoGatewaySetPhoneRegisterFlag()
{
    g_PhoneRegisterFlag = 1;
}

namespace {

// The next line to send, or -1 when none is left or a stop came (the thread
// then ends).
int nextWaitingLine()
{
    std::lock_guard<std::mutex> lock(waitingMutex);
    for (int line = 0; line < TAVGW_LINE_COUNT && !stopping; ++line) {
        if ((waitingLines & (1u << line)) != 0) {
            waitingLines &= ~(1u << line);
            return line;
        }
    }
    sending = false;
    waitingChanged.notify_all();
    return -1;
}

// Sends the register commands of the lines asked for, line 1 three seconds
// after line 0. It runs on a thread of its own: the up-call comes from inside
// the stack's handling of the controller's reply, which must not be held for
// seconds. The configuration and the lines' records were dealt with before;
// a line taken out of use while it waited its turn is not sent (the
// configuration update unregisters only lines already registered).
void* registerLines(void*)
{
    for (int line = nextWaitingLine(); line >= 0; line = nextWaitingLine()) {
        if (!lineActive(line)) {
            continue;
        }
        mgcMmpClientSendEvent(line, ZN_MMP_CLIENT_CMD_REGISTER, nullptr);
        if (line == 0) {
            std::unique_lock<std::mutex> lock(waitingMutex);
            waitingChanged.wait_for(lock, std::chrono::seconds(3), [] { return stopping; });
        }
    }
    return nullptr;
}

// The lines asked for that are active and can be named to the controller:
// each is unregistered until the controller takes it, and its register
// command is sent by the line registration thread.
void registerLinesLater(uint32_t asked)
{
    uint32_t lines = 0;
    for (int line = 0; line < TAVGW_LINE_COUNT; ++line) {
        if ((asked & (1u << line)) == 0 || !lineActive(line)) {
            continue;
        }
        if (!tavgw_text_is_line_name(velcor_config_get_active()->accounts[line].user_tid_name.ptr)) {
            // The file's name was refused (or none given): the controller
            // cannot be told about a line it could not address.
            VELCOR_LOG_ERROR("line %d has no usable termination name: not registered", line);
            continue;
        }
        g_tavgw_line_reg[line].registered = 0;
        libslic_set_phone_led(line, LED_OFF);
        tavgw_line_set_in_use(line, true);
        lines |= 1u << line;
    }
    if (lines == 0) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(waitingMutex);
        waitingLines |= lines;
        if (sending) {
            return;
        }
        sending = true;
    }
    pthread_t sender;
    if (pthread_create(&sender, nullptr, registerLines, nullptr) == 0) {
        pthread_detach(sender);
        return;
    }
    VELCOR_LOG_ERROR("unable to start the line registration");
    std::lock_guard<std::mutex> lock(waitingMutex);
    waitingLines = 0;
    sending = false;
    waitingChanged.notify_all();
}

} // namespace

void MegacoGatewayStartPhoneRegister()
{
    // The gateway is registered: what was saved is given back now, or the
    // lines register anew. The saved words mean something only when a reset
    // saved them for this registration.
    const bool restoring = lineStateSaved.exchange(false);
    if (g_PhoneRegisterFlag != 0) {
        g_PhoneRegisterFlag = 0;
        VELCOR_LOG_DEBUG("MegacoGatewayStartPhoneRegister: register the lines");
        registerLinesLater((1u << TAVGW_LINE_COUNT) - 1);
        return;
    }
    uint32_t unregistered = 0;
    for (int line = 0; line < TAVGW_LINE_COUNT; ++line) {
        // Only lines the reset took down: a registration that kept them
        // (a hand-off) leaves their state, a call's included.
        if (!lineActive(line) || g_tavgw_line_reg[line].registered != 0) {
            continue;
        }
        if (restoring && g_tavgw_line_reg_saved[line] != 0) {
            g_tavgw_line_reg[line].registered = 1;
            lineRegistered(line);
            libslic_set_phone_led(line, LED_ON);
        } else {
            // Its ServiceChange was refused, lost or still unanswered when
            // the registration began: the controller that holds the gateway
            // now never took it, and the line could not call until it does.
            unregistered |= 1u << line;
        }
    }
    if (unregistered != 0) {
        VELCOR_LOG_INFO("MegacoGatewayStartPhoneRegister: register the lines not registered (0x%x)",
                        static_cast<unsigned>(unregistered));
        registerLinesLater(unregistered);
    }
}

void MegacoGatewayStopPhoneRegister()
{
    std::unique_lock<std::mutex> lock(waitingMutex);
    stopping = true;
    waitingLines = 0;
    waitingChanged.notify_all();
    waitingChanged.wait(lock, [] { return !sending; });
    stopping = false;
}

void MegacoGatewayStartWithPhoneRegister()
{
    VELCOR_LOG_DEBUG("MegacoGatewayStartWithPhoneRegister");
    mgcMmpClientSendEvent(0, ZN_MMP_CLIENT_CMD_REGISTER, nullptr);
}

void MegacoGatewayRegisterLine0()
{
    mgcMmpClientSendEvent(0, ZN_MMP_CLIENT_CMD_REGISTER, nullptr);
}
