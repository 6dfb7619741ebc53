#include <strings.h>

#include <array>
#include <atomic>
#include <set>

#include "gateway/tests/line/line_start.h"
#include "gateway/tests/phone/phone_fixture.h"
#include "media/voice/velcor_media.h"

namespace {

using Record = PhoneStack::Record;

TEST_F(PhoneMgrTest, ClassCarriesEveryPackageButRoot)
{
    ZnMegacoPackagesDescriptor* packages = znMdmTermClassGetPackages(phone.termClass);
    std::set<std::string> names;
    for (uint32_t i = 0; i < znMegacoPackagesDescriptorGetSize(packages); ++i) {
        names.insert(znMegacoPackagesDescriptorGetPackageName(packages, i));
    }
    const std::set<std::string> expected = {"g",     "al",    "cg",     "dd",  "andisp", "dg",    "ct",    "tonedet",
                                            "tonegen", "nt",  "rtp",    "cd",  "tdmc",   "auth",  "xcg",   "xal",
                                            "alert", "srvtn", "xsrvtn", "it",  "ctyp",   "fax",   "ipfax", "mfd"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(phone.termClass->startSignal, znPhoneMgrStartSignal);
    EXPECT_EQ(phone.termClass->playSignal, znPhoneMgrPlaySingle);
    EXPECT_EQ(phone.termClass->updateTermState, znPhoneMgrsettermState);
    auto* processors = static_cast<const ZnPhoneMgrEventProcessors*>(znMdmTermClassGetUserData(phone.termClass));
    ASSERT_NE(processors, nullptr);
    EXPECT_EQ(processors->alfl, znPhoneMgrProcessalfl);
    EXPECT_EQ(processors->tonedetstd, znPhoneMgrProcesstonedetstd);
}

TEST_F(PhoneMgrTest, RegisterMakesThePhysicalTerminationWithItsLink)
{
    ZnMdmTerm* term = registerLine(1);
    ASSERT_NE(term, nullptr);
    auto seen = stack->records();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].what, "register");
    EXPECT_EQ(seen[0].term, "aaln/1");
    EXPECT_EQ(seen[0].method, ZN_MEGACOSERVICECHANGEMETHOD_RESTART);
    EXPECT_EQ(seen[0].reason, 900u);
    auto* link = static_cast<ZnPhoneLink*>(znMdmTermGetUserData(term));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->client, &phone.client);
    ASSERT_NE(link->endpoint, nullptr);
    EXPECT_EQ(link->endpoint->line_id, 1u);
    EXPECT_EQ(link->endpoint->termination, term);
    EXPECT_EQ(g_tavgw_pots_line[1].pots_state, MEGACO_PORT_ACTIVE);
}

// A controller may answer the line's ServiceChange, and send it commands,
// before the registration returns: the line's class finds its link then.
TEST_F(PhoneMgrTest, ALineIsServedWhileItsRegistrationIsAnswered)
{
    std::atomic<bool> linked{false};
    stack->onRegister = [&](const std::string& name) {
        ZnMdmTerm* term = stack->find(name);
        linked = term != nullptr && znMdmTermGetUserData(term) != nullptr;
    };
    ASSERT_NE(registerLine(1), nullptr);
    EXPECT_TRUE(linked.load());
}

TEST_F(PhoneMgrTest, RegisterTwiceUnregistersForcedThenRegistersRestart)
{
    mgcMmpClientSendEvent(0, ZN_MMP_CLIENT_CMD_REGISTER, nullptr);
    mgcMmpClientSendEvent(0, ZN_MMP_CLIENT_CMD_REGISTER, nullptr);
    auto seen = stack->wait(3);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].what, "register");
    EXPECT_EQ(seen[1].what, "unregister");
    EXPECT_EQ(seen[1].term, "aaln/0");
    EXPECT_EQ(seen[1].method, ZN_MEGACOSERVICECHANGEMETHOD_FORCED);
    EXPECT_EQ(seen[1].reason, 905u);
    EXPECT_EQ(seen[2].what, "register");
    EXPECT_EQ(seen[2].method, ZN_MEGACOSERVICECHANGEMETHOD_RESTART);
    EXPECT_EQ(seen[2].reason, 900u);
    EXPECT_EQ(stack->termCount(), 1u);
}

