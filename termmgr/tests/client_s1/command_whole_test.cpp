#include <algorithm>
#include <atomic>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "termmgr/tests/client_s1/events_testkit.h"

// A Modify answered with an error changes nothing of the termination,
// whichever of its descriptors is refused: its stream, its service state,
// its events, event buffer, named digit maps and signals are as they were,
// and its class was asked to stop or start nothing.

namespace {

bool answered(const std::string& reply)
{
    return std::regex_search(reply, std::regex(R"((MF|Modify)\s*=\s*line/1\b)")) && !hasError(reply);
}

struct Refused {
    const char* name;
    const char* descriptors;
    const char* code;
};

const Refused kRefused[] = {
    {"a new mode refused for an event", "Media { Stream = 1 { LocalControl { Mode = SendOnly } } }, Events = 2 { zz/zz }",
     "512"},
    {"a new mode refused for a signal", "Media { Stream = 1 { LocalControl { Mode = SendOnly } } }, Signals { zz/zz }",
     "513"},
    {"out of service refused for a signal", "Media { TerminationState { ServiceStates = OutOfService } }, Signals { zz/zz }",
     "513"},
    {"a digit map and an event buffer refused for a digit map nobody holds",
     "DigitMap = dm1 { xxxx }, EventBuffer { al/fl }, Events = 3 { dd/ce { DigitMap = nosuchmap } }", "520"},
    {"new events refused for a signal", "Events = 4 { al/on }, Signals { zz/zz }", "513"},
    {"a new stream refused for an event of its own package", "Media { Stream = 2 { LocalControl { Mode = SendReceive } } }, "
                                                             "Events = 5 { al/zz }",
     "512"},
};

class CommandWhole : public EventFlow {
protected:
    // The line class's media callbacks, noted beside its signal callbacks,
    // with the mode asked for where the request gives one.
    static int noteMedia(const char* what, ZnMdmMediaStream* stream, const ZnMdmMediaStreamInfo* info = nullptr)
    {
        std::lock_guard<std::mutex> hold(callbackMutex());
        std::string text = std::string(what) + ":" + std::to_string(znMdmMediaStreamGetId(stream));
        if (info != nullptr && info->mode != ZN_MDMSTREAMMODE_NOTSET) {
            text += " mode " + std::to_string(info->mode);
        }
        callbacks().push_back(text);
        return 1;
    }

    void SetUp() override
    {
        EventFlow::SetUp();
        znMdmTermClassRegisterCreateMediaCB(lineClass_, [](ZnMdmTerm*, ZnMdmMediaStream* stream,
                                                           ZnMdmMediaStreamInfo*, ZnMdmError*) {
            return noteMedia("create", stream);
        });
        refuseModify().store(false);
        refuseState().store(false);
        znMdmTermClassRegisterUpdateTermStateCB(lineClass_, [](ZnMdmTerm*, ZnMegacoParameterList*, ZnMdmError*) {
            return refuseState().load() ? 0 : 1;
        });
        znMdmTermClassRegisterModifyMediaCB(lineClass_, [](ZnMdmTerm*, ZnMdmMediaStream* stream,
                                                           ZnMdmMediaStreamInfo* info, ZnMdmError*) {
            return noteMedia("modify", stream, info) != 0 && !refuseModify().load() ? 1 : 0;
        });
        znMdmTermClassRegisterDestroyMediaCB(lineClass_, [](ZnMdmTerm*, ZnMdmMediaStream* stream, ZnMdmError*) {
            return noteMedia("destroy", stream);
        });
    }

    // Whether the line's device refuses a stream's change, and whether its
    // class refuses a termination state.
    static std::atomic<bool>& refuseModify()
    {
        static std::atomic<bool> refuse{false};
        return refuse;
    }
    static std::atomic<bool>& refuseState()
    {
        static std::atomic<bool> refuse{false};
        return refuse;
    }

    // Everything the controller set on line/1, as an audit answers it,
    // without the transaction's number.
    std::string audit()
    {
        const std::string reply = ask(mgc(), ++transaction_,
                                      "Context = - { AuditValue = line/1 { Audit { Media, Events, Signals, "
                                      "EventBuffer, DigitMap } } }");
        return std::regex_replace(reply, std::regex(R"((P|Reply)\s*=\s*\d+)"), "");
    }

