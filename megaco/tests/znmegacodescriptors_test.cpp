/*
 * Unit tests for the Megaco descriptor types. Each test builds descriptors on a counting
 * allocator, sets fields, and checks the IsSet rules, the getters and the copy constructors.
 * Table-driven cases change one input at a time to show which fields make a descriptor count as
 * set. Copies are taken before the source is cleared, changed or destructed, which shows that each
 * copy owns its data. A death test checks the assertions that guard the OTHER kinds of
 * service-change method and mux type.
 */
#include "megaco/common/parser/znmegacodescriptors.h"
#include "megaco/common/parser/znmegacomedia.h"

#include <gtest/gtest.h>

#include "megaco/tests/znmegacotesthelp.h"
#include "testing/counting_alloc.h"

namespace {

TEST(MegacoTerminationState, IsSetTable)
{
    struct Case {
        uint32_t serviceState;
        uint32_t bufferControl;
        bool property;
        int set;
    };
    // IsSet reports 1 as soon as any one of service state, event buffer control or a property is
    // non-zero or present. With all three zero or absent it reports 0, so only the first row
    // expects 0.
    const Case cases[] = {{0, 0, false, 0}, {1, 0, false, 1}, {2, 0, false, 1}, {0, 1, false, 1}, {0, 0, true, 1}};
    // One allocator serves every iteration, so each object built in the loop must be destructed
    // before the next pass.
    CountingAlloc alloc;
    for (const auto& c : cases) {
        ZnMegacoTerminationStateDescriptor d;
        znMegacoTerminationStateDescriptorConstructA(&d, alloc.get());
        znMegacoTerminationStateDescriptorSetServiceState(&d, c.serviceState);
        znMegacoTerminationStateDescriptorSetEventBufferControl(&d, c.bufferControl);
        ZnMegacoPackageItem name;
        // The package item is built without an allocator and is used both to set the property and
        // to look it up, even in rows that never set it.
        znMegacoPackageItemConstruct(&name, "tdmc", "ec");
        if (c.property) {
            ZnMegacoParameterValue v;
            znMegacoParameterValueConstruct(&v, "on");
            // The value is destructed right after it is set, so the descriptor must keep its own
            // copy of it.
            znMegacoTerminationStateDescriptorSetParameter(&d, &name, &v);
            znMegacoParameterValueDestruct(&v);
        }
        EXPECT_EQ(znMegacoTerminationStateDescriptorIsSet(&d), c.set);
        // GetParameter returns null for a name that was never set, which is why the rows without a
        // property expect false here.
        EXPECT_EQ(znMegacoTerminationStateDescriptorGetParameter(&d, &name) != nullptr, c.property);
        ZnMegacoTerminationStateDescriptor copy;
        // The copy is checked field by field and against the same IsSet result, so that all three
        // inputs are shown to survive copying.
        znMegacoTerminationStateDescriptorConstructCopy(&copy, &d, alloc.get());
        EXPECT_EQ(znMegacoTerminationStateDescriptorGetServiceState(&copy), c.serviceState);
        EXPECT_EQ(znMegacoTerminationStateDescriptorGetEventBufferControl(&copy), c.bufferControl);
        EXPECT_EQ(znMegacoTerminationStateDescriptorIsSet(&copy), c.set);
        znMegacoPackageItemDestruct(&name);
        znMegacoTerminationStateDescriptorDestruct(&d);
        znMegacoTerminationStateDescriptorDestruct(&copy);
    }
}

TEST(MegacoStreamDescriptor, IsSetTableAndLocalRemoteLists)
{
    CountingAlloc alloc;
    enum Action { NOTHING, LOCAL_EMPTY, REMOTE_EMPTY, ADD_LOCAL, ADD_REMOTE, MODE, RES_VALUE, RES_GROUP, PROPERTY };
    struct Case {
        Action action;
        int set;
    };
    // NOTHING is the only action that leaves the stream unset. Marking the local or remote list as
    // present but empty counts as set, just as adding an entry does.
    const Case cases[] = {{NOTHING, 0},   {LOCAL_EMPTY, 1}, {REMOTE_EMPTY, 1}, {ADD_LOCAL, 1}, {ADD_REMOTE, 1},
                          {MODE, 1},      {RES_VALUE, 1},   {RES_GROUP, 1},    {PROPERTY, 1}};
    // One SDP message is shared by every case and added by pointer. It stays owned by the test and
    // is destructed only at the end.
    ZnSdpMsg msg;
    znSdpMsgConstructA(&msg, alloc.get());
    for (const auto& c : cases) {
        ZnMegacoStreamDescriptor s;
        // Every stream in the table gets id 3. The id alone does not make the stream set, as the
        // NOTHING row shows.
        znMegacoStreamDescriptorConstructA(&s, 3, alloc.get());
        switch (c.action) {
        case LOCAL_EMPTY:
            znMegacoStreamDescriptorSetLocalEmpty(&s);
            break;
        case REMOTE_EMPTY:
            znMegacoStreamDescriptorSetRemoteEmpty(&s);
            break;
        case ADD_LOCAL:
            znMegacoStreamDescriptorAddLocal(&s, &msg);
            break;
        case ADD_REMOTE:
            znMegacoStreamDescriptorAddRemote(&s, &msg);
            break;
        case MODE:
            znMegacoStreamDescriptorSetMode(&s, ZN_MEGACOSTREAMMODE_SENDRECV);
            break;
        case RES_VALUE:
            znMegacoStreamDescriptorSetReserveValue(&s, 1);
            break;
        case RES_GROUP:
            znMegacoStreamDescriptorSetReserveGroup(&s, 1);
            break;
        case PROPERTY: {
            ZnMegacoPackageItem name;
            znMegacoPackageItemConstruct(&name, "rtp", "jit");
            ZnMegacoParameterValue v;
            znMegacoParameterValueConstruct(&v, "40");
            znMegacoStreamDescriptorSetLocalControlParameter(&s, &name, &v);
            // The local-control property is read back at once to show that it is stored under the
            // same package item it was set with.
            EXPECT_STREQ(znMegacoParameterValueGetValue(znMegacoStreamDescriptorGetLocalControlParameter(&s, &name)),
                         "40");
            znMegacoParameterValueDestruct(&v);
            znMegacoPackageItemDestruct(&name);
            break;
        }
        case NOTHING:
            break;
        }
        // Streaming the enum prints its numeric value, so a failure names the row that broke.
        EXPECT_EQ(znMegacoStreamDescriptorIsSet(&s), c.set) << c.action;
        ZnMegacoStreamDescriptor copy;
        znMegacoStreamDescriptorConstructCopy(&copy, &s, alloc.get());
        EXPECT_EQ(znMegacoStreamDescriptorIsSet(&copy), c.set) << c.action;
        znMegacoStreamDescriptorDestruct(&copy);
        znMegacoStreamDescriptorDestruct(&s);
    }

    ZnMegacoStreamDescriptor s;
    znMegacoStreamDescriptorConstructA(&s, 1, alloc.get());
    // SetLocalEmpty marks the local list as present with zero entries. IsLocalSet is therefore 1
    // while GetNumLocal is 0.
    znMegacoStreamDescriptorSetLocalEmpty(&s);
    EXPECT_EQ(znMegacoStreamDescriptorIsLocalSet(&s), 1);
    EXPECT_EQ(znMegacoStreamDescriptorGetNumLocal(&s), 0u);
    // ClearLocal drops that mark. Nothing else was set, so the whole stream falls back to unset.
    znMegacoStreamDescriptorClearLocal(&s);
    EXPECT_EQ(znMegacoStreamDescriptorIsSet(&s), 0);
    znMegacoStreamDescriptorAddRemote(&s, &msg);
    // The same message is added twice. Both adds count, so no duplicate check takes place.
    znMegacoStreamDescriptorAddRemote(&s, &msg);
    EXPECT_EQ(znMegacoStreamDescriptorGetNumRemote(&s), 2u);
    EXPECT_EQ(znSdpMsgListGetSize(znMegacoStreamDescriptorGetRemoteList(&s)), 2u);
    // The indexed getter and the list accessor return the same pointer, so both see the same
    // stored element.
    EXPECT_EQ(znMegacoStreamDescriptorGetRemote(&s, 1), znSdpMsgListGetElement(znMegacoStreamDescriptorGetRemoteList(&s), 1));
    EXPECT_EQ(znSdpMsgListGetSize(znMegacoStreamDescriptorGetLocalList(&s)), 0u);
    // ClearRemote removes the entries and the presence mark together, so both IsRemoteSet and the
    // count return to zero.
    znMegacoStreamDescriptorClearRemote(&s);
    EXPECT_EQ(znMegacoStreamDescriptorIsRemoteSet(&s), 0);
    EXPECT_EQ(znMegacoStreamDescriptorGetNumRemote(&s), 0u);
    znMegacoStreamDescriptorDestruct(&s);
    znSdpMsgDestruct(&msg);
}

TEST(MegacoStreamDescriptor, AddMoveTakesTheMessageOver)
{
    CountingAlloc alloc;
    ZnMegacoStreamDescriptor s;
    znMegacoStreamDescriptorConstructA(&s, 1, alloc.get());
    // A single descriptor takes one local move and then one remote move. This is why the totals
    // after the loop are exactly one of each.
    for (const bool local : {true, false}) {
        ZnSdpMsg msg;
        znSdpMsgConstructA(&msg, alloc.get());
        znSdpMsgSetConnection(&msg, 101, 108, "1.2.3.4");
        znSdpMsgAddMediaDescr(&msg, 116, local ? 5000 : 6000, 123);
        ZnSdpMsg expected;
        // The copy is taken before the move so there is an intact value to compare with, since the
        // move takes over the source message.
        znSdpMsgConstructCopyA(&expected, &msg, alloc.get());
        // The allocation count is sampled just before the move to show that moving adds no
        // allocations beyond the list node.
        const uint64_t before = alloc.allocations();
        if (local) {
            znMegacoStreamDescriptorAddLocalMove(&s, &msg);
        } else {
            znMegacoStreamDescriptorAddRemoteMove(&s, &msg);
        }
        EXPECT_EQ(alloc.allocations(), before + 1) << "only the list node";
        ZnSdpMsg* held = local ? znMegacoStreamDescriptorGetLocal(&s, 0) : znMegacoStreamDescriptorGetRemote(&s, 0);
        EXPECT_EQ(znSdpMsgEqual(held, &expected), 1);
        // The media description's owner must point at the message now held in the list. The move
        // therefore re-points the internal back-pointers to the new message.
        EXPECT_EQ(znSdpMsgGetMediaDescr(held, 0)->owner, held);
        znSdpMsgDestruct(&expected);
    }
    EXPECT_EQ(znMegacoStreamDescriptorIsLocalSet(&s), 1);
    EXPECT_EQ(znMegacoStreamDescriptorIsRemoteSet(&s), 1);
    EXPECT_EQ(znMegacoStreamDescriptorGetNumLocal(&s), 1u);
    EXPECT_EQ(znMegacoStreamDescriptorGetNumRemote(&s), 1u);
    znMegacoStreamDescriptorDestruct(&s);
}

TEST(MegacoMediaDescriptor, DefaultStreamIsMadeOnce)
{
    CountingAlloc alloc;
    ZnMegacoMediaDescriptor m;
    // A new media descriptor reports unset until a stream or a termination state in it becomes
    // set.
    znMegacoMediaDescriptorConstructA(&m, alloc.get());
    EXPECT_EQ(znMegacoMediaDescriptorIsSet(&m), 0);
    ZnMegacoStreamDescriptor two;
    znMegacoStreamDescriptorConstructA(&two, 2, alloc.get());
    znMegacoMediaDescriptorAddStream(&m, &two);
    // The stream is destructed right after being added, so the media descriptor holds its own
    // copy.
    znMegacoStreamDescriptorDestruct(&two);
    EXPECT_EQ(znMegacoMediaDescriptorIsSet(&m), 0) << "a stream with nothing set does not set the media";

    // Only a stream with id 2 exists, so asking for the default stream creates one with id 1. That
    // raises the stream count to 2.
    ZnMegacoStreamDescriptor* first = znMegacoMediaDescriptorGetDefaultStream(&m);
    ASSERT_EQ(znMegacoMediaDescriptorGetNumStreams(&m), 2u);
    EXPECT_EQ(znMegacoStreamDescriptorGetId(first), 1u);
    EXPECT_EQ(first, znMegacoMediaDescriptorGetStream(&m, 1));
    znMegacoStreamDescriptorSetMode(first, ZN_MEGACOSTREAMMODE_RECVONLY);
    // A second request returns the same pointer and adds no stream, so the default stream is
    // created only once.
    ZnMegacoStreamDescriptor* again = znMegacoMediaDescriptorGetDefaultStream(&m);
    EXPECT_EQ(again, first);
    EXPECT_EQ(znMegacoMediaDescriptorGetNumStreams(&m), 2u);
    // Setting a mode on the default stream through the returned pointer is enough to make the
    // whole media descriptor set.
    EXPECT_EQ(znMegacoMediaDescriptorIsSet(&m), 1);

    ZnMegacoMediaDescriptor copy;
    znMegacoMediaDescriptorConstructCopy(&copy, &m, alloc.get());
    // The copy is taken before the clear. The copy still reports the receive-only mode afterwards,
    // so the two descriptors share no streams.
    znMegacoMediaDescriptorClear(&m);
    EXPECT_EQ(znMegacoMediaDescriptorGetNumStreams(&m), 0u);
    EXPECT_EQ(znMegacoStreamDescriptorGetMode(znMegacoMediaDescriptorGetStream(&copy, 1)),
              ZN_MEGACOSTREAMMODE_RECVONLY);

    ZnMegacoTerminationStateDescriptor state;
    znMegacoTerminationStateDescriptorConstructA(&state, alloc.get());
    znMegacoTerminationStateDescriptorSetServiceState(&state, 1);
    znMegacoMediaDescriptorSetTerminationState(&m, &state);
    // The local termination state is destructed before it is read back through the media
    // descriptor, so the setter copies it.
    znMegacoTerminationStateDescriptorDestruct(&state);
    EXPECT_EQ(znMegacoMediaDescriptorIsSet(&m), 1) << "a set TerminationState sets the media";
    EXPECT_EQ(znMegacoTerminationStateDescriptorGetServiceState(znMegacoMediaDescriptorGetTerminationState(&m)), 1u);
    znMegacoMediaDescriptorDestruct(&m);
    znMegacoMediaDescriptorDestruct(&copy);
}

TEST(MegacoServiceChangeDescriptor, DefaultsAndDeepCopies)
{
    CountingAlloc alloc;
    ZnMegacoServiceChangeDescriptor d;
    znMegacoServiceChangeDescriptorConstructA(&d, alloc.get());
    // The defaults checked here are version -1, the forced method, zero reason, delay and profile
    // version, empty strings, an empty parameter list, an unset time stamp, and an unset MGC
    // address of IP type.
    EXPECT_EQ(znMegacoServiceChangeDescriptorGetVersion(&d), -1);
    EXPECT_EQ(znMegacoServiceChangeDescriptorGetMethod(&d), ZN_MEGACOSERVICECHANGEMETHOD_FORCED);
    EXPECT_EQ(znMegacoServiceChangeDescriptorGetReason(&d), 0u);
    EXPECT_EQ(znMegacoServiceChangeDescriptorGetDelay(&d), 0u);
    EXPECT_STREQ(znMegacoServiceChangeDescriptorGetAddress(&d), "");
    EXPECT_STREQ(znMegacoServiceChangeDescriptorGetProfile(&d), "");
    EXPECT_EQ(znMegacoServiceChangeDescriptorGetProfileVersion(&d), 0u);
    EXPECT_EQ(znMegacoParameterListIsEmpty(znMegacoServiceChangeDescriptorGetParameters(&d)), 1);
    EXPECT_EQ(znMegacoTimeStampIsSet(znMegacoServiceChangeDescriptorGetTimeStamp(&d)), 0);
    const ZnMegacoEntityAddress* mgc = znMegacoServiceChangeDescriptorGetMgcIdToTry(&d);
    EXPECT_EQ(znMegacoEntityAddressIsSet(mgc), 0);
    EXPECT_EQ(znMegacoEntityAddressGetType(mgc), ZN_MEGACOENTITYADDRESSTYPE_IP);

    znMegacoServiceChangeDescriptorSetVersion(&d, 1);
    znMegacoServiceChangeDescriptorSetMethod(&d, ZN_MEGACOSERVICECHANGEMETHOD_RESTART);
    znMegacoServiceChangeDescriptorSetReason(&d, 901);
    znMegacoServiceChangeDescriptorSetDelay(&d, 30);
    znMegacoServiceChangeDescriptorSetAddress(&d, "10.0.0.9:2944");
    znMegacoServiceChangeDescriptorSetProfile(&d, "ResGW");
    znMegacoServiceChangeDescriptorSetProfileVersion(&d, 1);
    ZnMegacoParameterValue v;
    znMegacoParameterValueConstruct(&v, "x");
    znMegacoServiceChangeDescriptorSetParameter(&d, "extra", &v);
    znMegacoParameterValueDestruct(&v);
    ZnMegacoTimeStamp ts;
    znMegacoTimeStampConstructWithValues(&ts, 2025, 1, 2, 3, 4, 500);
    znMegacoServiceChangeDescriptorSetTimeStamp(&d, &ts);
    ZnMegacoEntityAddress next;
    znMegacoEntityAddressConstruct(&next, "backup.example.net", "", 2944);
    znMegacoServiceChangeDescriptorSetMgcIdToTry(&d, &next);
    znMegacoEntityAddressDestruct(&next);

    // A second allocator backs the copy, so destructing the source can be checked separately
    // against the first allocator.
    CountingAlloc other;
    ZnMegacoServiceChangeDescriptor copy;
    znMegacoServiceChangeDescriptorConstructCopy(&copy, &d, other.get());
    // Changing the source after the copy leaves the copy's RESTART method untouched.
    // GetOtherMethod succeeding here shows that SetOtherMethod also switches the method to OTHER,
    // which that getter asserts.
    znMegacoServiceChangeDescriptorSetOtherMethod(&d, "X-Handover");
    EXPECT_STREQ(znMegacoServiceChangeDescriptorGetOtherMethod(&d), "X-Handover");
    znMegacoServiceChangeDescriptorDestruct(&d);
    // After the source is destructed, the first allocator holds no live blocks. The copy therefore
    // took nothing from it, and the source freed all it had allocated.
    EXPECT_EQ(alloc.liveBlocks(), 0u);
    EXPECT_EQ(znMegacoServiceChangeDescriptorGetMethod(&copy), ZN_MEGACOSERVICECHANGEMETHOD_RESTART);
    EXPECT_EQ(znMegacoServiceChangeDescriptorGetReason(&copy), 901u);
    EXPECT_EQ(znMegacoServiceChangeDescriptorGetDelay(&copy), 30u);
    EXPECT_STREQ(znMegacoServiceChangeDescriptorGetAddress(&copy), "10.0.0.9:2944");
    EXPECT_STREQ(znMegacoServiceChangeDescriptorGetProfile(&copy), "ResGW");
    EXPECT_STREQ(znMegacoParameterValueGetValue(znMegacoServiceChangeDescriptorGetParameter(&copy, "extra")), "x");
    EXPECT_EQ(znMegacoTimeStampGetYear(znMegacoServiceChangeDescriptorGetTimeStamp(&copy)), 2025u);
    EXPECT_STREQ(znMegacoEntityAddressGetAddress(znMegacoServiceChangeDescriptorGetMgcIdToTry(&copy)),
                 "backup.example.net");
    znMegacoServiceChangeDescriptorDestruct(&copy);
}

TEST(MegacoDescriptorsDeathTest, KindPreconditionsStop)
{
    ZnMegacoServiceChangeDescriptor d;
    // The descriptor is built without an explicit allocator, because the death checks never reach
    // an allocation.
    znMegacoServiceChangeDescriptorConstruct(&d);
    // The OTHER method cannot be set through SetMethod, and reading the other-method string while
    // the method is not OTHER also stops. Each expected message is built from the function name
    // and the failed condition.
    EXPECT_DEATH(znMegacoServiceChangeDescriptorSetMethod(&d, ZN_MEGACOSERVICECHANGEMETHOD_OTHER),
                 znTestAssertionPattern("znMegacoServiceChangeDescriptorSetMethod",
                                        "method != ZN_MEGACOSERVICECHANGEMETHOD_OTHER"));
    EXPECT_DEATH(znMegacoServiceChangeDescriptorGetOtherMethod(&d),
                 znTestAssertionPattern("znMegacoServiceChangeDescriptorGetOtherMethod",
                                        "x->method == ZN_MEGACOSERVICECHANGEMETHOD_OTHER"));
    znMegacoServiceChangeDescriptorDestruct(&d);
    ZnMegacoMuxDescriptor mux;
    // The assertion is expected to be reported under the name ConstructA, so Construct reaches the
    // same check. An OTHER mux type has to go through ConstructOther with a name, as shown further
    // down.
    EXPECT_DEATH(znMegacoMuxDescriptorConstruct(&mux, ZN_MEGACOMUXTYPE_OTHER),
                 znTestAssertionPattern("znMegacoMuxDescriptorConstructA", "type != ZN_MEGACOMUXTYPE_OTHER"));
}

TEST(MegacoDescriptors, IsSetOfModemMuxErrorStatisticsPackages)
{
    CountingAlloc alloc;
    ZnMegacoModemDescriptor modem;
    znMegacoModemDescriptorConstructA(&modem, alloc.get());
    EXPECT_EQ(znMegacoModemDescriptorIsSet(&modem), 0);
    ZnMegacoParameterValue v;
    znMegacoParameterValueConstruct(&v, "1");
    znMegacoModemDescriptorSetParameter(&modem, "rate", &v);
    znMegacoParameterValueDestruct(&v);
    // A modem descriptor needs at least one type. Properties alone leave it unset.
    EXPECT_EQ(znMegacoModemDescriptorIsSet(&modem), 0) << "properties alone do not set a modem descriptor";
    znMegacoModemDescriptorAddType(&modem, 2);
    znMegacoModemDescriptorAddType(&modem, 32);
    // The added types combine into one value, so 2 and 32 read back as 34.
    EXPECT_EQ(znMegacoModemDescriptorGetTypes(&modem), 34u);
    EXPECT_EQ(znMegacoModemDescriptorIsSet(&modem), 1);
    ZnMegacoModemDescriptor other;
    znMegacoModemDescriptorConstructA(&other, alloc.get());
    znMegacoModemDescriptorAddOtherType(&other, "X-V99");
    EXPECT_EQ(znMegacoModemDescriptorIsSet(&other), 1);
    EXPECT_STREQ(znMegacoModemDescriptorGetOtherType(&other, 0), "X-V99");
    // Copy overwrites the target completely. Its own other-type entry is gone, and it takes the
    // source's properties.
    znMegacoModemDescriptorCopy(&other, &modem);
    EXPECT_EQ(znMegacoModemDescriptorGetNumOtherTypes(&other), 0u);
    EXPECT_STREQ(znMegacoParameterValueGetValue(znMegacoModemDescriptorGetParameter(&other, "rate")), "1");
    znMegacoModemDescriptorDestruct(&modem);
    znMegacoModemDescriptorDestruct(&other);

    ZnMegacoMuxDescriptor mux;
    znMegacoMuxDescriptorConstructOtherA(&mux, "X-Mux", alloc.get());
    // A mux built with only an other-type name reports unset. Adding a termination id is what sets
    // it.
    EXPECT_EQ(znMegacoMuxDescriptorIsSet(&mux), 0);
    ZnMegacoTerminationId t;
    znMegacoTerminationIdConstruct(&t, "line/1");
    znMegacoMuxDescriptorAddTerminationId(&mux, &t);
    znMegacoTerminationIdDestruct(&t);
    EXPECT_EQ(znMegacoMuxDescriptorIsSet(&mux), 1);
    EXPECT_EQ(znMegacoMuxDescriptorGetType(&mux), ZN_MEGACOMUXTYPE_OTHER);
    EXPECT_STREQ(znMegacoMuxDescriptorGetOtherType(&mux), "X-Mux");
    EXPECT_STREQ(znMegacoTerminationIdGetId(znMegacoMuxDescriptorGetTerminationId(&mux, 0)), "line/1");
    znMegacoMuxDescriptorDestruct(&mux);

    struct ErrorCase {
        int32_t code;
        int set;
    };
    // The error descriptor counts as set for any code of 0 or above. -1, which is also the default
    // code, means unset.
    for (const ErrorCase c : {ErrorCase{-1, 0}, ErrorCase{0, 1}, ErrorCase{401, 1}}) {
        ZnMegacoErrorDescriptor e;
        znMegacoErrorDescriptorConstructWithCodeA(&e, c.code, "Syntax Error", alloc.get());
        EXPECT_EQ(znMegacoErrorDescriptorIsSet(&e), c.set) << c.code;
        znMegacoErrorDescriptorDestruct(&e);
    }
    ZnMegacoErrorDescriptor e;
    znMegacoErrorDescriptorConstructA(&e, alloc.get());
    EXPECT_EQ(znMegacoErrorDescriptorGetCode(&e), -1);
    EXPECT_STREQ(znMegacoErrorDescriptorGetText(&e), "");
    znMegacoErrorDescriptorDestruct(&e);

    ZnMegacoStatisticsDescriptor stats;
    znMegacoStatisticsDescriptorConstructA(&stats, alloc.get());
    EXPECT_EQ(znMegacoStatisticsDescriptorIsSet(&stats), 0);
    EXPECT_EQ(znMegacoStatisticsDescriptorGetAllocator(&stats), alloc.get());
    ZnMegacoPackageItem name;
    znMegacoPackageItemConstruct(&name, "nt", "os");
    // Get returns an empty string for a name that is not present, not null.
    EXPECT_STREQ(znMegacoStatisticsDescriptorGet(&stats, &name), "");
    // Setting the same statistic twice replaces the value instead of adding a second entry. The
    // size stays 1 and the later value is returned.
    znMegacoStatisticsDescriptorSet(&stats, &name, "100");
    znMegacoStatisticsDescriptorSet(&stats, &name, "200");
    EXPECT_EQ(znMegacoStatisticsDescriptorIsSet(&stats), 1);
    EXPECT_EQ(znMegacoParameterListGetSize(znMegacoStatisticsDescriptorGetParameters(&stats)), 1u);
    EXPECT_STREQ(znMegacoStatisticsDescriptorGet(&stats, &name), "200");
    znMegacoPackageItemDestruct(&name);
    znMegacoStatisticsDescriptorDestruct(&stats);

    ZnMegacoPackagesDescriptor packages;
    znMegacoPackagesDescriptorConstructA(&packages, alloc.get());
    EXPECT_EQ(znMegacoPackagesDescriptorIsSet(&packages), 0);
    znMegacoPackagesDescriptorAddPackage(&packages, "al", 1);
    znMegacoPackagesDescriptorAddPackage(&packages, "dd", 2);
    EXPECT_EQ(znMegacoPackagesDescriptorIsSet(&packages), 1);
    EXPECT_EQ(znMegacoPackagesDescriptorGetSize(&packages), 2u);
    // Name and version are read by index in the order the packages were added, so index 1 is the
    // second package.
    EXPECT_STREQ(znMegacoPackagesDescriptorGetPackageName(&packages, 1), "dd");
    EXPECT_EQ(znMegacoPackagesDescriptorGetPackageVersion(&packages, 1), 2);
    // Clear empties the list, which returns IsSet to 0.
    znMegacoPackagesDescriptorClear(&packages);
    EXPECT_EQ(znMegacoPackagesDescriptorIsSet(&packages), 0);
    znMegacoPackagesDescriptorDestruct(&packages);

    ZnMegacoAuditDescriptor audit;
    // The mask is stored as given, so 4 | 512 reads back as 516.
    znMegacoAuditDescriptorConstruct(&audit, 4 | 512);
    EXPECT_EQ(znMegacoAuditDescriptorGetMask(&audit), 516u);
}

TEST(MegacoStringAndInt, EqualityIsCaseSensitive)
{
    CountingAlloc alloc;
    ZnStringAndInt a;
    ZnStringAndInt b;
    ZnStringAndInt c;
    znStringAndIntConstructA(&a, "al", 1, alloc.get());
    znStringAndIntConstructA(&b, "AL", 1, alloc.get());
    znStringAndIntConstructA(&c, "al", 2, alloc.get());
    // Equality compares the string case-sensitively and also compares the integer. Either
    // difference alone makes the result 0.
    EXPECT_EQ(znStringAndIntEqual(&a, &b), 0);
    EXPECT_EQ(znStringAndIntEqual(&a, &c), 0);
    // Copy overwrites c's string and integer with a's, after which the two compare equal.
    znStringAndIntCopy(&c, &a);
    EXPECT_EQ(znStringAndIntEqual(&a, &c), 1);
    EXPECT_STREQ(znStringAndIntGetString(&c), "al");
    EXPECT_EQ(znStringAndIntGetInt(&c), 1);
    znStringAndIntDestruct(&a);
    znStringAndIntDestruct(&b);
    znStringAndIntDestruct(&c);
}

TEST(MegacoTopologyDescriptor, TriplesHoldTwoIdsAndOneDirection)
{
    CountingAlloc alloc;
    ZnMegacoTopologyDescriptor d;
    znMegacoTopologyDescriptorConstructA(&d, alloc.get());
    const char* ids[] = {"t1", "t2", "t3", "t4"};
    ZnMegacoTerminationId t[4];
    for (int i = 0; i < 4; ++i) {
        znMegacoTerminationIdConstruct(&t[i], ids[i]);
    }
    znMegacoTopologyDescriptorAdd(&d, &t[0], &t[1], 2);
    znMegacoTopologyDescriptorAdd(&d, &t[2], &t[3], 1);
    // The ids are destructed right after being added, so the topology holds its own copies.
    for (auto& id : t) {
        znMegacoTerminationIdDestruct(&id);
    }
    EXPECT_EQ(znMegacoTopologyDescriptorGetSize(&d), 2u);
    // Each triple adds its two ids to one shared list, so two triples leave four ids. The
    // directions are kept apart from that list.
    EXPECT_EQ(d.terminationIds.size, 4u);
    EXPECT_STREQ(znMegacoTerminationIdGetId(znMegacoTopologyDescriptorGetFrom(&d, 1)), "t3");
    EXPECT_STREQ(znMegacoTerminationIdGetId(znMegacoTopologyDescriptorGetTo(&d, 1)), "t4");
    EXPECT_EQ(znMegacoTopologyDescriptorGetDirection(&d, 0), 2u);
    ZnMegacoTopologyDescriptor copy;
    znMegacoTopologyDescriptorConstructCopy(&copy, &d, alloc.get());
    // Clearing the source after copying leaves the copy's second triple intact, so the copy does
    // not share storage with the source.
    znMegacoTopologyDescriptorClear(&d);
    EXPECT_EQ(znMegacoTopologyDescriptorGetSize(&d), 0u);
    EXPECT_EQ(znMegacoTopologyDescriptorGetDirection(&copy, 1), 1u);
    znMegacoTopologyDescriptorDestruct(&d);
    znMegacoTopologyDescriptorDestruct(&copy);
}

} // namespace