TEST_F(PhoneMgrTest, LineEventsBecomePackageEvents)
{
    registerLine(0);
    // Heard in the line's present call, as the line handling sends them.
    const uint32_t call = tavgw_mg_line_call(0);
    for (const char* text : {"of", "5", "*", "#", "ansam", "EOF", "nonsense", "fl"}) {
        mgcMmpClientSendHeardEvent(0, text, call);
    }
    mgcMmpClientSendEvent(2, ZN_MMP_CLIENT_CMD_EVENT, "on");  // not a configured line
    mgcMmpClientSendEvent(-1, ZN_MMP_CLIENT_CMD_EVENT, "on"); // not a line
    mgcMmpClientSendEvent(1, ZN_MMP_CLIENT_CMD_EVENT, "on");  // no endpoint
    mgcMmpClientSendHeardEvent(0, "on", call);

    auto seen = stack->wait(10);
    ASSERT_EQ(seen.size(), 10u);
    const std::array<std::array<const char*, 3>, 8> expected = {{
        {"al", "of", ""},
        {"dd", "d5", ""},
        {"dd", "ds", ""},
        {"dd", "do", ""},
        {"ctyp", "dtone", "dtt=ansam"},
        {"fax", "faxconnchange", "faxconnchng=EOF"},
        {"al", "fl", ""},
        {"al", "on", ""},
    }};
    for (size_t i = 0; i < expected.size(); ++i) {
        const Record& r = seen[i + 2];
        EXPECT_EQ(r.what, "event") << i;
        EXPECT_EQ(r.term, "aaln/0") << i;
        EXPECT_EQ(r.package, expected[i][0]) << i;
        EXPECT_EQ(r.event, expected[i][1]) << i;
        EXPECT_EQ(r.parameters, expected[i][2]) << i;
    }
}

// What a line heard goes to the stack only while the line is still in the
// call that heard it: once the controller has taken the line out of that
// call (the class's context slot), a key or tone of the old call on its way
// is dropped; hook changes and what the next call hears are handed over.
TEST_F(PhoneMgrTest, WhatALineHeardInItsLastCallIsNotHandedOverOnceItLeft)
{
    ZnMdmTerm* term = registerLine(0);
    ASSERT_NE(term, nullptr);
    const uint32_t call = tavgw_mg_line_call(0);
    mgcMmpClientSendHeardEvent(0, "5", call);
    ASSERT_EQ(stack->wait(3).size(), 3u);
    znMdmTermLeftContext(term, nullptr);
    ASSERT_NE(tavgw_mg_line_call(0), call);
    mgcMmpClientSendHeardEvent(0, "6", call);
    mgcMmpClientSendHeardEvent(0, "ANS", call);
    mgcMmpClientSendHookEvent(0, "on", 7);
    mgcMmpClientSendHeardEvent(0, "7", tavgw_mg_line_call(0));
    // The last one handed over comes after any that would have been.
    std::vector<std::string> events;
    for (const Record& r : stack->wait(5)) {
        if (r.what == "event") {
            events.push_back(r.package + "/" + r.event);
        }
    }
    EXPECT_EQ(events, (std::vector<std::string>{"al/fl", "dd/d5", "al/on", "dd/d7"}));
}

TEST_F(PhoneMgrTest, UnregisterTakesTheTerminationDown)
{
    registerLine(1);
    mgcMmpClientSendEvent(1, ZN_MMP_CLIENT_CMD_UNREGISTER, nullptr);
    auto seen = stack->wait(3);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].what, "unregister");
    EXPECT_EQ(seen[2].method, ZN_MEGACOSERVICECHANGEMETHOD_FORCED);
    EXPECT_EQ(seen[2].reason, 905u);
    EXPECT_EQ(stack->termCount(), 0u);
}

TEST_F(PhoneMgrTest, DestructUnregistersEveryLineWithoutServiceChange)
{
    registerLine(0);
    registerLine(1);
    g_tavgw_port_service[0].service_state = TAVGW_SERVICE_IN;
    znPhoneMgrDestruct(&phone);
    constructed = false;
    auto seen = stack->records();
    ASSERT_EQ(seen.size(), 6u);
    for (size_t i = 4; i < 6; ++i) {
        EXPECT_EQ(seen[i].what, "unregister");
        EXPECT_EQ(seen[i].method, -1);
    }
    EXPECT_EQ(stack->termCount(), 0u);
    EXPECT_EQ(g_tavgw_port_service[0].service_state, TAVGW_SERVICE_UNREGISTERED);
    EXPECT_EQ(g_tavgw_pots_line[0].pots_state, MEGACO_PORT_ACTIVE);
}

