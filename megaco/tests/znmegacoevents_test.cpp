/*
 * Exercises the event types: signals and observed events worked through the common event
 * functions, signal lists, the signals, observed-events and event-buffer descriptors, requested
 * events with their embedded digit map, signals and events, and nested events descriptors. Most
 * tests build on a counting allocator, copy, destroy the source and then read the copy, so each
 * copy must stand on its own. A requested event without embedded events hands out one shared empty
 * events descriptor, and the last test checks that eight threads all see the same one.
 */
#include "megaco/common/parser/znmegacoevents.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testing/counting_alloc.h"

namespace {

class EventsFixture : public ::testing::Test {
protected:
    // Every test names its items package "al", item "of"; the fixture destroys the item after the
    // test.
    void SetUp() override { znMegacoPackageItemConstruct(&name, "al", "of"); }
    void TearDown() override { znMegacoPackageItemDestruct(&name); }

    CountingAlloc alloc;
    ZnMegacoPackageItem name;
};

TEST_F(EventsFixture, EventOperationsServeSignalsAndObservedEvents)
{
    ZnMegacoSignal s;
    znMegacoSignalConstructA(&s, &name, alloc.get());
    EXPECT_EQ(znMegacoSignalGetType(&s), 0u);
    EXPECT_EQ(znMegacoSignalGetDuration(&s), 0u);
    EXPECT_EQ(znMegacoSignalGetNotifyCompletion(&s), 0u);
    EXPECT_EQ(znMegacoSignalGetKeepActive(&s), 0u);
    // The event functions are applied to the signal here, the same way as to a plain event.
    znMegacoEventSetStreamId(&s, 2);
    ZnMegacoParameterValue v;
    znMegacoParameterValueConstruct(&v, "5");
    // The value is destroyed right after, so the signal must keep its own copy of the parameter.
    znMegacoEventSetParameter(&s, "del", &v);
    znMegacoParameterValueDestruct(&v);
    znMegacoSignalSetType(&s, ZN_MEGACOSIGNALTYPE_BRIEF);
    znMegacoSignalSetDuration(&s, 300); // kept whatever the type
    // Notify completion is a bit set: 1 | 8 is stored and read back as 9.
    znMegacoSignalSetNotifyCompletion(&s, 1 | 8);
    znMegacoSignalSetKeepActive(&s, 1);

    ZnMegacoSignal copy;
    znMegacoSignalConstructCopy(&copy, &s, alloc.get());
    // The source is destroyed before the copy is read, so name, parameters and settings must all
    // live in the copy.
    znMegacoSignalDestruct(&s);
    EXPECT_STREQ(znMegacoPackageItemGetItem(znMegacoEventGetName(&copy)), "of");
    EXPECT_EQ(znMegacoEventGetStreamId(&copy), 2u);
    EXPECT_STREQ(znMegacoParameterValueGetValue(znMegacoEventGetParameter(&copy, "del")), "5");
    // An unknown parameter name yields null.
    EXPECT_EQ(znMegacoEventGetParameter(&copy, "nope"), nullptr);
    EXPECT_EQ(znMegacoParameterListGetSize(znMegacoEventGetParameters(&copy)), 1u);
    EXPECT_EQ(znMegacoSignalGetType(&copy), ZN_MEGACOSIGNALTYPE_BRIEF);
    EXPECT_EQ(znMegacoSignalGetDuration(&copy), 300u);
    EXPECT_EQ(znMegacoSignalGetNotifyCompletion(&copy), 9u);
    EXPECT_EQ(znMegacoSignalGetKeepActive(&copy), 1u);
    znMegacoSignalDestruct(&copy);

    ZnMegacoTimeStamp ts;
    znMegacoTimeStampConstructWithValues(&ts, 2024, 5, 6, 7, 8, 910);
    ZnMegacoObservedEvent o;
    znMegacoObservedEventConstructA(&o, &name, &ts, alloc.get());
    ZnMegacoObservedEvent assigned;
    ZnMegacoTimeStamp none;
    znMegacoTimeStampConstruct(&none);
    // Built with an unset time stamp and then assigned from o; the assignment brings o's stamp
    // across, 910 hundredths.
    znMegacoObservedEventConstructA(&assigned, &name, &none, alloc.get());
    znMegacoObservedEventCopy(&assigned, &o);
    EXPECT_EQ(znMegacoTimeStampGetHundredths(znMegacoObservedEventGetTimeStamp(&assigned)), 910u);
    znMegacoObservedEventDestruct(&o);
    znMegacoObservedEventDestruct(&assigned);
}

TEST_F(EventsFixture, SignalsDescriptorIsSetTable)
{
    ZnMegacoSignal s;
    znMegacoSignalConstructA(&s, &name, alloc.get());
    ZnMegacoSignalList list;
    znMegacoSignalListConstructA(&list, 7, alloc.get());
    znMegacoSignalListAddSignal(&list, &s);
    // The same signal added twice is kept twice, so the list holds 2.
    znMegacoSignalListAddSignal(&list, &s);

    struct Case {
        bool markSet;
        int signals;
        int lists;
        int set;
    };
    // Rows give the mark, the signal count, the list count and the expected IsSet: a descriptor is
    // set when marked or when it holds any signal or list, e.g. one signal alone gives 1 and
    // nothing gives 0.
    const Case cases[] = {{false, 0, 0, 0}, {true, 0, 0, 1}, {false, 1, 0, 1}, {false, 0, 1, 1}, {true, 2, 1, 1}};
    for (const auto& c : cases) {
        ZnMegacoSignalsDescriptor d;
        znMegacoSignalsDescriptorConstructA(&d, alloc.get());
        if (c.markSet) {
            znMegacoSignalsDescriptorMarkSet(&d);
        }
        for (int i = 0; i < c.signals; ++i) {
            znMegacoSignalsDescriptorAddSignal(&d, &s);
        }
        for (int i = 0; i < c.lists; ++i) {
            znMegacoSignalsDescriptorAddSignalList(&d, &list);
        }
        EXPECT_EQ(znMegacoSignalsDescriptorIsSet(&d), c.set);
        EXPECT_EQ(znMegacoSignalsDescriptorGetNumSignals(&d), static_cast<uint32_t>(c.signals));
        EXPECT_EQ(znMegacoSignalsDescriptorGetNumSignalLists(&d), static_cast<uint32_t>(c.lists));
        // Clear removes signals and lists but not the mark, so afterwards only marked rows are
        // still set.
        znMegacoSignalsDescriptorClear(&d);
        EXPECT_EQ(znMegacoSignalsDescriptorIsSet(&d), c.markSet ? 1 : 0) << "clear keeps the set flag";
        znMegacoSignalsDescriptorDestruct(&d);
    }
    EXPECT_EQ(znMegacoSignalListGetId(&list), 7u);
    EXPECT_EQ(znMegacoSignalListGetSize(&list), 2u);
    // Signals in the list keep the package of the name they were built with.
    EXPECT_STREQ(znMegacoPackageItemGetPackage(znMegacoEventGetName(znMegacoSignalListGetSignal(&list, 1))), "al");
    znMegacoSignalListClear(&list);
    EXPECT_EQ(znMegacoSignalListGetSize(&list), 0u);
    znMegacoSignalListDestruct(&list);
    znMegacoSignalDestruct(&s);
}

TEST_F(EventsFixture, ObservedEventsAndEventBufferAreSetByTheirElements)
{
    ZnMegacoObservedEventsDescriptor observed;
    // 1234 is the request id.
    znMegacoObservedEventsDescriptorConstructA(&observed, 1234, alloc.get());
    EXPECT_EQ(znMegacoObservedEventsDescriptorIsSet(&observed), 0);
    ZnMegacoTimeStamp ts;
    znMegacoTimeStampConstruct(&ts);
    ZnMegacoObservedEvent o;
    znMegacoObservedEventConstructA(&o, &name, &ts, alloc.get());
    // o is destroyed right after, so the descriptor keeps its own copy.
    znMegacoObservedEventsDescriptorAddEvent(&observed, &o);
    znMegacoObservedEventDestruct(&o);
    EXPECT_EQ(znMegacoObservedEventsDescriptorIsSet(&observed), 1);
    EXPECT_EQ(znMegacoObservedEventsDescriptorGetNumEvents(&observed), 1u);
    // The event was built with a constructed but unset stamp, and its copy in the descriptor is
    // still unset.
    EXPECT_EQ(znMegacoTimeStampIsSet(znMegacoObservedEventGetTimeStamp(
                  znMegacoObservedEventsDescriptorGetEvent(&observed, 0))),
              0);
    znMegacoObservedEventsDescriptorClear(&observed);
    EXPECT_EQ(znMegacoObservedEventsDescriptorIsSet(&observed), 0);
    EXPECT_EQ(znMegacoObservedEventsDescriptorGetRequestId(&observed), 1234u) << "clear keeps the request id";
    znMegacoObservedEventsDescriptorSetRequestId(&observed, 99);
    EXPECT_EQ(znMegacoObservedEventsDescriptorGetRequestId(&observed), 99u);
    znMegacoObservedEventsDescriptorDestruct(&observed);

    ZnMegacoEventBufferDescriptor buffer;
    znMegacoEventBufferDescriptorConstructA(&buffer, alloc.get());
    EXPECT_EQ(znMegacoEventBufferDescriptorIsSet(&buffer), 0);
    ZnMegacoEvent e;
    znMegacoEventConstructA(&e, &name, alloc.get());
    znMegacoEventBufferDescriptorAddEvent(&buffer, &e);
    znMegacoEventDestruct(&e);
    EXPECT_EQ(znMegacoEventBufferDescriptorIsSet(&buffer), 1);
    ZnMegacoEventBufferDescriptor copy;
    znMegacoEventBufferDescriptorConstructCopy(&copy, &buffer, alloc.get());
    // Clearing the source after copying leaves the copy's event in place.
    znMegacoEventBufferDescriptorClear(&buffer);
    EXPECT_EQ(znMegacoEventBufferDescriptorGetNumEvents(&copy), 1u);
    EXPECT_STREQ(znMegacoPackageItemGetItem(znMegacoEventGetName(znMegacoEventBufferDescriptorGetEvent(&copy, 0))),
                 "of");
    znMegacoEventBufferDescriptorDestruct(&buffer);
    znMegacoEventBufferDescriptorDestruct(&copy);
}

TEST_F(EventsFixture, RequestedEventOwnsItsEmbeddedEvents)
{
    // inner has request id 5 and one requested event "dd"/"ce"; leaf and digits are destroyed at
    // once, so inner holds copies.
    ZnMegacoEventsDescriptor inner;
    znMegacoEventsDescriptorConstructA(&inner, 5, alloc.get());
    ZnMegacoPackageItem digits;
    znMegacoPackageItemConstruct(&digits, "dd", "ce");
    ZnMegacoRequestedEvent leaf;
    znMegacoRequestedEventConstructA(&leaf, &digits, alloc.get());
    znMegacoEventsDescriptorAddEvent(&inner, &leaf);
    znMegacoRequestedEventDestruct(&leaf);
    znMegacoPackageItemDestruct(&digits);

    ZnMegacoRequestedEvent r;
    znMegacoRequestedEventConstructA(&r, &name, alloc.get());
    // The requested event reports the allocator it was built on.
    EXPECT_EQ(znMegacoRequestedEventGetAllocator(&r), alloc.get());
    EXPECT_EQ(znMegacoRequestedEventGetKeepActive(&r), 0u);
    EXPECT_EQ(znMegacoDigitMapDescriptorIsSet(znMegacoRequestedEventGetDigitMap(&r)), 0);
    EXPECT_EQ(znMegacoSignalsDescriptorIsSet(znMegacoRequestedEventGetEmbeddedSignals(&r)), 0);
    // No embedded events exist after construction; the getter still returns a descriptor, shown
    // further down to be a shared empty one.
    EXPECT_EQ(r.embeddedEvents, nullptr);

    znMegacoRequestedEventSetKeepActive(&r, 1);
    ZnMegacoSignalsDescriptor emptySignals;
    znMegacoSignalsDescriptorConstructA(&emptySignals, alloc.get());
    // Setting even an empty signals descriptor marks the embedded signals as set.
    znMegacoRequestedEventSetEmbeddedSignals(&r, &emptySignals);
    znMegacoSignalsDescriptorDestruct(&emptySignals);
    EXPECT_EQ(znMegacoSignalsDescriptorIsSet(znMegacoRequestedEventGetEmbeddedSignals(&r)), 1);
    znMegacoRequestedEventSetEmbeddedEvents(&r, &inner);
    znMegacoRequestedEventSetEmbeddedEvents(&r, &inner); // assigned over the stored one
    // Destroying inner shows that r stored a copy of it.
    znMegacoEventsDescriptorDestruct(&inner);

    CountingAlloc other;
    ZnMegacoRequestedEvent copy;
    // Copied onto a different allocator, then r is destroyed, so the embedded events, id 5 and
    // event "ce", must have been copied into the copy.
    znMegacoRequestedEventConstructCopy(&copy, &r, other.get());
    znMegacoRequestedEventDestruct(&r);
    EXPECT_EQ(znMegacoRequestedEventGetKeepActive(&copy), 1u);
    const ZnMegacoEventsDescriptor* embedded = znMegacoRequestedEventGetEmbeddedEvents(&copy);
    EXPECT_EQ(znMegacoEventsDescriptorGetRequestId(embedded), 5u);
    ASSERT_EQ(znMegacoEventsDescriptorGetNumEvents(embedded), 1u);
    EXPECT_STREQ(znMegacoPackageItemGetItem(znMegacoEventGetName(znMegacoEventsDescriptorGetEvent(embedded, 0))),
                 "ce");

    ZnMegacoRequestedEvent plain;
    znMegacoRequestedEventConstructA(&plain, &name, other.get());
    // Assigning from plain, which has no embedded events, frees the copy's; assigning the copy to
    // itself afterwards keeps that state.
    znMegacoRequestedEventCopy(&copy, &plain);
    znMegacoRequestedEventCopy(&copy, &copy);
    EXPECT_EQ(copy.embeddedEvents, nullptr) << "assigning an event without embedded events frees them";
    const ZnMegacoEventsDescriptor* shared = znMegacoRequestedEventGetEmbeddedEvents(&copy);
    EXPECT_EQ(znMegacoEventsDescriptorGetRequestId(shared), 0u);
    EXPECT_EQ(znMegacoEventsDescriptorIsSet(shared), 0);
    // Both events without embedded events return the same shared empty descriptor, with request id
    // 0 and not set.
    EXPECT_EQ(shared, znMegacoRequestedEventGetEmbeddedEvents(&plain));
    znMegacoRequestedEventDestruct(&plain);
    znMegacoRequestedEventDestruct(&copy);
}

TEST_F(EventsFixture, EventsDescriptorNestsAndCopiesDeeply)
{
    ZnMegacoEventsDescriptor outer;
    znMegacoEventsDescriptorConstructA(&outer, 1, alloc.get());
    EXPECT_EQ(znMegacoEventsDescriptorIsSet(&outer), 0);
    ZnMegacoRequestedEvent r;
    znMegacoRequestedEventConstructA(&r, &name, alloc.get());
    ZnMegacoEventsDescriptor inner;
    znMegacoEventsDescriptorConstructA(&inner, 2, alloc.get());
    // inner receives a copy of r taken before r has embedded events, so the nesting ends one level
    // down.
    znMegacoEventsDescriptorAddEvent(&inner, &r);
    znMegacoRequestedEventSetEmbeddedEvents(&r, &inner);
    znMegacoEventsDescriptorDestruct(&inner);
    for (int i = 0; i < 6; ++i) { // several growths move the elements
        znMegacoEventsDescriptorAddEvent(&outer, &r);
    }
    znMegacoRequestedEventDestruct(&r);
    EXPECT_EQ(znMegacoEventsDescriptorIsSet(&outer), 1);

    ZnMegacoEventsDescriptor copy;
    znMegacoEventsDescriptorConstructA(&copy, 9, alloc.get());
    // Assignment overwrites copy's request id 9 with outer's 1 and copies every event together
    // with its nested descriptor.
    znMegacoEventsDescriptorCopy(&copy, &outer);
    znMegacoEventsDescriptorDestruct(&outer);
    EXPECT_EQ(znMegacoEventsDescriptorGetRequestId(&copy), 1u);
    ASSERT_EQ(znMegacoEventsDescriptorGetNumEvents(&copy), 6u);
    const ZnMegacoEventsDescriptor* nested =
        znMegacoRequestedEventGetEmbeddedEvents(znMegacoEventsDescriptorGetEvent(&copy, 5));
    // The sixth copied event still carries its nested descriptor with id 2 and its single event.
    EXPECT_EQ(znMegacoEventsDescriptorGetRequestId(nested), 2u);
    EXPECT_EQ(znMegacoEventsDescriptorGetNumEvents(nested), 1u);
    znMegacoEventsDescriptorClear(&copy);
    EXPECT_EQ(znMegacoEventsDescriptorGetNumEvents(&copy), 0u);
    znMegacoEventsDescriptorDestruct(&copy);
}

// Eight threads each build a requested event without an allocator and record the embedded
// descriptor they get; every pointer must equal the first, so the shared empty descriptor is one
// object even when first asked for from several threads at once.
TEST(MegacoRequestedEvent, SharedEmptyDescriptorIsBuiltOnceForAllThreads)
{
    std::vector<const ZnMegacoEventsDescriptor*> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] {
            ZnMegacoPackageItem name;
            znMegacoPackageItemConstruct(&name, "al", "on");
            ZnMegacoRequestedEvent r;
            znMegacoRequestedEventConstruct(&r, &name);
            // Each thread writes only its own slot, and the slots are read after every join.
            seen[i] = znMegacoRequestedEventGetEmbeddedEvents(&r);
            znMegacoRequestedEventDestruct(&r);
            znMegacoPackageItemDestruct(&name);
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (const auto* d : seen) {
        EXPECT_EQ(d, seen[0]);
    }
}

} // namespace
