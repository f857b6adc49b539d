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
// transform path, and every stored result, depends on these exact values.
//
// The vectorised transform keeps its data split into runs of eight real parts followed by the
// eight imaginary parts, and reads its twiddles in the same form, copied (not recomputed) from
// the tables above; w_i[k] is entry 2k of level i's tables:
//  - split of level e (e >= 3): per run of eight k, cos w_e[k..k+7], then sin w_e[k..k+7];
//  - radix8 of level e (e >= 5, pass start d = e - 2, h = 2^d): per run of eight k, the seven
//    twiddles w_d[k], w_{d+1}[k], w_{d+1}[k + h], w_e[k], w_e[k + h], w_e[k + 2h], w_e[k + 3h]
//    of the three-level pass, each as eight cosines then eight sines.
void Repack(FFTCache::TwiddleLevel& table, const FFTCache::TwiddleLevel* below, const FFTCache::TwiddleLevel* twoBelow,
            int level) {
    auto put = [](float*& out, const FFTCache::TwiddleLevel& source, std::size_t k0) {
        for (std::size_t k = k0; k < k0 + 8; ++k) {
            *out++ = source.cos[2 * k];
        }
        for (std::size_t k = k0; k < k0 + 8; ++k) {
            *out++ = source.sin[2 * k];
        }
    };
    if (level >= 3) {
        const std::size_t count = std::size_t{1} << level;
        table.split.resize(2 * count);
        float* out = table.split.data();
        for (std::size_t k0 = 0; k0 < count; k0 += 8) {
            put(out, table, k0);
        }
    }
    if (level >= 5) {
        const std::size_t h = std::size_t{1} << (level - 2);
        table.radix8.resize(h * 14);
        float* out = table.radix8.data();
        const FFTCache::TwiddleLevel* source[7] = {twoBelow, below, below, &table, &table, &table, &table};
        const std::size_t offset[7] = {0, 0, h, 0, h, 2 * h, 3 * h};
        for (std::size_t k0 = 0; k0 < h; k0 += 8) {
            for (int j = 0; j < 7; ++j) {
                put(out, *source[j], k0 + offset[j]);
            }
        }
    }
}

std::shared_ptr<const FFTCache::TwiddleLevel> MakeTwiddles(int level, const FFTCache::TwiddleLevel* below,
                                                           const FFTCache::TwiddleLevel* twoBelow) {
    auto table = std::make_shared<FFTCache::TwiddleLevel>();
    const std::size_t length = std::size_t{2} << level;
    table->cos.resize(length);
    table->sin.resize(length);
    const float step = -3.1415927f / static_cast<float>(length);
    for (std::size_t j = 0; j < length; j += 2) {
        const float angle = step * static_cast<float>(j);
        const float c = static_cast<float>(std::cos(static_cast<double>(angle)));
        const float s = static_cast<float>(std::sin(static_cast<double>(angle)));
        table->cos[j] = c;
        table->cos[j + 1] = c;
        table->sin[j] = s;
        table->sin[j + 1] = s;
    }
    Repack(*table, below, twoBelow, level);
    return table;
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
    for (int i = 0; i < levels; ++i) {
        shared.refcounts[i].fetch_add(1);
        if (!shared.tables[i]) {
            shared.tables[i] = MakeTwiddles(i, i >= 1 ? shared.tables[i - 1].get() : nullptr,
                                            i >= 2 ? shared.tables[i - 2].get() : nullptr);
        }
        twiddles[i] = shared.tables[i];
        if (globalScratch && shared.globalEven[i].empty()) {
            shared.globalEven[i].assign(std::size_t{1} << i, Complex{});
            shared.globalOdd[i].assign(std::size_t{1} << i, Complex{});
        }
    }
    if (globalScratch && shared.globalWork[levels].empty()) {
        shared.globalWork[levels].assign((std::size_t{1} << levels) + WorkSlack, Complex{});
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

const float* FFTCache::Cos(int level) const {
    CheckLevel(level);
    return twiddles[level] ? twiddles[level]->cos.data() : nullptr;
}

const float* FFTCache::Sin(int level) const {
    CheckLevel(level);
    return twiddles[level] ? twiddles[level]->sin.data() : nullptr;
}

const float* FFTCache::Split(int level) const {
    CheckLevel(level);
    return twiddles[level] && !twiddles[level]->split.empty() ? twiddles[level]->split.data() : nullptr;
}

const float* FFTCache::Radix8(int level) const {
    CheckLevel(level);
    return twiddles[level] && !twiddles[level]->radix8.empty() ? twiddles[level]->radix8.data() : nullptr;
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

ThreadSafeFFTCache::ThreadSafeFFTCache(int size) : FFTCache(size, OwnScratch{}) {
    for (int i = 0; i < LevelCount(); ++i) {
        even[i].assign(std::size_t{1} << i, Complex{});
        odd[i].assign(std::size_t{1} << i, Complex{});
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
