#include <algorithm>
#include <atomic>

#include "core/util/znstring.h"
#include "termmgr/tests/client_s1/events_testkit.h"

// Line events through the media device manager to Notify requests at a test
// controller over UDP, on the real event thread.

namespace {

ZnMegacoParameterList* initTrue()
{
    static ZnMegacoParameterList list;
    static bool made = false;
    if (!made) {
        znMegacoParameterListConstruct(&list);
        ZnMegacoParameterValue v;
        znMegacoParameterValueConstruct(&v, "True");
        znMegacoParameterListSetByName(&list, "init", &v);
        znMegacoParameterValueDestruct(&v);
        made = true;
    }
    return &list;
}

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A command reply for the termination, in either encoding.
bool replied(const std::string& text, const std::string& term)
{
    return std::regex_search(text, std::regex("(MF|Modify)\\s*=\\s*" + term + "\\b")) && !has(text, "rror");
}

} // namespace

TEST_F(EventFlow, DigitOutsideADigitMapIsAToneWithItsId)
{
    connect();
    ASSERT_TRUE(replied(modify("line/1", "Events = 1 { tonedet/std }"), "line/1"));
    event(0, "dd", "d5");
    const std::string n = notify();
    EXPECT_EQ(notifiedTerm(n), "line/1") << n;
    EXPECT_TRUE(has(n, "tonedet/std")) << n;
    EXPECT_TRUE(has(n, "tid=d5")) << n;
    EXPECT_TRUE(std::regex_search(n, std::regex("(OE|ObservedEvents)\\s*=\\s*1\\b"))) << n;
    // Neither requested: nothing goes out.
    ASSERT_TRUE(replied(modify("line/1", "Events = 2 { al/on }"), "line/1"));
    event(0, "dd", "d6");
    EXPECT_EQ(notify(500), "");
}

TEST_F(EventFlow, FourDigitsCompleteTheMapUnambiguously)
{
    connect();
    ASSERT_TRUE(replied(modify("line/1", "Events = 3 { dd/ce { DigitMap = { xxxx } } }"), "line/1"));
    for (const char* d : {"d1", "d2", "d3", "d4"}) {
        event(0, "dd", d);
    }
    const std::string n = notify();
    EXPECT_TRUE(has(n, "dd/ce")) << n;
    EXPECT_TRUE(has(n, "ds=\"1234\"")) << n;
    EXPECT_TRUE(has(n, "Meth=UM")) << n;
}

TEST_F(EventFlow, InterDigitTimerEndsCollectionWithPartialMatch)
{
    connect();
    ASSERT_TRUE(replied(modify("line/1", "Events = 4 { dd/ce { DigitMap = { T:2, S:1, xxxx } } }"), "line/1"));
    event(0, "dd", "d1");
    event(0, "dd", "d2");
    // The short timer is one second; the bound is generous.
    const std::string n = notify(zntest::kAnswerMs);
    EXPECT_TRUE(has(n, "ds=\"12\"")) << n;
    EXPECT_TRUE(has(n, "Meth=PM")) << n;
}

TEST_F(EventFlow, NonMatchingDigitEndsCollectionAndIsReportedAlone)
{
    connect();
    ASSERT_TRUE(
        replied(modify("line/1", "Events = 5 { dd/ce { DigitMap = { 12xx } }, tonedet/std }"), "line/1"));
    event(0, "dd", "d1");
    event(0, "dd", "d5");
    const std::string completion = notify();
    EXPECT_TRUE(has(completion, "dd/ce")) << completion;
    EXPECT_TRUE(has(completion, "ds=\"1\"")) << completion;
    EXPECT_TRUE(has(completion, "Meth=PM")) << completion;
    const std::string alone = notify();
    EXPECT_TRUE(has(alone, "tonedet/std")) << alone;
    EXPECT_TRUE(has(alone, "tid=d5")) << alone;
    EXPECT_FALSE(has(alone, "dd/ce")) << alone;
}

TEST_F(EventFlow, InitialHookStateReportReachesTheController)
{
    connect();
    ASSERT_TRUE(replied(modify("line/1", "Events = 6 { al/of, al/on }"), "line/1"));
    event(0, "al", "of", initTrue());
    const std::string n = notify();
    EXPECT_TRUE(std::regex_search(n, std::regex(R"((OE|ObservedEvents)\s*=\s*6\s*\{[^}]*al/of\s*\{\s*init\s*=\s*True)")))
        << n;
    EXPECT_FALSE(has(n, "al/on")) << n;
}

TEST_F(EventFlow, LockStepBuffersUntilANewEventsDescriptor)
{
    connect();
    ASSERT_TRUE(replied(modify("line/1", "Media { TerminationState { Buffer = LockStep } }, EventBuffer { al/on }, "
                                         "Events = 7 { al/of, al/on }"),
                        "line/1"));
    event(0, "al", "of");
    const std::string first = notify();
    EXPECT_TRUE(has(first, "al/of")) << first;
    event(0, "al", "on");
    EXPECT_EQ(notify(500), "");
    ASSERT_TRUE(replied(modify("line/1", "Events = 8 { al/on }"), "line/1"));
    const std::string drained = notify();
    EXPECT_TRUE(has(drained, "al/on")) << drained;
    EXPECT_TRUE(std::regex_search(drained, std::regex("(OE|ObservedEvents)\\s*=\\s*8\\b"))) << drained;
}

// In lock step an event held as the line heard it meets the next Events
// with the parameters it was heard with.
TEST_F(EventFlow, LockStepHeldEventKeepsItsParameters)
{
    connect();
    ASSERT_TRUE(replied(modify("line/1", "Media { TerminationState { Buffer = LockStep } }, EventBuffer { g/sc }, "
                                         "Events = 41 { al/of, g/sc }, "
                                         "Signals { cg/dt { NotifyCompletion = { IntByEvent } } }"),
                        "line/1"));
    event(0, "al", "of");
    const std::string lifted = notify();
    EXPECT_TRUE(has(lifted, "al/of")) << lifted;
    EXPECT_FALSE(has(lifted, "g/sc")) << lifted;
    ASSERT_TRUE(replied(modify("line/1", "Events = 42 { g/sc }"), "line/1"));
    const std::string drained = notify();
    EXPECT_TRUE(has(drained, "SigID=cg/dt")) << drained;
    EXPECT_TRUE(has(drained, "Meth=EV")) << drained;

    ASSERT_TRUE(replied(modify("line/1", "EventBuffer { al/of }, Events = 43 { al/on, al/of }"), "line/1"));
    event(0, "al", "on");
    EXPECT_TRUE(has(notify(), "al/on"));
    event(0, "al", "of", initTrue());
    EXPECT_EQ(notify(300), "");
    ASSERT_TRUE(replied(modify("line/1", "Events = 44 { al/of }"), "line/1"));
    const std::string state = notify();
    EXPECT_TRUE(std::regex_search(state, std::regex(R"(al/of\s*\{\s*init\s*=\s*True)"))) << state;
}

