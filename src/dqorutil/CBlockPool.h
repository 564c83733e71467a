// Pool of fixed-size blocks with one bit of bookkeeping per block. Pages come from a parent pool (one
// parent block is one page) or, for pages of 2 MiB and more, are regions of their own in which each
// block takes memory only while it is in use.
//
// Page layout: next free page (pointer), previous free page (pointer), blocks in use (16 bits), the
// cache that lends from the page (16 bits, 0 none), the allocation bitmap (bit i of byte j is block
// 8j + i), one state byte per block (free, lent: taken from the pool by a cache in front of it and not
// yet handed to a caller, or in use by a caller), then the blocks from the first-block offset on; when
// the blocks leave room at the page's end, the state bytes lie there instead (see StateBytes). The
// states are bytes, not bits, so that a cache reads and writes them with plain loads and stores: a
// locked read-modify-write on every allocation cost more than the rest of the allocation. With big
// pages the header takes whole block-sized slots at the start of the region.
#pragma once

#include <atomic>
#include <cstdint>

#include "dqorutil/AsanPoison.h"
#include "dqorutil/CDynArray.h"
#include "dqorutil/HeapAddressMap.h"
#include "dqorutil/CSyncLock.h"

class CBlockPool : public CSyncLock {
public:
    // A parent is only used with pages smaller than 2 MiB. Without one, the program heap's carrier pool
    // of the same page size is taken (4096, 16384 or 65536 bytes).
    CBlockPool(uint32_t blockSize, int lockKind, uint32_t pageSize, CBlockPool* parent = nullptr,
               bool markParentDedicated = false, bool pageListOnProcessHeap = false);
    ~CBlockPool() override;

    void* Alloc();
    // Blocks that are not block starts of this pool, or not in use, are ignored.
    void Free(void* block);
    // Whether the address lies in one of this pool's pages.
    bool Contains(const void* address);
    // Whether the address is the start of one of this pool's blocks in use.
    bool HoldsBlock(const void* address);

    uint32_t BlockSize() const { return m_blockSize; }
    uint32_t PageSize() const { return m_pageSize; }
    uint32_t BlocksPerPage() const { return m_blocksPerPage; }
    bool IsDedicated() const { return m_dedicated; }
    uint32_t PageCount();
    // Checks every page header against its bitmap and the free-page list against the page list.
    bool IsConsistent();

    // The program heap names the owner of this pool's regions or pages in its address map.
    void SetAddressTags(uint8_t regionOwner, uint8_t pageClass);

    // Emptied pages the pool keeps, committed and still the parent's blocks, for its next new pages,
    // so that a pool whose use goes up and down around a page boundary does not hand its page back and
    // forth (none by default; only pages taken from a parent are kept). A page kept is no page of the
    // pool: it holds no block, is not counted and not in the page list.
    void SetSparePageLimit(uint32_t pages);
    uint32_t SparePageCount();
    // Hands every kept page back to the parent; answers their bytes.
    size_t ReleaseSparePages();
    // With big pages a freed block is given back to the system at once, a system call that also stops
    // every core running the program for its translation caches; a carrier whose pages (other pools'
    // pages) come and go keeps up to this many freed blocks committed instead (none by default), for its
    // next allocations. A page whose blocks are all free gives its kept ones back with it.
    void SetKeptBlockLimit(uint32_t blocks);
    uint32_t KeptBlockCount();
    // Gives every kept block back to the system; answers their bytes.
    size_t ReleaseKeptBlocks();

