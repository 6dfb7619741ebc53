// Every way a signal starts on a line against every way it ends, as one
// table shared out among a few gateways: for each cell what the line chip ends with (ring
// on or off, the lamp), what the media processor ends with (the tone, the
// line's port), what request 5 reads, and the completion the controller is
// told (its SigID and method, or none where NotifyCompletion does not ask).

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "e2e/tests/unit_fixture.h"
#include "platform/mipc/mipcclient.h"
#include "platform/pfbytes.h"

namespace {

constexpr int kOnHook = 1;
constexpr int kOffHook = 2;
constexpr int kRinging = 4;

// The lamp as the SLIC record 15 carries it: lit while registered, blinking
// while the line rings.
constexpr int kLampOn = 0;
constexpr int kLampBlink = 2;

// What a cell leaves on the chip or in the media processor: nothing was
// done since the cell began, or the last thing done turned it on or off.
enum class Left { Untouched, On, Off };

// A long duration outlives every cell that ends a signal otherwise; a short
// one (1 s) is the signal's own time-out.
const std::string kLong = "3000";
const std::string kShort = "100";
const std::string kAsksAll = "NotifyCompletion = { TimeOut, IntByEvent, IntBySigDescr, OtherReason }";

// Steps of a cell, in order:
//   "M <descriptors>"  Modify of aaln/0 in the null context
//   "A <descriptors>"  aaln/0 added to a new context, whose id {ctx} holds
//   "S"                Subtract of aaln/0 from {ctx}
//   "off" / "on"       the hook, then the Notify of the event it gives (if
//                      <event> follows: "off al/of")
//   "sc <sigid> <meth>" waits for that completion (it counts as expected)
//   "sleep <ms>"
// {D} in a row's signal stands for its Duration.
struct Cell {
    std::string name;
    std::vector<std::string> steps;
    Left ring;           // the line's ring at the end (Untouched: not left on)
    Left tone;           // the line's tone at the end
    bool portOpen;       // the line's port in the media processor
    int state;           // request 5
    std::string sigId;   // the completion the ending reports ("" none)
    std::string meth;
};

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The rows: how each signal starts. Events holds what the column needs.
std::string timedTone(const std::string& d) { return "cg/rt { Duration = " + d + ", " + kAsksAll + " }"; }
const std::string kOnOffRing = "al/ri { SignalType = OnOff, " + kAsksAll + " }";
std::string listed(const std::string& d)
{
    return "SignalList = 7 { dg/d5 { NotifyCompletion = { TimeOut } }, " + timedTone(d) + " }";
}
const std::string kDisplay = "andisp/dwa { c = \"5551234\", " + kAsksAll + " }";
std::string embedded(const std::string& d, const std::string& next)
{
    return "Events = 11 { g/sc, al/of { Embed { Signals { cg/dt { Duration = " + d + ", " + kAsksAll +
           " } }, Events = 12 { g/sc" + next + " } } } }";
}

// The columns' Events and endings.
const std::string kWatch = "Events = 11 { g/sc }";
const std::string kOnOffHook = "Events = 11 { g/sc, al/of }";
const std::string kOnOffHookKept = "Events = 11 { g/sc, al/of { KeepActive } }";
const std::string kBySingle = "M Signals { cg/bt { Duration = " + kLong + " } }";
const std::string kByList = "M Signals { SignalList = 8 { cg/bt { Duration = " + kLong + " } } }";
// An empty descriptor is the token alone.
const std::string kByEmpty = "M Signals";

std::vector<Cell> table()
{
    const std::string tone = "cg/rt";
    const std::string ring = "al/ri";
    const std::string inList = "cg/7{cg/rt}";
    const std::string display = "andisp/dwa";
    const std::string dial = "cg/dt";
    // The display's TO and the ring it leaves come first in each of its
    // cells; its completion is told then, so no ending tells another.
    const std::string shown = "sc andisp/dwa to";
    const std::string listStart = "sc dg/7{dg/d5} to";
    return {
        // A timed tone.
        {"timed tone, replaced by a signal", {"M " + kWatch + ", Signals { " + timedTone(kLong) + " }", kBySingle},
         Left::Untouched, Left::On, true, kOnHook, tone, "sd"},
        {"timed tone, replaced by a list", {"M " + kWatch + ", Signals { " + timedTone(kLong) + " }", kByList},
         Left::Untouched, Left::On, true, kOnHook, tone, "sd"},
        {"timed tone, empty descriptor", {"M " + kWatch + ", Signals { " + timedTone(kLong) + " }", kByEmpty},
         Left::Untouched, Left::Off, true, kOnHook, tone, "sd"},
        {"timed tone, event", {"M " + kOnOffHook + ", Signals { " + timedTone(kLong) + " }", "off al/of"},
         Left::Untouched, Left::Off, true, kOffHook, tone, "ev"},
        {"timed tone, event kept active", {"M " + kOnOffHookKept + ", Signals { " + timedTone(kLong) + " }", "off al/of"},
         Left::Untouched, Left::On, true, kOffHook, "", ""},
        {"timed tone, its time-out", {"M " + kWatch + ", Signals { " + timedTone(kShort) + " }", "sc cg/rt to"},
         Left::Untouched, Left::Off, true, kOnHook, "", ""},
        {"timed tone, Subtract", {"A " + kWatch + ", Signals { " + timedTone(kLong) + " }", "S"},
         Left::Untouched, Left::Off, true, kOnHook, "", ""},

        // An on/off ring: it has no time-out of its own; its 180 s guard is
        // too long for a table.
        {"on/off ring, replaced by a signal", {"M " + kWatch + ", Signals { " + kOnOffRing + " }", kBySingle},
         Left::Off, Left::On, true, kOnHook, ring, "sd"},
        {"on/off ring, replaced by a list", {"M " + kWatch + ", Signals { " + kOnOffRing + " }", kByList},
         Left::Off, Left::On, true, kOnHook, ring, "sd"},
        {"on/off ring, empty descriptor", {"M " + kWatch + ", Signals { " + kOnOffRing + " }", kByEmpty},
         Left::Off, Left::Untouched, true, kOnHook, ring, "sd"},
        {"on/off ring, event", {"M " + kOnOffHook + ", Signals { " + kOnOffRing + " }", "off al/of"},
         Left::Off, Left::Untouched, true, kOffHook, ring, "ev"},
        {"on/off ring, event kept active", {"M " + kOnOffHookKept + ", Signals { " + kOnOffRing + " }", "off al/of"},
         Left::On, Left::Untouched, true, kOffHook, "", ""},
        {"on/off ring, Subtract", {"A " + kWatch + ", Signals { " + kOnOffRing + " }", "S"},
         Left::Off, Left::Untouched, false, kOnHook, "", ""},

        // A brief signal is over before any ending acts: its own completion
        // is its only cell, alone and first in a list.
        {"brief signal, its completion", {"M " + kWatch + ", Signals { xal/las { NotifyCompletion = { TimeOut } } }",
                                          "sc xal/las to"},
         Left::Untouched, Left::Untouched, false, kOnHook, "", ""},

        // A tone in a list, after a brief signal that reports its TO at once.
        {"tone in a list, replaced by a signal",
         {"M " + kWatch + ", Signals { " + listed(kLong) + " }", listStart, kBySingle},
         Left::Untouched, Left::On, true, kOnHook, inList, "sd"},
        {"tone in a list, replaced by a list",
         {"M " + kWatch + ", Signals { " + listed(kLong) + " }", listStart, kByList},
         Left::Untouched, Left::On, true, kOnHook, inList, "sd"},
        {"tone in a list, empty descriptor",
         {"M " + kWatch + ", Signals { " + listed(kLong) + " }", listStart, kByEmpty},
         Left::Untouched, Left::Off, true, kOnHook, inList, "sd"},
        {"tone in a list, event",
         {"M " + kOnOffHook + ", Signals { " + listed(kLong) + " }", listStart, "off al/of"},
         Left::Untouched, Left::Off, true, kOffHook, inList, "ev"},
        {"tone in a list, event kept active",
         {"M " + kOnOffHookKept + ", Signals { " + listed(kLong) + " }", listStart, "off al/of"},
         Left::Untouched, Left::On, true, kOffHook, "", ""},
        {"tone in a list, its time-out",
         {"M " + kWatch + ", Signals { " + listed(kShort) + " }", listStart, "sc cg/7{cg/rt} to"},
         Left::Untouched, Left::Off, true, kOnHook, "", ""},
        {"tone in a list, Subtract", {"A " + kWatch + ", Signals { " + listed(kLong) + " }", listStart, "S"},
         Left::Untouched, Left::Off, true, kOnHook, "", ""},

        // The caller-ID display: replaced while it plays, it ends with its
        // ring; once told complete, the ring it left goes on until what
        // ends a ring ends it.
        {"display, replaced while it plays", {"M " + kWatch + ", Signals { " + kDisplay + " }", "sleep 500", kByEmpty},
         Left::Off, Left::Untouched, true, kOnHook, display, "sd"},
        {"display, its completion", {"M " + kWatch + ", Signals { " + kDisplay + " }", shown},
         Left::On, Left::Untouched, true, kRinging, "", ""},
        {"display's ring, replaced by a signal", {"M " + kWatch + ", Signals { " + kDisplay + " }", shown, kBySingle},
         Left::Off, Left::On, true, kOnHook, "", ""},
        {"display's ring, replaced by a list", {"M " + kWatch + ", Signals { " + kDisplay + " }", shown, kByList},
         Left::Off, Left::On, true, kOnHook, "", ""},
        {"display's ring, empty descriptor", {"M " + kWatch + ", Signals { " + kDisplay + " }", shown, kByEmpty},
         Left::Off, Left::Untouched, true, kOnHook, "", ""},
        {"display's ring, event", {"M " + kOnOffHook + ", Signals { " + kDisplay + " }", shown, "off al/of"},
         Left::Off, Left::Untouched, true, kOffHook, "", ""},
        {"display's ring, event kept active",
         {"M " + kOnOffHookKept + ", Signals { " + kDisplay + " }", shown, "off al/of"},
         Left::On, Left::Untouched, true, kOffHook, "", ""},
        {"display's ring, Subtract", {"A " + kWatch + ", Signals { " + kDisplay + " }", shown, "S"},
         Left::Off, Left::Untouched, true, kOnHook, "", ""},

        // Dial tone embedded in the off-hook event: the line is off hook, so
        // its hook-on is both the event of the next Events descriptor and
        // the line's release; released without al/on asked, the tone ends
        // with the line.
        {"embedded tone, replaced by a signal", {"M " + embedded(kLong, ""), "off al/of", kBySingle},
         Left::Untouched, Left::On, true, kOffHook, dial, "sd"},
        {"embedded tone, replaced by a list", {"M " + embedded(kLong, ""), "off al/of", kByList},
         Left::Untouched, Left::On, true, kOffHook, dial, "sd"},
        {"embedded tone, empty descriptor", {"M " + embedded(kLong, ""), "off al/of", kByEmpty},
         Left::Untouched, Left::Off, true, kOffHook, dial, "sd"},
        {"embedded tone, event", {"M " + embedded(kLong, ", al/on"), "off al/of", "on al/on"},
         Left::Untouched, Left::Off, false, kOnHook, dial, "ev"},
        {"embedded tone, event kept active", {"M " + embedded(kLong, ", al/on { KeepActive }"), "off al/of", "on al/on"},
         Left::Untouched, Left::Off, false, kOnHook, "", ""},
        {"embedded tone, its time-out", {"M " + embedded(kShort, ""), "off al/of", "sc cg/dt to"},
         Left::Untouched, Left::Off, true, kOffHook, "", ""},
        {"embedded tone, Subtract", {"A " + embedded(kLong, ""), "off al/of", "S"},
         Left::Untouched, Left::Off, true, kOffHook, "", ""},
        {"embedded tone, release", {"M " + embedded(kLong, ""), "off al/of", "on"},
         Left::Untouched, Left::Off, false, kOnHook, "", ""},
    };
}

class SignalFixture : public UnitE2e {
protected:
    // Request 5 for line 0; -1 when the gateway does not answer.
    static int potsState()
    {
        MipcClient client{};
        if (mipc_client_open(&client, "tavrin") != 0) {
            return -1;
        }
        uint8_t request[4] = {};
        uint8_t reply[4] = {};
        uint32_t length = 0;
        const int rc = mipc_client_call(&client, 5, request, sizeof request, reply, sizeof reply, &length, zntest::kAnswerMs);
        mipc_client_close(&client);
        return rc == 0 && length == sizeof reply ? static_cast<int>(pfLoadU32(reply)) : -1;
    }