// The line's hook as its own event handling leaves it: the hook event
// handled (an on-hook confirmed at the timer thread's next look), and its
// event handed to the stack.
void setHook(PhoneStack& stack, int line, bool offHook)
{
    if ((tavgw_mg_line_is_off_hook(line) != 0) == offHook) {
        return;
    }
    configInForce()->accounts[line].active = 1;
    const size_t before = stack.records().size();
    const libslic_event e{offHook ? LIBSLIC_EVENT_OFF_HOOK : LIBSLIC_EVENT_ON_HOOK, static_cast<uint32_t>(line), 0};
    tavgw_mg_media_slic_event_cb(reinterpret_cast<const uint8_t*>(&e), sizeof e);
    if (!offHook) {
        znTimerReset(&g_OnHookTimer[line], 1);
    }
    ASSERT_EQ(stack.wait(before + 1).size(), before + 1);
    ASSERT_EQ(tavgw_mg_line_is_off_hook(line) != 0, offHook);
}

TEST_F(PhoneMgrTest, HookEventsAreCheckedAgainstTheLinesHookState)
{
    ZnMdmTerm* term = registerLine(0);
    struct Case {
        bool offHook;
        const char* event;
        const char* strict; // nullptr: not given
        int result; // ZN_MDM_REQUEST_REPORT_INITIAL: to be reported once installed
        uint32_t code;
    };
    constexpr int report = ZN_MDM_REQUEST_REPORT_INITIAL;
    const Case cases[] = {
        // The line is already where the event leads: strict decides.
        {true, "of", "state", report, 0},
        {true, "of", nullptr, report, 0},
        {true, "of", "failWrong", 0, 540},
        {true, "of", "exact", 1, 0},
        {false, "on", "state", report, 0},
        {false, "on", "failWrong", 0, 540},
        {false, "on", "exact", 1, 0},
        // The line is in the other state: the event waits for the change.
        {false, "of", "state", 1, 0},
        {false, "of", "failWrong", 1, 0},
        {false, "of", "exact", 1, 0},
        {true, "on", "state", 1, 0},
        {true, "on", "failWrong", 1, 0},
        {true, "on", "exact", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.offHook ? "off hook, " : "on hook, ") + c.event + " " +
                     (c.strict != nullptr ? c.strict : "-"));
        setHook(*stack, 0, c.offHook);
        ASSERT_FALSE(HasFatalFailure());
        Parameters strict{{"", "strict", c.strict != nullptr ? c.strict : "state"}};
        const size_t before = stack->records().size();
        ZnMdmError error;
        znMdmErrorConstruct(&error);
        EXPECT_EQ(
            znPhoneMgrProcessHookEvent(term, "al", c.event, nullptr, c.strict != nullptr ? &strict.list : nullptr, &error),
            c.result);
        EXPECT_EQ(znMdmErrorGetCode(&error), c.code);
        // The check reports nothing itself: the descriptor may still be refused.
        EXPECT_EQ(stack->records().size(), before);
    }
    // The report the check asks for, as the stack gets it.
    const size_t before = stack->records().size();
    znMdmTermReportInitialHookState(term, "al", "of");
    const std::vector<Record> records = stack->wait(before + 1);
    ASSERT_EQ(records.size(), before + 1);
    EXPECT_EQ(records.back().what, "event");
    EXPECT_EQ(records.back().term, "aaln/0");
    EXPECT_EQ(records.back().package, "al");
    EXPECT_EQ(records.back().event, "of");
    EXPECT_EQ(records.back().parameters, "init=True");
    // The other line keeps its own state: line 0 off hook, line 1 on hook.
    setHook(*stack, 0, true);
    ASSERT_FALSE(HasFatalFailure());
    ZnMdmTerm* other = registerLine(1);
    Parameters failWrong{{"", "strict", "failWrong"}};
    ZnMdmError error;
    znMdmErrorConstruct(&error);
    EXPECT_EQ(znPhoneMgrProcessHookEvent(other, "al", "of", nullptr, &failWrong.list, &error), 1);
    EXPECT_EQ(znPhoneMgrProcessHookEvent(other, "al", "on", nullptr, &failWrong.list, &error), 0);
    setHook(*stack, 0, false);
}