TEST_F(EventFlow, UnsupportedPackageAndMissingDigitMap)
{
    connect();
    const std::string unsupported = modify("line/1", "Events = 9 { it/ito }");
    EXPECT_TRUE(has(unsupported, "512")) << unsupported;
    const std::string noMap = modify("line/1", "Events = 10 { al/of { DigitMap = { xxxx } } }");
    EXPECT_TRUE(has(noMap, "520")) << noMap;
    EXPECT_TRUE(has(noMap, "Media Gateway does not have a digit map")) << noMap;
}

TEST_F(EventFlow, ThirtyThreeBusyTerminationsAllGetTheirNotify)
{
    ZnMdmTermInitialState state;
    znMdmTermInitialStateConstruct(&state);
    std::vector<ZnMdmTerm*> terms = {lines_[0], lines_[1]};
    for (int i = 3; i <= 33; ++i) {
        const std::string name = "line/" + std::to_string(i);
        terms.push_back(znMdmTermMgrRegisterPhysTerm(&mdm_, lineClass_, name.c_str(), &state, nullptr));
        ASSERT_NE(terms.back(), nullptr);
    }
    znMdmTermInitialStateDestruct(&state);
    connect();
    ZnMegacoEventsDescriptor events;
    znMegacoEventsDescriptorConstruct(&events, 11);
    ZnMegacoPackageItem of;
    znMegacoPackageItemConstruct(&of, "al", "of");
    ZnMegacoRequestedEvent requested;
    znMegacoRequestedEventConstruct(&requested, &of);
    znMegacoEventsDescriptorAddEvent(&events, &requested);
    for (ZnMdmTerm* t : terms) {
        ASSERT_EQ(znMegacoTermSetEvents(znMegacoTermFromMdm(t), &events, nullptr), 1);
    }
    znMegacoRequestedEventDestruct(&requested);
    znMegacoPackageItemDestruct(&of);
    znMegacoEventsDescriptorDestruct(&events);
    // Commands hold every termination while the events arrive.
    for (ZnMdmTerm* t : terms) {
        znMegacoTermLock(znMegacoTermFromMdm(t));
    }
    for (ZnMdmTerm* t : terms) {
        znMdmTermProcessEvent(t, "al", "of", nullptr, nullptr);
    }
    for (ZnMdmTerm* t : terms) {
        znMegacoTermUnlock(znMegacoTermFromMdm(t));
    }
    std::set<std::string> seen;
    for (size_t i = 0; i < terms.size(); ++i) {
        const std::string n = notify(zntest::kAnswerMs);
        ASSERT_FALSE(n.empty()) << "after " << seen.size() << " Notify";
        seen.insert(notifiedTerm(n));
    }
    EXPECT_EQ(seen.size(), 33u);
}

TEST_F(EventFlow, OutOfServiceLineDropsItsEvents)
{
    connect();
    ASSERT_TRUE(replied(modify("line/1", "Media { TerminationState { ServiceStates = OutOfService } }, "
                                         "Events = 12 { al/of }"),
                        "line/1"));
    event(0, "al", "of");
    EXPECT_EQ(notify(500), "");
    // The other line, in service, reports the same event.
    ASSERT_TRUE(replied(modify("line/2", "Events = 13 { al/of }"), "line/2"));
    event(1, "al", "of");
    const std::string n = notify();
    EXPECT_EQ(notifiedTerm(n), "line/2") << n;
}

namespace {

std::atomic<int> enabled{0};

} // namespace

TEST_F(EventFlow, RequestHandlerRefusalAndEnableCallback)
{
    ZnMdmPackage* al = znMdmTermMgrGetPackage(&mdm_, "al");
    znMdmPackageRegisterRequestEventCB(al, "fl",
                                       [](ZnMdmTerm*, const char*, const char*, ZnMdmMediaStream*,
                                          ZnMegacoParameterList*, ZnMdmError* error) {
                                           znMdmErrorSet(error, 599, "line busy");
                                           return 0;
                                       });
    znMdmPackageRegisterEnableEventCB(al, "on", [](ZnMdmTerm*, const char*, const char*) {
        ++enabled;
        return 1;
    });
    enabled = 0;
    connect();
    ASSERT_TRUE(replied(modify("line/1", "Events = 14 { al/on }"), "line/1"));
    EXPECT_EQ(enabled.load(), 1);
    const std::string refused = modify("line/1", "Events = 15 { al/on, al/fl }");
    EXPECT_TRUE(has(refused, "599")) << refused;
    EXPECT_TRUE(has(refused, "line busy")) << refused;
    // Refused, the descriptor installed nothing: nothing more was enabled and
    // the line still reports under the events it had.
    EXPECT_EQ(enabled.load(), 1);
    event(0, "al", "on");
    const std::string n = notify();
    EXPECT_TRUE(std::regex_search(n, std::regex(R"((OE|ObservedEvents)\s*=\s*14\s*\{[^}]*al/on)"))) << n;
}

namespace {

// The line's hook for the request handlers below: 0 off hook, 1 on hook.
std::atomic<uint32_t> hookState{1};

int checkHook(ZnMdmTerm* term, const char* package, const char* eventId, ZnMdmMediaStream*,
              ZnMegacoParameterList* parameters, ZnMdmError* error)
{
    return znMdmTermCheckInitialHookState(term, package, eventId, hookState.load(), 0, parameters, error);
}

} // namespace

TEST_F(EventFlow, RefusedDescriptorReportsNothingAndKeepsTheEventsItHad)
{
    ZnMdmPackage* al = znMdmTermMgrGetPackage(&mdm_, "al");
    znMdmPackageRegisterRequestEventCB(al, "of", checkHook);
    znMdmPackageRegisterRequestEventCB(al, "on", checkHook);
    hookState = 0;
    connect();
    ASSERT_TRUE(replied(modify("line/1", "Events = 20 { al/of }"), "line/1"));
    const std::string first = notify();
    EXPECT_TRUE(std::regex_search(first, std::regex(R"((OE|ObservedEvents)\s*=\s*20\s*\{[^}]*al/of\s*\{\s*init\s*=\s*True)")))
        << first;
    // Each refused after an event whose state report was due: al/of off hook,
    // then al/on on hook.
    const std::string unknown = modify("line/1", "Events = 21 { al/of, al/zz }");
    EXPECT_TRUE(has(unknown, "512")) << unknown;
    // The line hangs up (its on-hook is not asked for under 20).
    hookState = 1;
    event(0, "al", "on");
    const std::string noMap = modify("line/1", "Events = 22 { al/on, dd/ce { DigitMap = nosuchmap } }");
    EXPECT_TRUE(has(noMap, "520")) << noMap;
    // The next report is the line's own off-hook, under the events it had:
    // no state report came before it.
    event(0, "al", "of");
    const std::string next = notify();
    EXPECT_TRUE(std::regex_search(next, std::regex(R"((OE|ObservedEvents)\s*=\s*20\s*\{[^}]*al/of)"))) << next;
    EXPECT_FALSE(has(next, "init")) << next;
    EXPECT_EQ(notify(500), "");
}

