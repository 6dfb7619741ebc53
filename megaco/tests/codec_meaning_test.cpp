/*
 * Checks that parsing and re-encoding keep the meaning of a message. Each Case body is wrapped
 * into a full message and run through znTestReencode. An expected fragment is then searched for in
 * the compact text, and another in the long text with its blanks removed. Further tests use
 * parseRequest to inspect parsed descriptors directly, build descriptors by hand to see when they
 * count as set, and read parse errors through ParseLog.
 */
#include <gtest/gtest.h>

#include <string>

#include "megaco/common/parser/znmegacodescriptors.h"
#include "megaco/common/parser/znmegacoevents.h"
#include "megaco/common/parser/znmegacomedia.h"
#include "megaco/common/parser/znmegacoobjects.h"
#include "megaco/common/parser/znmegacotransaction.h"
#include "megaco/tests/parser_reencode.h"
#include "megaco/tests/parser_testhelp.h"

// What a controller writes must keep its meaning through the parser and the
// encoder: fields given with their default value, bare descriptors, the
// request id "*" and digit maps inside requested events.
namespace {

const std::string kHeader = "MEGACO/1 [10.0.0.1]:2944\n";

// compact and full are fragments searched for, not whole messages, so the header and transaction
// around them are not part of the check.
struct Case {
    const char* written; // the command body as a controller writes it
    const char* compact; // what the compact re-encoding must hold
    const char* full;    // and the long one, blanks aside
};

// Drops spaces, tabs, newlines and carriage returns everywhere, inside quoted strings too, so an
// expected long form reads "SyntaxErrorinAction" for the quoted "Syntax Error in Action".
std::string withoutBlanks(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
            out += c;
        }
    }
    return out;
}

TEST(CodecMeaning, WhatWasGivenIsWrittenBackInBothForms)
{
    // Default values given explicitly (InService, Off) must come back written rather than left
    // out, and a bare Signals next to Events comes back as "SG{}" with braces. In the SignalType
    // case the compact fragment closes right after SY=OO, so with OnOff the Duration is not
    // written back.
    const Case cases[] = {
        {"Modify = A1 { Media { TerminationState { ServiceStates = InService } } }", "MF=A1{M{TS{SI=IV}}}",
         "Modify=A1{Media{TerminationState{ServiceStates=InService}}}"},
        {"Modify = A1 { Media { TerminationState { Buffer = Off } } }", "MF=A1{M{TS{BF=OFF}}}",
         "Modify=A1{Media{TerminationState{Buffer=OFF}}}"},
        {"Modify = A1 { Media { TerminationState { ServiceStates = Test, Buffer = LockStep } } }",
         "MF=A1{M{TS{SI=TE,BF=SP}}}", "Modify=A1{Media{TerminationState{ServiceStates=Test,Buffer=LockStep}}}"},
        {"Modify = A1 { Media { Stream = 1 { LocalControl { ReservedValue = Off, ReservedGroup = Off } } } }",
         "O{RV=OFF,RG=OFF}", "LocalControl{ReservedValue=OFF,ReservedGroup=OFF}"},
        {"Modify = A1 { Media { Stream = 1 { LocalControl { ReservedValue = On, ReservedGroup = Off } } } }",
         "O{RV=ON,RG=OFF}", "LocalControl{ReservedValue=ON,ReservedGroup=OFF}"},
        {"Modify = A1 { EventBuffer }", "MF=A1{EB}", "Modify=A1{EventBuffer}"},
        {"Modify = A1 { Events }", "MF=A1{E}", "Modify=A1{Events}"},
        {"Modify = A1 { Events, Signals }", "MF=A1{E,SG{}}", "Modify=A1{Events,Signals{}}"},
        {"Modify = A1 { DigitMap = dp { T:16, S:4, L:16, xx } }", "DM=dp{T:16,S:4,L:16,xx}",
         "DigitMap=dp{T:16,S:4,L:16,xx}"},
        {"Modify = A1 { DigitMap = { S:4, (0|1x) } }", "DM={S:4,(0|1x)}", "DigitMap={S:4,(0|1x)}"},
        {"Modify = A1 { Modem = V18 { nt/jit = 40 } }", "MD=V18{nt/jit=40}", "Modem=V18{nt/jit=40}"},
        {"Modify = A1 { Modem [V18, V22] { nt/jit = 40, tdmc/gain = 2 } }", "MD[V18,V22]{nt/jit=40,tdmc/gain=2}",
         "Modem[V18,V22]{nt/jit=40,tdmc/gain=2}"},
        {"Modify = A1 { Signals { al/ri { Duration = 3000 } } }", "SG{al/ri{DR=3000}}", "Signals{al/ri{Duration=3000}}"},
        {"Modify = A1 { Signals { al/ri { SignalType = OnOff, Duration = 3000 } } }", "SG{al/ri{SY=OO}}",
         "Signals{al/ri{SignalType=OnOff}}"},
        {"Modify = A1 { Events = * { al/of } }", "E=*{al/of}", "Events=*{al/of}"},
        {"Notify = A1 { ObservedEvents = * { al/of } }", "OE=*{al/of}", "ObservedEvents=*{al/of}"},
        {"Modify = A1 { Events = 4 { dd/ce { DigitMap { T:16, (0|1x) } } } }", "dd/ce{DM={T:16,(0|1x)}}",
         "dd/ce{DigitMap={T:16,(0|1x)}}"},
        {"Modify = A1 { Events = 4 { dd/ce { DM { xx } } } }", "dd/ce{DM={xx}}", "dd/ce{DigitMap={xx}}"},
        {"Modify = A1 { Events = 4 { dd/ce { DigitMap = dp } } }", "dd/ce{DM=dp}", "dd/ce{DigitMap=dp}"},
    };
    // Each body is placed inside "Transaction = 1 { Context = - { ... } }" after kHeader. A parse
    // or encode failure ends the loop at the first broken case, which SCOPED_TRACE names.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        const std::string text = kHeader + "Transaction = 1 { Context = - { " + c.written + " } }";
        const ZnTestReencoded r = znTestReencode(text.c_str());
        ASSERT_TRUE(r.parsed) << r.error;
        ASSERT_TRUE(r.encoded);
        EXPECT_NE(r.compact.find(c.compact), std::string::npos) << r.compact;
        EXPECT_NE(withoutBlanks(r.pretty).find(c.full), std::string::npos) << r.pretty;
    }
}

