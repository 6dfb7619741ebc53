/*
 * Sets up a bare termination manager record whose only parts in use are ROOT and the media device
 * manager's tables, a context naming it, and two more terminations in that context. It then tests
 * four services of a termination. Reply errors merge an MDM error record with a default code and
 * text. Named digit maps are kept per termination and looked up on ROOT when the termination lacks
 * the name. The digit timer is a long timer that a restart replaces and a stop ends. An event's
 * digit map is refused with 520 for a package without one or for a name no store holds.
 */
#include <gtest/gtest.h>

#include "core/zncore.h"
#include "mdm/znmdmtermmgr.h"
#include "termmgr/znmegacocontext.h"
#include "termmgr/znmegacodigitmapstore.h"
#include "termmgr/znmegacodigittimer.h"
#include "termmgr/znmegacoterm.h"
#include "termmgr/znmegacotermerr.h"
#include "termmgr/znmegacotermmgr.h"
#include "megaco/common/parser/znmegacofromtext.h"
#include "termmgr/tests/client_s1/longtimer_testkit.h"
#include "testing/counting_alloc.h"
#include "testing/locked_alloc.h"

// Termination errors, digit timers and named digit maps on terminations of
// their own: a context record that names a manager whose only parts in use
// are ROOT and the media device manager's tables.
namespace {

class TermServices : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The core comes up first and ends last, after the terminations and their digit timers are
        // gone.
        ASSERT_NE(znCoreInit(), 0);
        // Only the tables are built; the termination class and the dd codec item used below come
        // from them.
        znMdmTermMgrConstructTables(&mdm, counting.get());
        // ROOT is reached from a termination through its context's manager, which is how the named
        // map lookup falls back to it.
        manager.root = &root;
        manager.mdmTermMgr = &mdm;
        context.manager = &manager;
        context.id = 0;
        znMegacoTermConstruct(&root, "ROOT", &context, locked.get());
        znMegacoTermConstruct(&term, "A0", &context, locked.get());
        znMegacoTermConstruct(&other, "A1", &context, locked.get());
        // The class carries the dd and al packages; only the event digit map test attaches it to
        // term.
        termClass = znMdmTermMgrCreateTermClass(&mdm);
        znMdmTermClassAddPackage(termClass, "dd", 1);
        znMdmTermClassAddPackage(termClass, "al", 1);
    }
    void TearDown() override
    {
        // Terminations are destructed before the tables and the core they use.
        znMegacoTermDestruct(&other);
        znMegacoTermDestruct(&term);
        znMegacoTermDestruct(&root);
        znMdmTermMgrDestructTables(&mdm);
        znCoreEnd();
    }

    // A digit map "xxxx" with T 16 s.
    void makeMap(ZnMegacoDigitMap* map, const char* positions)
    {
        // The map holds one digit string with one position per character of positions, each
        // position accepting 0 to 9: "xx" gives a string of size 2.
        znMegacoDigitMapConstructA(map, counting.get());
        ZnMegacoDigitString s;
        znMegacoDigitStringConstructA(&s, counting.get());
        for (const char* p = positions; *p != '\0'; ++p) {
            ZnMegacoDigitPosition position;
            znMegacoDigitPositionConstruct(&position);
            znMegacoDigitPositionAddEvents(&position, '0', '9');
            znMegacoDigitStringAddPosition(&s, &position);
        }
        znMegacoDigitMapAddString(map, &s);
        znMegacoDigitStringDestruct(&s);
    }

    // Applies a named map to the termination as a digit map descriptor would, then frees the
    // descriptor and the map; the lookups below still find the stored map.
    void setNamed(ZnMegacoTerm* t, const char* name, const char* positions)
    {
        ZnMegacoDigitMap map;
        makeMap(&map, positions);
        ZnMegacoDigitMapDescriptor d;
        znMegacoDigitMapDescriptorConstructWithMapA(&d, name, &map, counting.get());
        znMegacoTermSetDigitMap(t, &d, nullptr);
        znMegacoDigitMapDescriptorDestruct(&d);
        znMegacoDigitMapDestruct(&map);
    }

    // A Modify reply on A0 for errors to be written into; the caller destructs it.
    void makeReply(ZnMegacoCommandReply* reply)
    {
        ZnMegacoTerminationId id;
        znMegacoTerminationIdConstructA(&id, "A0", counting.get());
        znMegacoCommandReplyConstructA(reply, ZN_MEGACOCOMMANDTYPE_MODIFY, &id, counting.get());
        znMegacoTerminationIdDestruct(&id);
    }

    CountingAlloc counting;
    // The terminations': the timer thread frees a digit timer whose expiry
    // was on its way as it was stopped.
    LockedAlloc locked{counting.get()};
    ZnMdmTermMgr mdm;
    ZnMegacoTermMgr manager{};
    ZnMegacoContext context{};
    ZnMegacoTerm root;
    ZnMegacoTerm term;
    ZnMegacoTerm other;
    ZnMdmTermClass* termClass = nullptr;
};

} // namespace