TEST_F(EventFlow, EmbeddedSignalsAndEventsFollowTheReport)
{
    connect();
    ASSERT_TRUE(replied(
        modify("line/1", "Events = 16 { al/of { Embed { Signals { cg/dt }, Events = 17 { al/on } } } }"), "line/1"));
    event(0, "al", "of");
    const std::string first = notify();
    EXPECT_TRUE(has(first, "al/of")) << first;
    EXPECT_TRUE(waitUntil([&] { return !calls().empty(); }));
    EXPECT_EQ(calls(), std::vector<std::string>{"start:cg/dt"});
    event(0, "al", "on");
    const std::string second = notify();
    EXPECT_TRUE(has(second, "al/on")) << second;
    EXPECT_TRUE(std::regex_search(second, std::regex("(OE|ObservedEvents)\\s*=\\s*17\\b"))) << second;
    // The new event ended the signal it started.
    EXPECT_EQ(calls(), (std::vector<std::string>{"start:cg/dt", "stop:cg/dt"}));
}

// An audit of the Events descriptor is answered on a worker, which encodes
// and lets go of the reply after the termination lock; a line event that
// the descriptor embeds new events for replaces the stored descriptor on the
// event thread meanwhile. The toolkit's strings count their sharers without
// atomics, so the reply must hold its own texts.
TEST_F(EventFlow, AuditOfEventsSharesNoTextWithTheEventThread)
{
    connect();
    ASSERT_TRUE(replied(modify("line/1", "Events = 16 { al/of { Embed { Events = 17 { al/on } } } }"), "line/1"));
    ZnMegacoTerm* t = line(0);
    ZnMegacoAuditDescriptor audit;
    znMegacoAuditDescriptorConstruct(&audit, ZN_MEGACO_AUDIT_EVENTS);
    ZnMegacoTerminationId id;
    znMegacoTerminationIdConstructA(&id, "line/1", t->allocator);
    ZnMegacoCommandReply reply;
    znMegacoCommandReplyConstructA(&reply, ZN_MEGACOCOMMANDTYPE_AUDITVAL, &id, t->allocator);
    znMegacoTerminationIdDestruct(&id);
    znMegacoTermAudit(t, &audit, &reply);
    const ZnMegacoEventsDescriptor* answered = znMegacoCommandReplyGetEvents(&reply);
    ASSERT_EQ(znMegacoEventsDescriptorGetNumEvents(answered), 1u);
    const ZnMegacoPackageItem* name = znMegacoEventGetName(znMegacoEventsDescriptorGetEvent(answered, 0));
    EXPECT_EQ(znStringHeader(name->package)->refs, 1u) << "the audit's copy shares the stored descriptor's text";
    // The event thread replaces the stored descriptor before the worker
    // lets go of its reply, with no lock between them.
    event(0, "al", "of");
    const std::string report = notify();
    znMegacoCommandReplyDestruct(&reply);
    EXPECT_TRUE(has(report, "al/of")) << report;
}

namespace {

uint32_t holders(const char* text)
{
    return znStringHeader(const_cast<char*>(text))->refs;
}

// The kept descriptors other threads replace (the observed events at every
// Notify, the buffer and the media by commands), each given one text the
// audit copies, and that text in the reply.
struct KeptDescriptor {
    const char* what;
    uint32_t mask;
    void (*keep)(ZnMegacoTerm* t);
    const char* (*answered)(const ZnMegacoCommandReply* reply);
};

const KeptDescriptor keptDescriptors[] = {
    {"ObservedEvents", ZN_MEGACO_AUDIT_OBSERVEDEVENTS,
     [](ZnMegacoTerm* t) {
         ZnMegacoPackageItem name;
         znMegacoPackageItemConstructA(&name, "al", "fl", t->allocator);
         ZnMegacoTimeStamp none = {};
         ZnMegacoObservedEvent observed;
         znMegacoObservedEventConstructA(&observed, &name, &none, t->allocator);
         znMegacoPackageItemDestruct(&name);
         ZnMutexLock lock(&t->lock);
         znMegacoObservedEventsDescriptorAddEvent(&t->observedEvents, &observed);
         znMegacoObservedEventDestruct(&observed);
     },
     [](const ZnMegacoCommandReply* reply) -> const char* {
         const ZnMegacoObservedEventsDescriptor* d = znMegacoCommandReplyGetObservedEvents(reply);
         return znMegacoObservedEventsDescriptorGetNumEvents(d) == 0
                    ? nullptr
                    : znMegacoEventGetName(znMegacoObservedEventsDescriptorGetEvent(d, 0))->package;
     }},
    {"EventBuffer", ZN_MEGACO_AUDIT_EVENTBUFFER,
     [](ZnMegacoTerm* t) {
         ZnMegacoPackageItem name;
         znMegacoPackageItemConstructA(&name, "al", "on", t->allocator);
         ZnMegacoEvent buffered;
         znMegacoEventConstructA(&buffered, &name, t->allocator);
         znMegacoPackageItemDestruct(&name);
         ZnMutexLock lock(&t->lock);
         znMegacoEventBufferDescriptorAddEvent(&t->eventBufferDescriptor, &buffered);
         znMegacoEventDestruct(&buffered);
     },
     [](const ZnMegacoCommandReply* reply) -> const char* {
         const ZnMegacoEventBufferDescriptor* d = znMegacoCommandReplyGetEventBuffer(reply);
         return znMegacoEventBufferDescriptorGetNumEvents(d) == 0
                    ? nullptr
                    : znMegacoEventGetName(znMegacoEventBufferDescriptorGetEvent(d, 0))->package;
     }},
    {"Media", ZN_MEGACO_AUDIT_MEDIA, [](ZnMegacoTerm* t) { znMegacoTermSetStateProperty(t, "tdmc", "ec", "on"); },
     [](const ZnMegacoCommandReply* reply) -> const char* {
         ZnMegacoPackageItem name;
         znMegacoPackageItemConstruct(&name, "tdmc", "ec");
         const ZnMegacoParameterValue* value = znMegacoParameterListGet(
             znMegacoTerminationStateDescriptorGetParameters(
                 znMegacoMediaDescriptorGetTerminationState(znMegacoCommandReplyGetMedia(reply))),
             &name);
         znMegacoPackageItemDestruct(&name);
         return value == nullptr ? nullptr : znMegacoParameterValueGetValue(value);
     }},
};

} // namespace

// Every other descriptor an audit copies from the termination goes on the
// worker in the same way while the event thread or a command replaces it.
TEST_F(EventFlow, AuditCopiesOfKeptDescriptorsShareNoText)
{
    ZnMegacoTerm* t = line(0);
    for (const KeptDescriptor& c : keptDescriptors) {
        SCOPED_TRACE(c.what);
        c.keep(t);
        ZnMegacoAuditDescriptor audit;
        znMegacoAuditDescriptorConstruct(&audit, c.mask);
        ZnMegacoTerminationId id;
        znMegacoTerminationIdConstructA(&id, "line/1", t->allocator);
        ZnMegacoCommandReply reply;
        znMegacoCommandReplyConstructA(&reply, ZN_MEGACOCOMMANDTYPE_AUDITVAL, &id, t->allocator);
        znMegacoTerminationIdDestruct(&id);
        znMegacoTermAudit(t, &audit, &reply);
        const char* text = c.answered(&reply);
        ASSERT_NE(text, nullptr) << "the audit left out what the termination keeps";
        EXPECT_EQ(holders(text), 1u) << "the audit's copy shares the kept descriptor's text";
        znMegacoCommandReplyDestruct(&reply);
    }
}

