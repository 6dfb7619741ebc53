/*
 * Implements an ordered map over type-erased keys and values as an AVL tree whose nodes carry
 * parent pointers. Each entry is one allocated block holding the node header, then the key, then
 * the value at aligned offsets, copied, compared and destroyed through the map's ZnMapTypeInfo
 * hooks. Insert and remove recurse through the address of each child slot and rebalance every
 * ancestor on the way back up. The parent pointers let iteration step to the in-order neighbour
 * without a stack. Setting an existing key builds a new node in the old one's place, so value
 * pointers from earlier lookups end with the old node.
 */
#include "core/util/znmap.h"

#include <algorithm>
#include <cstddef>

namespace {

// Keys and values start on this boundary, so an 8-byte value after a 4-byte
// key is read aligned.
constexpr uint32_t slotAlign = std::max({alignof(int64_t), alignof(double), alignof(void*)});

// Rounds up to a multiple of slotAlign; with an alignment of 8, 12 becomes 16 and 16 stays 16.
constexpr uint32_t roundUp(uint32_t n)
{
    return (n + slotAlign - 1) / slotAlign * slotAlign;
}

constexpr uint32_t keyOffset = roundUp(sizeof(ZnMapNode));

// The value starts after the key rounded up, so its offset depends on the key size and every value
// accessor needs the type info.
uint32_t valueOffset(const ZnMapTypeInfo* info)
{
    return keyOffset + roundUp(info->keySize);
}

uint32_t nodeBytes(const ZnMapTypeInfo* info)
{
    // Nothing follows the value, so its size is not rounded; the same count goes to allocation and
    // release.
    return valueOffset(info) + info->valueSize;
}

void* keyOf(const ZnMapNode* n)
{
    return reinterpret_cast<char*>(const_cast<ZnMapNode*>(n)) + keyOffset;
}

void* valueOf(const ZnMapNode* n, const ZnMapTypeInfo* info)
{
    return reinterpret_cast<char*>(const_cast<ZnMapNode*>(n)) + valueOffset(info);
}

int32_t height(const ZnMapNode* n)
{
    // An empty subtree counts -1 and a leaf 0, so a node's height is one more than its taller
    // child's.
    return n == nullptr ? -1 : n->height;
}

void updateHeight(ZnMapNode* n)
{
    n->height = 1 + std::max(height(n->left), height(n->right));
}

// A node holding copies of key and value, links unset; NULL when a block or a
// copy could not be had.
ZnMapNode* newNode(ZnMap* map, const void* key, const void* value)
{
    const ZnMapTypeInfo* info = map->typeInfo;
    auto* n = static_cast<ZnMapNode*>(znAllocAllocate(map->allocator, nodeBytes(info)));
    if (n == nullptr) {
        return nullptr;
    }
    // Each failure undoes what came before it, in reverse, so NULL means nothing is held.
    if (!info->keyCopyConstruct(keyOf(n), key, map->allocator)) {
        znAllocDeallocate(map->allocator, nodeBytes(info), n);
        return nullptr;
    }
    if (!info->valueCopyConstruct(valueOf(n, info), value, map->allocator)) {
        info->keyDestruct(keyOf(n));
        znAllocDeallocate(map->allocator, nodeBytes(info), n);
        return nullptr;
    }
    return n;
}

void freeNode(ZnMap* map, ZnMapNode* n)
{
    map->typeInfo->keyDestruct(keyOf(n));
    map->typeInfo->valueDestruct(valueOf(n, map->typeInfo), map->typeInfo);
    znAllocDeallocate(map->allocator, nodeBytes(map->typeInfo), n);
}

// Puts replacement where n stood: same links, same parent, same height.
void takePlace(ZnMapNode** link, ZnMapNode* n, ZnMapNode* replacement)
{
    replacement->left = n->left;
    replacement->right = n->right;
    replacement->parent = n->parent;
    replacement->height = n->height;
    if (n->left != nullptr) {
        n->left->parent = replacement;
    }
    if (n->right != nullptr) {
        n->right->parent = replacement;
    }
    *link = replacement;
}

void rotateLeft(ZnMapNode** link)
{
    // Needs a right child r; link is the slot that held n, the root or a child field, and ends up
    // holding r. n's height is updated before r's because n is now r's child.
    ZnMapNode* n = *link;
    ZnMapNode* r = n->right;
    n->right = r->left;
    if (r->left != nullptr) {
        r->left->parent = n;
    }
    r->left = n;
    r->parent = n->parent;
    n->parent = r;
    *link = r;
    updateHeight(n);
    updateHeight(r);
}

void rotateRight(ZnMapNode** link)
{
    ZnMapNode* n = *link;
    ZnMapNode* l = n->left;
    n->left = l->right;
    if (l->right != nullptr) {
        l->right->parent = n;
    }
    l->right = n;
    l->parent = n->parent;
    n->parent = l;
    *link = l;
    updateHeight(n);
    updateHeight(l);
}

void rebalanceLeftHeavy(ZnMapNode** link)
{
    // Recomputes n's height first, since callers arrive after a subtree changed. With 3, 1, 2
    // inserted in turn, 1 leans right, so the left rotation gives 2 over 1 and the right rotation
    // leaves 2 over 1 and 3.
    ZnMapNode* n = *link;
    updateHeight(n);
    if (height(n->left) - height(n->right) < 2) {
        return;
    }
    if (height(n->left->right) > height(n->left->left)) {
        rotateLeft(&n->left);
    }
    rotateRight(link);
}

void rebalanceRightHeavy(ZnMapNode** link)
{
    // Mirror of rebalanceLeftHeavy for a right side that is two taller.
    ZnMapNode* n = *link;
    updateHeight(n);
    if (height(n->right) - height(n->left) < 2) {
        return;
    }
    if (height(n->right->left) > height(n->right->right)) {
        rotateRight(&n->right);
    }
    rotateLeft(link);
}

// Returns the node now holding the key, or NULL, with the tree unchanged, when a block or a copy
// could not be had.
ZnMapNode* insert(ZnMap* map, ZnMapNode** link, ZnMapNode* parent, const void* key, const void* value)
{
    ZnMapNode* n = *link;
    const ZnMapTypeInfo* info = map->typeInfo;
    if (n == nullptr) {
        ZnMapNode* fresh = newNode(map, key, value);
        if (fresh == nullptr) {
            return nullptr;
        }
        fresh->left = nullptr;
        fresh->right = nullptr;
        fresh->parent = parent;
        fresh->height = 0;
        *link = fresh;
        ++map->size;
        return fresh;
    }
    if (info->keyEqual(key, keyOf(n))) {
        // The new value is copied before the old one goes, into a node that
        // then takes the old node's place: a failed copy changes nothing, and a
        // value read from the map itself is still alive while it is copied.
        ZnMapNode* replacement = newNode(map, keyOf(n), value);
        if (replacement == nullptr) {
            return nullptr;
        }
        // takePlace rewrites the parent's slot and the children's parent pointers, so the old node
        // can then be freed; the stored key is copied rather than the caller's, and the shape is
        // unchanged, so nothing is rebalanced.
        takePlace(link, n, replacement);
        freeNode(map, n);
        return replacement;
    }
    ZnMapNode* result;
    // Equal keys were handled above, so anything not less goes right; only the side that may have
    // grown is checked.
    if (info->keyLess(key, keyOf(n))) {
        result = insert(map, &n->left, n, key, value);
        rebalanceLeftHeavy(link);
    } else {
        result = insert(map, &n->right, n, key, value);
        rebalanceRightHeavy(link);
    }
    return result;
}

ZnMapNode* detachLargest(ZnMapNode** link)
{
    // Unhooks the rightmost node of the subtree, lifting its left child into its slot, and
    // rebalances each level on the way up since its right side shrank. The detached node's own
    // links are stale until takePlace overwrites them.
    ZnMapNode* n = *link;
    if (n->right != nullptr) {
        ZnMapNode* detached = detachLargest(&n->right);
        rebalanceLeftHeavy(link);
        return detached;
    }
    *link = n->left;
    if (n->left != nullptr) {
        n->left->parent = n->parent;
    }
    return n;
}

ZnMapNode* detachSmallest(ZnMapNode** link)
{
    ZnMapNode* n = *link;
    if (n->left != nullptr) {
        ZnMapNode* detached = detachSmallest(&n->left);
        rebalanceRightHeavy(link);
        return detached;
    }
    *link = n->right;
    if (n->right != nullptr) {
        n->right->parent = n->parent;
    }
    return n;
}

// The neighbour detached from a subtree is relinked into the removed node's
// place rather than copied into it: nothing can fail, and every other entry
// keeps its node.
void remove(ZnMap* map, ZnMapNode** link, const void* key)
{
    ZnMapNode* n = *link;
    if (n == nullptr) {
        return;
    }
    const ZnMapTypeInfo* info = map->typeInfo;
    if (info->keyEqual(key, keyOf(n))) {
        // With a left child, the largest key below it takes n's place, keeping the order.
        // takePlace copies n's old height, which the rebalance recomputes first; the left side may
        // have shrunk, so the right may now be heavier.
        if (n->left != nullptr) {
            ZnMapNode* detached = detachLargest(&n->left);
            takePlace(link, n, detached);
            rebalanceRightHeavy(link);
        } else if (n->right != nullptr) {
            ZnMapNode* detached = detachSmallest(&n->right);
            takePlace(link, n, detached);
            rebalanceLeftHeavy(link);
        } else {
            *link = nullptr;
        }
        // Freed only after its slot is filled, since the relinking reads n's links.
        freeNode(map, n);
        --map->size;
    } else if (info->keyLess(key, keyOf(n))) {
        remove(map, &n->left, key);
        rebalanceRightHeavy(link);
    } else {
        remove(map, &n->right, key);
        rebalanceLeftHeavy(link);
    }
}

void freeSubtree(ZnMap* map, ZnMapNode* n)
{
    if (n == nullptr) {
        return;
    }
    freeSubtree(map, n->left);
    freeSubtree(map, n->right);
    freeNode(map, n);
}

ZnMapNode* leftmost(ZnMapNode* n)
{
    while (n != nullptr && n->left != nullptr) {
        n = n->left;
    }
    return n;
}

ZnMapNode* rightmost(ZnMapNode* n)
{
    while (n != nullptr && n->right != nullptr) {
        n = n->right;
    }
    return n;
}

} // namespace

