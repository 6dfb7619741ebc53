/*
 * Exercises the term-class and term-manager layer through MdmFixture's term, termClass, manager,
 * ops and counting allocator. The first tests cover a fresh class: its signal and media callbacks
 * refuse, it lists package "g" version 1, and default error text yields to a callback's own. Later
 * tests cover how update-term-state results and media capabilities come back. The last two check
 * the manager's answers before any stack is bound, then its forwarding to bound stack ops.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "mdm/tests/znmdm_testing.h"

using MdmTermClass = MdmFixture;

TEST_F(MdmTermClass, FreshClassRefusesSignalsAndMediaWithTheStackDefaults)
{
    ZnMdmSignal signal = {"dt", "cg", nullptr, nullptr, 0, 0};
    ZnMdmError error;
    // Preloads code 7 and text so the zero check below shows the invoker cleared the record rather
    // than leaving it as it was.
    znMdmErrorSet(&error, 7, "stale");
    EXPECT_EQ(znMdmTermStartSignal(&term, &signal, &error), 0);
    // The invoker hands the callback a cleared record.
    EXPECT_EQ(znMdmErrorGetCode(&error), 0u);
    // The default callback left code 0 and empty text, so SetDefault fills both, giving 513 and
    // the signal text.
    znMdmErrorSetDefault(&error, ZN_MDM_ERR_SIGNAL, ZN_MDM_TEXT_SIGNAL);
    EXPECT_EQ(znMdmErrorGetCode(&error), 513u);
    EXPECT_STREQ(znMdmErrorGetText(&error), "Media Gateway unequipped to generate requested Signals");
    // Each remaining default callback also returns 0, the failing result.
    EXPECT_EQ(znMdmTermPlaySignal(&term, &signal, 1, &error), 0);
    EXPECT_EQ(znMdmTermStopSignal(&term, &signal, &error), 0);
    EXPECT_EQ(znMdmTermCreateMedia(&term, nullptr, nullptr, &error), 0);
    EXPECT_EQ(znMdmTermModifyMedia(&term, nullptr, nullptr, &error), 0);
    EXPECT_EQ(znMdmTermDestroyMedia(&term, nullptr, &error), 0);
}

TEST_F(MdmTermClass, FreshClassReportsPackageGVersionOne)
{
    const ZnMegacoPackagesDescriptor* packages = znMdmTermClassGetPackages(termClass);
    ASSERT_EQ(znMegacoPackagesDescriptorGetSize(packages), 1u);
    EXPECT_STREQ(znMegacoPackagesDescriptorGetPackageName(packages, 0), "g");
    EXPECT_EQ(znMegacoPackagesDescriptorGetPackageVersion(packages, 0), 1);
    // Package lookup ignores case: "al" was added and "AL" matches, while "cg" was never added.
    znMdmTermClassAddPackage(termClass, "al", 0);
    EXPECT_TRUE(znMdmTermSupportsPackage(&term, "AL"));
    EXPECT_FALSE(znMdmTermSupportsPackage(&term, "cg"));
}

TEST_F(MdmTermClass, CallbackCodeAndTextBeatTheDefault)
{
    // The callback fails with its own code and text; SetDefault then finds code 599 and non-empty
    // text and changes neither.
    znMdmTermClassRegisterStartSignalCB(termClass, [](ZnMdmTerm*, ZnMdmSignal*, ZnMdmError* error) {
        znMdmErrorSet(error, 599, "line busy");
        return 0;
    });
    ZnMdmSignal signal = {"ri", "alert", nullptr, nullptr, 0, 0};
    ZnMdmError error;
    EXPECT_EQ(znMdmTermStartSignal(&term, &signal, &error), 0);
    znMdmErrorSetDefault(&error, ZN_MDM_ERR_SIGNAL, ZN_MDM_TEXT_SIGNAL);
    EXPECT_EQ(znMdmErrorGetCode(&error), 599u);
    EXPECT_STREQ(znMdmErrorGetText(&error), "line busy");
}

TEST_F(MdmTermClass, DefaultTermStateAcceptsAndMarksAFaxCallType)
{
    ZnMegacoParameterList properties;
    znMegacoParameterListConstructA(&properties, counting.get());
    ZnMdmError error;
    // With an empty property list the default handler still accepts with 1 and leaves the counter
    // at 0.
    CALLFAXTYPE.store(0);
    EXPECT_EQ(znMdmTermUpdateTermState(&term, &properties, &error), 1);
    EXPECT_EQ(CALLFAXTYPE.load(), 0u);
    ZnMegacoPackageItem name;
    // Property ctyp/calltyp set to "FAX" makes the default handler raise CALLFAXTYPE to 1 while
    // still returning 1.
    znMegacoPackageItemConstructA(&name, "ctyp", "calltyp", counting.get());
    ZnMegacoParameterValue value;
    znMegacoParameterValueConstructA(&value, "FAX", counting.get());
    znMegacoParameterListSet(&properties, &name, &value);
    EXPECT_EQ(znMdmTermUpdateTermState(&term, &properties, &error), 1);
    EXPECT_EQ(CALLFAXTYPE.load(), 1u);
    // Reset so other tests start from 0.
    CALLFAXTYPE.store(0);
    znMegacoParameterValueDestruct(&value);
    znMegacoPackageItemDestruct(&name);
    znMegacoParameterListDestruct(&properties);
}

TEST_F(MdmTermClass, UpdateStateResultIsPassedThroughForTheStackToJudge)
{
    // The callback's 2 comes back unchanged rather than being folded to 0 or 1; the null list is
    // never read by it.
    znMdmTermClassRegisterUpdateTermStateCB(termClass, [](ZnMdmTerm*, ZnMegacoParameterList*, ZnMdmError*) {
        return 2;
    });
    ZnMdmError error;
    EXPECT_EQ(znMdmTermUpdateTermState(&term, nullptr, &error), 2);
}

TEST_F(MdmTermClass, MediaCapabilitiesAreNumberedByStreamCount)
{
    ZnMegacoParameterList parameters;
    znMegacoParameterListConstructA(&parameters, counting.get());
    ZnMegacoParameterValue value;
    znMegacoParameterValueConstructA(&value, "on", counting.get());
    znMegacoParameterListSetByName(&parameters, "ec", &value);
    // Stream ids follow the number of capabilities added so far: this one gets 0, the next (with
    // no parameters) gets 1.
    znMdmTermClassAddMediaCapability(termClass, nullptr, nullptr, &parameters);
    znMdmTermClassAddMediaCapability(termClass, nullptr, nullptr, nullptr);
    const ZnMegacoMediaDescriptor* caps = znMdmTermClassGetMediaCapabilities(termClass);
    ASSERT_EQ(znMegacoMediaDescriptorGetNumStreams(caps), 2u);
    EXPECT_EQ(znMegacoStreamDescriptorGetId(znMegacoMediaDescriptorGetStream(caps, 0)), 0u);
    EXPECT_EQ(znMegacoStreamDescriptorGetId(znMegacoMediaDescriptorGetStream(caps, 1)), 1u);
    EXPECT_EQ(znMegacoParameterListGetSize(
                  znMegacoStreamDescriptorGetLocalControlParameters(znMegacoMediaDescriptorGetStream(caps, 0))),
              1u);
    znMegacoParameterValueDestruct(&value);
    znMegacoParameterListDestruct(&parameters);
}

TEST_F(MdmTermClass, ManagerDefaultsIterationAndUnboundForwarding)
{
    // With no stack bound, both limits read 4294967295, the largest uint32_t.
    EXPECT_EQ(znMdmTermMgrGetMaxNumberOfContexts(&manager), 4294967295u);
    EXPECT_EQ(znMdmTermMgrGetMaxTerminationsPerContext(&manager), 4294967295u);
    ZnMdmTermClass* second = znMdmTermMgrCreateTermClass(&manager);
    // Iteration follows creation order: null starts at the first class, and the last class yields
    // null.
    EXPECT_EQ(znMdmTermMgrNextTermClass(&manager, nullptr), termClass);
    EXPECT_EQ(znMdmTermMgrNextTermClass(&manager, termClass), second);
    EXPECT_EQ(znMdmTermMgrNextTermClass(&manager, second), nullptr);
    ZnMdmError error;
    // Unbound, connect returns 0, select and register return null, and start returns 0.
    EXPECT_EQ(znMdmTermMgrConnect(&manager, &term, nullptr, &term, nullptr, 2, &error), 0);
    EXPECT_EQ(znMdmTermMgrSelectTerm(&manager, &term), nullptr);
    EXPECT_EQ(znMdmTermMgrRegisterEphTerm(&manager, termClass, "RTP/1", nullptr), nullptr);
    EXPECT_EQ(znMdmTermMgrStart(&manager, nullptr, 100), 0);
}

namespace {

// Records what the stack callbacks were given; its address is cast to the manager pointer bound
// below so the test can check that the callbacks receive that same pointer.
struct StackRecord {
    ZnMegacoTermMgr* manager = nullptr;
    std::string name;
    ZnMegacoTerm* unregistered = nullptr;
};
// At file scope because the capture-less lambdas below, converted to function pointers, cannot
// capture locals.
StackRecord stackRecord;

} // namespace

TEST_F(MdmTermClass, OperationsAreForwardedWithTheBoundTerminationManager)
{
    // Static for the same reason: the lambda returns its address without capturing it.
    static ZnMdmTerm registered = {};
    // Value-initialised so every op the test does not set is null.
    ZnMdmTermMgrStackOps stackOps = {};
    stackOps.registerEphTerm = [](ZnMegacoTermMgr* m, ZnMdmTermClass*, const char* name, ZnMdmTermInitialState*) {
        stackRecord.manager = m;
        stackRecord.name = name;
        return &registered;
    };
    stackOps.unregisterTerm = [](ZnMegacoTermMgr*, ZnMegacoTerm* t, ZnMegacoServiceChangeDescriptor*) {
        stackRecord.unregistered = t;
        return 1;
    };
    auto* fakeTermMgr = reinterpret_cast<ZnMegacoTermMgr*>(&stackRecord);
    znMdmTermMgrSetStackOps(&manager, &stackOps, fakeTermMgr);
    EXPECT_EQ(znMdmTermMgrRegisterEphTerm(&manager, termClass, "RTP/101", nullptr), &registered);
    EXPECT_EQ(stackRecord.manager, fakeTermMgr);
    EXPECT_EQ(stackRecord.name, "RTP/101");
    ZnMdmTerm owned = {};
    auto* owner = reinterpret_cast<ZnMegacoTerm*>(&owned);
    // Binding owned to owner makes unregister hand the stack owner, the ZnMegacoTerm, rather than
    // the ZnMdmTerm.
    znMdmTermBind(&owned, termClass, &ops, owner);
    EXPECT_EQ(znMdmTermMgrUnregisterTerm(&manager, &owned, nullptr), 1);
    EXPECT_EQ(stackRecord.unregistered, owner);
    // Clears the binding before the local stackOps goes out of scope.
    znMdmTermMgrSetStackOps(&manager, nullptr, nullptr);
}
