/*
 * Runs a control channel for the simulator on a Unix stream socket: a background thread accepts
 * one client at a time, reads a single command line, passes it to pfDevSimControlRun and sends
 * back its text reply. pfDevSimControlRun checks the verb against the shared command table, then
 * turns hook changes, key presses and raw event bytes into injected line chip and media processor
 * events, or formats the recorded calls, commands and state as "ok" followed by lines, or answers
 * with an "error ..." line. pfDevSimFromEnvironment installs the simulator and starts the channel
 * when PLATFORM_DEVSIM_SOCKET is set; pfDevSimControlStop shuts the listener so that the thread's
 * accept fails and the thread can be joined. The listener, thread and socket path live in
 * file-scope globals, so only one channel runs at a time.
 */
#include "platform/devices/pfdevsimctl.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/common/pfdir.h"
#include "platform/common/pfhex.h"
#include "platform/devices/pfdevsim.h"
#include "platform/devices/pfdevsimcommands.h"
#include "platform/pfbytes.h"

namespace {

// What the line chip driver reports for a hook change, and the media
// processor's event layout for a detected key: type 0 (tone detection),
// line, profile, tone id, status with the "digit" bit, media path.
constexpr uint32_t SLIC_EVENT_HOOK_CHANGE = 11;
// Size of one media processor event: key events are padded to it, and raw events may not exceed
// it.
constexpr size_t MMP_EVENT_BYTES = 240;
constexpr uint32_t MMP_TONE_STATUS_DIGIT = 0x1000;
// Reading stops once this many bytes have arrived without a newline, and the command is then
// whatever arrived.
constexpr size_t COMMAND_MAX = 4096;
// parseLine accepts "0" and "1".
constexpr int LINES = 2;

std::atomic<int> listener{-1};
std::thread server;
std::string serverPath;

// Only a single digit below LINES is a line, so "01" and "2" are refused.
bool parseLine(const std::string& text, int* line)
{
    if (text.size() != 1 || text[0] < '0' || text[0] >= '0' + LINES) {
        return false;
    }
    *line = text[0] - '0';
    return true;
}

// Fills type, line, tone id and status at offsets 0, 4, 12 and 16; the profile at 8, the media
// path and the rest stay zero.
std::vector<uint8_t> keyEvent(int line, int tone)
{
    std::vector<uint8_t> event(MMP_EVENT_BYTES, 0);
    pfStoreU32(event.data(), 0);
    pfStoreU32(event.data() + 4, static_cast<uint32_t>(line));
    pfStoreU32(event.data() + 12, static_cast<uint32_t>(tone));
    pfStoreU32(event.data() + 16, MMP_TONE_STATUS_DIGIT);
    return event;
}

std::string slicCalls()
{
    std::ostringstream out;
    for (const PfSimSlicCall& call : pfSimSlicCalls()) {
        out << "nr=" << call.nr;
        for (const auto& [name, value] : call.fields) {
            out << ' ' << name << '=' << value;
        }
        out << '\n';
    }
    return out.str();
}

// One command as "code=N name=value ...", records in hex when asked.
void writeCommand(std::ostream& out, const PfSimMmpCommand& command, bool records)
{
    out << "code=" << command.code;
    for (const auto& [name, value] : command.values) {
        out << ' ' << name << '=' << value;
    }
    for (const auto& [name, bytes] : command.blobs) {
        // With records false the blobs are left out entirely, as in the refused lines of the
        // state.
        if (records) {
            out << ' ' << name << "=0x" << pfHexFormat(bytes.data(), bytes.size());
        }
    }
}

std::string mmpCommands()
{
    std::ostringstream out;
    for (const PfSimMmpCommand& command : pfSimMmpCommands()) {
        writeCommand(out, command, true);
        out << '\n';
    }
    return out.str();
}

// Empty text and negative numbers mean unset, so a line with bridge -1 prints "bridge=-".
std::string orDash(const std::string& text) { return text.empty() ? "-" : text; }
std::string orDash(int32_t number) { return number < 0 ? "-" : std::to_string(number); }

// The media processor's state, ordered by id, "-" for what is not set:
//   bridge id=N lines=A,B
//   line id=N kind=phone|ip|playback bridge=N [local=ADDR:PORT remote=ADDR:PORT
//        mode=voip|vbd|foip codec=N tx_pt=N rx_pt=N ptime=N jit=N dir=N
//        ev_rx_pt=N ev_tx_pt=N]   (IP lines)
//   refused code=N name=value ...
std::string mmpState()
{
    const PfSimMmpState state = pfSimMmpState();
    std::ostringstream out;
    for (const auto& [id, lines] : state.bridges) {
        out << "bridge id=" << id << " lines=";
        for (size_t i = 0; i < lines.size(); ++i) {
            out << (i > 0 ? "," : "") << lines[i];
        }
        out << '\n';
    }
    for (const auto& [id, line] : state.lines) {
        out << "line id=" << id << " kind=" << line.kind << " bridge=" << orDash(line.bridge);
        if (line.kind == "ip") {
            out << " local=" << orDash(line.local) << " remote=" << orDash(line.remote) << " mode=" << orDash(line.mode)
                << " codec=" << orDash(line.codec) << " tx_pt=" << orDash(line.txPt) << " rx_pt=" << orDash(line.rxPt)
                << " ptime=" << orDash(line.ptime) << " jit=" << orDash(line.jitter) << " dir=" << orDash(line.direction)
                << " ev_rx_pt=" << orDash(line.eventRxPt) << " ev_tx_pt=" << orDash(line.eventTxPt);
        }
        out << '\n';
    }
    for (const PfSimMmpCommand& command : state.refused) {
        out << "refused ";
        writeCommand(out, command, false);
        out << '\n';
    }
    return out.str();
}

// Only root or the user this process runs as may drive the channel; a failed getsockopt refuses
// the client too.
bool peerAllowed(int fd)
{
    ucred cred{};
    socklen_t length = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && (cred.uid == 0 || cred.uid == getuid());
}

// A refused client, or one silent for 2 seconds, is dropped without running anything; end of input
// or a read error ends reading, and whatever arrived is run even without a newline.
void serveOne(int fd)
{
    if (!peerAllowed(fd)) {
        return;
    }
    std::string command;
    char buffer[512];
    pollfd wait{fd, POLLIN, 0};
    while (command.find('\n') == std::string::npos && command.size() < COMMAND_MAX) {
        // A client that says nothing does not hold the channel.
        if (poll(&wait, 1, 2000) <= 0) {
            return;
        }
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        command.append(buffer, static_cast<size_t>(n));
    }
    // Everything after the first newline is discarded, so one connection runs one command.
    std::string reply = pfDevSimControlRun(command.substr(0, command.find('\n')));
    size_t sent = 0;
    while (sent < reply.size()) {
        // MSG_NOSIGNAL keeps a client that hung up from raising SIGPIPE here; a failed send
        // abandons the rest of the reply.
        ssize_t n = send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        sent += static_cast<size_t>(n);
    }
}

// Clients are served one after another on this thread, so a slow client delays the next, up to 2
// seconds for each silent wait.
void serve(int fd)
{
    for (;;) {
        int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            return;  // the listener was shut down
        }
        serveOne(client);
        close(client);
    }
}

}  // namespace

