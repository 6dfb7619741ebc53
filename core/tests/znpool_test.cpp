/*
 * Tests the fixed-size block pool and the pool allocator built on it. A ZnPool takes pages from a
 * parent ZnAlloc on demand, cuts them into blocks with guard words before and after the caller's
 * bytes, runs optional construct and destruct callbacks on handout and return, and keeps its pages
 * until it is destructed. ZnPoolAllocator carves small requests out of big blocks from a pool,
 * returns a big block once its last piece is freed, and passes larger requests to its parent.
 * Tests cover size formulas, page counts, statistics, guard assertions, poisoning of freed memory
 * under the sanitizer, and use from several threads.
 */
#include "core/memory/znpool.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/memory/znpoison.h"
#include "testing/counting_alloc.h"
#include "testing/death_tests.h"

namespace {

// Word size of the host; block and page figures scale with it.
constexpr uint32_t hostWord = sizeof(void*);

// The unit's figures (4-byte words) follow from the same formulas the host uses.
struct SizeCase {
    uint32_t n;
    uint32_t blockSize;
    uint32_t pageSize;
    uint32_t blocksPerPage;
};

TEST(ZnPoolSizes, UnitFiguresFollowFromTheFormulas)
{
    // With 4-byte words, block = n rounded up to a word plus two words (224 → 232, 1 → 12), and
    // page = sixteen blocks plus four words (232·16 + 16 = 3728), capped at 32768 for 2048 and
    // 8192 and raised to 256 for n = 1. Blocks per page = (page − 16) / block, e.g. (32768 − 16) /
    // 2056 = 15 and (256 − 16) / 12 = 20.
    const SizeCase cases[] = {
        {224, 232, 3728, 16}, {256, 264, 4240, 16}, {2048, 2056, 32768, 15}, {1, 12, 256, 20}, {8192, 8200, 32768, 3},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(znpool::blockSize(c.n, 4), c.blockSize);
        EXPECT_EQ(znpool::defaultPageSize(c.n, 4), c.pageSize);
        EXPECT_EQ(znpool::blocksPerPage(c.pageSize, c.blockSize, 4), c.blocksPerPage);
    }
}

TEST(ZnPoolSizes, HostPoolsKeepSixteenBlocksPerPageUnlessClamped)
{
    // A page size of 0 leaves that figure unchecked because it depends on the host word; the
    // capped cases must give 32768 on any host.
    const SizeCase cases[] = {
        {224, 224 + 2 * hostWord, 0, 16},
        {256, 256 + 2 * hostWord, 0, 16},
        {2048, 2048 + 2 * hostWord, 32768, 15},
        {8192, 8192 + 2 * hostWord, 32768, 3},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.n);
        ZnPool pool;
        znPoolConstruct(&pool, c.n, znPoolDefaultPageSize(c.n), nullptr, nullptr, nullptr, &znDefaultAlloc);
        EXPECT_EQ(pool.realBlockSize, c.blockSize);
        if (c.pageSize != 0) {
            EXPECT_EQ(pool.pageSize, c.pageSize);
        }
        EXPECT_EQ(pool.blocksPerPage, c.blocksPerPage);
        znPoolDestruct(&pool);
    }
}

TEST(ZnPoolSizes, AOneBlockPageWhenSixteenWouldNotFit)
{
    const uint32_t n = 40000;
    // A 40000-byte block is larger than the cap, so the page holds exactly one block plus four
    // words of overhead.
    EXPECT_EQ(znPoolDefaultPageSize(n), znpool::blockSize(n, hostWord) + 4 * hostWord);
    EXPECT_EQ(znpool::blocksPerPage(znPoolDefaultPageSize(n), znpool::blockSize(n, hostWord), hostWord), 1u);
}

class ZnPoolTest : public ::testing::Test {
protected:
    CountingAlloc pages;
    ZnPool pool{};

    // Builds the fixture's pool with the default page size for n, taking pages from the counting
    // allocator so tests can count pages and force failures.
    void build(uint32_t n, ZnPoolBlockFn construct = nullptr, ZnPoolBlockFn destruct = nullptr, void* data = nullptr)
    {
        znPoolConstruct(&pool, n, znPoolDefaultPageSize(n), construct, destruct, data, pages.get());
    }
    void TearDown() override { znPoolDestruct(&pool); }