    static int potsStateBecomes(int state)
    {
        int now = potsState();
        for (zntest::Deadline deadline(zntest::kAnswerMs); now != state && deadline.nextWaitMs() > 0;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            now = potsState();
        }
        return now;
    }

    std::string ok(const std::string& actions)
    {
        const std::string reply = send(actions);
        EXPECT_NE(reply.find("reply\t"), std::string::npos) << actions << "\n" << reply;
        EXPECT_EQ(reply.find("rror"), std::string::npos) << actions << "\n" << reply;
        return reply;
    }

    // Every completion of aaln/0 the gateway sent so far, "sigid meth" in
    // lower case, in order, as the controller printed them.
    std::vector<std::string> completions()
    {
        std::vector<std::string> out;
        const std::regex sc(R"re(g/sc\s*\{((?:[^{}]|\{[^{}]*\})*)\})re");
        const std::regex sigId(R"re(sigid\s*=\s*"?([^",\s{}]+(?:\{[^{}]*\})?))re");
        const std::regex meth(R"re(meth\s*=\s*([a-z]+))re");
        for (const std::string& line : mgc->lines("request\t", "Notify = aaln/0")) {
            const std::string t = lower(unescape(line));
            for (std::sregex_iterator m(t.begin(), t.end(), sc), end; m != end; ++m) {
                const std::string body = (*m)[1];
                std::smatch id, how;
                std::regex_search(body, id, sigId);
                std::regex_search(body, how, meth);
                out.push_back((id.size() > 1 ? id[1].str() : "") + " " + (how.size() > 1 ? how[1].str() : ""));
            }
        }
        return out;
    }

    // The completions since the first `from`, waiting until there are at
    // least `want` of them (bounded; the caller asserts the count).
    std::vector<std::string> completionsSince(size_t from, size_t want)
    {
        std::vector<std::string> all = completions();
        for (zntest::Deadline deadline(zntest::kAnswerMs); all.size() < from + want && deadline.nextWaitMs() > 0;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            all = completions();
        }
        return {all.begin() + static_cast<long>(std::min(from, all.size())), all.end()};
    }

    // The last record of the chip (nr 6 ring operations, nr 15 the lamp) or
    // of the media processor (code 12 tone start, 13 stop) for line 0 since
    // the last clear; -1 for none.
    int lastRecord(const std::string& verb, const std::string& prefix, const std::string& field)
    {
        std::istringstream rows(devsim(verb));
        int last = -1;
        std::smatch m;
        const std::regex value(" " + field + "=([0-9]+)");
        for (std::string row; std::getline(rows, row);) {
            if (row.rfind(prefix, 0) == 0 && row.find(" line=0") != std::string::npos) {
                last = std::regex_search(row, m, value) ? std::stoi(m[1]) : 0;
            }
        }
        return last;
    }

    Left ringLeft()
    {
        const int op = lastRecord("slic-calls", "nr=6 ", "operation");
        return op == 5 ? Left::On : op == 6 ? Left::Off : Left::Untouched;
    }

    Left toneLeft()
    {
        std::istringstream rows(devsim("mmp-commands"));
        Left left = Left::Untouched;
        for (std::string row; std::getline(rows, row);) {
            if (row.find(" line=0") == std::string::npos) {
                continue;
            }
            if (row.rfind("code=12 ", 0) == 0) {
                left = Left::On;
            } else if (row.rfind("code=13 ", 0) == 0) {
                left = Left::Off;
            }
        }
        return left;
    }

    void hookTo(bool off, const std::string& event)
    {
        ASSERT_EQ(devsim(std::string("hook 0 ") + (off ? "off" : "on")).rfind("ok", 0), 0u);
        if (!event.empty()) {
            const std::string told = mgc->waitLine({"request\t", "Notify = aaln/0", event}, 30000);
            ASSERT_FALSE(told.empty()) << event << "\n" << mgc->transcript();
        }
        ASSERT_EQ(potsStateBecomes(off ? kOffHook : kOnHook), off ? kOffHook : kOnHook);
    }

    // Nothing of the last cell is left: no signal, no hook event asked, the
    // line on hook and out of any context, the records cleared.
    void reset()
    {
        ok("Context = - { Modify = aaln/0 { Signals, Events = 90 { al/on } } }");
        if (potsState() != kOnHook) {
            devsim("hook 0 on");
            EXPECT_EQ(potsStateBecomes(kOnHook), kOnHook);
        }
        ok("Context = - { Modify = aaln/0 { Signals, Events = 91 { g/sc } } }");
        ASSERT_EQ(devsim("clear").rfind("ok", 0), 0u);
    }

    // What a cell's steps did: the completions told before them, how many
    // of the later ones they waited for, and the context an Add made.
    struct Acted {
        size_t before = 0;
        size_t awaited = 0;
        std::string context;
    };

    // Takes a cell's steps on a line that holds nothing of the last cell.
    void act(const std::vector<std::string>& steps, Acted* acted)
    {
        reset();
        ASSERT_FALSE(HasFatalFailure());
        acted->before = completions().size();
        std::string& context = acted->context;
        size_t& awaited = acted->awaited;
        for (const std::string& step : steps) {
            const std::string arg = step.size() > 2 ? step.substr(2) : "";
            if (step.rfind("M ", 0) == 0) {
                ok("Context = - { Modify = aaln/0 { " + arg + " } }");
            } else if (step.rfind("A ", 0) == 0) {
                std::smatch m;
                const std::string reply = ok("Context = $ { Add = aaln/0 { " + arg + " } }");
                ASSERT_TRUE(std::regex_search(reply, m, std::regex("Context = ([0-9]+)"))) << reply;
                context = m[1];
            } else if (step == "S") {
                ok("Context = " + context + " { Subtract = aaln/0 }");
                context.clear();
            } else if (step.rfind("off", 0) == 0 || step.rfind("on", 0) == 0) {
                const bool off = step.rfind("off", 0) == 0;
                hookTo(off, step.size() > (off ? 4u : 3u) ? step.substr(off ? 4 : 3) : "");
                ASSERT_FALSE(HasFatalFailure()) << step;
            } else if (step.rfind("sc ", 0) == 0) {
                ++awaited;
                const std::vector<std::string> told = completionsSince(acted->before, awaited);
                ASSERT_GE(told.size(), awaited) << step << "\n" << mgc->transcript();
                EXPECT_EQ(told[awaited - 1], step.substr(3));
            } else if (step.rfind("sleep ", 0) == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(step.substr(6))));
            }
        }
    }