// The SLIC library's hook state runs ahead of the line's events; the check
// goes by the events the line has handled.
TEST_F(PhoneMgrTest, HookCheckGoesByTheLinesHandledEventsNotTheChip)
{
    ZnMdmTerm* term = registerLine(0);
    Parameters failWrong{{"", "strict", "failWrong"}};
    ZnMdmError error;
    znMdmErrorConstruct(&error);
    ASSERT_EQ(slicReportHook(0, true), 0);
    ASSERT_NE(velcor_media_get_hook_status(0), 0);
    EXPECT_EQ(znPhoneMgrProcessHookEvent(term, "al", "of", nullptr, &failWrong.list, &error), 1);
    EXPECT_EQ(znPhoneMgrProcessHookEvent(term, "al", "on", nullptr, &failWrong.list, &error), 0);
    ASSERT_EQ(slicReportHook(0, false), 0);
}

// A phone off hook before the gateway starts: the SLIC library reads it as
// it starts and the lines take that reading, so the hook-state check finds it
// off hook with no event; its on-hook is the first change the stack hears.
TEST_F(PhoneMgrTest, HookCheckFindsAPhoneOffHookSinceBeforeTheStart)
{
    startWithPhoneLifted(0);
    ASSERT_FALSE(HasFatalFailure());
    ZnMdmTerm* term = registerLine(0);
    ZnMdmTerm* other = registerLine(1);
    const size_t registered = stack->records().size();
    struct Case {
        ZnMdmTerm* term;
        const char* event;
        const char* strict;
        int result;
    };
    const Case cases[] = {
        {term, "of", "failWrong", 0},  {term, "on", "failWrong", 1}, {term, "of", "state", ZN_MDM_REQUEST_REPORT_INITIAL},
        {term, "on", "state", 1},      {other, "of", "failWrong", 1}, {other, "on", "failWrong", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.term == term ? "aaln/0 " : "aaln/1 ") + c.event + " " + c.strict);
        Parameters strict{{"", "strict", c.strict}};
        ZnMdmError error;
        znMdmErrorConstruct(&error);
        EXPECT_EQ(znPhoneMgrProcessHookEvent(c.term, "al", c.event, nullptr, &strict.list, &error), c.result);
        EXPECT_EQ(znMdmErrorGetCode(&error), c.result == 0 ? 540u : 0u);
    }
    EXPECT_EQ(stack->records().size(), registered) << "the start-up reading is no event";
    // Hung up: the stack hears "on", and the check now finds it on hook.
    ASSERT_EQ(slicReportHook(0, false), 0);
    setHook(*stack, 0, false);
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<Record> records = stack->records();
    ASSERT_EQ(records.size(), registered + 1);
    EXPECT_EQ(records.back().event, "on");
    Parameters failWrong{{"", "strict", "failWrong"}};
    ZnMdmError error;
    znMdmErrorConstruct(&error);
    EXPECT_EQ(znPhoneMgrProcessHookEvent(term, "al", "on", nullptr, &failWrong.list, &error), 0);
    EXPECT_EQ(znPhoneMgrProcessHookEvent(term, "al", "of", nullptr, &failWrong.list, &error), 1);
}

TEST_F(PhoneMgrTest, OtherLineEventProcessorsAccept)
{
    ZnMdmTerm* term = registerLine(0);
    ZnMdmError error;
    znMdmErrorConstruct(&error);
    EXPECT_EQ(znPhoneMgrProcessHookEvent(term, "al", "*", nullptr, nullptr, &error), 1);
    EXPECT_EQ(znPhoneMgrProcessalfl(term, "al", "fl", nullptr, nullptr, &error), 1);
    EXPECT_EQ(znPhoneMgrProcessAny(term, "nt", "qualert", nullptr, nullptr, &error), 1);
    EXPECT_EQ(znPhoneMgrProcesstonedetstd(term, "tonedet", "std", nullptr, nullptr, &error), 1);
    EXPECT_EQ(znMdmErrorGetCode(&error), 0u);
}

} // namespace
