/*
 * Brings up the Megaco system with one stack and a local gateway entity on loopback addresses,
 * then builds the media device manager over them with a primary and a secondary controller. It
 * checks the termination manager that the media device manager owns and a ROOT registered on it.
 * Teardown runs in the reverse order of construction, and once the inner scope has closed the
 * counting allocator must report no live blocks.
 */
#include "termmgr/znmegacomdmtermmgr.h"

#include <gtest/gtest.h>

#include "termmgr/znmegacoterm.h"
#include "termmgr/znmegacotermmgr.h"
#include "megaco/common/transport/znmegacosystem.h"
#include "testing/counting_alloc.h"
#include "testing/locked_alloc.h"
#include "testing/loopback.h"

// The whole media device manager over a real stack and local entity: its
// tables, the termination manager it owns with the controllers to try, and
// nothing left behind once it is destructed.
TEST(MdmTermMgrWhole, ConstructsItsTerminationManagerAndLeavesNothing)
{
    // Declared outside the inner scope so that the final count sees the frees made by every
    // destructor below, the wrapper's included.
    CountingAlloc counting;
    {
        // The manager and ROOT's initial state allocate through this wrapper, so their blocks are
        // counted too.
        LockedAlloc locked(counting.get());
        ASSERT_EQ(znMegacoSystemInit(), 1);
        ZnMegacoStack stack{};
        ASSERT_NE(znMegacoStackConstruct(&stack, 1, 1), nullptr);
        znMegacoSystemAddStack(&stack);
        ZnMegacoEntityAddress address;
        const std::string gatewayIp = zntest::loopbackAddress("127.1.252.1");
        const std::string primaryIp = zntest::loopbackAddress("127.1.252.2");
        znMegacoEntityAddressConstruct(&address, gatewayIp.c_str(), gatewayIp.c_str(), 2944);
        ZnMegacoEntity local{};
        znMegacoEntityConstructLocal(&local, &address, 0, ZN_MEGACOENTITYTYPE_MG, ZN_TRANSPORT_UDP, 0, &stack);
        znMegacoEntityAddressDestruct(&address);

        ZnMegacoEntityAddress primary;
        ZnMegacoEntityAddress secondary;
        znMegacoEntityAddressConstruct(&primary, primaryIp.c_str(), "", 2944);
        znMegacoEntityAddressConstruct(&secondary, zntest::loopbackAddress("127.1.252.3").c_str(), "", 2944);
        ZnMdmTermMgr mdm;
        // The slot between the primary and the secondary is left null, yet the controller list
        // still ends up with two entries, the primary first.
        ASSERT_EQ(znMdmTermMgrConstructA(&mdm, &local, &primary, nullptr, &secondary, locked.get()), &mdm);
        znMegacoEntityAddressDestruct(&secondary);
        znMegacoEntityAddressDestruct(&primary);

        ZnMegacoTermMgr* manager = znMdmTermMgrGetMegacoTermMgr(&mdm);
        ASSERT_NE(manager, nullptr);
        EXPECT_EQ(manager->mdmTermMgr, &mdm);
        // The check expects zero for a manager constructed this way over its own termination
        // manager.
        EXPECT_EQ(mdm.externalManager, 0u);
        {
            // The controller list is read only under the termination manager's mutex.
            ZnMutexLock lock(&manager->mutex);
            ASSERT_EQ(_ZnListZnMegacoEntityAddressSize(&manager->mgcList), 2u);
            EXPECT_STREQ(znMegacoEntityAddressGetAddress(&_ZnListZnMegacoEntityAddressBegin(&manager->mgcList)->element),
                         primaryIp.c_str());
        }
        EXPECT_NE(znMdmTermMgrGetPackage(&mdm, "g"), nullptr);

        // ROOT bound to a class: the MDM term reaches its termination, which
        // is in no context of its own.
        ZnMdmTermClass* rootClass = znMdmTermMgrCreateTermClass(&mdm);
        ZnMdmTermInitialState state;
        znMdmTermInitialStateConstructA(&state, locked.get());
        ZnMdmTerm* root = znMdmTermMgrRegisterRootTerm(&mdm, rootClass, &state);
        znMdmTermInitialStateDestruct(&state);
        ASSERT_NE(root, nullptr);
        EXPECT_STREQ(znMdmTermGetId(root), "ROOT");
        EXPECT_EQ(znMdmTermGetContext(root), nullptr);

        // The manager is destructed first, while the stack and the local entity it was built over
        // still exist.
        znMdmTermMgrDestruct(&mdm);
        znMegacoSystemRemoveStack(&stack);
        znMegacoEntityDestruct(&local);
        znMegacoStackDestruct(&stack);
        znMegacoSystemEnd();
    }
    // Zero live blocks means every allocation made above, through either allocator, was freed.
    EXPECT_EQ(counting.liveBlocks(), 0u);
}