ZnMap* znMapConstruct(ZnMap* map, ZnAlloc* alloc, const ZnMapTypeInfo* info)
{
    map->root = nullptr;
    map->allocator = alloc;
    map->typeInfo = info;
    map->size = 0;
    return map;
}

ZnMap* znMapConstructCopy(ZnMap* map, const ZnMap* source, ZnAlloc* alloc)
{
    znMapConstruct(map, alloc, source->typeInfo);
    // Entries are inserted one by one in key order through the ordinary set path; a failure clears
    // the partial copy and reports NULL.
    for (ZnMapNode* n = znMapBegin(source); n != nullptr; n = znMapIterNext(n)) {
        if (znMapSetValue(map, keyOf(n), valueOf(n, source->typeInfo)) == nullptr) {
            znMapClear(map);
            return nullptr;
        }
    }
    return map;
}

ZnMap* znMapCopy(ZnMap* map, const ZnMap* source)
{
    ZnMap fresh;
    // The copy is made on map's own allocator, so its nodes can be adopted by taking over the
    // root; map keeps its allocator, and copying a map onto itself works since the copy exists
    // before the clear.
    if (znMapConstructCopy(&fresh, source, map->allocator) == nullptr) {
        return nullptr;
    }
    znMapClear(map);
    map->root = fresh.root;
    map->typeInfo = fresh.typeInfo;
    map->size = fresh.size;
    return map;
}

