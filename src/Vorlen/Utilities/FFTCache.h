#pragma once
// Transform caches. A cache of size N = 2^n references the process-wide twiddle tables of levels
// 0..n-1 and serves every power-of-two transform up to N. Plain caches share one process-wide set
// of scratch arrays (so their transforms must never overlap in time); ThreadSafeFFTCache has its
// own, so separate instances may transform concurrently.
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
    using ScratchTable = std::array<std::vector<Complex>, Levels>;

    // Rejects sizes that are not powers of two (std::invalid_argument naming "size").
    explicit FFTCache(int size);
    virtual ~FFTCache();
    FFTCache(const FFTCache&) = delete;
    FFTCache& operator=(const FFTCache&) = delete;

    int Size() const { return size; }
    // The native accelerator's handle; there is no accelerator on this platform, so always 0.
    std::intptr_t Native() const { return native; }
    // Releases the native handle (none here); touches nothing else.
    virtual void Dispose();
    // Scratch tables: slot i holds 2^i values for level i.
    virtual ScratchTable& Even();
    virtual ScratchTable& Odd();

protected:
    // For derived caches that bring their own scratch tables.
    struct OwnScratch {};
    FFTCache(int size, OwnScratch);

private:
    void Reference();
    int size;
    int levels = 0;
    std::intptr_t native = 0;
};

class ThreadSafeFFTCache : public FFTCache {
public:
    explicit ThreadSafeFFTCache(int size);
    ScratchTable& Even() override { return even; }
    ScratchTable& Odd() override { return odd; }

private:
    ScratchTable even;
    ScratchTable odd;
};

// Hands out ThreadSafeFFTCache instances of one size, reusing returned ones.
class FFTCachePool {
public:
    explicit FFTCachePool(int size);
    ~FFTCachePool();
    int Size() const;
    void SetSize(int size);
    std::unique_ptr<FFTCache> Lease();
    void Return(std::unique_ptr<FFTCache> cache);
    void Dispose();

private:
    mutable std::mutex lock;
    int size;
    std::vector<std::unique_ptr<FFTCache>> stack;
};

} // namespace Vorlen::Utilities
