#include "termmgr/tests/client_s1/events_testkit.h"

// What a line leaves behind when a command takes it out of its call, and
// what it keeps: the completion of a signal the command's own Signals
// descriptor stops is the termination's, reported under the Events the
// command brings wherever the line goes; a key the line heard in the call
// it leaves is not.

namespace {

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

// Line/1 plays dial tone in a call, its end by a new Signals descriptor
// asked for. The same descriptors, by a Modify in the call and by a Move to
// another call, stop it: each reports its completion under the new Events.
// As the Move takes the line out of its call, before its descriptors
// apply, the class hands over a key the line heard there: that key is not
// reported.
TEST_F(EventFlow, TheSignalCompletionACommandCausesIsReportedUnderItsEvents)
{
    struct Case {
        const char* name;
        bool move;
    };
    const Case cases[] = {
        {"Modify in the call", false},
        {"Move to another call", true},
    };
    znMdmTermClassRegisterHoldCallCB(lineClass_, [](ZnMdmTerm* term, ZnMegacoContext*, uint32_t held) {
        if (held != 0) {
            znMdmTermProcessEvent(term, "dd", "d5", nullptr, nullptr);
        }
    });
    connect();
    const std::string descriptors = "Events = 961 { g/sc, tonedet/std }, Signals { cg/bt }";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string added = ask(mgc(), ++transaction_,
                                      "Context = $ { Add = line/1 { Signals { cg/dt { NotifyCompletion = { "
                                      "IntBySigDescr } } } } }");
        const std::string call = contextOf(added);
        ASSERT_FALSE(call.empty() || has(added, "rror")) << added;
        const std::string changed =
            ask(mgc(), ++transaction_,
                c.move ? "Context = $ { Move = line/1 { " + descriptors + " } }"
                       : "Context = " + call + " { Modify = line/1 { " + descriptors + " } }");
        const std::string now = contextOf(changed);
        ASSERT_FALSE(now.empty() || has(changed, "rror")) << changed;
        ASSERT_EQ(now != call, c.move) << changed;
        // The key, handed over first, would be told before the completion.
        std::string told;
        for (std::string n = notify(); !n.empty(); n = has(n, "g/sc") ? "" : notify()) {
            told += n + "\n";
        }
        EXPECT_TRUE(std::regex_search(
            told, std::regex(R"((OE|ObservedEvents)\s*=\s*961\s*\{\s*g/sc\s*\{[^}]*SigID\s*=\s*"?cg/dt"?)")))
            << told;
        EXPECT_TRUE(std::regex_search(told, std::regex(R"(g/sc\s*\{[^}]*Meth\s*=\s*SD)"))) << told;
        EXPECT_TRUE(std::regex_search(told, std::regex(R"((?:C|Context)\s*=\s*)" + now + R"(\b)"))) << told;
        if (c.move) {
            EXPECT_FALSE(has(told, "tid=d5")) << told;
        }
        const std::string subtracted = ask(mgc(), ++transaction_, "Context = " + now + " { Subtract = line/1 }");
        ASSERT_FALSE(has(subtracted, "rror") || subtracted.empty()) << subtracted;
    }
}