    // The completions told after the steps' own, once what was to come has
    // come (expected holds them), and then whatever else came within a wait.
    void expectTold(const Acted& acted, const std::vector<std::string>& expected)
    {
        const size_t want = acted.awaited + expected.size();
        completionsSince(acted.before, want);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const std::vector<std::string> told = completionsSince(acted.before, want);
        EXPECT_EQ(std::vector<std::string>(told.begin() + static_cast<long>(std::min(acted.awaited, told.size())),
                                           told.end()),
                  expected)
            << mgc->transcript();
    }

    void run(const Cell& c)
    {
        SCOPED_TRACE(c.name);
        Acted acted;
        act(c.steps, &acted);
        ASSERT_FALSE(HasFatalFailure());
        // What the ending tells comes at once; a completion nobody asked
        // for would come within the wait too.
        std::vector<std::string> expected;
        if (!c.sigId.empty()) {
            expected.push_back(c.sigId + " " + c.meth);
        }
        expectTold(acted, expected);

        // A line that was not rung may still get a ring-off (a hook-on
        // resets the ringer): it must not be left ringing.
        if (c.ring == Left::Untouched) {
            EXPECT_NE(ringLeft(), Left::On) << devsim("slic-calls");
        } else {
            EXPECT_EQ(ringLeft(), c.ring) << devsim("slic-calls");
        }
        if (c.ring != Left::Untouched) {
            EXPECT_EQ(lastRecord("slic-calls", "nr=15 ", "led"), c.ring == Left::On ? kLampBlink : kLampOn)
                << devsim("slic-calls");
        }
        EXPECT_EQ(toneLeft(), c.tone) << devsim("mmp-commands");
        const DevsimState media = devsimState();
        EXPECT_EQ(media.lines.count(0) == 1, c.portOpen) << media.text;
        EXPECT_EQ(potsState(), c.state);
        if (!acted.context.empty()) {
            ok("Context = " + acted.context + " { Subtract = aaln/0 }");
        }
    }
};

// Two signals that ring the line share its one ringer: each holds the ring
// while it runs, and the line rings (and reads ringing) until the last lets
// go. A signal told complete is no current signal: the caller-ID display's
// ring left after its completion is the line's ring signal, listed, kept and
// stopped as al/ri. Each cell ends with the line ringing and al/ri alone
// listed.
struct RingCell {
    std::string name;
    std::vector<std::string> steps; // as a Cell's
    std::vector<std::string> told;  // the completions told beyond what the steps waited for
};

std::vector<RingCell> ringTable()
{
    const std::string both = "M " + kWatch + ", Signals { al/ri, " + kDisplay + " }";
    const std::string display = "M " + kWatch + ", Signals { " + kDisplay + " }";
    const std::string keepRing = "M Signals { al/ri { KeepActive } }";
    const std::string shown = "sc andisp/dwa to";
    return {
        {"ring kept, the display dropped once complete", {both, shown, keepRing}, {}},
        {"ring kept, the display dropped while it plays", {both, keepRing}, {"andisp/dwa sd"}},
        {"display kept, the ring dropped", {both, "M Signals { andisp/dwa { KeepActive } }", shown}, {}},
        {"display complete: its ring is al/ri", {display, shown}, {}},
        {"display's ring kept as al/ri", {display, shown, keepRing}, {}},
    };
}

class RingOwner : public SignalFixture {
protected:
    // The signals an audit of aaln/0 lists, as "pkg/name" in order: the
    // names at the Signals descriptor's own level.
    std::string audited()
    {
        const std::string reply = lower(unescape(ok("Context = - { AuditValue = aaln/0 { Audit { Signals } } }")));
        std::smatch opening;
        if (!std::regex_search(reply, opening, std::regex(R"re(signals\s*\{)re"))) {
            return "";
        }
        std::string level;
        int depth = 1;
        for (size_t i = static_cast<size_t>(opening.position(0) + opening.length(0)); i < reply.size() && depth > 0;
             ++i) {
            depth += reply[i] == '{' ? 1 : reply[i] == '}' ? -1 : 0;
            if (depth == 1 && reply[i] != '}') {
                level += reply[i];
            }
        }
        std::string names;
        const std::regex name("[a-z0-9]+/[a-z0-9]+");
        for (std::sregex_iterator m(level.begin(), level.end(), name), end; m != end; ++m) {
            names += (names.empty() ? "" : " ") + m->str();
        }
        return names;
    }

