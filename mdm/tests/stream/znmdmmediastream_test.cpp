/*
 * Checks media streams built over megaco stream descriptors. A stream's id comes from its
 * descriptor, a null stream counts as id 0, and copies keep user data and compare equal. Stream
 * info built from a stored and a requested descriptor takes the stored values the request asks
 * for.
 */
#include <gtest/gtest.h>

#include "mdm/znmdmmediastream.h"

namespace {

TEST(MdmMediaStream, IdsComeFromTheStoredDescriptor)
{
    ZnMegacoStreamDescriptor one;
    ZnMegacoStreamDescriptor two;
    znMegacoStreamDescriptorConstruct(&one, 1);
    znMegacoStreamDescriptorConstruct(&two, 2);
    ZnMdmMediaStream a;
    ZnMdmMediaStream b;
    znMdmMediaStreamConstruct(&a, &one, &znDefaultAlloc);
    znMdmMediaStreamConstruct(&b, &two, &znDefaultAlloc);
    EXPECT_EQ(znMdmMediaStreamGetUserData(&a), nullptr);
    EXPECT_EQ(a.connected, 0u);
    EXPECT_EQ(znMdmMediaStreamGetId(&a), 1u);
    // A null stream reads as id 0 and matches id 0 only.
    EXPECT_EQ(znMdmMediaStreamGetId(nullptr), 0u);
    EXPECT_EQ(znMdmMediaStreamHasId(nullptr, 0), 1);
    EXPECT_EQ(znMdmMediaStreamHasId(nullptr, 1), 0);
    EXPECT_EQ(znMdmMediaStreamHasId(&b, 2), 1);
    EXPECT_EQ(znMdmMediaStreamEqual(&a, &b), 0);
    int word = 0;
    znMdmMediaStreamSetUserData(&a, &word);
    ZnMdmMediaStream copy;
    // The copy keeps the user data pointer and compares equal to its source, whereas the streams
    // with ids 1 and 2 do not compare equal.
    znMdmMediaStreamConstructCopy(&copy, &a);
    EXPECT_EQ(znMdmMediaStreamGetUserData(&copy), &word);
    EXPECT_EQ(znMdmMediaStreamEqual(&copy, &a), 1);
    // The streams are destroyed before the descriptors they were built from.
    znMdmMediaStreamDestruct(&copy);
    znMdmMediaStreamDestruct(&a);
    znMdmMediaStreamDestruct(&b);
    znMegacoStreamDescriptorDestruct(&one);
    znMegacoStreamDescriptorDestruct(&two);
}

TEST(MdmMediaStream, RequestTakesTheStoredValuesTheRequestAsksFor)
{
    ZnMegacoStreamDescriptor stored;
    ZnMegacoStreamDescriptor requested;
    znMegacoStreamDescriptorConstruct(&stored, 1);
    znMegacoStreamDescriptorConstruct(&requested, 1);
    znMegacoStreamDescriptorSetMode(&stored, ZN_MEGACOSTREAMMODE_RECVONLY);
    znMegacoStreamDescriptorSetReserveGroup(&stored, 1);
    znMegacoStreamDescriptorSetRemoteEmpty(&requested);
    ZnMdmMediaStreamInfo info;
    // The request's empty remote asks for the stored remote list, which comes back as the same
    // pointer. Mode and reserve group come from the stored descriptor. Local and parameters are
    // not set in the request, and both come back null.
    znMdmMediaStreamInfoBuild(&info, &stored, &requested);
    EXPECT_EQ(znMdmMediaStreamInfoGetMode(&info), ZN_MDMSTREAMMODE_RECVONLY);
    EXPECT_EQ(znMdmMediaStreamInfoGetReserveGroup(&info), 1u);
    EXPECT_EQ(znMdmMediaStreamInfoGetReserveValue(&info), 0u);
    EXPECT_EQ(znMdmMediaStreamInfoGetLocalDescr(&info), nullptr);
    EXPECT_EQ(znMdmMediaStreamInfoGetRemoteDescr(&info), znMegacoStreamDescriptorGetRemoteList(&stored));
    EXPECT_EQ(znMdmMediaStreamInfoGetParameters(&info), nullptr);
    znMdmMediaStreamInfoSetReportLocalDescr(&info);
    EXPECT_EQ(info.replyFlags, ZN_MDMSTREAMINFO_REPORT_LOCAL);
    znMegacoStreamDescriptorDestruct(&stored);
    znMegacoStreamDescriptorDestruct(&requested);
}

} // namespace