    // Lending, for a cache of free blocks in front of the pool (the program heap's per-thread caches).
    // A lent block is in use as far as pages and counts go, so its page stays, but it is no caller's:
    // Free and HoldsBlock treat it as free. Only pools whose pages are parent blocks aligned to the page
    // size lend, so that a block's page is found from its address alone.
    bool CanLend() const { return m_canLend; }
    // Takes up to count blocks, lent; answers how many. owner (1 to 65535; callers on different threads
    // pass different ones) names the cache: a page with free blocks that another cache lends from is
    // passed over while there are others, so that a thread's blocks, their lent bits and the frees it
    // gives back stay on pages of its own instead of cache lines every core writes.
    static constexpr uint32_t kMaxOwner = 65535;
    uint32_t LendBlocks(void** out, uint32_t count, uint32_t owner = 0);
    // The lent block goes to a caller. Needs no lock: the lent bit is the cache's own, and the page
    // cannot go while the block is in use.
    void Unlend(void* block) {
        char* p = static_cast<char*>(block);
        char* page = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(m_pageSize - 1));
        SetLent(page, BlockIndex(uintptr_t(p - page - m_firstBlock)), false);
    }
    // A block a caller frees through the cache becomes the cache's again, lent, if Free would accept it
    // (a block start of this pool, in use, not lent); answers whether it did. Takes no lock, so the
    // cache's frees cost no more than its allocations: the block's page is found from its address (only
    // pools whose pages the program heap tags, see SetAddressTags), the bitmap is written only under the
    // lock, and while the block is in use its page stays. Two threads freeing one block at the same
    // moment is the callers' own race, as with any allocator.
    bool ClaimFreed(void* block) {
        char* page = nullptr;
        uint32_t k = 0;
        if (!FindTaggedPage(block, &page, &k)) return false;
        // Free, or lent already (freed twice, or a block a cache holds): nothing to take.
        std::atomic_ref<uint8_t> state(StateBytes(page)[k]);
        if (state.load(std::memory_order_acquire) != kBlockInUse) return false;
        state.store(kBlockLent, std::memory_order_release);
        asanpoison::Poison(block, m_blockSize);
        return true;
    }
    // Whether the address is a block start on one of the pool's live pages (tagged lending pools only);
    // says nothing of the block's state. Takes no lock.
    bool IsBlockStart(const void* address) const {
        char* page = nullptr;
        uint32_t k = 0;
        return FindTaggedPage(address, &page, &k);
    }
    // Returns lent blocks to the pool; owner names the cache that gives them back (0 none).
    void ReturnLent(void* const* blocks, uint32_t count, uint32_t owner = 0);