TEST(CodecMeaning, RepliesKeepWhatTheyReport)
{
    // The replies follow the encoder's own order: statistics come back as nt/dur before nt/os=45,
    // and in the ServiceChange replies the address or Version comes before the timestamp, whatever
    // order the controller used. An Error written after commands stays after them.
    const Case cases[] = {
        {"Context = 2 { Subtract = A1 { Statistics { nt/os = 45, nt/dur } } }", "SA{nt/dur,nt/os=45}",
         "Statistics{nt/dur,nt/os=45}"},
        {"Context = 2 { Modify = A1, Error = 422 { \"Syntax Error in Action\" } }",
         "C=2{MF=A1,ER=422{\"Syntax Error in Action\"}}", "Context=2{Modify=A1,Error=422{\"SyntaxErrorinAction\"}}"},
        {"Context = 2 { Add = A1, Add = A2, Error = 500 { } }", "C=2{A=A1,A=A2,ER=500{}}",
         "Context=2{Add=A1,Add=A2,Error=500{}}"},
        {"Context = 2 { Error = 430 { } }", "C=2{ER=430{}}", "Context=2{Error=430{}}"},
        {"Context = - { ServiceChange = ROOT { Services { ServiceChangeAddress = 55555, 20260101T12000000 } } }",
         "SC=ROOT{SV{AD=55555,20260101T12000000}}",
         "ServiceChange=ROOT{Services{ServiceChangeAddress=55555,20260101T12000000}}"},
        {"Context = - { ServiceChange = ROOT { Services { 20260101T12000000, Version = 1 } } }",
         "SC=ROOT{SV{V=1,20260101T12000000}}", "ServiceChange=ROOT{Services{Version=1,20260101T12000000}}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        const std::string text = kHeader + "Reply = 1 { " + c.written + " }";
        const ZnTestReencoded r = znTestReencode(text.c_str());
        ASSERT_TRUE(r.parsed) << r.error;
        ASSERT_TRUE(r.encoded);
        EXPECT_NE(r.compact.find(c.compact), std::string::npos) << r.compact;
        EXPECT_NE(withoutBlanks(r.pretty).find(c.full), std::string::npos) << r.pretty;
    }
}

// Returns the first command of the first action; callers use it only on requests built with one
// action holding one command.
ZnMegacoCommand* firstCommand(ZnMegacoTransaction* t)
{
    return znMegacoActionGetCommandListElem(znMegacoTransactionGetActionListElem(t, 0), 0);
}

TEST(CodecMeaning, ParsedDefaultsCarryTheirGivenMarks)
{
    bool seen = false;
    // InService and RV=OFF parse to 0, the same value as when nothing is given, so the Given mark
    // is what makes IsSet 1 here. The bare E and EB hold no events and still count as set.
    parseRequest("T=1{C=-{MF=A1{M{TS{SI=IV},ST=2{O{RV=OFF}}},E,EB,DM={T:16,L:16,xx}}}}", [&](ZnMegacoTransaction* t) {
        ZnMegacoCommand* c = firstCommand(t);
        ZnMegacoMediaDescriptor* media = znMegacoModifyCommandGetMedia(c);
        const ZnMegacoTerminationStateDescriptor* state = znMegacoMediaDescriptorGetTerminationState(media);
        EXPECT_EQ(znMegacoTerminationStateDescriptorGetServiceState(state), 0u);
        EXPECT_EQ(znMegacoTerminationStateDescriptorGetGiven(state), ZN_MEGACOTERMSTATE_GIVEN_SERVICESTATE);
        EXPECT_EQ(znMegacoTerminationStateDescriptorIsSet(state), 1);
        const ZnMegacoStreamDescriptor* stream = znMegacoMediaDescriptorGetStream(media, 0);
        EXPECT_EQ(znMegacoStreamDescriptorGetReserveValue(stream), 0u);
        EXPECT_EQ(znMegacoStreamDescriptorGetGiven(stream), ZN_MEGACOSTREAM_GIVEN_RESERVEVALUE);
        EXPECT_EQ(znMegacoStreamDescriptorIsSet(stream), 1);
        const ZnMegacoEventsDescriptor* events = znMegacoModifyCommandGetEvents(c);
        EXPECT_EQ(znMegacoEventsDescriptorGetNumEvents(events), 0u);
        EXPECT_EQ(znMegacoEventsDescriptorIsSet(events), 1);
        const ZnMegacoEventBufferDescriptor* buffer = znMegacoModifyCommandGetEventBuffer(c);
        EXPECT_EQ(znMegacoEventBufferDescriptorGetNumEvents(buffer), 0u);
        EXPECT_EQ(znMegacoEventBufferDescriptorIsSet(buffer), 1);
        const ZnMegacoDigitMap* map = znMegacoDigitMapDescriptorGetDigitMap(znMegacoModifyCommandGetDigitMap(c));
        // Only the T and L timers are given in this map, and the given-timers value expected for
        // that is 5.
        EXPECT_EQ(znMegacoDigitMapGetGivenTimers(map), 5u);
        seen = true;
    });
    // seen checks that the callback ran at all; an expectation inside a callback that never runs
    // cannot fail.
    EXPECT_TRUE(seen);

    seen = false;
    parseRequest("T=1{C=-{MF=A1{E=*{al/of}}}}", [&](ZnMegacoTransaction* t) {
        // A request id of "*" parses to ZN_MEGACO_REQUESTID_ALL, and the case "E=*{al/of}" above
        // shows it is written back as "*".
        EXPECT_EQ(znMegacoEventsDescriptorGetRequestId(znMegacoModifyCommandGetEvents(firstCommand(t))),
                  ZN_MEGACO_REQUESTID_ALL);
        seen = true;
    });
    EXPECT_TRUE(seen);
}

// What the gateway builds itself keeps the default rules: a default value
// alone is not written, and a copy keeps the marks of its source.
TEST(CodecMeaning, BuiltDescriptorsKeepTheDefaultRulesAndCopiesKeepTheMarks)
{
    ZnMegacoTerminationStateDescriptor built;
    znMegacoTerminationStateDescriptorConstruct(&built);
    // A service state of 0 alone leaves the descriptor unset, so it would not be written. A Given
    // mark on a different field (event buffer control) makes it set, and ConstructCopy carries
    // that mark over.
    znMegacoTerminationStateDescriptorSetServiceState(&built, 0);
    EXPECT_EQ(znMegacoTerminationStateDescriptorIsSet(&built), 0);
    znMegacoTerminationStateDescriptorMarkGiven(&built, ZN_MEGACOTERMSTATE_GIVEN_EVENTBUFFERCONTROL);
    ZnMegacoTerminationStateDescriptor copy;
    znMegacoTerminationStateDescriptorConstructCopy(&copy, &built, &znDefaultAlloc);
    EXPECT_EQ(znMegacoTerminationStateDescriptorGetGiven(&copy), ZN_MEGACOTERMSTATE_GIVEN_EVENTBUFFERCONTROL);
    EXPECT_EQ(znMegacoTerminationStateDescriptorIsSet(&copy), 1);
    znMegacoTerminationStateDescriptorDestruct(&copy);
    znMegacoTerminationStateDescriptorDestruct(&built);

    ZnMegacoEventsDescriptor events;
    znMegacoEventsDescriptorConstruct(&events, 0);
    EXPECT_EQ(znMegacoEventsDescriptorIsSet(&events), 0);
    // MarkSet makes an empty events descriptor count as set; Copy onto one constructed with
    // request id 7 takes the set state from the source.
    znMegacoEventsDescriptorMarkSet(&events);
    ZnMegacoEventsDescriptor assigned;
    znMegacoEventsDescriptorConstruct(&assigned, 7);
    znMegacoEventsDescriptorCopy(&assigned, &events);
    EXPECT_EQ(znMegacoEventsDescriptorIsSet(&assigned), 1);
    znMegacoEventsDescriptorDestruct(&assigned);
    znMegacoEventsDescriptorDestruct(&events);
}

// "*" and "#" are the keys E and F of the DTMF events: the map written with
// either form matches the same keys, and is written with the letters.
TEST(CodecMeaning, StarAndHashInDigitMapsAreTheKeysEAndF)
{
    const std::string text =
        kHeader + "Transaction = 1 { Context = - { Modify = A1 { DigitMap = { (*xx|x#|[*#0]) } } } }";
    const ZnTestReencoded r = znTestReencode(text.c_str());
    ASSERT_TRUE(r.parsed) << r.error;
    // The set "[*#0]" comes back written as "[0EF]".
    EXPECT_NE(r.compact.find("DM={(Exx|xF|[0EF])}"), std::string::npos) << r.compact;

    bool seen = false;
    parseRequest("T=1{C=-{MF=A1{DM={(*xx|x#)}}}}", [&](ZnMegacoTransaction* t) {
        const ZnMegacoDigitMap* map =
            znMegacoDigitMapDescriptorGetDigitMap(znMegacoModifyCommandGetDigitMap(firstCommand(t)));
        uint32_t timer = 0;
        // The two spellings of a key match alike, giving 3 for both "*12" and "E12", while keys
        // outside the map ("J12", "1C") give 0.
        EXPECT_EQ(znMegacoDigitMapMatch(map, "*12", &timer), 3);
        EXPECT_EQ(znMegacoDigitMapMatch(map, "E12", &timer), 3);
        EXPECT_EQ(znMegacoDigitMapMatch(map, "1#", &timer), 3);
        EXPECT_EQ(znMegacoDigitMapMatch(map, "1F", &timer), 3);
        EXPECT_EQ(znMegacoDigitMapMatch(map, "J12", &timer), 0);
        EXPECT_EQ(znMegacoDigitMapMatch(map, "1C", &timer), 0);
        seen = true;
    });
    EXPECT_TRUE(seen);

    ParseLog log;
    // A range with "#" and "*" as its ends is rejected with "Bad digit map".
    parseInto(&log, kHeader + "Transaction = 1 { Context = - { Modify = A1 { DigitMap = { [#-*] } } } }");
    EXPECT_EQ(log.error, "Bad digit map");
}

TEST(CodecMeaning, DigitMapInsideAnEventNeedsABodyOrAName)
{
    ParseLog log;
    // A bare DM inside a requested event is rejected with "Missing '='", while "DM { xx }" and
    // "DigitMap = dp" in the cases above are accepted.
    parseInto(&log, kHeader + "Transaction = 1 { Context = - { Modify = A1 { Events = 4 { dd/ce { DM } } } } }");
    EXPECT_EQ(log.error, "Missing '='");
}

} // namespace