    // Returns the total number of blocks in all pages and the number handed out.
    std::pair<uint32_t, uint32_t> stats()
    {
        uint32_t total = 0;
        uint32_t inUse = 0;
        znPoolStatistics(&pool, &total, &inUse);
        return {total, inUse};
    }
};

TEST_F(ZnPoolTest, SeventeenBlocksTakeTwoPages)
{
    // With 16 blocks per page, the seventeenth allocation needs a second page, giving 32 blocks
    // with 17 in use; filling all 224 bytes of each block must leave the guards intact.
    build(224);
    ASSERT_EQ(pool.blocksPerPage, 16u);
    EXPECT_EQ(pages.liveBlocks(), 0u) << "no page before the first allocation";
    std::vector<void*> blocks;
    for (int i = 0; i < 17; ++i) {
        void* b = znPoolAllocate(&pool);
        ASSERT_NE(b, nullptr);
        std::memset(b, 0xAB, 224);
        blocks.push_back(b);
    }
    EXPECT_EQ(pages.liveBlocks(), 2u);
    EXPECT_EQ(stats(), std::make_pair(32u, 17u));
    for (void* b : blocks) {
        znPoolDeallocate(&pool, b);
    }
    EXPECT_EQ(stats(), std::make_pair(32u, 0u));
    EXPECT_EQ(pages.liveBlocks(), 2u) << "pages stay until the pool is destructed";
}

TEST_F(ZnPoolTest, BlocksAreDistinctAlignedAndAFreedBlockIsServedNext)
{
    build(100);
    void* a = znPoolAllocate(&pool);
    void* b = znPoolAllocate(&pool);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % hostWord, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % hostWord, 0u);
    EXPECT_GE(static_cast<char*>(b) - static_cast<char*>(a), 100);
    znPoolDeallocate(&pool, a);
    // A freed block is the next one handed out: last in, first out.
    EXPECT_EQ(znPoolAllocate(&pool), a);
    znPoolDeallocate(&pool, a);
    znPoolDeallocate(&pool, b);
    // Deallocating null is accepted and changes no counts.
    znPoolDeallocate(&pool, nullptr);
    EXPECT_EQ(stats().second, 0u);
}

TEST_F(ZnPoolTest, ExhaustedPageAllocatorGivesNullAndChangesNothing)
{
    build(64);
    // The page allocation fails, so null is returned and the statistics still show no blocks; once
    // failures are off, a page is obtained normally.
    pages.failAfter(0);
    EXPECT_EQ(znPoolAllocate(&pool), nullptr);
    EXPECT_EQ(stats(), std::make_pair(0u, 0u));
    pages.failAfter(-1);
    EXPECT_NE(znPoolAllocate(&pool), nullptr);
}

TEST_F(ZnPoolTest, ReserveAddsWholePagesUpFront)
{
    build(224);
    znPoolReserve(&pool, 0);
    EXPECT_EQ(pages.liveBlocks(), 0u);
    // Reserving 17 blocks rounds up to whole pages: two pages and 32 free blocks.
    znPoolReserve(&pool, 17);
    EXPECT_EQ(pages.liveBlocks(), 2u);
    EXPECT_EQ(stats(), std::make_pair(32u, 0u));
    std::vector<void*> blocks;
    for (int i = 0; i < 32; ++i) {
        blocks.push_back(znPoolAllocate(&pool));
    }
    EXPECT_EQ(pages.allocations(), 2u) << "reserved blocks need no new page";
    for (void* b : blocks) {
        znPoolDeallocate(&pool, b);
    }
}

struct CallbackLog {
    std::vector<void*> constructed;
    std::vector<void*> destructed;
};

void recordConstruct(void* block, void* data)
{
    static_cast<CallbackLog*>(data)->constructed.push_back(block);
}

void recordDestruct(void* block, void* data)
{
    static_cast<CallbackLog*>(data)->destructed.push_back(block);
}