private:
    struct PageHeader {
        char* next;
        char* prev;
        uint16_t used;
        uint16_t owner; // the cache lending from the page (LendBlocks), 0 none
    };
    // The page a cache lends from next (caller holds the lock), or null.
    char* PageToLend(uint32_t owner);
    static constexpr uint32_t kBitmapOffset = sizeof(PageHeader);

    static PageHeader* Header(char* page) { return reinterpret_cast<PageHeader*>(page); }
    static uint8_t* Bitmap(char* page) { return reinterpret_cast<uint8_t*>(page) + kBitmapOffset; }
    // One state byte per block mirrors the bitmap and tells the lent blocks apart from the callers': it is
    // read and written without the lock by the cache that holds or frees the block.
    // Kept: free, but left committed (big pages, SetKeptBlockLimit).
    enum BlockStateValue : uint8_t { kBlockFree = 0, kBlockLent = 1, kBlockInUse = 2, kBlockKept = 3 };
    // Pages are aligned to their size, so the same offset in every page falls into the same few sets
    // of the processor's caches: with the state bytes in the header, a thread's dozens of 64 KiB pages
    // fought over two sets of the second-level cache and most frees missed it. Where the blocks leave
    // room at the end of the page, the state bytes lie there instead, on one of up to 16 lines chosen
    // by the page's address (its colour); the header's room for them is left unused.
    uint8_t* StateBytes(char* page) const {
        const uint32_t colour = uint32_t(reinterpret_cast<uintptr_t>(page) >> m_pageShift) & m_colourMask;
        return reinterpret_cast<uint8_t*>(page) + m_stateOffset + colour * kColourStep;
    }
    uint8_t BlockState(char* page, uint32_t k) const {
        return std::atomic_ref<uint8_t>(StateBytes(page)[k]).load(std::memory_order_acquire);
    }
    void SetBlockState(char* page, uint32_t k, uint8_t state) const {
        std::atomic_ref<uint8_t>(StateBytes(page)[k]).store(state, std::memory_order_release);
    }
    uint32_t BlockIndex(uintptr_t offset) const {
        return m_blockShift ? uint32_t(offset >> m_blockShift) : uint32_t(offset / m_blockSize);
    }
    uint32_t BitmapBytes() const { return (m_blocksPerPage + 7) / 8; }
    bool IsLent(char* page, uint32_t k) const { return BlockState(page, k) == kBlockLent; }
    void SetLent(char* page, uint32_t k, bool on) const { SetBlockState(page, k, on ? kBlockLent : kBlockInUse); }
    // Frees block k of one of the pool's pages; the caller has checked that it is in use or lent.
    void FreeLocated(char* page, uint32_t k);
    char* BlockAddress(char* page, uint32_t k) const { return page + m_firstBlock + size_t(k) * m_blockSize; }

    void ComputeGeometry();
    char* NewPage();
    char* TakeSparePage();
    void ReleasePage(uint32_t index);
    void GiveBackPage(char* page);
    size_t DecommitKept(char* page);
    void* TakeBlock(char* page);
    void PushFree(char* page);
    void Unlink(char* page);
    // Index of the first page above the address: the page before it is the one that may contain it.
    uint32_t UpperPage(const void* address) const;
    bool ContainsLocked(const void* address);
    // The page index and block number of a block start, or false.
    bool LocateBlock(const void* block, uint32_t* index, uint32_t* k);
    // The page and block number of a block start from its address alone (tagged lending pools). A page
    // the program heap tags is one of this pool's live pages exactly while the tag stands: it is set
    // before the page is first lent from and cleared before the page goes.
    bool FindTaggedPage(const void* block, char** page, uint32_t* k) const {
        if (!m_canLend || m_pageClass == 0 || heapmap::PageClassOf(block) != m_pageClass) return false;
        const uintptr_t a = reinterpret_cast<uintptr_t>(block);
        char* p = reinterpret_cast<char*>(a & ~uintptr_t(m_pageSize - 1));
        const uintptr_t first = reinterpret_cast<uintptr_t>(p) + m_firstBlock;
        if (a < first) return false;
        const uintptr_t offset = a - first;
        const uint32_t n = BlockIndex(offset);
        if (n >= m_blocksPerPage || uintptr_t(n) * m_blockSize != offset) return false;
        *page = p;
        *k = n;
        return true;
    }
    // The bitmap is the lock holder's: it finds a free block quickly, the state bytes say the rest.
    static bool InUse(char* page, uint32_t k) { return (Bitmap(page)[k / 8] & (1u << (k % 8))) != 0; }
    static void SetInUse(char* page, uint32_t k, bool on) {
        const uint8_t bit = uint8_t(1u << (k % 8));
        Bitmap(page)[k / 8] = on ? uint8_t(Bitmap(page)[k / 8] | bit) : uint8_t(Bitmap(page)[k / 8] & ~bit);
    }

    // Read on every allocation and free through a cache, without the lock: set at construction, and on
    // the first line of a pool that starts on one (the program heap's do), apart from what the lock
    // holder writes below. With the free-page list's head beside them, every batch another thread lent
    // or gave back cost each thread's next allocation and free a miss on the pool.
    CBlockPool* m_parent;
    uint32_t m_blockSize;
    uint32_t m_pageSize;
    uint32_t m_blocksPerPage = 0;
    uint32_t m_firstBlock = 0;
    uint32_t m_stateOffset = 0; // of colour 0
    static constexpr uint32_t kColourStep = 64;
    static constexpr uint32_t kMaxColours = 16;
    uint32_t m_colourMask = 0;
    uint8_t m_pageShift = 0;
    uint8_t m_blockShift = 0; // log2 of the block size when it is a power of two, else 0
    bool m_bigPages;
    bool m_dedicated = false;
    bool m_canLend = false;
    uint8_t m_regionOwner = 0;
    uint8_t m_pageClass = 0;

    CDynArray<char*> m_pages;
    char* m_freePages = nullptr;
    // Emptied pages kept for reuse, linked through their headers' next field.
    char* m_sparePages = nullptr;
    uint32_t m_spareCount = 0;
    uint32_t m_spareLimit = 0;
    uint32_t m_keptCount = 0;
    uint32_t m_keptLimit = 0;
    // The page a block was last searched for on, and the bitmap byte the search stopped at.
    char* m_scanPage = nullptr;
    uint32_t m_scanByte = 0;
    static constexpr uint32_t kLendHints = 8;
    char* m_lendHints[kLendHints] = {};
};