// An embedded Events descriptor the line cannot install: the off-hook that
// brings it is reported, then the error with that off-hook under its
// RequestID (a Notify carries at least one observed event). The gateway
// stays registered, and the line keeps listening for what it had.
TEST_F(EventFlow, EmbeddedEventsErrorGoesOutWithTheEventThatBroughtThem)
{
    connect();
    ASSERT_TRUE(replied(modify("line/1", "Events = 30 { al/of { Embed { Events = 31 { al/zz } } } }"), "line/1"));
    for (int round = 0; round < 2; ++round) {
        if (round > 0) {
            // A hang-up between the two (not asked for), so the next off-hook is a change.
            event(0, "al", "on");
        }
        event(0, "al", "of");
        const std::string report = notify();
        EXPECT_TRUE(std::regex_search(report, std::regex(R"((OE|ObservedEvents)\s*=\s*30\s*\{[^}]*al/of)"))) << report;
        EXPECT_FALSE(std::regex_search(report, std::regex(R"((ER|Error)\s*=)"))) << report;
        const std::string error = notify();
        EXPECT_TRUE(std::regex_search(error, std::regex(R"((OE|ObservedEvents)\s*=\s*30\s*\{[^}]*al/of)"))) << error;
        EXPECT_TRUE(std::regex_search(error, std::regex(R"((ER|Error)\s*=\s*512)"))) << error;
        EXPECT_EQ(znMegacoTermMgrGetRegisterState(&manager_), ZN_MEGACO_REG_REGISTERED);
    }
    const std::string audit = ask(mgc(), ++transaction_, "Context = - { AuditValue = line/1 { Audit { Events } } }");
    EXPECT_TRUE(std::regex_search(audit, std::regex(R"((E|Events)\s*=\s*30\s*\{\s*al/of)"))) << audit;
    EXPECT_EQ(notify(500), "");
    // The independent decoder takes a Notify with an observed event or an
    // error but not both, so the error reports are left out of its check.
    std::erase_if(notifies_, [](const std::string& text) { return std::regex_search(text, std::regex(R"((ER|Error)\s*=)")); });
}

// A Notify the gateway itself cannot encode (no observed event) is its own
// fault: nothing reaches the controller, the gateway stays registered with
// it and does not register again, and the next Notify goes out as usual.
TEST_F(EventFlow, NotifyThatCannotBeEncodedIsDroppedWithoutFailover)
{
    connect();
    ZnMegacoTerm* t = line(0);
    ZnMegacoObservedEventsDescriptor none;
    znMegacoObservedEventsDescriptorConstruct(&none, 40);
    znMegacoContextSendNotify(t->context, t->name, &none, nullptr);
    znMegacoObservedEventsDescriptorDestruct(&none);
    ASSERT_TRUE(replied(modify("line/1", "Events = 41 { al/of }"), "line/1"));
    event(0, "al", "of");
    const std::string next = notify();
    EXPECT_TRUE(std::regex_search(next, std::regex(R"((OE|ObservedEvents)\s*=\s*41\s*\{[^}]*al/of)"))) << next;
    EXPECT_FALSE(has(next, "= 40")) << next;
    EXPECT_EQ(mgc().receiveMatching(kServiceChangeRequest, 1000), "");
    EXPECT_EQ(znMegacoTermMgrGetRegisterState(&manager_), ZN_MEGACO_REG_REGISTERED);
}

// A key the line heard in its call, handed over while the controller's Move
// holds the line and takes it out of that call (the class's context slot
// stands for that hand-over), is not reported in the next call; the line's
// hook change handed over with it is, and so is a key heard there.
TEST_F(EventFlow, WhatTheLineHeardInItsLastCallIsDroppedWhenItMovesOut)
{
    znMdmTermClassRegisterLeftContextCB(lineClass_, [](ZnMdmTerm* term, ZnMegacoContext*) {
        znMdmTermProcessEvent(term, "dd", "d5", nullptr, nullptr);
        znMdmTermProcessHookEvent(term, "al", "of", 1);
    });
    connect();
    const std::string added = ask(mgc(), ++transaction_, "Context = $ { Add = line/1 { Events = 1 { tonedet/std } } }");
    ASSERT_FALSE(has(added, "rror") || added.empty()) << added;
    const std::string moved =
        ask(mgc(), ++transaction_, "Context = $ { Move = line/1 { Events = 2 { tonedet/std, al/of } } }");
    ASSERT_FALSE(has(moved, "rror") || moved.empty()) << moved;
    event(0, "dd", "d7");
    // The hook change is told once the Move lets go of the line, so its
    // Notify may share a message with the Move's reply, or leave just before
    // it, where the wait for the reply passes it by; unanswered, it is sent
    // again, maybe after the key's. Notifies are taken until both came.
    std::string all = moved + "\n";
    for (std::string n = notify(); !n.empty(); n = has(all, "al/of") && has(all, "tid=d7") ? "" : notify()) {
        all += n + "\n";
    }
    EXPECT_TRUE(std::regex_search(all, std::regex(R"((OE|ObservedEvents)\s*=\s*2\s*\{\s*tonedet/std\s*\{\s*tid=d7)")))
        << all;
    EXPECT_FALSE(has(all, "tid=d5")) << all;
    EXPECT_TRUE(has(all, "al/of")) << all;
}

namespace {

// Waits (bounded) until what the event thread took shows on the line.
template <typename Seen>
bool taken(ZnMegacoTerm* term, Seen seen)
{
    for (zntest::Deadline deadline(5000);;) {
        {
            ZnMutexLock lock(&term->lock);
            if (seen(term)) {
                return true;
            }
        }
        const int wait = deadline.nextWaitMs();
        if (wait == 0) {
            return false;
        }
        usleep(static_cast<useconds_t>(std::min(wait, 5)) * 1000);
    }
}

// Notify transactions in the order the gateway sent them, which their ids
// tell: two sent together may reach the controller the other way round.
void sortAsSent(std::vector<std::string>* told)
{
    const auto id = [](const std::string& n) {
        std::smatch m;
        return std::regex_search(n, m, std::regex(R"((?:T|Transaction)\s*=\s*(\d+))")) ? std::stoul(m[1].str()) : 0ul;
    };
    std::stable_sort(told->begin(), told->end(),
                     [&](const std::string& a, const std::string& b) { return id(a) < id(b); });
}

} // namespace