    // A Modify of line/1 whose signal the device refuses (cg/cr), each
    // answered 513 with the audit as the line was set before and what the
    // line's class was asked, in turn; then afterEach, if any. A flash the
    // line reports keeps its tone.
    struct SignalRefused {
        const char* name;
        const char* descriptors;
        std::vector<std::string> asked;
    };
    void expectEachSignalRefusedLeavesTheLine(const std::vector<SignalRefused>& cases,
                                              const std::function<void()>& afterEach = {})
    {
        connect();
        const std::string set = modify("line/1", "Media { Stream = 1 { LocalControl { Mode = SendReceive } } }, "
                                                 "EventBuffer { al/on }, Events = 1 { al/fl { KeepActive } }, "
                                                 "Signals { cg/dt }");
        ASSERT_TRUE(answered(set)) << set;
        const std::string before = audit();
        ASSERT_NE(before.find("cg/dt"), std::string::npos) << before;
        ASSERT_EQ(before.find("dm1"), std::string::npos) << before;
        for (const SignalRefused& c : cases) {
            SCOPED_TRACE(c.name);
            const size_t earlier = calls().size();
            const std::string reply = modify("line/1", c.descriptors);
            EXPECT_TRUE(std::regex_search(reply, std::regex(R"((ER|Error)\s*=\s*513)"))) << reply;
            EXPECT_EQ(audit(), before);
            const std::vector<std::string> asked = calls();
            EXPECT_EQ(std::vector<std::string>(asked.begin() + static_cast<std::ptrdiff_t>(earlier), asked.end()),
                      c.asked);
            EXPECT_EQ(line(0)->outOfService.load(), 0u);
            if (afterEach) {
                afterEach();
            }
        }
    }
};

TEST_F(CommandWhole, ARefusedModifyLeavesTheTerminationAsItWas)
{
    connect();
    const std::string set = modify("line/1", "Media { Stream = 1 { LocalControl { Mode = SendReceive } } }, "
                                             "EventBuffer { al/on }, Events = 1 { al/fl }, Signals { cg/dt }");
    ASSERT_TRUE(answered(set)) << set;
    const std::string before = audit();
    ASSERT_FALSE(hasError(before)) << before;
    ASSERT_NE(before.find("cg/dt"), std::string::npos) << before;
    const std::vector<std::string> asked = calls();
    for (const Refused& c : kRefused) {
        SCOPED_TRACE(c.name);
        const std::string reply = modify("line/1", c.descriptors);
        EXPECT_TRUE(std::regex_search(reply, std::regex(std::string(R"((ER|Error)\s*=\s*)") + c.code))) << reply;
        EXPECT_EQ(audit(), before);
        EXPECT_EQ(calls(), asked) << "the class was asked nothing";
        EXPECT_EQ(line(0)->outOfService.load(), 0u);
    }
}

// A stream change the line's device refuses, in a Media descriptor that
// also takes the termination out of service, or a termination state its
// class refuses: the termination stays in service, its signals play on and
// the audit reads as before.
TEST_F(CommandWhole, ARefusedStreamOrStateLeavesTheServiceStateAsItWas)
{
    struct Case {
        const char* name;
        std::atomic<bool>* refuse;
        const char* media;
    };
    const Case cases[] = {
        {"the stream refused", &refuseModify(),
         "Media { TerminationState { ServiceStates = OutOfService }, Stream = 1 { LocalControl { Mode = SendOnly } } }"},
        {"the state refused", &refuseState(), "Media { TerminationState { ServiceStates = OutOfService } }"},
    };
    connect();
    const std::string set = modify("line/1", "Media { Stream = 1 { LocalControl { Mode = SendReceive } } }, "
                                             "Signals { cg/dt }");
    ASSERT_TRUE(answered(set)) << set;
    const std::string before = audit();
    ASSERT_NE(before.find("cg/dt"), std::string::npos) << before;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.refuse->store(true);
        const std::string reply = modify("line/1", c.media);
        c.refuse->store(false);
        EXPECT_TRUE(hasError(reply)) << reply;
        EXPECT_EQ(audit(), before);
        EXPECT_EQ(line(0)->outOfService.load(), 0u);
        const std::vector<std::string> asked = calls();
        EXPECT_EQ(std::count(asked.begin(), asked.end(), "stop:cg/dt"), 0) << "the signal plays on";
    }
}