TEST_F(ZnPoolTest, CallbacksRunOnEveryBlockHandedOutAndGivenBack)
{
    CallbackLog log;
    build(32, recordConstruct, recordDestruct, &log);
    void* a = znPoolAllocate(&pool);
    void* b = znPoolAllocate(&pool);
    znPoolDeallocate(&pool, a);
    // The construct callback runs on each block handed out, in order, and the destruct callback on
    // each block given back, both with the pool's data pointer.
    EXPECT_EQ(log.constructed, (std::vector<void*>{a, b}));
    EXPECT_EQ(log.destructed, (std::vector<void*>{a}));
    znPoolDeallocate(&pool, b);
}

TEST_F(ZnPoolTest, ConstructByBlocksPerPage)
{
    // The fixture's pool is only value-initialised here; it is destructed, then rebuilt with a
    // block count instead of a page size.
    znPoolDestruct(&pool);
    znPoolConstructByBlocks(&pool, 48, 5, nullptr, nullptr, nullptr, pages.get());
    EXPECT_EQ(pool.blocksPerPage, 5u);
    // The page is five real blocks plus four words of overhead, so six allocations need two pages.
    EXPECT_EQ(pool.pageSize, 5 * pool.realBlockSize + 4 * hostWord);
    for (int i = 0; i < 6; ++i) {
        znPoolAllocate(&pool);
    }
    EXPECT_EQ(pages.liveBlocks(), 2u);
}

TEST_F(ZnPoolTest, DumpPrintsEveryPageWordByWord)
{
    build(8);
    void* a = znPoolAllocate(&pool);
    ::testing::internal::CaptureStdout();
    znPoolDump(&pool);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("\n<<<<<<<<<<<<<<<<<<<<<<<<Page>>>>>>>>>>>>>>>>>>>>>>>>>>>\n", 0), 0u);
    char first[32];
    // The first data line starts with the first page's address in upper-case hex, formatted here
    // with %lX.
    std::snprintf(first, sizeof first, "\n%lX: ", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pool.pages)));
    EXPECT_NE(out.find(first), std::string::npos);
    // The guard value appears among the dumped words.
    EXPECT_NE(out.find("C0DEC0DE"), std::string::npos);
    // Every line after the marker: address, colon, eight words; the last
    // line holds what is left of a page that is not a multiple of 32 bytes.
    const size_t words = pool.pageSize / 4;
    size_t lines = 0;
    // The search starts after the leading newline, so the first position found ends the marker
    // line and each line after it is checked.
    size_t pos = out.find('\n', 1);
    while (pos != std::string::npos) {
        const size_t next = out.find('\n', pos + 1);
        const std::string line = out.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1);
        // Each line has eight words, or the remainder on the last, and each word takes 9
        // characters after the colon; a 256-byte page is 64 words, so 8 full lines, matching
        // (words + 7) / 8.
        const size_t lineWords = std::min<size_t>(8, words - std::min(words, 8 * lines));
        EXPECT_EQ(line.size(), line.find(':') + 1 + lineWords * 9) << line;
        ++lines;
        pos = next;
    }
    EXPECT_EQ(lines, (words + 7) / 8);
    znPoolDeallocate(&pool, a);
}