// The tone id is the key's position in KEYS: '5' gives 5, '*' 10, '#' 11, 'D' 15. The NUL check
// stops strchr from matching the string's terminator.
int pfDevSimKeyToneId(char key)
{
    constexpr const char* KEYS = "0123456789*#ABCD";
    const char* at = key != '\0' ? std::strchr(KEYS, key) : nullptr;
    return at != nullptr ? static_cast<int>(at - KEYS) : -1;
}

// Takes at most three words and refuses a fourth; an unknown verb is refused before any branch, so
// the table and these branches must agree.
std::string pfDevSimControlRun(const std::string& command)
{
    std::istringstream in(command);
    std::string verb, first, second, extra;
    in >> verb >> first >> second >> extra;
    if (!extra.empty()) {
        return "error too many words\n";
    }
    if (pfDevSimCommandFind(verb) == nullptr) {
        return "error unknown command\n";
    }
    int line = 0;
    if (verb == "hook") {
        if (!parseLine(first, &line) || (second != "off" && second != "on")) {
            return "error usage: hook LINE off|on\n";
        }
        pfSimSlicSetHook(line, second == "off");
        // The hook state is set before the event is queued, so a reader woken by the change
        // already sees the new state.
        pfSimSlicInjectEvents(static_cast<uint32_t>(line), {SLIC_EVENT_HOOK_CHANGE});
        return "ok\n";
    }
    if (verb == "digits") {
        if (!parseLine(first, &line) || second.empty()) {
            return "error usage: digits LINE KEYS\n";
        }
        // Every key is checked before any event is queued, so one bad key queues nothing; "12#"
        // queues three events with tones 1, 2 and 11.
        for (char key : second) {
            if (pfDevSimKeyToneId(key) < 0) {
                return "error not a key: " + std::string(1, key) + "\n";
            }
        }
        for (char key : second) {
            pfSimMmpInjectEvent(keyEvent(line, pfDevSimKeyToneId(key)));
        }
        return "ok\n";
    }
    if (verb == "mmp-event") {
        std::vector<uint8_t> event;
        // The hex must be the only word after the verb and give 1 to 240 bytes.
        if (second.empty() && pfHexParse(first.c_str(), &event) && !event.empty() && event.size() <= MMP_EVENT_BYTES) {
            pfSimMmpInjectEvent(event);
            return "ok\n";
        }
        return "error usage: mmp-event HEX (1 to 240 bytes)\n";
    }
    if (verb == "fail") {
        // At most four digits, so atoi cannot overflow; "0" is accepted and takes back the
        // failures not yet reached.
        auto number = [](const std::string& word) {
            return !word.empty() && word.size() <= 4 && word.find_first_not_of("0123456789") == std::string::npos;
        };
        if (!number(first) || (!second.empty() && !number(second))) {
            return "error usage: fail N [M]\n";
        }
        pfSimMmpFailNth(std::atoi(first.c_str()), second.empty() ? 0 : std::atoi(second.c_str()));
        return "ok\n";
    }
    // The remaining verbs take no words.
    if (!first.empty()) {
        return "error too many words\n";
    }
    if (verb == "slic-calls") {
        return "ok\n" + slicCalls();
    }
    if (verb == "mmp-commands") {
        return "ok\n" + mmpCommands();
    }
    if (verb == "mmp-events") {
        return "ok\npending=" + std::to_string(pfSimMmpPendingEvents()) +
               " handled=" + (pfSimMmpEventsHandled() ? "1" : "0") + "\n";
    }
    if (verb == "state") {
        return "ok\n" + mmpState();
    }
    if (verb == "reset") {
        pfSimMmpResetState();
        return "ok\n";
    }
    if (verb == "clear") {
        pfSimSlicClearCalls();
        pfSimMmpClearCommands();
        return "ok\n";
    }
    // Reached only when the table names a verb that has no branch here.
    return "error unknown command\n";
}

