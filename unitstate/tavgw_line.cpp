/*
 * Holds the records of both phone lines and the functions that read and store them. Names go into
 * all three records at once, while lookups match only the pots record. Call-state stores use a
 * compare-exchange loop. It refuses whenever the current state is in the caller's keep mask or is
 * out of use (10), and only tavgw_line_set_in_use overwrites unconditionally. The hook word is
 * decoded as number << 2 | state.
 */
#include "unitstate/tavgw_line.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

tavgw_line_reg g_tavgw_line_reg[TAVGW_LINE_COUNT];
std::atomic<uint32_t> g_tavgw_line_reg_saved[TAVGW_LINE_COUNT];
tavgw_pots_line g_tavgw_pots_line[TAVGW_LINE_COUNT];
tavgw_port_service g_tavgw_port_service[TAVGW_LINE_COUNT];
std::atomic<uint32_t> g_tavgw_port_code_mode[TAVGW_LINE_COUNT];
std::atomic<uint32_t> g_tavgw_line_hook[TAVGW_LINE_COUNT];

namespace {

// Clamped to 0 or 1 by the setter and reached only through the getter and setter below.
std::atomic<uint8_t> flashHookFlag[TAVGW_LINE_COUNT];

void copyName(char (&to)[TAVGW_LINE_NAME_SIZE], const char* name)
{
    // snprintf cuts to 31 characters plus the terminator, and null becomes empty, which is how a
    // name is cleared.
    std::snprintf(to, sizeof to, "%s", name != nullptr ? name : "");
}

}  // namespace

void tavgw_line_set_name(int line, const char* name)
{
    if (!tavgw_line_is_valid(line))
        return;
    copyName(g_tavgw_line_reg[line].name, name);
    copyName(g_tavgw_pots_line[line].name, name);
    copyName(g_tavgw_port_service[line].name, name);
}

int tavgw_line_find_by_name(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return -1;
    for (int line = 0; line < TAVGW_LINE_COUNT; ++line) {
        if (strcasecmp(g_tavgw_pots_line[line].name, name) == 0)
            return line;
    }
    return -1;
}

uint32_t tavgw_line_is_registered(int line)
{
    return tavgw_line_is_valid(line) ? g_tavgw_line_reg[line].registered.load() : 0;
}

bool tavgw_line_set_state(int line, uint32_t state, uint32_t keep, uint32_t* replaced)
{
    if (!tavgw_line_is_valid(line))
        return false;
    // Out of use is always kept, so the line's own handling can never bring such a line back into
    // use.
    keep |= tavgw_line_state_bit(MEGACO_PORT_INACTIVE);
    std::atomic<uint32_t>& word = g_tavgw_pots_line[line].pots_state;
    uint32_t was = word.load();
    while ((keep & tavgw_line_state_bit(was)) == 0) {
        // On failure compare_exchange_weak reloads `was` with the current state, so a state
        // another thread stored is judged against keep again. Example: current CONNECTED (7) with
        // keep holding bit 7 returns false without storing.
        if (word.compare_exchange_weak(was, state)) {
            if (replaced != nullptr)
                *replaced = was;
            return true;
        }
    }
    return false;
}

void tavgw_line_set_in_use(int line, bool inUse)
{
    if (tavgw_line_is_valid(line))
        g_tavgw_pots_line[line].pots_state = inUse ? MEGACO_PORT_ACTIVE : MEGACO_PORT_INACTIVE;
}

void tavgw_line_back_in_use(int line)
{
    if (!tavgw_line_is_valid(line))
        return;
    uint32_t outOfUse = MEGACO_PORT_INACTIVE;
    // Only 10 becomes 0; any other state stays.
    g_tavgw_pots_line[line].pots_state.compare_exchange_strong(outOfUse, MEGACO_PORT_ACTIVE);
}

int tavgw_mg_line_read_hook(int line, uint32_t* number)
{
    *number = 0;
    if (!tavgw_line_is_valid(line))
        return 0;
    const uint32_t word = g_tavgw_line_hook[line].load();
    *number = tavgw_line_hook_number(word);
    // Example: word 13 is number 3, state 1, so the line is off hook; the unknown state 2 reads as
    // on hook.
    return (word & 3) == 1 ? 1 : 0;
}

int tavgw_mg_line_is_off_hook(int line)
{
    uint32_t number = 0;
    return tavgw_mg_line_read_hook(line, &number);
}

void tavgw_line_state_to_hook(int line, uint32_t from)
{
    if (!tavgw_line_is_valid(line))
        return;
    const uint32_t hook = tavgw_mg_line_is_off_hook(line) != 0 ? MEGACO_PORT_OFFHOOK : MEGACO_PORT_ONHOOK;
    // Keep is every state but `from`, so the store happens only while the state still equals
    // `from`.
    tavgw_line_set_state(line, hook, ~tavgw_line_state_bit(from));
}

int tavgw_mg_get_flashhook_flag(int line)
{
    return tavgw_line_is_valid(line) ? flashHookFlag[line].load() : 0;
}

void tavgw_mg_set_flashhook_flag(int line, int value)
{
    if (tavgw_line_is_valid(line))
        flashHookFlag[line].store(value != 0 ? 1 : 0);
}

void tavgw_line_reset_all()
{
    for (int line = 0; line < TAVGW_LINE_COUNT; ++line) {
        tavgw_line_set_name(line, nullptr);
        g_tavgw_line_reg[line].registered = 0;
        g_tavgw_line_reg_saved[line] = 0;
        tavgw_line_set_in_use(line, true);
        g_tavgw_pots_line[line].dial_ind_enable = 0;
        g_tavgw_port_service[line].service_state = 0;
        g_tavgw_port_code_mode[line] = 0;
        // On hook; the numbers go on, as a termination may hold an earlier one.
        g_tavgw_line_hook[line] = tavgw_line_hook_number(g_tavgw_line_hook[line].load()) << 2;
        flashHookFlag[line] = 0;
    }
}
