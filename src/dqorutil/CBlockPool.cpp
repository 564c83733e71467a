#include "dqorutil/CBlockPool.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

#include "dqorutil/AsanPoison.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/HeapAddressMap.h"
#include "platform/kernel/VirtualMemory.h"

namespace {

constexpr uint32_t kBigPageBytes = 0x200000;   // pages of 2 MiB and more are regions of their own
constexpr uint32_t kPageListGrowBy = 8;        // items
constexpr uint32_t kMaxBlocksPerPage = 0xFFFF; // the in-use count is 16 bits
constexpr uint32_t kMaxAlignment = 16;         // bytes, as the process heap gives

char* const kNotListed = reinterpret_cast<char*>(~uintptr_t(0));

uint32_t RoundUp(uint32_t n, uint32_t to) {
    return (n + to - 1) / to * to;
}

} // namespace

CBlockPool::CBlockPool(uint32_t blockSize, int lockKind, uint32_t pageSize, CBlockPool* parent,
                       bool markParentDedicated, bool pageListOnProcessHeap)
    : CSyncLock(lockKind), m_parent(nullptr), m_blockSize((blockSize + 3) & ~3u), m_pageSize(pageSize),
      m_bigPages(pageSize >= kBigPageBytes), m_pages(kPageListGrowBy) {
    if (m_blockSize == 0) m_blockSize = 4;
    m_pages.SetProcessHeap(pageListOnProcessHeap);
    m_pages.SetName("CBlockPool pages");
    if (!m_bigPages) {
        m_parent = parent ? parent : CHeap::CarrierPool(pageSize);
        // A parent whose blocks cannot hold a page is no parent.
        if (m_parent && m_parent->BlockSize() < pageSize) m_parent = nullptr;
    }
    if (markParentDedicated && m_parent) {
        CLockGuard guard(*m_parent);
        m_parent->m_dedicated = true;
    }
    // A parent with big pages hands out blocks aligned to its block size (regions start on 64 KiB).
    m_canLend = m_parent && m_parent->m_bigPages && m_parent->m_blockSize == m_pageSize &&
                std::has_single_bit(m_pageSize) && m_pageSize <= platform::kReserveGranularity;
    ComputeGeometry();
}

CBlockPool::~CBlockPool() {
    CLockGuard guard(*this);
    m_spareLimit = 0;
    while (m_pages.Count() != 0)
        ReleasePage(m_pages.Count() - 1);
    ReleaseSparePages();
    m_pages.ResetStorage();
}

void CBlockPool::ComputeGeometry() {
    // Blocks are aligned as their size allows, up to what the process heap gives.
    const uint32_t alignment = std::min(kMaxAlignment, m_blockSize & (0u - m_blockSize));
    uint32_t n = std::min(m_pageSize / m_blockSize, kMaxBlocksPerPage);
    for (;;) {
        uint32_t header = kBitmapOffset + (n + 7) / 8 + n;
        m_firstBlock = m_bigPages ? RoundUp(header, m_blockSize) : RoundUp(header, alignment);
        if (n == 0 || uint64_t(m_firstBlock) + uint64_t(n) * m_blockSize <= m_pageSize) break;
        --n;
    }
    m_blocksPerPage = n;
    m_stateOffset = kBitmapOffset + BitmapBytes();
    m_colourMask = 0;
    m_pageShift = uint8_t(std::countr_zero(m_pageSize));
    // Big pages commit only the header and the blocks in use: their end is no place for the states.
    if (!m_bigPages && n != 0 && std::has_single_bit(m_pageSize)) {
        const uint32_t tail = RoundUp(m_firstBlock + n * m_blockSize, kColourStep);
        uint32_t colours = tail + n <= m_pageSize ? (m_pageSize - tail - n) / kColourStep + 1 : 0;
        colours = std::min(colours, kMaxColours);
        if (colours >= 2) {
            colours = std::bit_floor(colours);
            m_stateOffset = tail;
            m_colourMask = colours - 1;
        }
    }
    m_blockShift = std::has_single_bit(m_blockSize) ? uint8_t(std::countr_zero(m_blockSize)) : 0;
}


