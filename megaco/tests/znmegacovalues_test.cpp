/*
 * Tests the Megaco value types (time stamps, entity addresses, termination ids, context ids and
 * package items) through their C-style construct, read, compare, copy and destruct calls. Most
 * values are built on a CountingAlloc and destroyed before that allocator goes out of scope. Some
 * tests read liveBlocks afterwards to show that destroying or copying left no blocks behind on a
 * given allocator. Table-driven tests pair an input text with the expected kind or comparison
 * result, and stream the text into the failure message so a failing row can be identified. Death
 * tests match the assertion text built by znTestAssertionPattern.
 */
#include "megaco/common/parser/znmegacovalues.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "megaco/tests/znmegacotesthelp.h"
#include "testing/counting_alloc.h"

namespace {

TEST(MegacoTimeStamp, ConstructClearsEveryWordAndValuesAreKept)
{
    // The stamp starts uninitialised and two fields are given non-zero values, so the zero checks
    // below can only pass if Construct clears them itself.
    ZnMegacoTimeStamp ts;
    ts.month = 7;
    ts.hundredths = 99;
    znMegacoTimeStampConstruct(&ts);
    EXPECT_EQ(znMegacoTimeStampIsSet(&ts), 0);
    EXPECT_EQ(ts.month, 0u);
    EXPECT_EQ(ts.hundredths, 0u);

    // Hundredths run across the whole minute, so 5999 hundredths read back below as 59.99 seconds.
    znMegacoTimeStampConstructWithValues(&ts, 2024, 2, 29, 23, 59, 5999);
    EXPECT_EQ(znMegacoTimeStampIsSet(&ts), 1);
    EXPECT_EQ(znMegacoTimeStampGetYear(&ts), 2024u);
    EXPECT_EQ(znMegacoTimeStampGetMonth(&ts), 2u);
    EXPECT_EQ(znMegacoTimeStampGetDay(&ts), 29u);
    EXPECT_EQ(znMegacoTimeStampGetHour(&ts), 23u);
    EXPECT_EQ(znMegacoTimeStampGetMinute(&ts), 59u);
    EXPECT_EQ(znMegacoTimeStampGetHundredths(&ts), 5999u);
    EXPECT_DOUBLE_EQ(znMegacoTimeStampGetSeconds(&ts), 59.99);
}

struct AddressTypeCase {
    const char* text;
    ZnMegacoEntityAddressType type;
};

TEST(MegacoEntityAddress, TypeFollowsTheText)
{
    // The address kind is inferred from the text: a colon or an all-digit text gives IP, letters
    // without a colon give DOMAIN. The empty text is typed IP but reports itself unset.
    const AddressTypeCase cases[] = {
        {"192.168.1.10", ZN_MEGACOENTITYADDRESSTYPE_IP},
        {"mgc.example.net", ZN_MEGACOENTITYADDRESSTYPE_DOMAIN},
        {"fe80::1ab", ZN_MEGACOENTITYADDRESSTYPE_IP}, // a colon wins over letters
        {"12345", ZN_MEGACOENTITYADDRESSTYPE_IP},
        {"gw1", ZN_MEGACOENTITYADDRESSTYPE_DOMAIN},
        {"", ZN_MEGACOENTITYADDRESSTYPE_IP},
    };
    CountingAlloc alloc;
    for (const auto& c : cases) {
        ZnMegacoEntityAddress a;
        // The second text is the device argument, and the port is given as 2944. Only the first
        // text decides the kind and the set flag.
        znMegacoEntityAddressConstructA(&a, c.text, "10.0.0.1", 2944, alloc.get());
        EXPECT_EQ(znMegacoEntityAddressGetType(&a), c.type) << c.text;
        EXPECT_STREQ(znMegacoEntityAddressGetAddress(&a), c.text);
        EXPECT_EQ(znMegacoEntityAddressGetPort(&a), 2944);
        // IsSet follows only whether the address text is non-empty.
        EXPECT_EQ(znMegacoEntityAddressIsSet(&a), c.text[0] != '\0' ? 1 : 0);
        znMegacoEntityAddressDestruct(&a);
    }
}

// The length-taking constructors read exactly the characters they are given:
// what follows in the message (here a port, a brace, another name) stays out.
TEST(MegacoValuesFromBytes, TakeOnlyTheGivenCharacters)
{
    CountingAlloc alloc;
    const AddressTypeCase cases[] = {
        {"mgc.example.net]:2944", ZN_MEGACOENTITYADDRESSTYPE_DOMAIN},
        {"192.168.1.10]:2944 a", ZN_MEGACOENTITYADDRESSTYPE_IP},
        {"12345:x", ZN_MEGACOENTITYADDRESSTYPE_IP},
    };
    for (const auto& c : cases) {
        const uint32_t n = static_cast<uint32_t>(std::strcspn(c.text, "]:"));
        ZnMegacoEntityAddress a;
        znMegacoEntityAddressConstructN(&a, c.text, n, 2944, alloc.get());
        EXPECT_EQ(std::string(znMegacoEntityAddressGetAddress(&a)), std::string(c.text, n));
        EXPECT_EQ(znMegacoEntityAddressGetType(&a), c.type) << c.text;
        EXPECT_EQ(znMegacoEntityAddressGetPort(&a), 2944);
        znMegacoEntityAddressDestruct(&a);
    }

    ZnMegacoTerminationId t;
    // Only the first 3 characters of "a/1 {" are taken, so the id is "a/1" without the trailing "
    // {".
    znMegacoTerminationIdConstructN(&t, "a/1 {", 3, alloc.get());
    EXPECT_STREQ(znMegacoTerminationIdGetId(&t), "a/1");
    znMegacoTerminationIdDestruct(&t);

    ZnMegacoPackageItem item;
    const char* text = "al/on,x";
    // The package is the first 2 characters, "al". The item starts at offset 3, after the '/', and
    // takes 2 characters, "on", so ",x" is left out.
    znMegacoPackageItemConstructN(&item, text, 2, text + 3, 2, alloc.get());
    EXPECT_STREQ(znMegacoPackageItemGetPackage(&item), "al");
    EXPECT_STREQ(znMegacoPackageItemGetItem(&item), "on");
    znMegacoPackageItemDestruct(&item);
    // A null package pointer with length 0 is accepted and reads back as the empty string.
    znMegacoPackageItemConstructN(&item, nullptr, 0, "of", 2, alloc.get());
    EXPECT_STREQ(znMegacoPackageItemGetPackage(&item), "");
    znMegacoPackageItemDestruct(&item);
    // Every value above has been destroyed by now, so a zero count shows that each length-taking
    // constructor freed all it allocated.
    EXPECT_EQ(alloc.liveBlocks(), 0u);
}

TEST(MegacoEntityAddress, PortIsCutTo16Bits)
{
    CountingAlloc alloc;
    ZnMegacoEntityAddress a;
    // 0x10000 + 2945 is 68481, and only its low 16 bits, 2945, are kept as the port.
    znMegacoEntityAddressConstructA(&a, "10.0.0.1", "", 0x10000u + 2945u, alloc.get());
    EXPECT_EQ(znMegacoEntityAddressGetPort(&a), 2945);
    znMegacoEntityAddressDestruct(&a);
}

struct AddressEqualCase {
    const char* a;
    const char* aDevice;
    uint32_t aPort;
    const char* b;
    const char* bDevice;
    uint32_t bPort;
    int equal;
};

TEST(MegacoEntityAddress, EqualityIgnoresCaseOfBothTexts)
{
    const AddressEqualCase cases[] = {
        {"MGC.Example.NET", "", 2944, "mgc.example.net", "", 2944, 1},
        {"mgc.example.net", "", 2944, "mgc.example.net", "", 2945, 0},
        {"mgc.example.net", "Eth0", 0, "mgc.example.net", "eth0", 0, 1},
        {"mgc.example.net", "eth0", 0, "mgc.example.net", "eth1", 0, 0},
        {"10.0.0.1", "", 0, "10.0.0.2", "", 0, 0},
        {"10.0.0.1", "", 0, "10.0.0.10", "", 0, 0},
    };
    CountingAlloc alloc;
    for (const auto& c : cases) {
        ZnMegacoEntityAddress a;
        ZnMegacoEntityAddress b;
        znMegacoEntityAddressConstructA(&a, c.a, c.aDevice, c.aPort, alloc.get());
        znMegacoEntityAddressConstructA(&b, c.b, c.bDevice, c.bPort, alloc.get());
        EXPECT_EQ(znMegacoEntityAddressEqual(&a, &b), c.equal) << c.a << " / " << c.b;
        znMegacoEntityAddressDestruct(&a);
        znMegacoEntityAddressDestruct(&b);
    }
}

// The device and MTP constructors set the kind explicitly, and equality takes the kind into
// account. As a result the same text "gw1" compares unequal across DEVICE, MTP and DOMAIN.
TEST(MegacoEntityAddress, DeviceAndMtpKindsDifferFromADomainOfTheSameText)
{
    CountingAlloc alloc;
    ZnMegacoEntityAddress device;
    ZnMegacoEntityAddress mtp;
    ZnMegacoEntityAddress domain;
    znMegacoEntityAddressConstructDeviceA(&device, "gw1", alloc.get());
    znMegacoEntityAddressConstructMtpA(&mtp, "gw1", alloc.get());
    znMegacoEntityAddressConstructA(&domain, "gw1", "", 0, alloc.get());
    EXPECT_EQ(znMegacoEntityAddressGetType(&device), ZN_MEGACOENTITYADDRESSTYPE_DEVICE);
    EXPECT_EQ(znMegacoEntityAddressGetType(&mtp), ZN_MEGACOENTITYADDRESSTYPE_MTP);
    // On a device-kind address the device IP reads as empty and the port as 0.
    EXPECT_STREQ(znMegacoEntityAddressGetDeviceIp(&device), "");
    EXPECT_EQ(znMegacoEntityAddressGetPort(&device), 0);
    EXPECT_EQ(znMegacoEntityAddressEqual(&device, &domain), 0);
    EXPECT_EQ(znMegacoEntityAddressEqual(&device, &mtp), 0);
    znMegacoEntityAddressDestruct(&device);
    znMegacoEntityAddressDestruct(&mtp);
    znMegacoEntityAddressDestruct(&domain);
}

TEST(MegacoEntityAddressDeathTest, DeviceIpOfAnotherKindStops)
{
    ZnMegacoEntityAddress a;
    // This address is constructed without an allocator. Its text makes it IP-kind, so asking for
    // the device IP must hit the assertion that the kind is DEVICE.
    znMegacoEntityAddressConstruct(&a, "10.0.0.1", "10.0.0.2", 0);
    EXPECT_DEATH(znMegacoEntityAddressGetDeviceIp(&a),
                 znTestAssertionPattern("znMegacoEntityAddressGetDeviceIp",
                                        "x->type == ZN_MEGACOENTITYADDRESSTYPE_DEVICE"));
    znMegacoEntityAddressDestruct(&a);
}

// A copy takes the allocator of its target, not the source. The checks after destroying the source
// prove the copies hold no blocks from the first allocator.
TEST(MegacoEntityAddress, CopiesSurviveTheSourceAndTakeTheTargetAllocator)
{
    CountingAlloc first;
    CountingAlloc second;
    ZnMegacoEntityAddress a;
    ZnMegacoEntityAddress copy;
    ZnMegacoEntityAddress assigned;
    znMegacoEntityAddressConstructA(&a, "mgc.example.net", "eth0", 2944, first.get());
    znMegacoEntityAddressConstructCopy(&copy, &a, second.get());
    // The target starts empty on the second allocator. Copy replaces its contents, and the
    // self-copy that follows must leave the value intact.
    znMegacoEntityAddressConstructA(&assigned, "", "", 0, second.get());
    znMegacoEntityAddressCopy(&assigned, &a);
    znMegacoEntityAddressCopy(&assigned, &assigned);
    znMegacoEntityAddressDestruct(&a);
    EXPECT_EQ(first.liveBlocks(), 0u);
    for (const ZnMegacoEntityAddress* x : {&copy, &assigned}) {
        EXPECT_STREQ(znMegacoEntityAddressGetAddress(x), "mgc.example.net");
        EXPECT_EQ(znMegacoEntityAddressGetPort(x), 2944);
        EXPECT_EQ(znMegacoEntityAddressGetType(x), ZN_MEGACOENTITYADDRESSTYPE_DOMAIN);
    }
    EXPECT_EQ(znMegacoEntityAddressEqual(&copy, &assigned), 1);
    znMegacoEntityAddressDestruct(&copy);
    znMegacoEntityAddressDestruct(&assigned);
}

struct TerminationCase {
    const char* text;
    int root;
    int all;
    int choose;
    int normal;
};

TEST(MegacoTerminationId, KindsFollowTheText)
{
    // ROOT matches only the whole text, without regard to case, so "ROOTS" is normal. A '*'
    // anywhere sets the all-wildcard flag and a '$' anywhere sets the choose flag, and both can
    // hold at once, as in "a*b$". Normal means none of the three, which includes the empty id.
    const TerminationCase cases[] = {
        {"ROOT", 1, 0, 0, 0},     {"root", 1, 0, 0, 0},  {"RooT", 1, 0, 0, 0},  {"line/1", 0, 0, 0, 1},
        {"line/*", 0, 1, 0, 0},   {"*", 0, 1, 0, 0},     {"rtp/$", 0, 0, 1, 0}, {"$", 0, 0, 1, 0},
        {"a*b$", 0, 1, 1, 0},     {"ROOTS", 0, 0, 0, 1}, {"", 0, 0, 0, 1},
    };
    CountingAlloc alloc;
    for (const auto& c : cases) {
        ZnMegacoTerminationId t;
        znMegacoTerminationIdConstructA(&t, c.text, alloc.get());
        EXPECT_STREQ(znMegacoTerminationIdGetId(&t), c.text);
        EXPECT_EQ(znMegacoTerminationIdIsRoot(&t), c.root) << c.text;
        EXPECT_EQ(znMegacoTerminationIdHasAllWildcard(&t), c.all) << c.text;
        EXPECT_EQ(znMegacoTerminationIdHasChooseWildcard(&t), c.choose) << c.text;
        EXPECT_EQ(znMegacoTerminationIdIsNormal(&t), c.normal) << c.text;
        znMegacoTerminationIdDestruct(&t);
    }
}

TEST(MegacoTerminationId, EqualIgnoresCaseAndRootConstructorNamesRoot)
{
    CountingAlloc alloc;
    ZnMegacoTerminationId root;
    ZnMegacoTerminationId lower;
    ZnMegacoTerminationId other;
    // The root constructor stores the upper-case text "ROOT". Equal ignores case, so it matches
    // "root" but not "rootx".
    znMegacoTerminationIdConstructRootA(&root, alloc.get());
    znMegacoTerminationIdConstructA(&lower, "root", alloc.get());
    znMegacoTerminationIdConstructA(&other, "rootx", alloc.get());
    EXPECT_STREQ(znMegacoTerminationIdGetId(&root), "ROOT");
    EXPECT_EQ(znMegacoTerminationIdEqual(&root, &lower), 1);
    EXPECT_EQ(znMegacoTerminationIdEqual(&root, &other), 0);
    znMegacoTerminationIdCopy(&other, &root);
    EXPECT_EQ(znMegacoTerminationIdEqual(&root, &other), 1);
    znMegacoTerminationIdDestruct(&root);
    znMegacoTerminationIdDestruct(&lower);
    // The copy kept its own text, because it still reads "ROOT" after the source has been
    // destroyed.
    EXPECT_STREQ(znMegacoTerminationIdGetId(&other), "ROOT");
    znMegacoTerminationIdDestruct(&other);
}

TEST(MegacoTerminationId, VectorCopiesAndComparesElements)
{
    CountingAlloc alloc;
    _ZnVectorZnMegacoTerminationId v;
    _ZnVectorZnMegacoTerminationId w;
    _ZnVectorZnMegacoTerminationIdConstruct(&v, alloc.get());
    for (const char* text : {"line/1", "line/2", "rtp/7"}) {
        ZnMegacoTerminationId t;
        // Each element is constructed without an allocator and destroyed right after it is pushed.
        // The later comparisons therefore rely on the vector holding its own copy of each element.
        znMegacoTerminationIdConstruct(&t, text);
        _ZnVectorZnMegacoTerminationIdPushBack(&v, &t);
        znMegacoTerminationIdDestruct(&t);
    }
    _ZnVectorZnMegacoTerminationIdConstructCopy(&w, &v, alloc.get());
    EXPECT_EQ(_ZnVectorZnMegacoTerminationIdEqual(&v, &w), 1);
    // After one pop the vectors differ in length, which is enough to make them unequal.
    _ZnVectorZnMegacoTerminationIdPopBack(&w);
    EXPECT_EQ(_ZnVectorZnMegacoTerminationIdEqual(&v, &w), 0);
    _ZnVectorZnMegacoTerminationIdDestruct(&v);
    _ZnVectorZnMegacoTerminationIdDestruct(&w);
}

TEST(MegacoContextId, NormalAndSpecialIds)
{
    ZnMegacoContextId c;
    znMegacoContextIdConstruct(&c, 42);
    EXPECT_EQ(znMegacoContextIdGetId(&c), 42u);
    EXPECT_EQ(znMegacoContextIdGetType(&c), ZN_MEGACOCONTEXTID_NORMAL);
    // Every special kind reports id 0, whatever id the context held before.
    for (ZnMegacoContextIdType type : {ZN_MEGACOCONTEXTID_NULL, ZN_MEGACOCONTEXTID_CHOOSE, ZN_MEGACOCONTEXTID_ALL}) {
        znMegacoContextIdConstructSpecial(&c, type);
        EXPECT_EQ(znMegacoContextIdGetId(&c), 0u);
        EXPECT_EQ(znMegacoContextIdGetType(&c), type);
    }
}

TEST(MegacoContextIdDeathTest, SpecialConstructorRefusesNormal)
{
    ZnMegacoContextId c;
    // A NORMAL kind must go through the plain constructor, because it needs an id. The special
    // constructor asserts against it.
    EXPECT_DEATH(znMegacoContextIdConstructSpecial(&c, ZN_MEGACOCONTEXTID_NORMAL),
                 znTestAssertionPattern("znMegacoContextIdConstructSpecial", "type != ZN_MEGACOCONTEXTID_NORMAL"));
}

struct ItemOrderCase {
    const char* aPackage;
    const char* aItem;
    const char* bPackage;
    const char* bItem;
    int less;  // a < b
    int equal; // a == b
};

TEST(MegacoPackageItem, ComparedIgnoringCasePackageFirst)
{
    // Package is compared first and item second, both without regard to case, and an empty package
    // sorts before any package. In the "dd"/"d1" against "DD"/"D0" row the packages match, and
    // "d1" comes after "d0", so the result is neither less nor equal.
    const ItemOrderCase cases[] = {
        {"", "zz", "al", "aa", 1, 0},     // no package sorts before any package
        {"al", "aa", "", "zz", 0, 0},
        {"AL", "OF", "al", "of", 0, 1},   // case is ignored on both texts
        {"al", "of", "al", "on", 1, 0},   // same package: item order
        {"al", "zz", "dd", "aa", 1, 0},   // package order wins over item order
        {"dd", "d1", "DD", "D0", 0, 0},
        {"", "mode", "", "MODE", 0, 1},
    };
    CountingAlloc alloc;
    for (const auto& c : cases) {
        ZnMegacoPackageItem a;
        ZnMegacoPackageItem b;
        znMegacoPackageItemConstructA(&a, c.aPackage, c.aItem, alloc.get());
        znMegacoPackageItemConstructA(&b, c.bPackage, c.bItem, alloc.get());
        EXPECT_EQ(znMegacoPackageItemLess(&a, &b), c.less) << c.aPackage << "/" << c.aItem;
        EXPECT_EQ(znMegacoPackageItemEqual(&a, &b), c.equal) << c.aPackage << "/" << c.aItem;
        EXPECT_STREQ(znMegacoPackageItemGetPackage(&a), c.aPackage);
        EXPECT_STREQ(znMegacoPackageItemGetItem(&a), c.aItem);
        znMegacoPackageItemDestruct(&a);
        znMegacoPackageItemDestruct(&b);
    }
}

TEST(MegacoPackageItem, CopyConstructOntoAnotherAllocatorOutlivesTheSource)
{
    CountingAlloc first;
    CountingAlloc second;
    ZnMegacoPackageItem a;
    ZnMegacoPackageItem copy;
    znMegacoPackageItemConstructA(&a, "al", "of", first.get());
    znMegacoPackageItemConstructCopy(&copy, &a, second.get());
    znMegacoPackageItemDestruct(&a);
    // Destroying the source empties the first allocator, so the copy depends only on the second.
    EXPECT_EQ(first.liveBlocks(), 0u);
    EXPECT_STREQ(znMegacoPackageItemGetPackage(&copy), "al");
    EXPECT_STREQ(znMegacoPackageItemGetItem(&copy), "of");
    znMegacoPackageItemDestruct(&copy);
}

} // namespace
