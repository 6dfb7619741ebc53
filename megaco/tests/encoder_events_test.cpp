/*
 * Checks the compact and long text written for observed events, requested events, signals and
 * event buffer descriptors. Each test builds a descriptor through its construct and add calls and
 * wraps its encoder in a lambda. That lambda goes to encodeCompact or encodeLong, and the test
 * then destructs what it built. Empty descriptors are checked first to show the bare keyword.
 * Filled ones then show the order of attributes inside braces and how the compact and long forms
 * differ.
 */
#include <gtest/gtest.h>

#include "encoder_test_support.h"
#include "megaco/common/parser/znmegacoencoderevents.h"

namespace {

// Holds a package item for "package/name" and destructs it when the scope ends, so item can be
// passed by address while the Name lives.
struct Name {
    ZnMegacoPackageItem item;
    Name(const char* package, const char* name) { znMegacoPackageItemConstruct(&item, package, name); }
    ~Name() { znMegacoPackageItemDestruct(&item); }
};

// Sets one named parameter from text on an event or signal; the local value is destructed once it
// has been set.
void setParameter(ZnMegacoEvent* e, const char* name, const char* text)
{
    ZnMegacoParameterValue v;
    znMegacoParameterValueConstruct(&v, text);
    znMegacoEventSetParameter(e, name, &v);
    znMegacoParameterValueDestruct(&v);
}

TEST(EncoderEvents, ObservedEvents)
{
    ZnMegacoObservedEventsDescriptor d;
    // 2223 is the request id; the first two expectations show it is written only once the
    // descriptor holds an event.
    znMegacoObservedEventsDescriptorConstruct(&d, 2223);
    auto write = [&](ZnTextStream* ts) { znMegacoEncodeObservedEventsDescriptor(ts, &d); };
    EXPECT_EQ(encodeCompact(write), "OE");
    EXPECT_EQ(encodeLong(write), "ObservedEvents");

    Name ce("dd", "ce");
    ZnMegacoTimeStamp stamp;
    // A stamp built from values is written before its event, followed by ':'. al/of below gets a
    // default-constructed stamp, and the expectation shows no stamp for it.
    znMegacoTimeStampConstructWithValues(&stamp, 1999, 7, 29, 22, 1, 1);
    ZnMegacoObservedEvent e;
    znMegacoObservedEventConstruct(&e, &ce.item, &stamp);
    setParameter(&e, "ds", "916135551212");
    znMegacoObservedEventsDescriptorAddEvent(&d, &e);
    znMegacoObservedEventDestruct(&e);

    Name of("al", "of");
    znMegacoTimeStampConstruct(&stamp);
    znMegacoObservedEventConstruct(&e, &of.item, &stamp);
    // Stream id 2 is written as ST=2 in compact text and Stream=2 in long text.
    znMegacoEventSetStreamId(&e, 2);
    znMegacoObservedEventsDescriptorAddEvent(&d, &e);
    znMegacoObservedEventDestruct(&e);

    // Long text puts ", " between events where compact text puts only a comma.
    EXPECT_EQ(encodeCompact(write), "OE=2223{19990729T22010001:dd/ce{ds=916135551212},al/of{ST=2}}");
    EXPECT_EQ(encodeLong(write),
              "ObservedEvents=2223{19990729T22010001:dd/ce{ds=916135551212}, al/of{Stream=2}}");
    znMegacoObservedEventsDescriptorDestruct(&d);
}

TEST(EncoderEvents, RequestedEventsWithEmbeddedParts)
{
    Name on("al", "on");
    Name ce("dd", "ce");
    Name rt("cg", "rt");

    ZnMegacoEventsDescriptor inner;
    // 3 is the request id of the embedded events, written as E=3 inside EM.
    znMegacoEventsDescriptorConstruct(&inner, 3);
    ZnMegacoRequestedEvent e;
    znMegacoRequestedEventConstruct(&e, &on.item);
    znMegacoEventsDescriptorAddEvent(&inner, &e);
    znMegacoRequestedEventDestruct(&e);

    ZnMegacoSignalsDescriptor signals;
    znMegacoSignalsDescriptorConstruct(&signals);
    ZnMegacoSignal s;
    znMegacoSignalConstruct(&s, &rt.item);
    znMegacoSignalsDescriptorAddSignal(&signals, &s);
    znMegacoSignalDestruct(&s);

    ZnMegacoDigitMap map;
    znMegacoDigitMapConstruct(&map);
    ZnMegacoDigitMapDescriptor dm;
    znMegacoDigitMapDescriptorConstructWithMap(&dm, "dialplan00", &map);

    ZnMegacoEventsDescriptor d;
    znMegacoEventsDescriptorConstruct(&d, 2223);
    // dd/ce gets every attribute. The expectation shows them in the order stream, embedded signals
    // and events, digit map, keep-active, then parameters.
    znMegacoRequestedEventConstruct(&e, &ce.item);
    znMegacoEventSetStreamId(&e, 1);
    znMegacoRequestedEventSetEmbeddedSignals(&e, &signals);
    znMegacoRequestedEventSetEmbeddedEvents(&e, &inner);
    znMegacoRequestedEventSetDigitMap(&e, &dm);
    znMegacoRequestedEventSetKeepActive(&e, 1);
    setParameter(&e, "strict", "exact");
    znMegacoEventsDescriptorAddEvent(&d, &e);
    znMegacoRequestedEventDestruct(&e);
    znMegacoRequestedEventConstruct(&e, &on.item);
    znMegacoEventsDescriptorAddEvent(&d, &e);
    znMegacoRequestedEventDestruct(&e);

    auto write = [&](ZnTextStream* ts) { znMegacoEncodeEventsDescriptor(ts, &d); };
    EXPECT_EQ(encodeCompact(write), "E=2223{dd/ce{ST=1,EM{SG{cg/rt},E=3{al/on}},DM=dialplan00,KA,strict=exact},al/on}");
    EXPECT_EQ(encodeLong(write), "Events=2223{dd/ce{Stream=1, Embed{Signals{cg/rt}, Events=3{al/on}}, "
                                 "DigitMap=dialplan00, KeepActive, strict=exact}, al/on}");

    // An events descriptor with no events writes the bare "E" even though it has request id 5.
    ZnMegacoEventsDescriptor empty;
    znMegacoEventsDescriptorConstruct(&empty, 5);
    EXPECT_EQ(encodeCompact([&](ZnTextStream* ts) { znMegacoEncodeEventsDescriptor(ts, &empty); }), "E");
    znMegacoEventsDescriptorDestruct(&empty);

    // The parts given to dd/ce are destructed only after d, at the end of the test.
    znMegacoEventsDescriptorDestruct(&d);
    znMegacoDigitMapDescriptorDestruct(&dm);
    znMegacoDigitMapDestruct(&map);
    znMegacoSignalsDescriptorDestruct(&signals);
    znMegacoEventsDescriptorDestruct(&inner);
}

TEST(EncoderEvents, SignalsDescriptor)
{
    Name rt("cg", "rt");
    Name ri("al", "ri");
    ZnMegacoSignalsDescriptor d;
    znMegacoSignalsDescriptorConstruct(&d);
    auto write = [&](ZnTextStream* ts) { znMegacoEncodeSignalsDescriptor(ts, &d); };
    // A signals descriptor with no signals writes the bare "SG" until MarkSet, after which it
    // writes empty braces.
    EXPECT_EQ(encodeCompact(write), "SG");
    znMegacoSignalsDescriptorMarkSet(&d);
    EXPECT_EQ(encodeCompact(write), "SG{}");
    EXPECT_EQ(encodeLong(write), "Signals{}");

    ZnMegacoSignal s;
    znMegacoSignalConstruct(&s, &rt.item);
    znMegacoSignalSetType(&s, ZN_MEGACOSIGNALTYPE_TIMEOUT);
    znMegacoSignalSetDuration(&s, 100);
    // Completion flags 1, 2 and 8 (value 11) come out as TO, IBE and OR in that order.
    znMegacoSignalSetNotifyCompletion(&s, 1 | 2 | 8);
    znMegacoSignalSetKeepActive(&s, 1);
    znMegacoEventSetStreamId(&s, 2);
    ZnMegacoSignalList list;
    // 7 is the signal list id, written as SL=7. The list's signals go in braces before the
    // descriptor's own signal.
    znMegacoSignalListConstruct(&list, 7);
    znMegacoSignalListAddSignal(&list, &s);
    znMegacoSignalDestruct(&s);
    znMegacoSignalConstruct(&s, &ri.item);
    znMegacoSignalSetType(&s, ZN_MEGACOSIGNALTYPE_BRIEF);
    znMegacoSignalSetDuration(&s, 50); // only a TimeOut signal has its duration written
    znMegacoSignalListAddSignal(&list, &s);
    znMegacoSignalsDescriptorAddSignalList(&d, &list);
    znMegacoSignalListDestruct(&list);
    znMegacoSignalDestruct(&s);
    znMegacoSignalConstruct(&s, &ri.item);
    znMegacoSignalSetType(&s, ZN_MEGACOSIGNALTYPE_ONOFF);
    setParameter(&s, "pattern", "2");
    znMegacoSignalsDescriptorAddSignal(&d, &s);
    znMegacoSignalDestruct(&s);

    EXPECT_EQ(encodeCompact(write), "SG{SL=7{cg/rt{ST=2,SY=TO,DR=100,NC={TO,IBE,OR},KA},al/ri{SY=BR}},"
                                    "al/ri{SY=OO,pattern=2}}");
    EXPECT_EQ(encodeLong(write), "Signals{SignalList=7{cg/rt{Stream=2, SignalType=TimeOut, Duration=100, "
                                 "NotifyCompletion={TimeOut, IntByEvent, OtherReason}, KeepActive}, "
                                 "al/ri{SignalType=Brief}}, al/ri{SignalType=OnOff, pattern=2}}");

    // Clear empties the descriptor. One signal with type value 4 is then added, which is expected
    // to fail encoding.
    znMegacoSignalsDescriptorClear(&d);
    znMegacoSignalConstruct(&s, &ri.item);
    znMegacoSignalSetType(&s, static_cast<ZnMegacoSignalType>(4));
    znMegacoSignalsDescriptorAddSignal(&d, &s);
    znMegacoSignalDestruct(&s);
    EXPECT_EQ(encodeCompact(write), "<state 1>");
    znMegacoSignalsDescriptorDestruct(&d);
}

TEST(EncoderEvents, EventBuffer)
{
    Name of("al", "of");
    ZnMegacoEventBufferDescriptor d;
    znMegacoEventBufferDescriptorConstruct(&d);
    auto write = [&](ZnTextStream* ts) { znMegacoEncodeEventBufferDescriptor(ts, &d); };
    EXPECT_EQ(encodeLong(write), "EventBuffer");
    ZnMegacoEvent e;
    znMegacoEventConstruct(&e, &of.item);
    znMegacoEventSetStreamId(&e, 2);
    znMegacoEventBufferDescriptorAddEvent(&d, &e);
    znMegacoEventDestruct(&e);
    znMegacoEventConstruct(&e, &of.item);
    znMegacoEventBufferDescriptorAddEvent(&d, &e);
    znMegacoEventDestruct(&e);
    EXPECT_EQ(encodeCompact(write), "EB{al/of{ST=2},al/of}");
    znMegacoEventBufferDescriptorDestruct(&d);
}

} // namespace