void CBlockPool::SetAddressTags(uint8_t regionOwner, uint8_t pageClass) {
    CLockGuard guard(*this);
    m_regionOwner = regionOwner;
    m_pageClass = pageClass;
}

uint32_t CBlockPool::PageCount() {
    CLockGuard guard(*this);
    return m_pages.Count();
}

void* CBlockPool::Alloc() {
    CLockGuard guard(*this);
    char* page = m_freePages;
    if (page == nullptr) {
        page = NewPage();
        if (page == nullptr) return nullptr;
    }
    void* block = TakeBlock(page);
    if (block == nullptr) {
        // Only a big page whose block could not be committed gets here; a page left empty goes back.
        if (Header(page)->used == 0) ReleasePage(UpperPage(page) - 1);
        return nullptr;
    }
    if (Header(page)->used == m_blocksPerPage) Unlink(page);
    return block;
}

char* CBlockPool::NewPage() {
    if (m_blocksPerPage == 0) return nullptr;
    char* page;
    if (m_bigPages) {
        page = static_cast<char*>(CHeap::ReserveRegion(m_pageSize));
        if (!platform::VirtualCommit(page, m_firstBlock)) {
            CHeap::ReturnRegion(page);
            return nullptr;
        }
    } else if ((page = TakeSparePage()) == nullptr) {
        if (m_parent == nullptr) return nullptr;
        page = static_cast<char*>(m_parent->Alloc());
        if (page == nullptr) return nullptr;
        // The blocks stay unaddressable until they are handed out.
        asanpoison::Unpoison(page, m_pageSize);
        asanpoison::Poison(page + m_firstBlock, size_t(m_blocksPerPage) * m_blockSize);
    }
    PageHeader* h = Header(page);
    h->used = 0;
    h->owner = 0;
    std::memset(Bitmap(page), 0, BitmapBytes());
    std::memset(StateBytes(page), 0, m_blocksPerPage);
    if (page == m_scanPage) m_scanByte = 0;
    if (m_pages.Insert(&page, UpperPage(page), 1) == CDynArray<char*>::kFailed) {
        GiveBackPage(page);
        return nullptr;
    }
    if (m_regionOwner) heapmap::MarkRegion(page, m_pageSize, m_regionOwner);
    if (m_pageClass) heapmap::MarkPage(page, m_pageSize, m_pageClass);
    // Other pages may have free blocks still (they are another cache's): the new one goes first.
    PushFree(page);
    return page;
}

void CBlockPool::ReleasePage(uint32_t index) {
    char* page = m_pages[index];
    if (Header(page)->next != kNotListed) Unlink(page);
    if (m_regionOwner) heapmap::MarkRegion(page, m_pageSize, heapmap::kNoOwner);
    if (m_pageClass) heapmap::MarkPage(page, m_pageSize, 0);
    char** pages = m_pages.Data();
    std::memmove(pages + index, pages + index + 1, (m_pages.Count() - index - 1) * sizeof(char*));
    m_pages.SetCount(m_pages.Count() - 1);
    if (!m_bigPages && m_spareCount < m_spareLimit) {
        // Its blocks are all free, hence poisoned already; the header is rebuilt when it is taken.
        Header(page)->next = m_sparePages;
        m_sparePages = page;
        ++m_spareCount;
        return;
    }
    GiveBackPage(page);
}

// A page that holds no block any more goes back where it came from.
void CBlockPool::GiveBackPage(char* page) {
    if (m_bigPages) {
        DecommitKept(page);
        platform::VirtualDecommit(page, m_firstBlock);
        CHeap::ReturnRegion(page);
    } else {
        asanpoison::Unpoison(page, m_pageSize);
        m_parent->Free(page);
    }
}

size_t CBlockPool::DecommitKept(char* page) {
    size_t bytes = 0;
    for (uint32_t k = 0; m_keptCount != 0 && k < m_blocksPerPage; ++k) {
        if (BlockState(page, k) != kBlockKept) continue;
        char* block = BlockAddress(page, k);
        asanpoison::Unpoison(block, m_blockSize);
        platform::VirtualDecommit(block, m_blockSize);
        SetBlockState(page, k, kBlockFree);
        --m_keptCount;
        bytes += m_blockSize;
    }
    return bytes;
}

