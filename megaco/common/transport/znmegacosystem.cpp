/*
 * Keeps a process-wide vector of stack pointers. Add appends a stack and starts it, Remove erases
 * the first match and stops it, and End stops every listed stack before dropping the vector. None
 * of these destructs a stack.
 */
#include "megaco/common/transport/znmegacosystem.h"

#include "core/util/znptrvector.h"
#include "core/zncore.h"

namespace {

_ZnVectorZnVoidPtr stacks;
bool haveStacks = false;

} // namespace

int znMegacoSystemInit()
{
    // When the core cannot start, the vector is never built and haveStacks stays false. End then
    // skips the vector but still calls znCoreEnd.
    if (!znCoreInit()) {
        return 0;
    }
    _ZnVectorZnVoidPtrConstruct(&stacks, &znDefaultAlloc);
    haveStacks = true;
    return 1;
}

void znMegacoSystemEnd()
{
    if (haveStacks) {
        for (uint32_t i = 0; i < stacks.size; ++i) {
            znMegacoStackStop(static_cast<ZnMegacoStack*>(stacks.data[i]));
        }
        _ZnVectorZnVoidPtrDestruct(&stacks);
        haveStacks = false;
    }
    znCoreEnd();
}

void znMegacoSystemAddStack(ZnMegacoStack* stack)
{
    znPtrVectorPushBack(&stacks, stack);
    znMegacoStackStart(stack);
}

void znMegacoSystemRemoveStack(ZnMegacoStack* stack)
{
    // A stack that is not in the list is left running, and nothing happens. Only the first match
    // is erased and stopped.
    for (uint32_t i = 0; i < stacks.size; ++i) {
        if (stacks.data[i] == stack) {
            _ZnVectorZnVoidPtrErase(&stacks, &stacks.data[i]);
            znMegacoStackStop(stack);
            return;
        }
    }
}