// A Move that leaves the Events as they are keeps the digit map, but the
// digits collected in the last call are not completed with those of the next.
TEST_F(EventFlow, DigitsCollectedInTheLastCallAreNotCompletedInTheNext)
{
    connect();
    const std::string added =
        ask(mgc(), ++transaction_, "Context = $ { Add = line/1 { Events = 1 { dd/ce { DigitMap = { xx } } } } }");
    ASSERT_FALSE(has(added, "rror") || added.empty()) << added;
    event(0, "dd", "d1");
    ASSERT_TRUE(taken(line(0), [](ZnMegacoTerm* t) { return znStringLength(t->dialString) == 1; }));
    const std::string moved = ask(mgc(), ++transaction_, "Context = $ { Move = line/1 }");
    ASSERT_FALSE(has(moved, "rror") || moved.empty()) << moved;
    event(0, "dd", "d7");
    event(0, "dd", "d8");
    const std::string n = notify();
    EXPECT_TRUE(has(n, "ds=\"78\"")) << n;
}

// A key held back in lock step in the last call is not drained into the
// Events the controller gives with the Move to the next; a key heard there is
// reported.
TEST_F(EventFlow, AKeyBufferedInTheLastCallIsNotDrainedIntoTheNext)
{
    connect();
    const std::string added = ask(mgc(), ++transaction_,
                                  "Context = $ { Add = line/1 { Media { TerminationState { Buffer = LockStep } }, "
                                  "EventBuffer { dd/d5 }, Events = 1 { al/of, tonedet/std } } }");
    ASSERT_FALSE(has(added, "rror") || added.empty()) << added;
    event(0, "al", "of");
    const std::string first = notify();
    ASSERT_TRUE(has(first, "al/of")) << first;
    event(0, "dd", "d5");
    ASSERT_TRUE(taken(line(0), [](ZnMegacoTerm* t) { return _ZnListZnMegacoObservedEventSize(&t->eventBuffer) == 1; }));
    const std::string moved = ask(mgc(), ++transaction_, "Context = $ { Move = line/1 { Events = 2 { tonedet/std } } }");
    ASSERT_FALSE(has(moved, "rror") || moved.empty()) << moved;
    event(0, "dd", "d7");
    // A Notify the Move itself sets off may leave with its reply.
    std::string all = moved + "\n";
    for (std::string n = notify(); !n.empty(); n = has(n, "tid=d7") ? "" : notify()) {
        all += n + "\n";
    }
    EXPECT_TRUE(has(all, "tid=d7")) << all;
    EXPECT_FALSE(has(all, "tid=d5")) << all;
}

// A key held back in lock step stays in its call through a Move the gateway
// refuses, at its Events or at a signal its class refuses to start: the
// Move installs no Events either way, and the call's next Events drain the
// key, reported once, in its call.
TEST_F(EventFlow, AKeyBufferedInItsCallStaysThroughARefusedMove)
{
    struct Case {
        const char* name;
        const char* move;
    };
    const Case cases[] = {
        {"refused at its Events", "Events = 2 { al/zz }"},
        {"refused at its Signals", "Events = 2 { tonedet/std }, Signals { cg/cr }"},
    };
    connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string added = ask(mgc(), ++transaction_,
                                      "Context = $ { Add = line/1 { Media { TerminationState { Buffer = LockStep } }, "
                                      "EventBuffer { dd/d5 }, Events = 1 { al/of, tonedet/std } } }");
        const std::string call = contextOf(added);
        ASSERT_FALSE(call.empty()) << added;
        event(0, "al", "of");
        ASSERT_TRUE(has(notify(), "al/of"));
        event(0, "dd", "d5");
        ASSERT_TRUE(taken(line(0), [](ZnMegacoTerm* t) { return _ZnListZnMegacoObservedEventSize(&t->eventBuffer) == 1; }));
        const std::string refused =
            ask(mgc(), ++transaction_, std::string("Context = $ { Move = line/1 { ") + c.move + " } }");
        EXPECT_TRUE(std::regex_search(refused, std::regex(R"((ER|Error)\s*=\s*51[23])"))) << refused;
        const std::string modified = ask(mgc(), ++transaction_,
                                         "Context = " + call + " { Modify = line/1 { Events = 3 { tonedet/std } } }");
        ASSERT_FALSE(has(modified, "rror") || modified.empty()) << modified;
        std::vector<std::string> keys;
        for (std::string n = notify(); !n.empty(); n = notify(500)) {
            if (has(n, "tid=d5")) {
                keys.push_back(n);
            }
        }
        EXPECT_EQ(keys.size(), 1u);
        for (const std::string& key : keys) {
            EXPECT_TRUE(std::regex_search(key, std::regex(R"((?:C|Context)\s*=\s*)" + call + R"(\b)"))) << key;
        }
        const std::string subtracted = ask(mgc(), ++transaction_, "Context = " + call + " { Subtract = line/1 }");
        ASSERT_FALSE(has(subtracted, "rror") || subtracted.empty()) << subtracted;
    }
}

// A Move whose signal the class refuses to start leaves the line in its
// call, its Events not installed: what was held back while the Move held
// the call waits for the call's next Events and is told from that call
// under them, not from the context the Move was refused into. Neither a
// signal's completion nor a hang-up is something the line heard only in
// that call, so both meet those Events.
TEST_F(EventFlow, ARefusedMoveTellsWhatItsHoldLetThroughFromTheCallTheLineStaysIn)
{
    struct Case {
        const char* name;
        bool completion;
    };
    const Case cases[] = {{"signal completion", true}, {"hang-up", false}};
    connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string added =
            ask(mgc(), ++transaction_,
                "Context = $ { Add = line/1 { Media { TerminationState { Buffer = LockStep } }, "
                "EventBuffer { g/sc, al/on }, Events = 1 { al/of, g/sc, al/on } } }");
        const std::string call = contextOf(added);
        ASSERT_FALSE(call.empty()) << added;
        ASSERT_FALSE(has(added, "rror")) << added;
        event(0, "al", "of");
        ASSERT_TRUE(has(notify(), "al/of"));
        if (c.completion) {
            // Dial tone started after the off-hook, which would have ended
            // it, and stopped by an empty Signals descriptor.
            const std::string started = ask(mgc(), ++transaction_,
                                            "Context = " + call +
                                                " { Modify = line/1 { Signals { cg/dt { NotifyCompletion = { "
                                                "IntBySigDescr } } } } }");
            ASSERT_FALSE(has(started, "rror") || started.empty()) << started;
            const std::string stopped =
                ask(mgc(), ++transaction_, "Context = " + call + " { Modify = line/1 { Signals { } } }");
            ASSERT_FALSE(has(stopped, "rror") || stopped.empty()) << stopped;
        } else {
            znMdmTermProcessHookEvent(&line(0)->mdmTerm, "al", "on", 50);
        }
        ASSERT_TRUE(taken(line(0), [](ZnMegacoTerm* t) { return _ZnListZnMegacoObservedEventSize(&t->eventBuffer) == 1; }));
        const std::string refused =
            ask(mgc(), ++transaction_,
                "Context = $ { Move = line/1 { Events = 2 { g/sc, al/on }, Signals { cg/cr } } }");
        ASSERT_TRUE(std::regex_search(refused, std::regex(R"((ER|Error)\s*=\s*51[23])"))) << refused;
        const std::string modified =
            ask(mgc(), ++transaction_, "Context = " + call + " { Modify = line/1 { Events = 3 { g/sc, al/on } } }");
        ASSERT_FALSE(has(modified, "rror") || modified.empty()) << modified;
        const std::string told = notify();
        EXPECT_TRUE(std::regex_search(told, std::regex(std::string(R"((OE|ObservedEvents)\s*=\s*3\s*\{\s*)") +
                                                       (c.completion ? "g/sc" : "al/on"))))
            << told;
        EXPECT_TRUE(std::regex_search(told, std::regex(R"((?:C|Context)\s*=\s*)" + call + R"(\b)")))
            << "told from a context the line is not in:\n" << told;
        const std::string subtracted = ask(mgc(), ++transaction_, "Context = " + call + " { Subtract = line/1 }");
        ASSERT_FALSE(has(subtracted, "rror") || subtracted.empty()) << subtracted;
        while (!notify(300).empty()) {
        }
    }
}

