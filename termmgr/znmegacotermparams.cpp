/*
 * Compares Megaco parameter values and parameter lists. Both list functions walk one list with
 * compareOne and pass it a Diff. The Diff names the list to look each parameter up in and, when it
 * has a target, where to copy the parameters that are missing or differ.
 */
#include "termmgr/znmegacotermparams.h"

#include <cstring>

int znMegacoParameterValueDiffers(const ZnMegacoParameterValue* a, const ZnMegacoParameterValue* b)
{
    if (znMegacoParameterValueGetType(a) != znMegacoParameterValueGetType(b)) {
        return 1;
    }
    // Once the kinds match, a kind ordered after ZN_RELATION_UNEQUAL counts as equal without its
    // content being compared.
    if (znMegacoParameterValueGetType(a) > ZN_RELATION_UNEQUAL) {
        return 0;
    }
    const char* x = znMegacoParameterValueGetValue(a);
    const char* y = znMegacoParameterValueGetValue(b);
    // A null text compares as empty, so a null value equals "".
    return std::strcmp(x == nullptr ? "" : x, y == nullptr ? "" : y) != 0 ? 1 : 0;
}

namespace {

struct Diff {
    const ZnMegacoParameterList* other;
    ZnMegacoParameterList* target; // NULL: only tell whether one differs
    int differs;
};

int compareOne(const ZnMegacoPackageItem* name, ZnMegacoParameterValue* value, void* data)
{
    auto* diff = static_cast<Diff*>(data);
    const ZnMegacoParameterValue* other = znMegacoParameterListGet(diff->other, name);
    if (other == nullptr || znMegacoParameterValueDiffers(value, other)) {
        diff->differs = 1;
        if (diff->target != nullptr) {
            znMegacoParameterListSet(diff->target, name, value);
        }
    }
    return 0;
}

} // namespace

int znMegacoParameterListDiffers(const ZnMegacoParameterList* a, const ZnMegacoParameterList* b)
{
    // Unequal sizes decide the answer without a walk; the walk then looks up only a's names in b.
    if (znMegacoParameterListGetSize(a) != znMegacoParameterListGetSize(b)) {
        return 1;
    }
    Diff diff = {b, nullptr, 0};
    znMegacoParameterListForEach(a, compareOne, &diff);
    return diff.differs;
}

void znMegacoParameterListCopyChanged(const ZnMegacoParameterList* current, const ZnMegacoParameterList* command,
                                      ZnMegacoParameterList* target)
{
    // Parameters that only command holds are never copied, since only current is walked.
    Diff diff = {command, target, 0};
    znMegacoParameterListForEach(current, compareOne, &diff);
}
