/*
 * Test support for context commands. A WireRecorder logs each media, select, delete, connect and
 * disconnect callback as a text line, and lets a test steer results through atomic switches.
 * CmdFixture starts a gateway with a controller peer, points the manager and both termination
 * classes at one recorder, and then registers. Tests send bodies through request, which numbers
 * each transaction, keeps the raw message and returns the text from the matching reply on.
 * errorCount and contextOf then read that reply with regexes.
 */
#ifndef ZN_MEGACO_TESTS_CLIENT_CONTEXT_CMD_TESTKIT_H
#define ZN_MEGACO_TESTS_CLIENT_CONTEXT_CMD_TESTKIT_H

#include <atomic>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "termmgr/znmegacocontext.h"
#include "termmgr/tests/client_termmgr/termmgr_testkit.h"

// A gateway registered with a controller of our own on 127.0.x.y, whose
// line class, RTP class and manager callbacks record what they are asked.
// The select callback registers ephemeral terminations "rtp/N" of the RTP
// class, unless told to choose nothing.
struct WireRecorder {
    // Guards calls, which the stack's callback threads append to while the test reads it.
    std::mutex mutex;
    std::vector<std::string> calls;
    // Set by the test, read by the stack's threads.
    std::atomic<bool> chooseNothing = false;
    std::atomic<int> rtpCreateResult = 1;
    std::atomic<int> connectResult = 1;
    // The next connects refused, one each, whatever connectResult says.
    std::atomic<int> connectsToRefuse = 0;
    // Suffix of the next ephemeral name; wireSelect reads and increments it, so its first choice
    // is rtp/1 and the next rtp/2.
    uint32_t nextRtp = 1;
    ZnMdmTermClass* rtpClass = nullptr;

    void add(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(call);
    }
    // Hands over everything recorded so far and leaves the log empty, so each take sees only the
    // calls made since the last one.
    std::vector<std::string> take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
    size_t count(const std::string& prefix)
    {
        std::lock_guard<std::mutex> lock(mutex);
        size_t n = 0;
        for (const std::string& c : calls) {
            // rfind from position 0 can match only at the start, so this counts calls beginning
            // with prefix: "connect" counts "connect line/1 rtp/1 …" but not "disconnect …".
            n += c.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return n;
    }
};

inline const char* const kAudioStream = "Media { Stream = 1 { LocalControl { Mode = SendReceive } } }";

inline WireRecorder* wireOf(ZnMdmTermMgr* manager)
{
    return static_cast<WireRecorder*>(znMdmTermMgrGetUserData(manager));
}

inline WireRecorder* wireOf(ZnMdmTerm* term)
{
    return static_cast<WireRecorder*>(znMdmTermGetClassUserData(term));
}

inline std::string idOf(ZnMdmTerm* term)
{
    return znMegacoTermGetIdText(term);
}

inline int wireCreate(ZnMdmTerm* term, ZnMdmMediaStream* stream, ZnMdmMediaStreamInfo*, ZnMdmError*)
{
    WireRecorder* r = wireOf(term);
    r->add("create " + idOf(term) + "/" + std::to_string(znMdmMediaStreamGetId(stream)));
    // Only ephemeral terminations take rtpCreateResult, so a test can fail stream creation on
    // rtp/N while line terminations still succeed.
    return znMdmTermGetType(term) == ZN_MDM_TERM_TYPE_EPHEMERAL ? r->rtpCreateResult.load() : 1;
}

inline int wireModify(ZnMdmTerm* term, ZnMdmMediaStream* stream, ZnMdmMediaStreamInfo*, ZnMdmError*)
{
    wireOf(term)->add("modify " + idOf(term) + "/" + std::to_string(znMdmMediaStreamGetId(stream)));
    return 1;
}

inline int wireDestroy(ZnMdmTerm* term, ZnMdmMediaStream* stream, ZnMdmError*)
{
    wireOf(term)->add("destroy " + idOf(term) + "/" + std::to_string(znMdmMediaStreamGetId(stream)));
    return 1;
}

inline void wireStatistics(ZnMdmTerm* term, ZnMegacoStatisticsDescriptor*)
{
    wireOf(term)->add("statistics " + idOf(term));
}

inline ZnMdmTerm* wireSelect(ZnMdmTermMgr* manager, ZnMdmTerm* chooseTerm)
{
    WireRecorder* r = wireOf(manager);
    r->add("select " + idOf(chooseTerm) + " type " + std::to_string(znMdmTermGetType(chooseTerm)));
    // With chooseNothing set, the select is recorded but nothing is registered and nextRtp is left
    // unchanged.
    if (r->chooseNothing) {
        return nullptr;
    }
    const std::string name = "rtp/" + std::to_string(r->nextRtp++);
    ZnMdmTermInitialState state;
    znMdmTermInitialStateConstruct(&state);
    ZnMdmTerm* chosen = znMdmTermMgrRegisterEphTerm(manager, r->rtpClass, name.c_str(), &state);
    znMdmTermInitialStateDestruct(&state);
    return chosen;
}

inline void wireDeleteEph(ZnMdmTermMgr* manager, ZnMdmTerm* term, void*)
{
    wireOf(manager)->add("delete " + idOf(term));
}

inline int wireConnect(ZnMdmTermMgr* manager, ZnMdmTerm* a, ZnMdmMediaStream*, ZnMdmTerm* b, ZnMdmMediaStream*,
                       uint32_t direction, ZnMdmError*)
{
    WireRecorder* r = wireOf(manager);
    r->add("connect " + idOf(a) + " " + idOf(b) + " " + std::to_string(direction));
    // Each refused connect uses up one count and returns 0 before connectResult is read; with
    // connectsToRefuse at 2, the first two connects fail and the third returns connectResult.
    if (r->connectsToRefuse.load() > 0) {
        --r->connectsToRefuse;
        return 0;
    }
    return r->connectResult.load();
}

inline int wireDisconnect(ZnMdmTermMgr* manager, ZnMdmTerm* a, ZnMdmMediaStream*, ZnMdmTerm* b, ZnMdmMediaStream*,
                          ZnMdmError*)
{
    wireOf(manager)->add("disconnect " + idOf(a) + " " + idOf(b));
    return 1;
}

// Error descriptors in a reply, long or compact.
inline size_t errorCount(const std::string& reply)
{
    // A non-letter or the start of the text must come before the token, so "USER =" is not counted
    // while "ER=" and "Error =" are; every match counts.
    static const std::regex error(R"((^|[^A-Za-z])(ER|Error)\s*=)");
    return static_cast<size_t>(
        std::distance(std::sregex_iterator(reply.begin(), reply.end(), error), std::sregex_iterator()));
}

// The number of the first context a reply names, 0 for none.
inline uint32_t contextOf(const std::string& reply)
{
    // Only a numeric context matches, so "Context = $" gives nothing; in "C = 7 { ... }" the
    // captured group is 7.
    static const std::regex context(R"((?:^|[^A-Za-z])(?:C|Context)\s*=\s*(\d+))");
    std::smatch m;
    return std::regex_search(reply, m, context) ? static_cast<uint32_t>(std::stoul(m[1])) : 0;
}

class CmdFixture : public TermMgrFixture {
protected:
    void start(const std::string& gatewayIp, const std::string& mgcIp)
    {
        // On a fatal failure the ASSERT returns from start, so callbacks are installed and
        // registration is sent only once the gateway is up.
        ASSERT_NO_FATAL_FAILURE(startGateway(gatewayIp, &mgc_, mgcIp));
        installCallbacks();
        registerWith(*mgc_);
    }