// What the event thread took and handed on shares its texts with what the
// line keeps (a completion held back in lock step keeps its parameters), so
// the thread lets go of it under the termination's lock: any holder of that
// lock alone then finds the texts' counts settled. Without it, a command that
// took the line as the thread let go counted the same texts at once.
TEST_F(EventFlow, WhatTheEventThreadTookIsLetGoOfUnderTheTerminationsLock)
{
    connect();
    const std::string added = ask(mgc(), ++transaction_,
                                  "Context = $ { Add = line/1 { Media { TerminationState { Buffer = LockStep } }, "
                                  "EventBuffer { g/sc }, Events = 1 { al/of, g/sc } } }");
    ASSERT_FALSE(has(added, "rror") || added.empty()) << added;
    event(0, "al", "of");
    ASSERT_TRUE(has(notify(), "al/of"));
    const std::string call = contextOf(added);
    const std::string started =
        ask(mgc(), ++transaction_,
            "Context = " + call + " { Modify = line/1 { Signals { cg/dt { NotifyCompletion = { IntBySigDescr } } } } }");
    ASSERT_FALSE(has(started, "rror") || started.empty()) << started;
    const std::string stopped = ask(mgc(), ++transaction_, "Context = " + call + " { Modify = line/1 { Signals { } } }");
    ASSERT_FALSE(has(stopped, "rror") || stopped.empty()) << stopped;
    ASSERT_TRUE(taken(line(0), [](ZnMegacoTerm* t) { return _ZnListZnMegacoObservedEventSize(&t->eventBuffer) == 1; }));
    // Under the termination's lock alone, as a timer's expiry holds the line:
    // the held-back completion copied and let go, its texts counted up and
    // down.
    {
        ZnMutexLock lock(&line(0)->lock);
        const ZnMegacoObservedEvent* held = &_ZnListZnMegacoObservedEventBegin(&line(0)->eventBuffer)->element;
        EXPECT_FALSE(znMegacoParameterListIsEmpty(znMegacoEventGetParameters(held)));
        ZnMegacoObservedEvent copy;
        znMegacoObservedEventConstructCopy(&copy, held, line(0)->allocator);
        znMegacoObservedEventDestruct(&copy);
    }
    const std::string subtracted = ask(mgc(), ++transaction_, "Context = " + call + " { Subtract = line/1 }");
    ASSERT_FALSE(has(subtracted, "rror") || subtracted.empty()) << subtracted;
    while (!notify(300).empty()) {
    }
}

// Line/1 in a call in lock step, its off-hook told, then a key and the
// hang-up held back in that order.
class HeldBack : public EventFlow {
protected:
    void holdKeyThenHangUp()
    {
        connect();
        const std::string added = ask(mgc(), ++transaction_,
                                      "Context = $ { Add = line/1 { Media { TerminationState { Buffer = LockStep } }, "
                                      "EventBuffer { dd/d5, al/on }, Events = 1 { al/of, tonedet/std, al/on } } }");
        ASSERT_FALSE(has(added, "rror") || added.empty()) << added;
        call_ = contextOf(added);
        ASSERT_FALSE(call_.empty()) << added;
        event(0, "al", "of");
        ASSERT_TRUE(has(notify(), "al/of"));
        event(0, "dd", "d5");
        znMdmTermProcessHookEvent(&line(0)->mdmTerm, "al", "on", 50);
        ASSERT_TRUE(taken(line(0), [](ZnMegacoTerm* t) {
            return _ZnListZnMegacoObservedEventSize(&t->eventBuffer) == 2;
        }));
    }

    std::string call_; // the context of the call
};

// In lock step the line's held-back events meet new Events in the order the
// line heard them, one Notify per Events descriptor. A key and then the
// hang-up are held back through a Move refused the start of its signal,
// which installs no Events: the line stays in its call, and the one Notify
// the call's next Events bring tells the key, heard first; the hang-up
// waits for the controller's Events after those.
TEST_F(HeldBack, ARefusedMoveLeavesWhatWasHeldBackToDrainInTheOrderItWasHeard)
{
    ASSERT_NO_FATAL_FAILURE(holdKeyThenHangUp());
    const std::string refused = ask(
        mgc(), ++transaction_, "Context = $ { Move = line/1 { Events = 2 { tonedet/std, al/on }, Signals { cg/cr } } }");
    ASSERT_TRUE(std::regex_search(refused, std::regex(R"((ER|Error)\s*=\s*51[23])"))) << refused;
    EXPECT_TRUE(taken(line(0), [](ZnMegacoTerm* t) { return _ZnListZnMegacoObservedEventSize(&t->eventBuffer) == 2; }))
        << "the refused Move drained what was held back";
    const std::string modified =
        ask(mgc(), ++transaction_, "Context = " + call_ + " { Modify = line/1 { Events = 3 { tonedet/std, al/on } } }");
    ASSERT_FALSE(has(modified, "rror") || modified.empty()) << modified;
    std::vector<std::string> told;
    for (std::string n = notify(); !n.empty(); n = notify(2000)) {
        told.push_back(n);
    }
    ASSERT_FALSE(told.empty()) << "the key was lost";
    EXPECT_EQ(told.size(), 1u) << "more than one Notify for one Events descriptor in lock step:\n" << refused;
    EXPECT_TRUE(std::regex_search(told[0], std::regex(R"((OE|ObservedEvents)\s*=\s*3\s*\{\s*tonedet/std\s*\{\s*tid=d5)")))
        << told[0];
    EXPECT_FALSE(has(told[0], "al/on")) << "the hang-up was told with the key heard first:\n" << told[0];
}

// A Move that holds drops the key the line heard in its call and held back
// in lock step; the hang-up held back behind the key tells the line's state,
// which goes with it: the Events the Move brings get it, in one Notify from
// the new call.
TEST_F(HeldBack, AMoveThatHoldsTellsTheHangUpHeldBackBehindTheKeyItDrops)
{
    ASSERT_NO_FATAL_FAILURE(holdKeyThenHangUp());
    const std::string moved =
        ask(mgc(), ++transaction_, "Context = $ { Move = line/1 { Events = 2 { tonedet/std, al/on } } }");
    const std::string call = contextOf(moved);
    ASSERT_FALSE(call.empty()) << moved;
    ASSERT_FALSE(has(moved, "rror")) << moved;
    std::vector<std::string> told;
    for (std::string n = notify(); !n.empty(); n = notify(2000)) {
        told.push_back(n);
    }
    ASSERT_EQ(told.size(), 1u) << moved;
    EXPECT_TRUE(std::regex_search(told[0], std::regex(R"((OE|ObservedEvents)\s*=\s*2\s*\{\s*al/on)"))) << told[0];
    EXPECT_TRUE(std::regex_search(told[0], std::regex(R"((?:C|Context)\s*=\s*)" + call + R"(\b)"))) << told[0];
    EXPECT_FALSE(has(told[0], "tid=d5")) << told[0];
    EXPECT_TRUE(taken(line(0), [](ZnMegacoTerm* t) { return _ZnListZnMegacoObservedEventSize(&t->eventBuffer) == 0; }));
}