    void run(const RingCell& c)
    {
        SCOPED_TRACE(c.name);
        Acted acted;
        act(c.steps, &acted);
        ASSERT_FALSE(HasFatalFailure());
        expectTold(acted, c.told);
        EXPECT_EQ(ringLeft(), Left::On) << devsim("slic-calls");
        EXPECT_EQ(lastRecord("slic-calls", "nr=15 ", "led"), kLampBlink) << devsim("slic-calls");
        EXPECT_EQ(potsState(), kRinging);
        EXPECT_EQ(audited(), "al/ri");
    }
};

TEST_F(RingOwner, EachRingSignalHoldsTheLinesRingUntilItsOwnStop)
{
    ASSERT_NO_FATAL_FAILURE(start(33));
    ASSERT_FALSE(HasFatalFailure());
    for (const RingCell& c : ringTable()) {
        run(c);
        ASSERT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the gateway ended during: " << c.name;
    }
}

// The table is cut into kParts runs of cells, each run a test with a gateway
// of its own, so that they run at once. A cell finds the line's port in the
// media processor as the cell before it left it ("on/off ring, empty
// descriptor" finds it open): a run begins only at a cell whose cell before
// leaves the port closed, or the line off hook for the next reset to
// release it, as a gateway just started has it.
constexpr int kParts = 4;

// The first cell of each run, and then the table's size.
std::vector<size_t> runStarts(const std::vector<Cell>& cells)
{
    std::vector<size_t> starts{0};
    for (int part = 1; part < kParts; ++part) {
        const double aim = static_cast<double>(cells.size() * static_cast<size_t>(part)) / kParts;
        size_t best = 0;
        for (size_t i = starts.back() + 1; i < cells.size(); ++i) {
            const bool leftClosed = !cells[i - 1].portOpen || cells[i - 1].state == kOffHook;
            if (leftClosed && (best == 0 || std::abs(static_cast<double>(i) - aim) < std::abs(static_cast<double>(best) - aim))) {
                best = i;
            }
        }
        if (best != 0) {
            starts.push_back(best);
        }
    }
    starts.push_back(cells.size());
    return starts;
}

class SignalPaths : public SignalFixture, public ::testing::WithParamInterface<int> {};

TEST_P(SignalPaths, EachWayASignalStartsAgainstEachWayItEnds)
{
    const std::vector<Cell> cells = table();
    const std::vector<size_t> starts = runStarts(cells);
    const auto part = static_cast<size_t>(GetParam());
    ASSERT_LT(part + 1, starts.size()) << "the table has no place to begin run " << part + 1 << ": fewer runs";
    ASSERT_NO_FATAL_FAILURE(start(100 + GetParam()));
    ASSERT_FALSE(HasFatalFailure());
    for (size_t i = starts[part]; i < starts[part + 1]; ++i) {
        run(cells[i]);
        ASSERT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the gateway ended during: " << cells[i].name;
    }
}

INSTANTIATE_TEST_SUITE_P(Parts, SignalPaths, ::testing::Range(0, kParts));

} // namespace