    void installCallbacks()
    {
        // The manager's user data and both classes' user data all point at wire_, so wireOf
        // reaches the same recorder from a manager or from a term.
        znMdmTermMgrSetUserData(&mdm_, &wire_);
        znMdmTermMgrRegisterSelectTermCB(&mdm_, wireSelect);
        znMdmTermMgrRegisterDeleteEphTermCB(&mdm_, wireDeleteEph);
        znMdmTermMgrRegisterConnectCB(&mdm_, wireConnect);
        znMdmTermMgrRegisterDisconnectCB(&mdm_, wireDisconnect);
        wire_.rtpClass = znMdmTermMgrCreateTermClass(&mdm_);
        // wireSelect registers its chosen terminations with this class, which it reads back from
        // wire_.rtpClass.
        znMdmTermMgrSetEphemeralClass(&mdm_, wire_.rtpClass);
        for (ZnMdmTermClass* c : {lineClass_, wire_.rtpClass}) {
            znMdmTermClassSetUserData(c, &wire_);
            znMdmTermClassRegisterCreateMediaCB(c, wireCreate);
            znMdmTermClassRegisterModifyMediaCB(c, wireModify);
            znMdmTermClassRegisterDestroyMediaCB(c, wireDestroy);
            znMdmTermClassRegisterStatisticsCB(c, wireStatistics);
        }
    }

    // One request and its reply (from the reply on: the message may bundle
    // Notify requests before it); every message is kept for the checker.
    std::string request(const std::string& body)
    {
        // Transaction ids start at 100 and rise by one per request, so each reply can be found by
        // its own id.
        const uint32_t id = nextId_++;
        const std::string message = ask(*mgc_, id, body);
        EXPECT_FALSE(message.empty()) << "no reply to " << body;
        replies_.push_back(message);
        std::smatch m;
        // The id must be followed by a non-digit, so for id 100 a "P=1000" does not match; the
        // match may include the separator character before P. Without a match, the whole message
        // is returned.
        const std::regex reply("(^|[^A-Za-z])(P|Reply)\\s*=\\s*" + std::to_string(id) + "[^0-9]");
        return std::regex_search(message, m, reply) ? message.substr(static_cast<size_t>(m.position(0))) : message;
    }

    ZnMegacoContext* context(uint32_t id) { return znMegacoTermMgrFindContext(&manager_, id); }

    // A call: line/1 and rtp/1, each with an audio stream, in one context;
    // line/2 alone in another. The two contexts' numbers, 0 for one refused.
    std::pair<uint32_t, uint32_t> callAndOtherLine()
    {
        // The "$" in Add makes the gateway choose a termination through wireSelect, which on a
        // fresh recorder registers rtp/1.
        const uint32_t call = contextOf(request(std::string("Context = $ { Add = line/1 { ") + kAudioStream +
                                                " }, Add = $ { " + kAudioStream + " } }"));
        return {call, contextOf(request("Context = $ { Add = line/2 }"))};
    }

    // A line's place, read under the manager's mutex that commands change it
    // under.
    ZnMegacoContext* contextOfLine(int index)
    {
        ZnMutexLock lock(&manager_.mutex);
        return line(index)->context;
    }
    uint32_t orderIndexOfLine(int index)
    {
        ZnMutexLock lock(&manager_.mutex);
        return line(index)->orderIndex;
    }
    uint32_t inNullContext(int index)
    {
        ZnMutexLock lock(&manager_.mutex);
        return line(index)->inNullContext;
    }

    std::unique_ptr<UdpPeer> mgc_;
    WireRecorder wire_;
    std::vector<std::string> replies_;
    uint32_t nextId_ = 100;
};

#endif