TEST_F(TermServices, ReplyErrorsPreferTheMdmRecord)
{
    ZnMegacoCommandReply reply;
    makeReply(&reply);
    // A missing reply counts as ok, as does one without an error.
    EXPECT_EQ(znMegacoTermReplyIsOk(nullptr), 1);
    EXPECT_EQ(znMegacoTermReplyIsOk(&reply), 1);
    ZnMdmError error;
    znMdmErrorConstruct(&error);
    // A fresh error record supplies neither code nor text, so the given 446 and its text are used.
    znMegacoTermSetReplyMdmError(&reply, &error, 446, "Error in Termination State", counting.get());
    EXPECT_EQ(znMegacoTermReplyIsOk(&reply), 0);
    EXPECT_EQ(znMegacoErrorDescriptorGetCode(znMegacoCommandReplyGetError(&reply)), 446);
    EXPECT_STREQ(znMegacoErrorDescriptorGetText(znMegacoCommandReplyGetError(&reply)), "Error in Termination State");
    // A zero code keeps 446, while the record's own text replaces the default.
    znMdmErrorSet(&error, 0, "own text");
    znMegacoTermSetReplyMdmError(&reply, &error, 446, "Error in Termination State", counting.get());
    EXPECT_EQ(znMegacoErrorDescriptorGetCode(znMegacoCommandReplyGetError(&reply)), 446);
    EXPECT_STREQ(znMegacoErrorDescriptorGetText(znMegacoCommandReplyGetError(&reply)), "own text");
    // Code and text are chosen separately: the record's 599 wins and its empty text gives way to
    // the default, also when reported through the termination.
    znMdmErrorSet(&error, 599, "");
    znMegacoTermReportMdmError(&term, &error, 513, "Media Gateway unequipped to generate requested Signals", &reply);
    EXPECT_EQ(znMegacoErrorDescriptorGetCode(znMegacoCommandReplyGetError(&reply)), 599);
    EXPECT_STREQ(znMegacoErrorDescriptorGetText(znMegacoCommandReplyGetError(&reply)),
                 "Media Gateway unequipped to generate requested Signals");
    znMegacoCommandReplyDestruct(&reply);
}

TEST_F(TermServices, NamedDigitMapsOverwriteRemoveAndFallBackToRoot)
{
    setNamed(&term, "dial", "xx");
    setNamed(&term, "dial", "xxxx");
    // Setting the same name twice leaves one entry, holding the later four-position map.
    EXPECT_EQ(znMegacoDigitMapStoreSize(&term.namedDigitMaps), 1u);
    ZnMegacoDigitMap found;
    znMegacoDigitMapConstructA(&found, counting.get());
    ASSERT_TRUE(znMegacoDigitMapStoreFind(&term.namedDigitMaps, "dial", &found));
    EXPECT_EQ(znMegacoDigitStringGetSize(znMegacoDigitMapGetString(&found, 0)), 4u);
    znMegacoDigitMapDestruct(&found);

    // A named empty map removes the name; an unnamed one changes nothing.
    ZnMegacoDigitMap empty;
    znMegacoDigitMapConstructA(&empty, counting.get());
    ZnMegacoDigitMapDescriptor d;
    // An empty map without a name leaves the store as it was.
    znMegacoDigitMapDescriptorConstructWithMapA(&d, "", &empty, counting.get());
    znMegacoTermSetDigitMap(&term, &d, nullptr);
    EXPECT_EQ(znMegacoDigitMapStoreSize(&term.namedDigitMaps), 1u);
    znMegacoDigitMapDescriptorDestruct(&d);
    znMegacoDigitMapDescriptorConstructWithMapA(&d, "dial", &empty, counting.get());
    znMegacoTermSetDigitMap(&term, &d, nullptr);
    EXPECT_EQ(znMegacoDigitMapStoreSize(&term.namedDigitMaps), 0u);
    // With the name removed, loading it fails.
    EXPECT_EQ(znMegacoTermLoadNamedDigitMap(&term, &d), 0);

    // Defined on another line it stays there; defined on ROOT every line
    // finds it.
    setNamed(&other, "dial", "xxx");
    // Another termination's store is not searched.
    EXPECT_EQ(znMegacoTermLoadNamedDigitMap(&term, &d), 0);
    setNamed(&root, "dial", "xxxxx");
    // Found on ROOT, the map is loaded into the termination's own digit map: five positions.
    EXPECT_EQ(znMegacoTermLoadNamedDigitMap(&term, &d), 1);
    EXPECT_EQ(znMegacoDigitStringGetSize(znMegacoDigitMapGetString(&term.digitMap, 0)), 5u);
    setNamed(&term, "dial", "x");
    // The termination's own entry is preferred to ROOT's: one position.
    EXPECT_EQ(znMegacoTermLoadNamedDigitMap(&term, &d), 1);
    EXPECT_EQ(znMegacoDigitStringGetSize(znMegacoDigitMapGetString(&term.digitMap, 0)), 1u);
    znMegacoDigitMapDescriptorDestruct(&d);
    znMegacoDigitMapDestruct(&empty);
}