// The path must fit sun_path with its terminator, and its folder ("/" for a path like "/s", "."
// for a bare name) must pass pfPrivateDirReady; a file left at the path is removed before bind.
int pfDevSimControlStart(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    size_t slash = path.rfind('/');
    if (path.empty() || path.size() >= sizeof address.sun_path || listener.load() >= 0 ||
        !pfPrivateDirReady(slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash))) {
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    unlink(path.c_str());
    // With umask 0177 the socket file that bind creates is readable and writable by the owner
    // only; the old mask is restored right after.
    mode_t old = umask(0177);
    int bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    umask(old);
    if (bound != 0 || listen(fd, 8) != 0) {
        close(fd);
        return -1;
    }
    // While listener is set, a second start fails.
    listener = fd;
    serverPath = path;
    server = std::thread(serve, fd);
    return 0;
}

// The exchange makes a second stop do nothing; shutdown makes the blocked accept fail so serve
// returns, and only then is the thread joined and the descriptor closed.
void pfDevSimControlStop()
{
    int fd = listener.exchange(-1);
    if (fd < 0) {
        return;
    }
    shutdown(fd, SHUT_RDWR);
    if (server.joinable()) {
        server.join();
    }
    close(fd);
    unlink(serverPath.c_str());
}

// Returns 0 without installing anything when the setting is unset or empty, otherwise the result
// of starting the channel.
int pfDevSimFromEnvironment()
{
    const char* path = std::getenv("PLATFORM_DEVSIM_SOCKET");
    if (path == nullptr || *path == '\0') {
        return 0;
    }
    pfDevSimInstall();
    // Phones already off hook when the unit powers on: the chip reads them
    // so, and no hook change is reported for them.
    if (const char* lines = std::getenv("PLATFORM_DEVSIM_OFF_HOOK"); lines != nullptr) {
        std::istringstream list(lines);
        std::string item;
        // Takes comma-separated lines such as "0,1"; items that are not a valid line are skipped.
        while (std::getline(list, item, ',')) {
            int line = 0;
            if (parseLine(item, &line)) {
                pfSimSlicSetHook(line, true);
            }
        }
    }
    return pfDevSimControlStart(path);
}