TEST_F(ZnPoolTest, SharedByThreads)
{
    build(40);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each of the 4 threads holds at most 8 blocks at once, so at most 32 are in use together,
        // and the total may exceed that by at most one page of blocks.
        threads.emplace_back([this] {
            for (int round = 0; round < 200; ++round) {
                void* held[8];
                for (void*& b : held) {
                    b = znPoolAllocate(&pool);
                    std::memset(b, round, 40);
                }
                for (void* b : held) {
                    znPoolDeallocate(&pool, b);
                }
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(stats().second, 0u);
    EXPECT_LE(stats().first, 32u + pool.blocksPerPage);
}

using ZnPoolDeathTest = ZnPoolTest;

TEST_F(ZnPoolDeathTest, WritingOnePastTheBlockIsCaughtAtTheFirstGuard)
{
    build(64);
    auto* block = static_cast<unsigned char*>(znPoolAllocate(&pool));
    // Flips the first byte after the 64 usable bytes, where the trailing guard lies; deallocation
    // asserts on that guard and the child process aborts.
    block[64] ^= 0xFF;
    EXPECT_DEATH(znPoolDeallocate(&pool, block),
                 "core/memory/znpool.cpp:[0-9]+: znPoolDeallocate: Assertion "
                 "`\\(\\(ZnAllocBlock\\*\\)\\(\\(char\\*\\)ptr \\+ p->realBlockSize\\)\\)->guard == 0xC0DEC0DE' "
                 "failed\\.");
    // Restoring the byte lets the block be freed normally in this process before TearDown
    // destructs the pool.
    block[64] ^= 0xFF;
    znPoolDeallocate(&pool, block);
}

TEST_F(ZnPoolDeathTest, AnOverwrittenOwnGuardIsCaughtAtTheSecondGuard)
{
    build(64);
    auto* block = static_cast<unsigned char*>(znPoolAllocate(&pool));
    // sizeof(ZnAllocBlock) bytes before the block starts its own guard; corrupting it passes the
    // first check and fails the second assertion.
    unsigned char* guard = block - sizeof(ZnAllocBlock);
    guard[0] ^= 0xFF;
    EXPECT_DEATH(znPoolDeallocate(&pool, block),
                 "znPoolDeallocate: Assertion `\\(\\(ZnAllocBlock\\*\\)ptr\\)->guard == 0xC0DEC0DE' failed\\.");
    guard[0] ^= 0xFF;
    znPoolDeallocate(&pool, block);
}

#ifdef ZN_MEM_POISONING

// Pages from one fixed buffer, handed out again as soon as they come back, as
// a parent allocator that knows nothing of the sanitizer would.
class OneBufferAlloc {
public:
    // One 4096-byte buffer is the whole page supply: a request made while it is out fails, and a
    // released page is handed out again at once.
    static constexpr uint32_t size = 4096;
    OneBufferAlloc() { znAllocConstruct(&alloc_, this, sizeof buffer_, allocate, release); }
    ZnAlloc* get() { return &alloc_; }
    unsigned char* buffer() { return buffer_; }

private:
    static void* allocate(void* context, uint32_t)
    {
        auto* self = static_cast<OneBufferAlloc*>(context);
        // exchange marks the buffer taken and returns the old flag, so only a request made while
        // the buffer is free gets it.
        return std::exchange(self->taken_, true) ? nullptr : self->buffer_;
    }
    static void release(void* context, uint32_t, void*) { static_cast<OneBufferAlloc*>(context)->taken_ = false; }

    ZnAlloc alloc_{};
    bool taken_ = false;
    alignas(16) unsigned char buffer_[size];
};

unsigned char readByte(const void* block, uint32_t offset)
{
    // Reading through a volatile pointer keeps the read in the program, so the sanitizer sees it.
    return static_cast<const volatile unsigned char*>(block)[offset];
}

// PoolBlock frees a pool block; PieceOfALiveBigBlock frees a piece while another piece keeps its
// big block in use; LonePiece frees the only piece, so its big block goes back too.
enum class FreedFrom { PoolBlock, PieceOfALiveBigBlock, LonePiece };

struct FreedReadCase {
    const char* name;
    FreedFrom from;
    uint32_t offset;
};

// A block's memory stays with its pool after the free; reading it then is
// reported as a read of freed heap would be, and the block handed out again
// is whole.
TEST(ZnPoolPoisonDeathTest, AFreedBlockReadsAsFreedUntilHandedOutAgain)
{
    zntest::useThreadsafeDeathTests();
    constexpr uint32_t n = 100;
    const FreedReadCase cases[] = {
        {"first byte of a pool block", FreedFrom::PoolBlock, 0},
        {"last byte of a pool block", FreedFrom::PoolBlock, n - 1},
        {"piece of a big block that lives on", FreedFrom::PieceOfALiveBigBlock, 0},
        {"last piece of a big block", FreedFrom::LonePiece, n - 1},
    };
    for (const FreedReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        OneBufferAlloc pages;
        ZnPool pool;
        znPoolConstruct(&pool, n, OneBufferAlloc::size, nullptr, nullptr, nullptr, pages.get());
        ZnPoolAllocator pieces;
        // This piece allocator has no parent; each request here, 16 or 100 bytes, is carved from
        // its big blocks.
        znPoolAllocatorConstruct(&pieces, 8192, nullptr);
        const bool fromPool = c.from == FreedFrom::PoolBlock;
        auto allocate = [&] { return fromPool ? znPoolAllocate(&pool) : znPoolAllocatorAllocate(&pieces, n); };
        auto release = [&](void* b) {
            if (fromPool) {
                znPoolDeallocate(&pool, b);
            } else {
                znPoolAllocatorDeallocate(&pieces, n, b);
            }
        };
        // keeper is a second piece that keeps the big block in use after the piece under test is
        // freed.
        void* keeper = c.from == FreedFrom::PieceOfALiveBigBlock ? znPoolAllocatorAllocate(&pieces, 16) : nullptr;

        void* block = allocate();
        ASSERT_NE(block, nullptr);
        std::memset(block, 0x5A, n);
        release(block);
        // Reading the freed bytes, at either end, is reported as use-after-poison in the child
        // process.
        EXPECT_DEATH(readByte(block, c.offset), "AddressSanitizer: use-after-poison");

        void* again = allocate();
        ASSERT_NE(again, nullptr);
        if (c.from != FreedFrom::PieceOfALiveBigBlock) {
            EXPECT_EQ(again, block) << "pool blocks and big blocks are served last in, first out";
        }
        std::memset(again, 0xA5, n);
        // The block handed out again must be readable over all n bytes.
        for (uint32_t i = 0; i < n; ++i) {
            ASSERT_EQ(readByte(again, i), 0xA5) << i;
        }
        release(again);
        if (keeper != nullptr) {
            znPoolAllocatorDeallocate(&pieces, 16, keeper);
        }
        znPoolAllocatorDestruct(&pieces);
        znPoolDestruct(&pool);
        std::memset(pages.buffer(), 0, OneBufferAlloc::size); // the page went back whole
    }
}

#endif

class ZnPoolAllocatorTest : public ::testing::Test {
protected:
    CountingAlloc parent;
    ZnPoolAllocator allocator{};
    // Big blocks of 8192 bytes; pieces larger than largestSmall go to the counting parent.
    void SetUp() override { znPoolAllocatorConstruct(&allocator, 8192, parent.get()); }
    void TearDown() override { znPoolAllocatorDestruct(&allocator); }
    // Number of big blocks currently in use by the allocator.
    uint32_t bigBlocksInUse()
    {
        uint32_t total = 0;
        uint32_t inUse = 0;
        znPoolStatistics(&allocator.bigBlocks, &total, &inUse);
        return inUse;
    }
};

TEST_F(ZnPoolAllocatorTest, TheLargestSmallRequestIsCarvedAndOneMoreGoesToTheParent)
{
    const uint32_t largest = 8192 - 3 * hostWord; // 8180 on the unit
    ASSERT_EQ(allocator.largestSmall, largest);

    // The largest small request is carved without touching the parent; one byte more goes to the
    // parent, and deallocation routes it back there by the size passed.
    void* carved = znPoolAllocatorAllocate(&allocator, largest);
    ASSERT_NE(carved, nullptr);
    EXPECT_EQ(parent.allocations(), 0u);
    EXPECT_EQ(bigBlocksInUse(), 1u);
    std::memset(carved, 0x5A, largest);

    void* passed = znPoolAllocatorAllocate(&allocator, largest + 1);
    ASSERT_NE(passed, nullptr);
    EXPECT_EQ(parent.liveBlocks(), 1u);
    znPoolAllocatorDeallocate(&allocator, largest + 1, passed); // CountingAlloc checks the size
    EXPECT_EQ(parent.liveBlocks(), 0u);

    znPoolAllocatorDeallocate(&allocator, largest, carved);
    EXPECT_EQ(bigBlocksInUse(), 0u);
}

TEST_F(ZnPoolAllocatorTest, TwoPiecesShareABigBlockThatReturnsAtTheSecondFree)
{
    auto* a = static_cast<char*>(znPoolAllocatorAllocate(&allocator, 100));
    auto* b = static_cast<char*>(znPoolAllocatorAllocate(&allocator, 100));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Pieces are laid out back to back: 100 rounded up to a word, then one word of back pointer,
    // so on an 8-byte host b − a = 104 + 8 = 112.
    EXPECT_EQ(b - a, static_cast<ptrdiff_t>((100 + hostWord - 1) / hostWord * hostWord + hostWord))
        << "100 raised to a word, then the back pointer";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % hostWord, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % hostWord, 0u);
    EXPECT_EQ(bigBlocksInUse(), 1u);
    znPoolAllocatorDeallocate(&allocator, 100, a);
    EXPECT_EQ(bigBlocksInUse(), 1u);
    znPoolAllocatorDeallocate(&allocator, 100, b);
    EXPECT_EQ(bigBlocksInUse(), 0u);
    // When the second piece returns, the big block goes back and current becomes null.
    EXPECT_EQ(allocator.current, nullptr);
    EXPECT_EQ(parent.allocations(), 0u);
}

TEST_F(ZnPoolAllocatorTest, AFullBigBlockLivesOnUntilItsPiecesAreFreed)
{
    // Two 4000-byte pieces fit in one big block; the third does not fit in what is left, so a
    // second big block becomes current.
    const uint32_t piece = 4000;
    void* first = znPoolAllocatorAllocate(&allocator, piece);
    void* second = znPoolAllocatorAllocate(&allocator, piece);
    EXPECT_EQ(bigBlocksInUse(), 1u);
    void* third = znPoolAllocatorAllocate(&allocator, piece); // does not fit the rest of the first
    EXPECT_EQ(bigBlocksInUse(), 2u);
    znPoolAllocatorDeallocate(&allocator, piece, first);
    znPoolAllocatorDeallocate(&allocator, piece, second);
    // Freeing the first two pieces releases the full first big block, while the third piece keeps
    // the current one.
    EXPECT_EQ(bigBlocksInUse(), 1u);
    EXPECT_NE(allocator.current, nullptr) << "the block being carved stays current";
    znPoolAllocatorDeallocate(&allocator, piece, third);
    EXPECT_EQ(bigBlocksInUse(), 0u);
}

TEST(ZnPoolAllocator, WithoutAParentLargeRequestsFail)
{
    ZnPoolAllocator allocator;
    znPoolAllocatorConstruct(&allocator, 256, nullptr);
    // With 256-byte big blocks and no parent, a 1000-byte request has nowhere to go and returns
    // null, while 16 bytes are still carved.
    EXPECT_EQ(znPoolAllocatorAllocate(&allocator, 1000), nullptr);
    void* small = znPoolAllocatorAllocate(&allocator, 16);
    EXPECT_NE(small, nullptr);
    znPoolAllocatorDeallocate(&allocator, 16, small);
    znPoolAllocatorDestruct(&allocator);
}

TEST(ZnPoolAllocator, ServesAsAnAllocatorRecordAcrossThreads)
{
    ZnPoolAllocator allocator;
    znPoolAllocatorConstruct(&allocator, 8192);
    ZnAlloc alloc;
    // Wraps the pool allocator as a ZnAlloc, so callers use znAllocAllocate and znAllocDeallocate.
    ASSERT_EQ(znPoolAllocatorAllocConstruct(&alloc, &allocator), &alloc);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&alloc, t] {
            for (uint32_t i = 1; i < 300; ++i) {
                // Sizes run from 1 to 9000, so each thread mixes carved pieces with requests above
                // largestSmall; the latter succeed here, so this construction has a parent that
                // serves them.
                const uint32_t size = (i * 37 + t) % 9000 + 1;
                auto* block = static_cast<unsigned char*>(znAllocAllocate(&alloc, size));
                ASSERT_NE(block, nullptr);
                std::memset(block, t, size);
                znAllocDeallocate(&alloc, size, block);
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    uint32_t total = 0;
    uint32_t inUse = 0;
    znPoolStatistics(&allocator.bigBlocks, &total, &inUse);
    // With every piece freed on every thread, no big block is left in use.
    EXPECT_EQ(inUse, 0u);
    znPoolAllocatorDestruct(&allocator);
}

} // namespace