void znMapDestruct(ZnMap* map)
{
    znMapClear(map);
}

void znMapClear(ZnMap* map)
{
    freeSubtree(map, map->root);
    map->root = nullptr;
    map->size = 0;
}

void* znMapSetValue(ZnMap* map, const void* key, const void* value)
{
    // The returned value pointer lasts until the entry is removed or its key is set again, since
    // setting builds a new node.
    ZnMapNode* n = insert(map, &map->root, nullptr, key, value);
    return n == nullptr ? nullptr : valueOf(n, map->typeInfo);
}

void* znMapFind(const ZnMap* map, const void* key)
{
    const ZnMapTypeInfo* info = map->typeInfo;
    ZnMapNode* n = map->root;
    while (n != nullptr) {
        if (info->keyEqual(key, keyOf(n))) {
            return valueOf(n, info);
        }
        n = info->keyLess(key, keyOf(n)) ? n->left : n->right;
    }
    return nullptr;
}

void* znMapGetValue(ZnMap* map, const void* key)
{
    return znMapFind(map, key);
}

void znMapRemove(ZnMap* map, const void* key)
{
    remove(map, &map->root, key);
}

uint32_t znMapSize(const ZnMap* map)
{
    return map->size;
}

ZnAlloc* znMapGetAllocator(const ZnMap* map)
{
    return map->allocator;
}

ZnMapNode* znMapBegin(const ZnMap* map)
{
    return leftmost(map->root);
}

ZnMapNode* znMapEnd(const ZnMap*)
{
    return nullptr;
}

ZnMapNode* znMapIterNext(const ZnMapNode* node)
{
    // The successor is the leftmost node of the right subtree; without one, climb while the node
    // is a right child, and the parent reached is next, or NULL past the largest key, matching
    // znMapEnd.
    if (node->right != nullptr) {
        return leftmost(node->right);
    }
    while (node->parent != nullptr && node->parent->right == node) {
        node = node->parent;
    }
    return node->parent;
}

ZnMapNode* znMapRevBegin(const ZnMap* map)
{
    return rightmost(map->root);
}

ZnMapNode* znMapRevEnd(const ZnMap*)
{
    return nullptr;
}

ZnMapNode* znMapRevIterNext(const ZnMapNode* node)
{
    // Mirror image: the predecessor, with NULL past the smallest key.
    if (node->left != nullptr) {
        return rightmost(node->left);
    }
    while (node->parent != nullptr && node->parent->left == node) {
        node = node->parent;
    }
    return node->parent;
}

void* znMapIterKey(const ZnMapNode* node)
{
    return keyOf(node);
}

void* znMapRevIterKey(const ZnMapNode* node)
{
    return keyOf(node);
}

void* znMapIterValue(const ZnMapNode* node, const ZnMapTypeInfo* info)
{
    return valueOf(node, info);
}

void* znMapRevIterValue(const ZnMapNode* node, const ZnMapTypeInfo* info)
{
    return valueOf(node, info);
}
