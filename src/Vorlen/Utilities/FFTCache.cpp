#include "Vorlen/Utilities/FFTCache.h"

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <string>

namespace Vorlen::Utilities {

namespace {

// The process-wide tables. Reference counting and the creation and dropping of tables happen under
// one lock: an unlocked check-then-create could otherwise see a level that a concurrent release is
// about to drop. Transforms never take the lock; they read the tables through their cache, which
// keeps each level it covers alive.
struct SharedState {
    std::mutex lock;
    std::array<std::atomic<int>, FFTCache::Levels> refcounts{};
    std::array<std::shared_ptr<const FFTCache::TwiddleLevel>, FFTCache::Levels> tables;
    FFTCache::ScratchTable globalEven;
    FFTCache::ScratchTable globalOdd;
    std::array<FFTCache::ScratchArray, FFTCache::Levels + 1> globalWork; // by log2 of the cache size
};

SharedState& Shared() {
    static SharedState* state = new SharedState(); // never destroyed: caches may outlive statics
    return *state;
}

int Log2OfSize(int size) {
    if (size <= 0 || (size & (size - 1)) != 0) {
        throw std::invalid_argument("size: " + std::to_string(size) + " is not a positive power of two");
    }
    int n = 0;
    while ((1 << n) < size) {
        ++n;
    }
    return n;
}

// Twiddles of level i, L = 2^(i+1) entries: for even j the angle is (-pi / L) * j in single
// precision with -pi as the float -3.1415927 (-pi / L is exact, L being a power of two); its cosine
// and sine are taken in double precision and rounded to float. This choice is fixed: every
// transform path, and every stored result, depends on these exact values. w_i[k] is the twiddle of
// entry j = 2k.
//
// Level i's angle k equals the top level's angle k << (top - i): the step halves per level and
// the index doubles, both exactly, so the float products are the same. A new cache therefore
// evaluates the cosines and sines of its top level only and copies every lower level it needs
// from there.
struct Twiddle {
    float cos;
    float sin;
};

Twiddle Evaluate(int level, std::size_t k) {
    const float step = -3.1415927f / static_cast<float>(std::size_t{2} << level);
    const float angle = step * static_cast<float>(2 * k);
    return {static_cast<float>(std::cos(static_cast<double>(angle))), static_cast<float>(std::sin(static_cast<double>(angle)))};
}

// The vectorised transform keeps its data split into runs of eight real parts followed by the
// eight imaginary parts, and reads its twiddles in the same form:
//  - split of level e (e >= 3): per run of eight k, cos w_e[k..k+7], then sin w_e[k..k+7];
//  - radix8 of level e (e >= 5, pass start d = e - 2, h = 2^d): per run of eight k, the seven
//    twiddles w_d[k], w_{d+1}[k], w_{d+1}[k + h], w_e[k], w_e[k + h], w_e[k + 2h], w_e[k + 3h]
//    of the three-level pass, each as eight cosines then eight sines, copied from the split
//    tables of the three levels.
// Float offset of w[k]'s cosine in a split table; its sine follows 8 floats later.
std::size_t SplitOffset(std::size_t k) { return 2 * (k & ~std::size_t{7}) + (k & 7); }

Twiddle FromSplit(const FFTCache::FloatArray& split, std::size_t k) {
    const std::size_t at = SplitOffset(k);
    return {split[at], split[at + 8]};
}

void FillSplit(FFTCache::TwiddleLevel& table, int topLevel, const FFTCache::TwiddleLevel* top) {
    const std::size_t count = std::size_t{1} << table.Level();
    const int shift = topLevel - table.Level();
    table.split.resize(2 * count);
    float* out = table.split.data();
    for (std::size_t k = 0; k < count; ++k) {
        const Twiddle w = top ? FromSplit(top->split, k << shift) : Evaluate(table.Level(), k);
        out[SplitOffset(k)] = w.cos;
        out[SplitOffset(k) + 8] = w.sin;
    }
}

FFTCache::FloatArray MakeRadix8(const FFTCache::TwiddleLevel& table, const FFTCache::TwiddleLevel& below,
                                const FFTCache::TwiddleLevel& twoBelow) {
    const std::size_t h = std::size_t{1} << (table.Level() - 2);
    FFTCache::FloatArray radix8(h * 14);
    float* out = radix8.data();
    const FFTCache::FloatArray* source[7] = {&twoBelow.split, &below.split, &below.split, &table.split,
                                             &table.split,    &table.split, &table.split};
    const std::size_t offset[7] = {0, 0, h, 0, h, 2 * h, 3 * h};
    for (std::size_t k0 = 0; k0 < h; k0 += 8) {
        for (int j = 0; j < 7; ++j) {
            // Eight consecutive k (a multiple of 8 plus offset) are one run of a split table.
            const float* run = source[j]->data() + SplitOffset(k0 + offset[j]);
            for (int q = 0; q < 16; ++q) {
                *out++ = run[q];
            }
        }
    }
    return radix8;
}

void CheckLevel(int level) {
    if (level < 0 || level >= FFTCache::Levels) {
        throw std::out_of_range("level: " + std::to_string(level) + " is outside 0..29");
    }
}

} // namespace

FFTCache::FFTCache(int size) : size(size), levels(Log2OfSize(size)) { Reference(true); }

FFTCache::FFTCache(int size, OwnScratch) : size(size), levels(Log2OfSize(size)) { Reference(false); }

void FFTCache::Reference(bool globalScratch) {
    auto& shared = Shared();
    std::lock_guard guard(shared.lock);
    // The levels that exist are always 0..m-1 (every cache covers the levels from 0 up), so the
    // missing ones are m..levels-1 and all of them take their values from the new top level.
    int missing = levels;
    for (int i = 0; i < levels; ++i) {
        if (!shared.tables[i]) {
            missing = i;
            break;
        }
    }
    if (missing < levels) {
        // Level 3 and up keep their twiddles in the split form, copied from the top level's; the
        // levels below (at most four twiddles each) only have the duplicated tables.
        const int top = levels - 1;
        std::shared_ptr<FFTCache::TwiddleLevel> topTable;
        if (top >= 3) {
            topTable = std::make_shared<FFTCache::TwiddleLevel>(top);
            FillSplit(*topTable, top, nullptr);
        }
        for (int i = missing; i < levels; ++i) {
            if (shared.tables[i]) {
                continue; // cannot happen (see above); never replace a table that caches read
            }
            std::shared_ptr<FFTCache::TwiddleLevel> table = i == top && topTable ? topTable : std::make_shared<FFTCache::TwiddleLevel>(i);
            if (i >= 3 && i != top) {
                FillSplit(*table, top, topTable.get());
            }
            shared.tables[i] = std::move(table);
        }
    }
    if (globalScratch) {
        for (int i = 0; i < levels; ++i) {
            if (shared.globalEven[i].empty()) {
                shared.globalEven[i].assign(std::size_t{1} << i, Complex{});
                shared.globalOdd[i].assign(std::size_t{1} << i, Complex{});
            }
        }
        if (shared.globalWork[levels].empty()) {
            shared.globalWork[levels].assign((std::size_t{1} << levels) + WorkSlack, Complex{});
        }
    }
    // Nothing below can throw: a cache whose construction fails leaves no reference behind.
    for (int i = 0; i < levels; ++i) {
        shared.refcounts[i].fetch_add(1);
        twiddles[i] = shared.tables[i];
    }
}

FFTCache::~FFTCache() {
    auto& shared = Shared();
    std::lock_guard guard(shared.lock);
    for (int i = 0; i < levels; ++i) {
        twiddles[i].reset();
        if (shared.refcounts[i].fetch_sub(1) == 1) {
            shared.tables[i].reset();
        }
    }
}

void FFTCache::Dispose() {
    // Only a native handle would be released here, and there never is one.
    native = 0;
}

FFTCache::ScratchTable& FFTCache::Even() { return Shared().globalEven; }

FFTCache::ScratchTable& FFTCache::Odd() { return Shared().globalOdd; }

FFTCache::ScratchArray& FFTCache::Work() { return Shared().globalWork[levels]; }

void FFTCache::TwiddleLevel::Duplicate() const {
    std::call_once(duplicated, [this] {
        const std::size_t count = std::size_t{1} << level;
        FloatArray cosines(2 * count);
        FloatArray sines(2 * count);
        for (std::size_t k = 0; k < count; ++k) {
            const Twiddle w = level >= 3 ? FromSplit(split, k) : Evaluate(level, k);
            cosines[2 * k] = cosines[2 * k + 1] = w.cos;
            sines[2 * k] = sines[2 * k + 1] = w.sin;
        }
        cos = std::move(cosines);
        sin = std::move(sines);
    });
}

const float* FFTCache::TwiddleLevel::Radix8(const TwiddleLevel& below, const TwiddleLevel& twoBelow) const {
    if (level < 5) {
        return nullptr;
    }
    std::call_once(packed, [&] { radix8 = MakeRadix8(*this, below, twoBelow); });
    return radix8.data();
}

const float* FFTCache::TwiddleLevel::Cos() const {
    Duplicate();
    return cos.data();
}

const float* FFTCache::TwiddleLevel::Sin() const {
    Duplicate();
    return sin.data();
}

const float* FFTCache::Cos(int level) const {
    CheckLevel(level);
    return twiddles[level] ? twiddles[level]->Cos() : nullptr;
}

const float* FFTCache::Sin(int level) const {
    CheckLevel(level);
    return twiddles[level] ? twiddles[level]->Sin() : nullptr;
}

const float* FFTCache::Split(int level) const {
    CheckLevel(level);
    return twiddles[level] && !twiddles[level]->split.empty() ? twiddles[level]->split.data() : nullptr;
}

const float* FFTCache::Radix8(int level) const {
    CheckLevel(level);
    if (!twiddles[level] || level < 5) {
        return nullptr;
    }
    return twiddles[level]->Radix8(*twiddles[level - 1], *twiddles[level - 2]);
}

int FFTCache::ReferenceCount(int level) {
    CheckLevel(level);
    return Shared().refcounts[level].load();
}

std::shared_ptr<const FFTCache::TwiddleLevel> FFTCache::SharedTwiddles(int level) {
    CheckLevel(level);
    auto& shared = Shared();
    std::lock_guard guard(shared.lock);
    return shared.tables[level];
}

// The per-level scratch is left uninitialised: the literal recursion copies both halves into a
// level's scratch before reading it, and the vectorised transform (the production one) never uses
// it, so its pages are never even touched. The work space is zero-filled, front to back: the
// transform's first pass writes it in a scattered order, and memory first touched that way makes
// every later transform through a long-lived cache about a tenth slower (measured) than memory
// first touched in order.
ThreadSafeFFTCache::ThreadSafeFFTCache(int size) : FFTCache(size, OwnScratch{}) {
    for (int i = 0; i < LevelCount(); ++i) {
        even[i].resize(std::size_t{1} << i);
        odd[i].resize(std::size_t{1} << i);
    }
    work.assign((std::size_t{1} << LevelCount()) + WorkSlack, Complex{});
}

FFTCachePool::FFTCachePool(int size) : size(size) { Log2OfSize(size); }

FFTCachePool::~FFTCachePool() { Dispose(); }

int FFTCachePool::Size() const {
    std::lock_guard guard(lock);
    return size;
}

void FFTCachePool::SetSize(int value) {
    Log2OfSize(value);
    std::lock_guard guard(lock);
    size = value;
}

std::unique_ptr<FFTCache> FFTCachePool::Lease() {
    std::lock_guard guard(lock);
    while (!stack.empty()) {
        auto cache = std::move(stack.back());
        stack.pop_back();
        // A cache returned before the size changed would be too small (or needlessly large).
        if (cache->Size() == size) {
            return cache;
        }
    }
    return std::make_unique<ThreadSafeFFTCache>(size);
}

void FFTCachePool::Return(std::unique_ptr<FFTCache> cache) {
    if (!cache) {
        throw std::invalid_argument("cache: null");
    }
    std::lock_guard guard(lock);
    stack.push_back(std::move(cache));
}

void FFTCachePool::Dispose() {
    std::vector<std::unique_ptr<FFTCache>> released;
    {
        std::lock_guard guard(lock);
        released.swap(stack);
    }
    for (auto& cache : released) {
        cache->Dispose();
    }
}

} // namespace Vorlen::Utilities
