/*
 * Builds a term manager's tables over a counting allocator and binds one term to a new term class.
 * The binding goes through an operations table whose event callback records each event with its
 * parameters. Tests read recorded() to see which events the code under test reported.
 */
#ifndef ZN_MDM_TESTS_ZNMDM_TESTING_H
#define ZN_MDM_TESTS_ZNMDM_TESTING_H

#include <string>
#include <vector>

#include "mdm/znmdmtermmgr.h"
#include "testing/counting_alloc.h"

// A manager's tables over a counting allocator, and an MDM term bound to a
// class with a stand-in operations table that records the events it is given.
struct RecordedEvent {
    std::string package;
    std::string eventId;
    std::vector<std::pair<std::string, std::string>> parameters;
};

class MdmFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tables are built first because the class is created from the manager. The event list
        // is static, so it must be emptied for each test.
        znMdmTermMgrConstructTables(&manager, counting.get());
        termClass = znMdmTermMgrCreateTermClass(&manager);
        term = {};
        znMdmTermBind(&term, termClass, &ops, nullptr);
        recorded().clear();
    }
    void TearDown() override { znMdmTermMgrDestructTables(&manager); }

    static std::vector<RecordedEvent>& recorded()
    {
        // The list has static storage because record is a plain function in the operations table,
        // with no fixture pointer to write through.
        static std::vector<RecordedEvent> events;
        return events;
    }

    static int record(ZnMdmTerm*, const char* package, const char* eventId, ZnMdmMediaStream*,
                      ZnMegacoParameterList* parameters)
    {
        RecordedEvent e{package, eventId, {}};
        if (parameters != nullptr) {
            // The lambda captures nothing, so it converts to the callback pointer; the event under
            // construction is passed as data.
            znMegacoParameterListForEach(
                parameters,
                [](const ZnMegacoPackageItem* name, ZnMegacoParameterValue* value, void* data) {
                    static_cast<RecordedEvent*>(data)->parameters.emplace_back(znMegacoPackageItemGetItem(name),
                                                                               znMegacoParameterValueGetValue(value));
                    return 0;
                },
                &e);
        }
        recorded().push_back(e);
        return 1;
    }

    static ZnMdmTermType physical(ZnMdmTerm*) { return ZN_MDM_TERM_TYPE_PHYSICAL; }
    static const char* name(ZnMdmTerm*) { return "A0"; }

    CountingAlloc counting;
    ZnMdmTermMgr manager;
    ZnMdmTermClass* termClass = nullptr;
    ZnMdmTerm term;
    const ZnMdmTermStackOps ops = {record, nullptr, physical, name, nullptr};
};

#endif