// In lock step a drain that reports a held-back event leaves the line
// buffering: after a refused Move, a key pressed after the drain of the
// call's next Events told the key held back waits behind the hang-up heard
// before it, and each goes out under the controller's next Events
// descriptor, one Notify for each, in the order the line heard them.
TEST_F(HeldBack, AKeyPressedAfterADrainWaitsForTheNextEventsBehindWhatWasHeardBefore)
{
    ASSERT_NO_FATAL_FAILURE(holdKeyThenHangUp());
    const std::string refused = ask(
        mgc(), ++transaction_, "Context = $ { Move = line/1 { Events = 2 { tonedet/std, al/on }, Signals { cg/cr } } }");
    ASSERT_TRUE(std::regex_search(refused, std::regex(R"((ER|Error)\s*=\s*51[23])"))) << refused;
    const std::string modified =
        ask(mgc(), ++transaction_, "Context = " + call_ + " { Modify = line/1 { Events = 3 { tonedet/std, al/on } } }");
    ASSERT_FALSE(has(modified, "rror") || modified.empty()) << modified;
    const std::string drained = notify();
    ASSERT_TRUE(std::regex_search(drained, std::regex(R"((OE|ObservedEvents)\s*=\s*3\s*\{\s*tonedet/std\s*\{\s*tid=d5)")))
        << drained;
    event(0, "dd", "d5");
    EXPECT_TRUE(taken(line(0), [](ZnMegacoTerm* t) { return _ZnListZnMegacoObservedEventSize(&t->eventBuffer) == 2; }))
        << "the key pressed after the drain was not held back";
    EXPECT_EQ(contextOf(drained), call_) << drained;
    std::vector<std::string> told;
    for (const char* events : {"Events = 4 { tonedet/std, al/on }", "Events = 5 { tonedet/std, al/on }"}) {
        const std::string again =
            ask(mgc(), ++transaction_, "Context = " + call_ + " { Modify = line/1 { " + events + " } }");
        ASSERT_FALSE(has(again, "rror") || again.empty()) << again;
        for (std::string n = notify(); !n.empty(); n = notify(500)) {
            told.push_back(n);
        }
    }
    ASSERT_EQ(told.size(), 2u);
    EXPECT_TRUE(std::regex_search(told[0], std::regex(R"((OE|ObservedEvents)\s*=\s*4\s*\{\s*al/on)"))) << told[0];
    EXPECT_FALSE(has(told[0], "tid=d5")) << told[0];
    EXPECT_TRUE(std::regex_search(told[1], std::regex(R"((OE|ObservedEvents)\s*=\s*5\s*\{\s*tonedet/std\s*\{\s*tid=d5)")))
        << told[1];
}

// In lock step the Notify of a digit map's completion is a Notify like any
// other: the key pressed after it waits for the controller's next Events.
// Reached live, and by a drain (keys held back, then new Events with a
// digit map); a map that refuses the key it drains reports its completion
// without the key, which waits again, ahead of the key held back behind it.
TEST_F(EventFlow, LockStepDigitMapCompletionLeavesTheLineBuffering)
{
    struct Case {
        const char* name;
        int held;
        const char* digitMap;
        size_t left; // what the drain leaves held back
    };
    const Case cases[] = {{"live", 0, "x", 0}, {"drain", 1, "x", 0}, {"drain, a key the map refuses", 2, "1", 2}};
    connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string map = std::string("dd/ce { DigitMap = { ") + c.digitMap + " } }";
        const std::string events = c.held != 0 ? "Events = 1 { al/of, tonedet/std, al/on }"
                                               : "Events = 1 { " + map + ", tonedet/std, al/on }";
        const std::string added =
            ask(mgc(), ++transaction_,
                "Context = $ { Add = line/1 { Media { TerminationState { Buffer = LockStep } }, "
                "EventBuffer { dd/d5, al/on }, " +
                    events + " } }");
        const std::string call = contextOf(added);
        ASSERT_FALSE(call.empty()) << added;
        ASSERT_FALSE(has(added, "rror")) << added;
        if (c.held != 0) {
            event(0, "al", "of");
            ASSERT_TRUE(has(notify(), "al/of"));
            for (int i = 0; i < c.held; ++i) {
                event(0, "dd", "d5");
            }
            const size_t held = static_cast<size_t>(c.held);
            ASSERT_TRUE(taken(line(0), [held](ZnMegacoTerm* t) {
                return _ZnListZnMegacoObservedEventSize(&t->eventBuffer) == held;
            }));
            const std::string modified =
                ask(mgc(), ++transaction_,
                    "Context = " + call + " { Modify = line/1 { Events = 2 { " + map + ", al/on } } }");
            ASSERT_FALSE(has(modified, "rror") || modified.empty()) << modified;
        } else {
            event(0, "dd", "d5");
        }
        const std::string completed = notify();
        ASSERT_TRUE(has(completed, "dd/ce")) << completed;
        // The next key is held back (listed in the EventBuffer) behind what
        // the drain left, not told at once under the same Events.
        event(0, "dd", "d5");
        EXPECT_TRUE(taken(line(0), [left = c.left](ZnMegacoTerm* t) {
            return _ZnListZnMegacoObservedEventSize(&t->eventBuffer) == left + 1;
        })) << "a key after the completion's Notify was not held back";
        const std::string extra = notify(1500);
        EXPECT_TRUE(extra.empty()) << "a second Notify under one Events descriptor in lock step:\n" << extra;
        if (c.left != 0) {
            // The refused key comes first, as the tone it is told as: the
            // keys behind it would complete this map.
            const std::string modified = ask(mgc(), ++transaction_,
                                             "Context = " + call + " { Modify = line/1 { Events = 3 { dd/ce { "
                                                                   "DigitMap = { 5 } }, tonedet/std, al/on } } }");
            ASSERT_FALSE(has(modified, "rror") || modified.empty()) << modified;
            const std::string first = notify();
            EXPECT_TRUE(std::regex_search(
                first, std::regex(R"((OE|ObservedEvents)\s*=\s*3\s*\{\s*tonedet/std\s*\{\s*tid=d5\s*\}\s*\})")))
                << first;
            EXPECT_EQ(notify(500), "");
        }
        const std::string subtracted = ask(mgc(), ++transaction_, "Context = " + call + " { Subtract = line/1 }");
        ASSERT_FALSE(has(subtracted, "rror") || subtracted.empty()) << subtracted;
        while (!notify(300).empty()) {
        }
    }
}