void CBlockPool::SetKeptBlockLimit(uint32_t blocks) {
    CLockGuard guard(*this);
    m_keptLimit = m_bigPages ? blocks : 0;
    if (m_keptCount > m_keptLimit)
        for (uint32_t i = 0; i < m_pages.Count() && m_keptCount != 0; ++i)
            DecommitKept(m_pages[i]);
}

uint32_t CBlockPool::KeptBlockCount() {
    CLockGuard guard(*this);
    return m_keptCount;
}

size_t CBlockPool::ReleaseKeptBlocks() {
    CLockGuard guard(*this);
    size_t bytes = 0;
    for (uint32_t i = 0; i < m_pages.Count() && m_keptCount != 0; ++i)
        bytes += DecommitKept(m_pages[i]);
    return bytes;
}

char* CBlockPool::TakeSparePage() {
    char* page = m_sparePages;
    if (page == nullptr) return nullptr;
    m_sparePages = Header(page)->next;
    --m_spareCount;
    return page;
}

void CBlockPool::SetSparePageLimit(uint32_t pages) {
    CLockGuard guard(*this);
    m_spareLimit = m_bigPages ? 0 : pages;
    while (m_spareCount > m_spareLimit)
        GiveBackPage(TakeSparePage());
}

uint32_t CBlockPool::SparePageCount() {
    CLockGuard guard(*this);
    return m_spareCount;
}

size_t CBlockPool::ReleaseSparePages() {
    CLockGuard guard(*this);
    const size_t bytes = size_t(m_spareCount) * m_pageSize;
    while (m_spareCount != 0)
        GiveBackPage(TakeSparePage());
    return bytes;
}

void* CBlockPool::TakeBlock(char* page) {
    uint8_t* bitmap = Bitmap(page);
    const uint32_t bytes = BitmapBytes();
    // Where the last search on this page stopped: every byte before it is full.
    uint32_t j = page == m_scanPage ? m_scanByte : 0;
    // Eight bytes at a time past the full part of the page, then byte by byte.
    for (uint64_t word; j + sizeof word <= bytes; j += sizeof word) {
        std::memcpy(&word, bitmap + j, sizeof word);
        if (word != ~uint64_t(0)) break;
    }
    while (j < bytes && bitmap[j] == 0xFF)
        ++j;
    m_scanPage = page;
    m_scanByte = j;
    if (j == bytes) return nullptr;
    uint32_t bit = std::countr_zero(static_cast<unsigned>(static_cast<uint8_t>(~bitmap[j])));
    uint32_t k = j * 8 + bit;
    if (k >= m_blocksPerPage) return nullptr;
    char* block = BlockAddress(page, k);
    if (m_bigPages) {
        if (BlockState(page, k) == kBlockKept)
            --m_keptCount;
        else if (!platform::VirtualCommit(block, m_blockSize))
            return nullptr;
    }
    SetInUse(page, k, true);
    SetBlockState(page, k, kBlockInUse);
    ++Header(page)->used;
    asanpoison::Unpoison(block, m_blockSize);
    return block;
}

bool CBlockPool::LocateBlock(const void* block, uint32_t* index, uint32_t* k) {
    uint32_t upper = UpperPage(block);
    if (upper == 0) return false;
    char* page = m_pages[upper - 1];
    const char* first = page + m_firstBlock;
    const char* p = static_cast<const char*>(block);
    if (p < first) return false;
    size_t offset = size_t(p - first);
    const uint32_t n = BlockIndex(offset);
    if (n >= m_blocksPerPage || size_t(n) * m_blockSize != offset) return false;
    *index = upper - 1;
    *k = n;
    return true;
}

bool CBlockPool::HoldsBlock(const void* address) {
    if (address == nullptr) return false;
    CLockGuard guard(*this);
    uint32_t index = 0, k = 0;
    if (!LocateBlock(address, &index, &k)) return false;
    return BlockState(m_pages[index], k) == kBlockInUse;
}