// The device refuses a signal's start (cg/cr) after every descriptor of
// the Modify was checked and its Media applied: the command is answered
// 513 and the termination is as it was. Its events, event buffer and digit
// maps were never touched, its stream is asked of the class again in the
// mode it had (a stream the command added released), the signals the
// descriptor started are stopped and the tone it stopped plays again.
TEST_F(CommandWhole, ASignalTheDeviceRefusesPutsBackTheTermination)
{
    expectEachSignalRefusedLeavesTheLine({
        {"a new mode, events, buffer and digit map",
         "Media { Stream = 1 { LocalControl { Mode = SendOnly } } }, DigitMap = dm1 { xxxx }, "
         "EventBuffer { al/fl }, Events = 2 { al/on, dd/ce { DigitMap = dm1 } }, Signals { cg/cr }",
         {"modify:1 mode 2", "stop:cg/dt", "start:cg/cr", "start:cg/dt", "modify:1 mode 4"}},
        {"a signal started before the refused one", "Events = 3 { al/on }, Signals { cg/rt, cg/cr }",
         {"stop:cg/dt", "start:cg/rt", "start:cg/cr", "stop:cg/rt", "start:cg/dt"}},
        {"a new stream", "Media { Stream = 2 { LocalControl { Mode = SendReceive } } }, Signals { cg/cr }",
         {"create:2", "stop:cg/dt", "start:cg/cr", "start:cg/dt", "destroy:2", "modify:1 mode 4"}},
    });
}

// The same refusal on a class that saves its devices before the Media and
// puts them back itself: a command that added a stream or released one
// leaves the termination's streams, their stored descriptors and the audit
// as they were all the same, the class asked for them again once its own
// put-back is let go.
TEST_F(CommandWhole, ASignalRefusedAfterStreamsChangedPutsThemBackOnAClassThatSaves)
{
    static int saved;
    znMdmTermClassRegisterMediaSaveCBs(
        lineClass_,
        [](ZnMdmTerm*) -> void* {
            std::lock_guard<std::mutex> hold(callbackMutex());
            callbacks().push_back("save");
            return &saved;
        },
        [](ZnMdmTerm*, void*, uint32_t restore, ZnMdmError*) {
            std::lock_guard<std::mutex> hold(callbackMutex());
            callbacks().push_back(restore != 0 ? "restore" : "let go");
            return 1;
        });
    expectEachSignalRefusedLeavesTheLine({
        {"a new stream", "Media { Stream = 2 { LocalControl { Mode = SendReceive } } }, Signals { cg/cr }",
         {"save", "create:2", "stop:cg/dt", "start:cg/cr", "start:cg/dt", "let go", "destroy:2", "modify:1 mode 4"}},
        {"a released stream", "Media { Stream = 1 { Local { }, Remote { } } }, Signals { cg/cr }",
         {"save", "destroy:1", "stop:cg/dt", "start:cg/cr", "start:cg/dt", "let go", "create:1"}},
    });
}

// A signal the device refuses after the command's new TerminationState
// (out of service, lock step): answered 513, the termination is in service
// and out of lock step as it was, the tone going out of service stopped
// plays again, and every flash the line hears is reported, the second one
// too (out of service reports none, lock step holds back what follows a
// Notify).
TEST_F(CommandWhole, ASignalRefusedAfterANewTerminationStatePutsTheStateBack)
{
    const std::vector<std::string> asked{"stop:cg/dt", "start:cg/cr", "start:cg/dt", "modify:1 mode 4"};
    expectEachSignalRefusedLeavesTheLine(
        {
            {"out of service", "Media { TerminationState { ServiceStates = OutOfService } }, Signals { cg/cr }", asked},
            {"lock step", "Media { TerminationState { Buffer = LockStep } }, Signals { cg/cr }", asked},
        },
        [this] {
            for (int flash = 1; flash <= 2; ++flash) {
                event(0, "al", "fl");
                const std::string told = notify();
                EXPECT_TRUE(std::regex_search(told, std::regex(R"(al/fl)"))) << "flash " << flash << ": " << told;
            }
        });
}

