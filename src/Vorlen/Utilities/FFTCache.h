#pragma once
// Transform caches. A cache of size N = 2^n references the process-wide twiddle tables of levels
// 0..n-1 and serves every power-of-two transform up to N. Plain caches share one process-wide set
// of scratch arrays (so their transforms must never overlap in time); ThreadSafeFFTCache has its
// own, so separate instances may transform concurrently.
//
// Level i is the butterfly that combines two halves of 2^i values into 2^(i+1). Its twiddle table
// holds 2^(i+1) floats per part: entries 2k and 2k+1 both hold cos (resp. sin) of -pi*k/2^i, so a
// vector of interleaved (re, im) lanes can be multiplied lane by lane. The tables live as long as
// some cache covering their level lives, and are recreated on demand after that.
#include "Vorlen/Utilities/AlignedAllocator.h"
#include "Vorlen/Utilities/Complex.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Vorlen::Utilities {

class FFTCache {
public:
    static constexpr int Levels = 30;
    using ScratchArray = std::vector<Complex, AlignedAllocator<Complex>>;
    using ScratchTable = std::array<ScratchArray, Levels>;
    using FloatArray = std::vector<float, AlignedAllocator<float>>;
    // The twiddle factors of one level in the forms the transforms read (see FFTCache.cpp):
    // `split` (levels from 3 on) in runs of eight cosines and eight sines, `Radix8` (levels from 5
    // on) for the vectorised pass that combines levels i-2, i-1 and i in one sweep, and the
    // duplicated cosine and sine tables of the literal recursion. Only `split` is made with the
    // level; the other forms are copied from split tables on first use, once, whichever thread
    // asks first: a transform uses the three-level pass of only some levels, and only tests run
    // the literal recursion.
    class TwiddleLevel {
    public:
        explicit TwiddleLevel(int level) : level(level) {}
        int Level() const { return level; }
        const float* Cos() const;
        const float* Sin() const;
        // Needs the tables of the two levels below (level >= 5).
        const float* Radix8(const TwiddleLevel& below, const TwiddleLevel& twoBelow) const;
        FloatArray split;

    private:
        void Duplicate() const;
        int level;
        mutable std::once_flag duplicated;
        mutable FloatArray cos;
        mutable FloatArray sin;
        mutable std::once_flag packed;
        mutable FloatArray radix8;
    };

    // Rejects sizes that are not powers of two (std::invalid_argument naming "size").
    explicit FFTCache(int size);
    virtual ~FFTCache();
    FFTCache(const FFTCache&) = delete;
    FFTCache& operator=(const FFTCache&) = delete;

    int Size() const { return size; }
    // log2 of Size(): the number of levels the cache covers.
    int LevelCount() const { return levels; }
    // The native accelerator's handle; there is no accelerator on this platform, so always 0.
    std::intptr_t Native() const { return native; }
    // Releases the native handle (none here); touches nothing else.
    virtual void Dispose();
    // Scratch tables: slot i holds 2^i values for level i.
    virtual ScratchTable& Even();
    virtual ScratchTable& Odd();
    // Work space of the vectorised transform: Size() values plus WorkSlack, so that the transform
    // can place its copy of the data half a page away from the caller's samples (a distance of a
    // multiple of 4 KiB makes the processor mistake loads for dependants of earlier stores). Shared
    // by all plain caches of one size, like the scratch tables; ThreadSafeFFTCache has its own.
    static constexpr int WorkSlack = 512;
    virtual ScratchArray& Work();

    // The twiddle tables of a level this cache covers (null for other levels).
    const float* Cos(int level) const;
    const float* Sin(int level) const;
    const float* Split(int level) const;
    const float* Radix8(int level) const;

    // Process-wide state, for inspection: how many live caches reference a level, and that level's
    // shared tables (null while no cache references it).
    static int ReferenceCount(int level);
    static std::shared_ptr<const TwiddleLevel> SharedTwiddles(int level);

protected:
    // For derived caches that bring their own scratch tables.
    struct OwnScratch {};
    FFTCache(int size, OwnScratch);

private:
    void Reference(bool globalScratch);
    int size;
    int levels = 0;
    std::intptr_t native = 0;
    std::array<std::shared_ptr<const TwiddleLevel>, Levels> twiddles;
};

class ThreadSafeFFTCache : public FFTCache {
public:
    explicit ThreadSafeFFTCache(int size);
    ScratchTable& Even() override { return even; }
    ScratchTable& Odd() override { return odd; }
    ScratchArray& Work() override { return work; }

private:
    ScratchTable even;
    ScratchTable odd;
    ScratchArray work;
};

// Hands out ThreadSafeFFTCache instances of one size, reusing returned ones.
class FFTCachePool {
public:
    explicit FFTCachePool(int size);
    ~FFTCachePool();
    int Size() const;
    // Later leases create caches of the new size; caches already in the pool stay as they are.
    void SetSize(int size);
    std::unique_ptr<FFTCache> Lease();
    void Return(std::unique_ptr<FFTCache> cache);
    // Releases the native handles of the pooled caches and empties the pool.
    void Dispose();

private:
    mutable std::mutex lock;
    int size;
    std::vector<std::unique_ptr<FFTCache>> stack;
};

} // namespace Vorlen::Utilities