// A cache keeps to pages of its own: the first of the first few pages with free blocks that it lends
// from already, else one that no cache lends from (it claims it), else a new page while fewer than that
// few are claimed by others, else the first (taken over). The bound keeps the search short and stops
// the pages of a cache whose thread has ended from growing the pool without end.
char* CBlockPool::PageToLend(uint32_t owner) {
    constexpr uint32_t kPagesLookedAt = 16;
    // The page the cache lent from last, if it still has free blocks and is the cache's: the search
    // below reads other caches' page headers, a miss each. Only a tagged pool can tell from the address
    // that a remembered page is still one of its own.
    char*& hint = m_lendHints[owner % kLendHints];
    if (owner != 0 && m_pageClass != 0 && hint && heapmap::PageClassOf(hint) == m_pageClass &&
        Header(hint)->next != kNotListed && Header(hint)->owner == owner)
        return hint;
    char* unowned = nullptr;
    uint32_t i = 0;
    for (char* page = m_freePages; page && i < kPagesLookedAt; page = Header(page)->next, ++i) {
        if (owner != 0 && Header(page)->owner == owner) return page;
        if (unowned == nullptr && Header(page)->owner == 0) unowned = page;
    }
    char* page = unowned;
    if (page == nullptr && i < kPagesLookedAt) page = NewPage();
    if (page == nullptr) page = m_freePages;
    if (page) Header(page)->owner = uint16_t(owner);
    if (owner != 0) hint = page;
    return page;
}

uint32_t CBlockPool::LendBlocks(void** out, uint32_t count, uint32_t owner) {
    if (!m_canLend) return 0;
    CLockGuard guard(*this);
    uint32_t n = 0;
    // A page found goes on lending until it is full: finding one may mean reading other caches' pages.
    while (n < count) {
        char* page = PageToLend(owner);
        if (page == nullptr) break;
        bool taken = true;
        while (n < count && Header(page)->used < m_blocksPerPage) {
            char* block = static_cast<char*>(TakeBlock(page));
            if (block == nullptr) {
                taken = false;
                break;
            }
            SetLent(page, BlockIndex(uintptr_t(block - page - m_firstBlock)), true);
            asanpoison::Poison(block, m_blockSize);
            out[n++] = block;
        }
        if (Header(page)->used == m_blocksPerPage) Unlink(page);
        if (!taken) break;
    }
    return n;
}


void CBlockPool::ReturnLent(void* const* blocks, uint32_t count, uint32_t owner) {
    CLockGuard guard(*this);
    char* ownPage = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        char* page = nullptr;
        uint32_t k = 0;
        if (m_pageClass != 0) {
            if (!FindTaggedPage(blocks[i], &page, &k)) continue;
        } else {
            uint32_t index = 0;
            if (!LocateBlock(blocks[i], &index, &k)) continue;
            page = m_pages[index];
        }
        if (!IsLent(page, k)) continue;
        if (owner != 0 && Header(page)->owner == owner) ownPage = page;
        FreeLocated(page, k);
    }
    // The cache's next batch starts on a page of its own that now has free blocks, wherever that page
    // lies in the free-page list (PageToLend checks that it still is one before using it).
    if (ownPage && m_pageClass != 0) m_lendHints[owner % kLendHints] = ownPage;
}

void CBlockPool::Free(void* block) {
    if (block == nullptr) return;
    CLockGuard guard(*this);
    uint32_t index = 0, k = 0;
    if (!LocateBlock(block, &index, &k)) return;
    char* page = m_pages[index];
    // A block freed twice would otherwise drive the count down and give back a page still in use; a
    // lent block is no caller's to free.
    if (BlockState(page, k) != kBlockInUse) return;
    FreeLocated(page, k);
}