// A Signals descriptor the device refuses tells nothing of the signals it
// stopped, which play again: the one completion the controller gets is that
// of the accepted descriptor that stops them later, under its own Events.
TEST_F(CommandWhole, ARefusedSignalTellsNoCompletionOfWhatItStopped)
{
    struct Case {
        const char* name;
        const char* playing;
        const char* sigId;
    };
    const Case cases[] = {
        {"a tone", "cg/dt { NotifyCompletion = { IntBySigDescr } }", "cg/dt"},
        {"a signal list", "SignalList = 7 { cg/dt { NotifyCompletion = { IntBySigDescr } } }", R"(cg/7\{cg/dt\})"},
    };
    connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string set = modify("line/1", std::string("Events = 611 { g/sc }, Signals { ") + c.playing + " }");
        ASSERT_TRUE(answered(set)) << set;
        const std::string before = audit();
        const std::string reply = modify("line/1", "Signals { cg/cr }");
        EXPECT_TRUE(std::regex_search(reply, std::regex(R"((ER|Error)\s*=\s*513)"))) << reply;
        EXPECT_EQ(audit(), before);
        const std::string stopped = modify("line/1", "Events = 612 { g/sc }, Signals { }");
        ASSERT_TRUE(answered(stopped)) << stopped;
        const std::string told = notify();
        EXPECT_TRUE(std::regex_search(
            told, std::regex(std::string(R"((OE|ObservedEvents)\s*=\s*612\s*\{\s*g/sc\s*\{[^}]*SigID\s*=\s*"?)") +
                             c.sigId)))
            << told;
        EXPECT_TRUE(std::regex_search(told, std::regex(R"(Meth\s*=\s*SD)"))) << told;
        EXPECT_EQ(notify(500), "") << "another completion";
    }
}

// A signal list the put-back of a refused Signals descriptor starts again
// from its first signal plays a brief one the controller was told of when
// the list first started: it is not told again.
TEST_F(CommandWhole, ARefusedSignalTellsNothingOfAListsBriefSignalPlayedAgain)
{
    connect();
    const std::string set = modify("line/1", "Events = 611 { g/sc }, Signals { SignalList = 7 { "
                                             "dg/d1 { NotifyCompletion = { TimeOut } }, "
                                             "cg/dt { NotifyCompletion = { IntBySigDescr } } } }");
    ASSERT_TRUE(answered(set)) << set;
    const std::string first = notify();
    ASSERT_TRUE(std::regex_search(first, std::regex(R"(dg/7\{dg/d1\})"))) << first;
    // The acknowledgement of the Notify's answer may ride with an audit.
    const auto audited = [this] {
        return std::regex_replace(audit(), std::regex(R"((K|TransactionResponseAck)\s*\{[^}]*\}\s*)"), "");
    };
    const std::string before = audited();
    const std::string reply = modify("line/1", "Signals { cg/cr }");
    EXPECT_TRUE(std::regex_search(reply, std::regex(R"((ER|Error)\s*=\s*513)"))) << reply;
    EXPECT_EQ(audited(), before);
    EXPECT_EQ(notify(500), "") << "a completion of what the put-back played again";
}

// The check of a command's events reads the digit maps it names as the
// command leaves them: one it defines is there for its events, one it
// takes away is not.
TEST_F(CommandWhole, EventsMeetTheDigitMapsTheirOwnCommandSets)
{
    connect();
    EXPECT_TRUE(answered(modify("line/1", "DigitMap = dm1 { xxxx }, Events = 1 { dd/ce { DigitMap = dm1 } }")));
    const std::string removed = modify("line/1", "DigitMap = dm1, Events = 2 { dd/ce { DigitMap = dm1 } }");
    EXPECT_TRUE(std::regex_search(removed, std::regex(R"((ER|Error)\s*=\s*520)"))) << removed;
    EXPECT_TRUE(answered(modify("line/1", "Events = 3 { dd/ce { DigitMap = dm1 } }"))) << "the refused command kept it";
}

} // namespace