// In lock step a key the drained digit map refuses is heard before what is
// still held back behind it: the Events its map's completion embeds meet that
// key first, in their one Notify, and the hang-up waits for the next Events.
TEST_F(EventFlow, TheEventsARefusingMapsCompletionEmbedsMeetTheRefusedKeyFirst)
{
    connect();
    const std::string added = ask(mgc(), ++transaction_,
                                  "Context = $ { Add = line/1 { Media { TerminationState { Buffer = LockStep } }, "
                                  "EventBuffer { dd/d5, al/on }, Events = 1 { al/of, tonedet/std, al/on } } }");
    const std::string call = contextOf(added);
    ASSERT_FALSE(call.empty()) << added;
    ASSERT_FALSE(has(added, "rror")) << added;
    event(0, "al", "of");
    ASSERT_TRUE(has(notify(), "al/of"));
    event(0, "dd", "d5");
    event(0, "al", "on");
    ASSERT_TRUE(taken(line(0), [](ZnMegacoTerm* t) { return _ZnListZnMegacoObservedEventSize(&t->eventBuffer) == 2; }));
    const std::string modified =
        ask(mgc(), ++transaction_,
            "Context = " + call +
                " { Modify = line/1 { Events = 2 { dd/ce { DigitMap = { 1 }, Embed { Events = 3 { tonedet/std, "
                "al/on } } }, al/on } } }");
    ASSERT_FALSE(has(modified, "rror") || modified.empty()) << modified;
    std::vector<std::string> told;
    for (std::string n = notify(); !n.empty(); n = notify(500)) {
        told.push_back(n);
    }
    sortAsSent(&told);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_TRUE(std::regex_search(told[0], std::regex(R"((OE|ObservedEvents)\s*=\s*2\s*\{\s*dd/ce\s*\{[^}]*\}\s*\})")))
        << told[0];
    EXPECT_TRUE(std::regex_search(
        told[1], std::regex(R"((OE|ObservedEvents)\s*=\s*3\s*\{\s*tonedet/std\s*\{\s*tid=d5\s*\}\s*\})")))
        << told[1];
    EXPECT_TRUE(taken(line(0), [](ZnMegacoTerm* t) { return _ZnListZnMegacoObservedEventSize(&t->eventBuffer) == 1; }))
        << "the hang-up does not wait";
}

// What a digit map reports after the line's last Notify: the completion a
// key the map refuses sets off and then the key itself as a tone, or the
// completion the map's timer makes after the hang-up was told. In lock step
// each is held back as a heard event is (when the EventBuffer lists it,
// dropped when not) and meets the controller's next Events as it would have
// been reported, in one Notify under their RequestID: the completion with its
// digits, not fed as a key to the next digit map. With the buffer off both
// go out at once under the same Events, and the next Events get nothing.
TEST_F(EventFlow, WhatADigitMapReportsAfterANotifyWaitsInLockStep)
{
    // The Notifies expected, in order: under the first Events (0) or the
    // next (1), each with the one observed event it carries.
    using Told = std::vector<std::pair<int, const char*>>;
    struct Case {
        const char* name;
        const char* control;
        const char* held;
        const char* events;
        std::vector<std::pair<const char*, const char*>> heard;
        Told before;
        const char* next;
        Told after;
    };
    const char* const refusing = "dd/ce { DigitMap = { 1 } }, tonedet/std, al/on";
    const char* const timed = "dd/ce { DigitMap = { S:1, L:1, (1x) } }, al/on";
    const char* const refused = R"(dd/ce\s*\{[^}]*\})";
    const char* const completion = R"(dd/ce\s*\{\s*ds\s*=\s*"1"\s*,\s*Meth\s*=\s*PM\s*\})";
    const char* const key = R"(tonedet/std\s*\{\s*tid\s*=\s*d5\s*\})";
    const char* const listing = "dd/d5, dd/ce, al/on";
    const Case cases[] = {
        {"buffer off, a key the map refuses", "Off", listing, refusing, {{"dd", "d5"}}, {{0, refused}, {0, key}},
         "tonedet/std, al/on", {}},
        {"buffer off, the map's timer after the hang-up", "Off", listing, timed, {{"dd", "d1"}, {"al", "on"}},
         {{0, "al/on"}, {0, completion}}, "dd/ce { DigitMap = { xx } }, al/on", {}},
        {"lock step, a key the map refuses", "LockStep", listing, refusing, {{"dd", "d5"}}, {{0, refused}},
         "tonedet/std, al/on", {{1, key}}},
        {"lock step, the map's timer after the hang-up", "LockStep", listing, timed, {{"dd", "d1"}, {"al", "on"}},
         {{0, "al/on"}}, "dd/ce { DigitMap = { xx } }, al/on", {{1, completion}}},
        {"lock step, a refused key the EventBuffer does not list", "LockStep", "al/on", refusing, {{"dd", "d5"}},
         {{0, refused}}, "tonedet/std, al/on", {}},
        {"lock step, a timer's completion the EventBuffer does not list", "LockStep", "al/on", timed,
         {{"dd", "d1"}, {"al", "on"}}, {{0, "al/on"}}, "dd/ce { DigitMap = { xx } }, al/on", {}},
    };
    connect();
    uint32_t requestId = 10;
    // Each case to its end, so that one failing leaves the next to run.
    const auto run = [&](const Case& c) {
        const uint32_t ids[] = {++requestId, ++requestId};
        const std::string given = modify("line/1", std::string("Media { TerminationState { Buffer = ") + c.control +
                                                       " } }, EventBuffer { " + c.held + " }, Events = " +
                                                       std::to_string(ids[0]) + " { " + c.events + " }");
        ASSERT_TRUE(replied(given, "line/1")) << given;
        for (const auto& [package, id] : c.heard) {
            event(0, package, id);
        }
        // Until the map is done, by the key it refused or by its timer.
        ASSERT_TRUE(taken(line(0), [](ZnMegacoTerm* t) { return t->digitMapActive == 0; }));
        const auto check = [&](const Told& expected) {
            std::vector<std::string> told;
            for (std::string n = notify(expected.empty() ? 500 : zntest::kAnswerMs); !n.empty(); n = notify(500)) {
                told.push_back(n);
            }
            sortAsSent(&told);
            std::string all;
            for (const std::string& n : told) {
                all += n + "\n";
            }
            ASSERT_EQ(told.size(), expected.size()) << all;
            for (size_t i = 0; i < told.size(); ++i) {
                const std::string observed = R"((OE|ObservedEvents)\s*=\s*)" +
                                             std::to_string(ids[expected[i].first]) + R"(\s*\{\s*)" +
                                             expected[i].second + R"(\s*\})";
                EXPECT_TRUE(std::regex_search(told[i], std::regex(observed))) << observed << "\n" << told[i];
            }
        };
        ASSERT_NO_FATAL_FAILURE(check(c.before));
        ASSERT_TRUE(replied(modify("line/1", "Events = " + std::to_string(ids[1]) + " { " + c.next + " }"), "line/1"));
        ASSERT_NO_FATAL_FAILURE(check(c.after));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run(c);
    }
}