void CBlockPool::FreeLocated(char* page, uint32_t k) {
    char* p = BlockAddress(page, k);
    SetInUse(page, k, false);
    SetBlockState(page, k, kBlockFree);
    if (page == m_scanPage && k / 8 < m_scanByte) m_scanByte = k / 8;
    PageHeader* h = Header(page);
    --h->used;
    if (m_bigPages && m_keptCount < m_keptLimit && h->used != 0) {
        SetBlockState(page, k, kBlockKept);
        ++m_keptCount;
        asanpoison::Poison(p, m_blockSize);
    } else if (m_bigPages) {
        platform::VirtualDecommit(p, m_blockSize);
    } else {
        asanpoison::Poison(p, m_blockSize);
    }
    if (h->used == 0) {
        ReleasePage(UpperPage(page) - 1);
        return;
    }
    if (h->next == kNotListed) PushFree(page);
}

bool CBlockPool::Contains(const void* address) {
    if (address == nullptr) return false;
    CLockGuard guard(*this);
    return ContainsLocked(address);
}

bool CBlockPool::ContainsLocked(const void* address) {
    if (m_parent) {
        // Lock order: this pool, then its parent.
        if (!m_parent->Contains(address)) return false;
        if (m_parent->m_dedicated) return true;
    }
    uint32_t upper = UpperPage(address);
    if (upper == 0) return false;
    const char* page = m_pages.AtOrDefault(upper - 1);
    const char* p = static_cast<const char*>(address);
    return p >= page && p < page + m_pageSize;
}

uint32_t CBlockPool::UpperPage(const void* address) const {
    const char* p = static_cast<const char*>(address);
    const char* const* pages = m_pages.Data();
    if (pages == nullptr) return 0;
    return uint32_t(std::upper_bound(pages, pages + m_pages.Count(), p,
                                     [](const char* a, const char* b) { return a < b; }) -
                    pages);
}

void CBlockPool::PushFree(char* page) {
    PageHeader* h = Header(page);
    h->prev = nullptr;
    h->next = m_freePages;
    if (m_freePages) Header(m_freePages)->prev = page;
    m_freePages = page;
}

void CBlockPool::Unlink(char* page) {
    PageHeader* h = Header(page);
    if (h->prev)
        Header(h->prev)->next = h->next;
    else
        m_freePages = h->next;
    if (h->next) Header(h->next)->prev = h->prev;
    h->next = kNotListed;
    h->prev = kNotListed;
    // A full page stays its cache's: the blocks that come back to it are mostly that cache's thread's.
    // Handed to whichever cache found it next, a page was soon lent to two caches whose threads then
    // both wrote its state bytes' line.
}

bool CBlockPool::IsConsistent() {
    CLockGuard guard(*this);
    uint32_t listed = 0;
    for (char* page = m_freePages; page; page = Header(page)->next) {
        if (++listed > m_pages.Count()) return false; // a cycle
        if (Header(page)->used >= m_blocksPerPage) return false;
    }
    uint32_t notFull = 0;
    for (uint32_t i = 0; i < m_pages.Count(); ++i) {
        char* page = m_pages[i];
        if (i > 0 && m_pages[i - 1] >= page) return false;
        uint32_t bits = 0;
        for (uint32_t j = 0; j < BitmapBytes(); ++j)
            bits += std::popcount(unsigned(Bitmap(page)[j]));
        for (uint32_t k = 0; k < m_blocksPerPage; ++k) {
            const uint8_t state = BlockState(page, k);
            const bool free = state == kBlockFree || state == kBlockKept;
            if (free == InUse(page, k) || state > kBlockKept || (state == kBlockKept && !m_bigPages))
                return false; // the state disagrees with the bitmap
        }
        const PageHeader* h = Header(page);
        if (bits != h->used || h->used == 0) return false;
        const bool isListed = h->next != kNotListed;
        if (isListed != (h->used < m_blocksPerPage)) return false;
        notFull += isListed;
    }
    uint32_t spare = 0;
    for (char* page = m_sparePages; page; page = Header(page)->next) {
        if (++spare > m_spareCount) return false;
        const uint32_t upper = UpperPage(page);
        if (upper != 0 && m_pages[upper - 1] == page) return false; // kept and in use at once
    }
    return notFull == listed && spare == m_spareCount;
}