TEST_F(TermServices, RestartedDigitTimerReplacesTheRunningOneWhoseExpiryIsIgnored)
{
    term.digitMapRecord = znMdmTermMgrFindCodecItem(&mdm, "dd");
    // The start timer is in seconds: 16 becomes a 16000 ms long timer whose interval is in
    // nanoseconds, 16000 × 1000000.
    znMegacoDigitMapSetStartTimer(&term.digitMap, 16);
    znMegacoTermDigitTimerStart(&term);
    EXPECT_EQ(term.digitMapActive, 1u);
    ZnMegacoLongTimer* replaced = term.digitTimer;
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(replaced->timer.interval, 16000ull * 1000000ull);
    // As if the timer thread had taken its expiry just before the restart.
    ASSERT_EQ(znTimerStop(&replaced->timer), 1);
    // The restart is in milliseconds and yields a new record rather than re-arming the old one.
    znMegacoTermDigitTimerRestart(&term, 4000);
    ASSERT_NE(term.digitTimer, nullptr);
    EXPECT_NE(term.digitTimer, replaced);
    EXPECT_EQ(term.digitTimer->timer.interval, 4000ull * 1000000ull);
    // State that an expiry ending the collection would clear, so the replaced timer's expiry can
    // be seen to leave it alone.
    znStringAssign(&term.dialString, "12");
    term.matchState = 1;
    // The expiry of the replaced timer changes nothing, and frees it.
    const uint32_t blocks = counting.liveBlocks();
    znMegacoLongTimerExpire(&replaced->timer, replaced);
    // Exactly one block is freed: the replaced timer's record.
    EXPECT_EQ(counting.liveBlocks(), blocks - 1);
    EXPECT_EQ(term.digitMapActive, 1u);
    EXPECT_STREQ(term.dialString, "12");
    // The current one finishes collection.
    ASSERT_TRUE(expireLongTimer(&term.lock, [&] { return term.digitTimer; }));
    EXPECT_EQ(term.digitMapActive, 0u);
    EXPECT_STREQ(term.dialString, "");
    EXPECT_EQ(term.digitTimer, nullptr);
}

TEST_F(TermServices, StoppedDigitTimerDoesNotFire)
{
    term.digitMapRecord = znMdmTermMgrFindCodecItem(&mdm, "dd");
    znStringAssign(&term.dialString, "7");
    znMegacoDigitMapSetStartTimer(&term.digitMap, 0);
    // A zero start timer, then a 20 ms restart that the stop must cancel.
    znMegacoTermDigitTimerStart(&term);
    znMegacoTermDigitTimerRestart(&term, 20);
    znMegacoTermStopDigitMap(&term);
    EXPECT_EQ(term.digitMapActive, 0u);
    EXPECT_EQ(term.digitTimer, nullptr);
    // 200 ms is ten times the restart; the dial string must still read 7, which an expiry would
    // clear as in the test above.
    usleep(200000);
    ZnMutexLock lock(&term.lock);
    EXPECT_STREQ(term.dialString, "7");
}

