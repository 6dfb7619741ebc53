/*
 * Checks the term manager's built-in package definitions through the MdmFixture tables. It covers
 * event and signal lookups with their error codes, package names folded to lower case, and handler
 * registration. It also covers audits that append a package's definitions to megaco descriptors,
 * the digit codec of dd, and the initial hook state check for al events. Lookups by exact name are
 * case sensitive, while GetPackage and AddPackage fold case.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "mdm/tests/znmdm_testing.h"

using MdmPackage = MdmFixture;

TEST_F(MdmPackage, EventLookupsReportTheirMisses)
{
    struct Case {
        const char* package;
        const char* event;
        bool found;
        uint32_t code;
        const char* text;
    };
    // A known package with an unknown event gives 512, and an unknown package gives 440. Names
    // match only in lower case, and a hit leaves code 0 and the text empty.
    const Case cases[] = {
        {"al", "of", true, 0, ""},
        {"al", "xx", false, 512, "Media Gateway unequipped to detect requested Event"},
        {"zz", "of", false, 440, "Unsupported or unknown Package"},
        {"AL", "of", false, 440, "Unsupported or unknown Package"},
        {"al", "OF", false, 512, "Media Gateway unequipped to detect requested Event"},
        {"g", "sc", true, 0, ""},
        {"g", "generalcause", true, 0, ""},
        {"dd", "ce", true, 0, ""},
    };
    for (const Case& c : cases) {
        ZnMdmError error;
        znMdmErrorConstruct(&error);
        ZnMdmEventInfo* info = znMdmTermMgrGetEventInfo_(&manager, c.package, c.event, &error);
        EXPECT_EQ(info != nullptr, c.found) << c.package << "/" << c.event;
        EXPECT_EQ(znMdmErrorGetCode(&error), c.code) << c.package << "/" << c.event;
        EXPECT_STREQ(znMdmErrorGetText(&error), c.text);
        if (info != nullptr) {
            // No handler yet: the event is accepted as requested.
            EXPECT_EQ(info->requestCB, nullptr);
        }
    }
}

TEST_F(MdmPackage, SignalTypesAndDurations)
{
    struct Case {
        const char* package;
        const char* signal;
        ZnMegacoSignalType type;
        uint32_t duration;
    };
    // Each TIMEOUT signal listed carries a duration; each BRIEF one carries 0.
    const Case cases[] = {
        {"cg", "dt", ZN_MEGACOSIGNALTYPE_TIMEOUT, 16000}, {"cg", "cw", ZN_MEGACOSIGNALTYPE_TIMEOUT, 635},
        {"cg", "bt", ZN_MEGACOSIGNALTYPE_TIMEOUT, 30000}, {"al", "ri", ZN_MEGACOSIGNALTYPE_TIMEOUT, 180000},
        {"alert", "ri", ZN_MEGACOSIGNALTYPE_TIMEOUT, 180000}, {"alert", "rs", ZN_MEGACOSIGNALTYPE_BRIEF, 0},
        {"dg", "d5", ZN_MEGACOSIGNALTYPE_BRIEF, 0},       {"dg", "ds", ZN_MEGACOSIGNALTYPE_BRIEF, 0},
        {"xsrvtn", "srdt", ZN_MEGACOSIGNALTYPE_BRIEF, 0}, {"srvtn", "ht", ZN_MEGACOSIGNALTYPE_TIMEOUT, 180000},
    };
    for (const Case& c : cases) {
        ZnMegacoPackageItem item;
        znMegacoPackageItemConstructA(&item, c.package, c.signal, counting.get());
        ZnMdmError error;
        znMdmErrorConstruct(&error);
        // Each lookup takes a package item built on the counting allocator, which is destroyed
        // after the checks.
        const ZnMdmSignalInfo* info = znMdmTermMgrGetSignalInfo(&manager, &item, &error);
        ASSERT_NE(info, nullptr) << c.package << "/" << c.signal;
        EXPECT_EQ(info->type, c.type) << c.package << "/" << c.signal;
        EXPECT_EQ(info->duration, c.duration) << c.package << "/" << c.signal;
        znMegacoPackageItemDestruct(&item);
    }
}

TEST_F(MdmPackage, SignalLookupMisses)
{
    struct Case {
        const char* package;
        const char* signal;
        uint32_t code;
    };
    // Signal misses give 440 for an unknown or upper-case package and 513 for an unknown signal.
    // al/of is an event, not a signal, so it also gives 513.
    const Case cases[] = {{"zz", "dt", 440}, {"CG", "dt", 440}, {"cg", "xx", 513}, {"al", "of", 513}};
    for (const Case& c : cases) {
        ZnMegacoPackageItem item;
        znMegacoPackageItemConstructA(&item, c.package, c.signal, counting.get());
        ZnMdmError error;
        znMdmErrorConstruct(&error);
        EXPECT_EQ(znMdmTermMgrGetSignalInfo(&manager, &item, &error), nullptr);
        EXPECT_EQ(znMdmErrorGetCode(&error), c.code) << c.package << "/" << c.signal;
        znMegacoPackageItemDestruct(&item);
    }
}

TEST_F(MdmPackage, PackageNamesAreStoredLowerCaseAndDefinedOnce)
{
    ZnMdmError error;
    znMdmErrorConstruct(&error);
    ZnMdmPackage* al = znMdmTermMgrGetPackageInfo(&manager, "al", &error);
    ASSERT_NE(al, nullptr);
    // GetPackage folds case and finds al from "AL". GetPackageInfo does not fold case and fails
    // with 440.
    EXPECT_EQ(znMdmTermMgrGetPackage(&manager, "AL"), al);
    EXPECT_EQ(znMdmTermMgrGetPackageInfo(&manager, "AL", &error), nullptr);
    EXPECT_EQ(znMdmErrorGetCode(&error), 440u);
    // Adding an existing name in any case returns the package already there. A new name is stored
    // lower-cased.
    EXPECT_EQ(znMdmTermMgrAddPackage(&manager, "Al"), al);
    ZnMdmPackage* added = znMdmTermMgrAddPackage(&manager, "XYZ");
    EXPECT_STREQ(znMdmPackageGetName(added), "xyz");
    EXPECT_EQ(znMdmTermMgrAddPackage(&manager, "xyz"), added);
    // Repeating the add does not raise refs past 1.
    EXPECT_EQ(added->refs, 1u);
    const char* all[] = {"al",   "dd",  "mfd",  "dg",    "cg",     "ct",     "tonedet", "tonegen",
                         "nt",   "rtp", "cd",   "tdmc",  "andisp", "auth",   "xcg",     "alert",
                         "xal",  "srvtn", "xsrvtn", "it", "ctyp",  "fax",    "ipfax",   "root", "g"};
    for (const char* name : all) {
        EXPECT_NE(znMdmTermMgrGetPackage(&manager, name), nullptr) << name;
    }
    // The 25 built-in names plus xyz make 26 packages in the map.
    EXPECT_EQ(znMapSize(&manager.packages), std::size(all) + 1);
}

TEST_F(MdmPackage, HandlersAttachOnlyToDefinedEvents)
{
    ZnMdmPackage* al = znMdmTermMgrGetPackage(&manager, "al");
    auto handler = [](ZnMdmTerm*, const char*, const char*, ZnMdmMediaStream*, ZnMegacoParameterList*,
                      ZnMdmError*) { return 1; };
    auto enable = [](ZnMdmTerm*, const char*, const char*) { return 1; };
    znMdmPackageRegisterRequestEventCB(al, "of", handler);
    znMdmPackageRegisterEnableEventCB(al, "on", enable);
    // zz is not an event of al, so this registration attaches nothing and the lookup below still
    // misses.
    znMdmPackageRegisterRequestEventCB(al, "zz", handler);
    ZnMdmError error;
    znMdmErrorConstruct(&error);
    EXPECT_NE(znMdmTermMgrGetEventInfo_(&manager, "al", "of", &error)->requestCB, nullptr);
    // Each registration sets only its own callback, so of gets a request handler and no enable
    // handler.
    EXPECT_EQ(znMdmTermMgrGetEventInfo_(&manager, "al", "of", &error)->enableCB, nullptr);
    EXPECT_NE(znMdmTermMgrGetEventInfo_(&manager, "al", "on", &error)->enableCB, nullptr);
    EXPECT_EQ(znMdmTermMgrGetEventInfo_(&manager, "al", "zz", &error), nullptr);
}

TEST_F(MdmPackage, AuditAppendsTheDefinitions)
{
    ZnAlloc* a = counting.get();
    ZnMegacoSignalsDescriptor signals;
    znMegacoSignalsDescriptorConstructA(&signals, a);
    znMdmPackageAuditSignals(znMdmTermMgrGetPackage(&manager, "cg"), &signals);
    // The cg audit appends 9 signals, and the fourth, at index 3, is dt.
    ASSERT_EQ(znMegacoSignalsDescriptorGetNumSignals(&signals), 9u);
    const ZnMegacoSignal* dt = znMegacoSignalsDescriptorGetSignal(&signals, 3);
    EXPECT_STREQ(znMegacoPackageItemGetItem(znMegacoEventGetName(dt)), "dt");
    EXPECT_EQ(znMegacoSignalGetDuration(dt), 1600u);
    EXPECT_EQ(znMegacoSignalGetType(dt), ZN_MEGACOSIGNALTYPE_TIMEOUT);
    znMegacoSignalsDescriptorDestruct(&signals);

    ZnMegacoEventsDescriptor events;
    znMegacoEventsDescriptorConstructA(&events, 0, a);
    znMdmPackageAuditEvents(znMdmTermMgrGetPackage(&manager, "dd"), &events);
    // dd lists 17 events; below, al gives 3 observed events and rtp gives 5 statistics.
    EXPECT_EQ(znMegacoEventsDescriptorGetNumEvents(&events), 17u);
    znMegacoEventsDescriptorDestruct(&events);

    ZnMegacoObservedEventsDescriptor observed;
    znMegacoObservedEventsDescriptorConstructA(&observed, 0, a);
    znMdmPackageAuditObservedEvents(znMdmTermMgrGetPackage(&manager, "al"), &observed);
    EXPECT_EQ(znMegacoObservedEventsDescriptorGetNumEvents(&observed), 3u);
    znMegacoObservedEventsDescriptorDestruct(&observed);

    ZnMegacoStatisticsDescriptor statistics;
    znMegacoStatisticsDescriptorConstructA(&statistics, a);
    znMdmPackageAuditStatistics(znMdmTermMgrGetPackage(&manager, "rtp"), &statistics);
    EXPECT_EQ(znMegacoParameterListGetSize(znMegacoStatisticsDescriptorGetParameters(&statistics)), 5u);
    znMegacoStatisticsDescriptorDestruct(&statistics);

    ZnMegacoTerminationStateDescriptor state;
    znMegacoTerminationStateDescriptorConstructA(&state, a);
    znMdmPackageAuditProperties(znMdmTermMgrGetPackage(&manager, "root"), &state);
    ZnMegacoPackageItem timer;
    znMegacoPackageItemConstructA(&timer, "root", "ProvisionalResponseTimerValue", a);
    const ZnMegacoParameterValue* value = znMegacoTerminationStateDescriptorGetParameter(&state, &timer);
    ASSERT_NE(value, nullptr);
    // The root property audit includes the provisional response timer with the value 1000.
    EXPECT_STREQ(znMegacoParameterValueGetValue(value), "1000");
    znMegacoPackageItemDestruct(&timer);
    znMegacoTerminationStateDescriptorDestruct(&state);

    ZnMegacoParameterList parameters;
    znMegacoParameterListConstructA(&parameters, a);
    znMdmPackageAuditParameters(znMdmTermMgrGetPackage(&manager, "al"), &parameters);
    const ZnMegacoParameterValue* strict = znMegacoParameterListGetByName(&parameters, "strict");
    ASSERT_NE(strict, nullptr);
    // al's strict parameter is audited as an OR of 3 values, with failWrong the third.
    EXPECT_EQ(znMegacoParameterValueGetType(strict), ZN_RELATION_OR);
    ASSERT_EQ(znMegacoParameterValueGetListSize(strict), 3u);
    EXPECT_STREQ(znMegacoParameterValueGetListValue(strict, 2), "failWrong");
    znMegacoParameterListDestruct(&parameters);
}

TEST_F(MdmPackage, DigitCollectionProceduresOfDd)
{
    // dd has a codec whose item is dd/ce; al has none.
    ZnMdmPackageItemCodec* codec = znMdmTermMgrFindCodecItem(&manager, "dd");
    ASSERT_NE(codec, nullptr);
    EXPECT_STREQ(znMegacoPackageItemGetPackage(&codec->item), "dd");
    EXPECT_STREQ(znMegacoPackageItemGetItem(&codec->item), "ce");
    EXPECT_EQ(znMdmTermMgrFindCodecItem(&manager, "al"), nullptr);
    // Digit events map to a character: d0 to d9 give their digit, da gives 'a', dd gives 'd', ds
    // gives 'e' and do gives 'f'. ce, d, d10 and de give 0.
    const std::pair<const char*, char> digits[] = {{"d0", '0'}, {"d9", '9'}, {"da", 'a'}, {"dd", 'd'},
                                                   {"ds", 'e'}, {"do", 'f'}, {"ce", 0},   {"d", 0},
                                                   {"d10", 0},  {"de", 0}};
    for (const auto& [item, digit] : digits) {
        EXPECT_EQ(codec->eventDigit(item, nullptr), digit) << item;
    }
    // Completion adds ds with the digits quoted, and Meth chosen by state: 1 gives PM, 2 gives FM,
    // 3 gives UM.
    const std::pair<uint32_t, const char*> methods[] = {{1, "PM"}, {2, "FM"}, {3, "UM"}};
    for (const auto& [state, method] : methods) {
        ZnMegacoParameterList parameters;
        znMegacoParameterListConstructA(&parameters, counting.get());
        codec->completionParameters(&parameters, "1234", state, codec);
        EXPECT_STREQ(znMegacoParameterValueGetValue(znMegacoParameterListGetByName(&parameters, "ds")),
                     "\"1234\"");
        EXPECT_STREQ(znMegacoParameterValueGetValue(znMegacoParameterListGetByName(&parameters, "Meth")), method);
        znMegacoParameterListDestruct(&parameters);
    }
    ZnMegacoParameterList empty;
    znMegacoParameterListConstructA(&empty, counting.get());
    // No digits with state 0 adds nothing.
    codec->completionParameters(&empty, "", 0, codec);
    EXPECT_TRUE(znMegacoParameterListIsEmpty(&empty));
    znMegacoParameterListDestruct(&empty);
}

TEST_F(MdmPackage, InitialHookStateStrictness)
{
    struct Case {
        const char* event;
        uint32_t hookState; // 0 off hook, 1 on hook
        const char* strict; // nullptr: not given
        int result; // ZN_MDM_REQUEST_REPORT_INITIAL: to be reported once installed
        uint32_t code;
    };
    constexpr int report = ZN_MDM_REQUEST_REPORT_INITIAL;
    // When the term is already in the state the event waits for (off hook for of, on hook for on),
    // the strict value decides. exact gives 1, state or no strict gives the report, and failWrong
    // gives 540. In the other state failWrong passes with 1, and the unlisted value other gives 1.
    const Case cases[] = {
        {"of", 0, "exact", 1, 0},     {"of", 0, "state", report, 0}, {"of", 0, "failWrong", 0, 540},
        {"of", 0, nullptr, report, 0}, {"on", 1, "failWrong", 0, 540}, {"on", 0, "failWrong", 1, 0},
        {"of", 1, "failWrong", 1, 0}, {"of", 0, "other", 1, 0},       {"on", 1, "state", report, 0},
    };
    for (const Case& c : cases) {
        recorded().clear();
        ZnMegacoParameterList parameters;
        znMegacoParameterListConstructA(&parameters, counting.get());
        if (c.strict != nullptr) {
            ZnMegacoParameterValue value;
            znMegacoParameterValueConstructA(&value, c.strict, counting.get());
            znMegacoParameterListSetByName(&parameters, "strict", &value);
            znMegacoParameterValueDestruct(&value);
        }
        ZnMdmError error;
        znMdmErrorConstruct(&error);
        // hookNumber is reset so that only a report can set it, to the 7 passed in.
        term.hookNumber = 0;
        EXPECT_EQ(znMdmTermCheckInitialHookState(&term, "al", c.event, c.hookState, 7, &parameters, &error), c.result)
            << c.event << " " << (c.strict ? c.strict : "-");
        // The report covers the change the check read.
        EXPECT_EQ(term.hookNumber, c.result == report ? 7u : 0u);
        // Only a 540 refusal fills the error, and its text is checked then.
        EXPECT_EQ(znMdmErrorGetCode(&error), c.code);
        if (c.code == 540) {
            EXPECT_STREQ(znMdmErrorGetText(&error), "Unexpected initial hook state");
        }
        // Nothing reported by the check: the descriptor may still be refused.
        EXPECT_TRUE(recorded().empty());
        znMegacoParameterListDestruct(&parameters);
    }
    // The report asked for, made once the descriptor is installed.
    znMdmTermReportInitialHookState(&term, "al", "on");
    ASSERT_EQ(recorded().size(), 1u);
    EXPECT_EQ(recorded()[0].package, "al");
    EXPECT_EQ(recorded()[0].eventId, "on");
    ASSERT_EQ(recorded()[0].parameters.size(), 1u);
    EXPECT_EQ(recorded()[0].parameters[0].first, "init");
    EXPECT_EQ(recorded()[0].parameters[0].second, "True");
}