TEST_F(TermServices, EventDigitMapNeedsAPackageDigitMap)
{
    // Attaching the class gives the termination the al and dd packages; of these only dd/ce is
    // accepted below.
    term.mdmTerm.termClass = termClass;
    ZnMegacoCommandReply reply;
    makeReply(&reply);
    ZnMegacoDigitMap map;
    makeMap(&map, "xxxx");
    ZnMegacoDigitMapDescriptor d;
    znMegacoDigitMapDescriptorConstructWithMapA(&d, "", &map, counting.get());
    struct Case {
        const char* package;
        const char* item;
        int result;
    };
    // al/of is refused with 520 and dd/ce accepted, and the check and the apply must agree on
    // each.
    for (const Case& c : {Case{"al", "of", 0}, Case{"dd", "ce", 1}}) {
        ZnMegacoPackageItem name;
        znMegacoPackageItemConstructA(&name, c.package, c.item, counting.get());
        ZnMegacoRequestedEvent event;
        znMegacoRequestedEventConstructA(&event, &name, counting.get());
        znMegacoRequestedEventSetDigitMap(&event, &d);
        // The check gives the same verdict and starts nothing.
        ZnMegacoCommandReply checked;
        makeReply(&checked);
        // Whatever its verdict, the check must leave collection idle.
        EXPECT_EQ(znMegacoTermCheckEventDigitMap(&term, &event, nullptr, &checked), c.result) << c.package;
        if (c.result == 0) {
            EXPECT_EQ(znMegacoErrorDescriptorGetCode(znMegacoCommandReplyGetError(&checked)), 520);
        }
        EXPECT_EQ(term.digitMapActive, 0u);
        znMegacoCommandReplyDestruct(&checked);
        EXPECT_EQ(znMegacoTermApplyEventDigitMap(&term, &event, &reply), c.result) << c.package;
        if (c.result == 0) {
            EXPECT_EQ(znMegacoErrorDescriptorGetCode(znMegacoCommandReplyGetError(&reply)), 520);
            EXPECT_STREQ(znMegacoErrorDescriptorGetText(znMegacoCommandReplyGetError(&reply)),
                         "Media Gateway does not have a digit map");
        } else {
            // Applying starts collection with the event's one-string map and a match state of 1.
            EXPECT_EQ(term.digitMapActive, 1u);
            EXPECT_EQ(term.matchState, 1u);
            EXPECT_EQ(znMegacoDigitMapGetSize(&term.digitMap), 1u);
        }
        // Stopping between cases leaves collection idle for the next case's check.
        znMegacoTermStopDigitMap(&term);
        znMegacoRequestedEventDestruct(&event);
        znMegacoPackageItemDestruct(&name);
    }
    // A name that no store holds is 520 as well.
    ZnMegacoDigitMap empty;
    znMegacoDigitMapConstructA(&empty, counting.get());
    ZnMegacoDigitMapDescriptor named;
    // The descriptor names a map that neither the termination nor ROOT holds.
    znMegacoDigitMapDescriptorConstructWithMapA(&named, "nowhere", &empty, counting.get());
    ZnMegacoPackageItem ce;
    znMegacoPackageItemConstructA(&ce, "dd", "ce", counting.get());
    ZnMegacoRequestedEvent event;
    znMegacoRequestedEventConstructA(&event, &ce, counting.get());
    znMegacoRequestedEventSetDigitMap(&event, &named);
    ZnMegacoCommandReply second;
    makeReply(&second);
    EXPECT_EQ(znMegacoTermCheckEventDigitMap(&term, &event, nullptr, &second), 0);
    EXPECT_EQ(znMegacoErrorDescriptorGetCode(znMegacoCommandReplyGetError(&second)), 520);
    znMegacoCommandReplyDestruct(&second);
    makeReply(&second);
    EXPECT_EQ(znMegacoTermApplyEventDigitMap(&term, &event, &second), 0);
    EXPECT_EQ(znMegacoErrorDescriptorGetCode(znMegacoCommandReplyGetError(&second)), 520);
    znMegacoCommandReplyDestruct(&second);
    // Once the termination holds the name, the check accepts it.
    znMegacoDigitMapStoreSet(&term.namedDigitMaps, "nowhere", &map);
    makeReply(&second);
    EXPECT_EQ(znMegacoTermCheckEventDigitMap(&term, &event, nullptr, &second), 1);
    EXPECT_EQ(term.digitMapActive, 0u);
    EXPECT_EQ(znMegacoTermApplyEventDigitMap(&term, &event, &second), 1);
    EXPECT_EQ(znMegacoDigitMapGetSize(&term.digitMap), 1u);
    znMegacoTermStopDigitMap(&term);
    znMegacoCommandReplyDestruct(&second);
    znMegacoRequestedEventDestruct(&event);
    znMegacoPackageItemDestruct(&ce);
    znMegacoDigitMapDescriptorDestruct(&named);
    znMegacoDigitMapDestruct(&empty);
    znMegacoDigitMapDescriptorDestruct(&d);
    znMegacoDigitMapDestruct(&map);
    znMegacoCommandReplyDestruct(&reply);
}
