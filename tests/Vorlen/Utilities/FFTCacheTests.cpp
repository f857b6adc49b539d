#include "Vorlen/Utilities/FFTCache.h"
#include "Vorlen/Utilities/FFTEngine.h"
#include "Vorlen/Utilities/Measurements.h"

#include "TransformReference.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

using namespace Vorlen::Utilities;

TEST(FFTCache, CachesShareTwiddleTablesThatOutliveOneOfThem) {
    constexpr int Top = 13; // the highest level of a 16384-point cache
    ASSERT_EQ(FFTCache::ReferenceCount(Top), 0);
    ASSERT_EQ(FFTCache::SharedTwiddles(Top), nullptr);
    auto first = std::make_unique<FFTCache>(16384);
    auto second = std::make_unique<ThreadSafeFFTCache>(16384);
    EXPECT_EQ(FFTCache::ReferenceCount(Top), 2);
    EXPECT_EQ(FFTCache::ReferenceCount(Top + 1), 0);
    EXPECT_EQ(first->Cos(Top), second->Cos(Top));
    EXPECT_EQ(first->Sin(Top), second->Sin(Top));
    EXPECT_EQ(first->Cos(Top + 1), nullptr);
    const float* cosines = second->Cos(Top);

    std::vector<Complex> x(16384, Complex(0.5f, -0.25f));
    auto before = x;
    Measurements::ProcessFFT(before, *second);
    first.reset();
    EXPECT_EQ(FFTCache::ReferenceCount(Top), 1);
    ASSERT_NE(FFTCache::SharedTwiddles(Top), nullptr);
    EXPECT_EQ(FFTCache::SharedTwiddles(Top)->Cos(), cosines);
    Measurements::ProcessFFT(x, *second);
    EXPECT_EQ(x, before);

    // Dropped with the last cache, recreated on demand with the same values.
    second.reset();
    EXPECT_EQ(FFTCache::ReferenceCount(Top), 0);
    EXPECT_EQ(FFTCache::SharedTwiddles(Top), nullptr);
    ThreadSafeFFTCache third(16384);
    x.assign(16384, Complex(0.5f, -0.25f));
    Measurements::ProcessFFT(x, third);
    EXPECT_EQ(x, before);
}

TEST(FFTCache, TwiddleTablesHoldDuplicatedUnitRoots) {
    FFTCache cache(1024);
    for (int level = 0; level < 10; ++level) {
        const std::size_t length = std::size_t{2} << level;
        const float* c = cache.Cos(level);
        const float* s = cache.Sin(level);
        for (std::size_t j = 0; j < length; j += 2) {
            ASSERT_EQ(c[j], c[j + 1]);
            ASSERT_EQ(s[j], s[j + 1]);
            const double angle = -3.141592653589793 * static_cast<double>(j / 2) / static_cast<double>(length / 2);
            ASSERT_NEAR(c[j], std::cos(angle), 4e-7) << level << " " << j;
            ASSERT_NEAR(s[j], std::sin(angle), 4e-7) << level << " " << j;
        }
    }
    // Level 1, k = 1 is the angle -pi/2 computed from the float -3.1415927.
    EXPECT_EQ(cache.Cos(1)[2], static_cast<float>(std::cos(static_cast<double>(-3.1415927f / 2.0f))));
    EXPECT_EQ(cache.Sin(1)[2], -1.0f);
}

namespace {

// The twiddle angle of entry j (even) of level i, L = 2^(i+1) entries: (-pi / L) * j in single
// precision, -pi being the float -3.1415927.
float TwiddleAngle(int level, std::size_t j) {
    const float step = -3.1415927f / static_cast<float>(std::size_t{2} << level);
    return step * static_cast<float>(j);
}

} // namespace

TEST(FFTCache, EveryLevelsAnglesAreTheEvenAnglesOfTheLevelAbove) {
    // Entry j of level i and entry 2j of level i + 1 round the same product (the step halves, j
    // doubles, both exactly), so a level's twiddles are every other twiddle of the level above.
    // Every entry of every level of transforms up to 2^21 points, then a sweep over the larger
    // levels, where j itself rounds to float.
    for (int level = 0; level + 1 <= 20; ++level) {
        const std::size_t length = std::size_t{2} << level;
        for (std::size_t j = 0; j < length; j += 2) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(TwiddleAngle(level, j)), std::bit_cast<std::uint32_t>(TwiddleAngle(level + 1, 2 * j)))
                << "level " << level << ", entry " << j;
        }
    }
    for (int level = 20; level + 1 < FFTCache::Levels; ++level) {
        const std::size_t length = std::size_t{2} << level;
        for (std::size_t j = 0; j < length; j += 2 * 4099) {
            for (std::size_t entry : {j, length - 2 - j}) {
                ASSERT_EQ(std::bit_cast<std::uint32_t>(TwiddleAngle(level, entry)),
                          std::bit_cast<std::uint32_t>(TwiddleAngle(level + 1, 2 * entry)))
                    << "level " << level << ", entry " << entry;
            }
        }
    }
}

TEST(FFTCache, TwiddleTablesHoldTheRoundedDoubleTrigonometryOfEveryAngle) {
    // Whichever caches already hold some of the levels when a larger one is made, every entry is
    // the double cosine and sine of its float angle, rounded to float, and the vectorised
    // transform (reading the repacked copies) still matches the literal recursion (reading these).
    constexpr int Size = 131072;
    constexpr int Top = 16;
    auto check = [](FFTCache& cache, const char* order) {
        for (int level = 0; level <= Top; ++level) {
            const std::size_t length = std::size_t{2} << level;
            const float* c = cache.Cos(level);
            const float* s = cache.Sin(level);
            ASSERT_NE(c, nullptr) << order << ", level " << level;
            for (std::size_t j = 0; j < length; j += 2) {
                const double angle = static_cast<double>(TwiddleAngle(level, j));
                const float cosine = static_cast<float>(std::cos(angle));
                const float sine = static_cast<float>(std::sin(angle));
                const bool exact = std::bit_cast<std::uint32_t>(c[j]) == std::bit_cast<std::uint32_t>(cosine) &&
                                   std::bit_cast<std::uint32_t>(c[j + 1]) == std::bit_cast<std::uint32_t>(cosine) &&
                                   std::bit_cast<std::uint32_t>(s[j]) == std::bit_cast<std::uint32_t>(sine) &&
                                   std::bit_cast<std::uint32_t>(s[j + 1]) == std::bit_cast<std::uint32_t>(sine);
                ASSERT_TRUE(exact) << order << ", level " << level << ", entry " << j;
            }
        }
        const auto input = TestSupport::RandomSignal(Size, 5);
        auto expected = input;
        FFTEngine::Transform(expected, cache, FFTEngine::Path::Reference);
        auto actual = input;
        FFTEngine::Transform(actual, cache, FFTEngine::Production());
        ASSERT_TRUE(TestSupport::BitIdentical(actual, expected)) << order;
    };
    ASSERT_EQ(FFTCache::ReferenceCount(0), 0);
    {
        ThreadSafeFFTCache alone(Size);
        check(alone, "all levels at once");
    }
    for (int below : {16, 32, 1024, 65536}) {
        ThreadSafeFFTCache smaller(below);
        ThreadSafeFFTCache larger(Size);
        check(larger, "the lower levels already there");
        ThreadSafeFFTCache sameAgain(below);
        ASSERT_EQ(sameAgain.Cos(3), larger.Cos(3));
    }
}

TEST(FFTCache, PlainCachesShareScratchThreadSafeCachesOwnIt) {
    FFTCache a(64), b(1024);
    ThreadSafeFFTCache c(64), d(64);
    EXPECT_EQ(&a.Even(), &b.Even());
    EXPECT_EQ(&a.Odd(), &b.Odd());
    EXPECT_NE(&c.Even(), &d.Even());
    EXPECT_NE(&c.Even(), &a.Even());
    for (int level = 0; level < 6; ++level) {
        EXPECT_EQ(c.Even()[level].size(), std::size_t{1} << level);
        EXPECT_EQ(c.Odd()[level].size(), std::size_t{1} << level);
    }
    EXPECT_TRUE(c.Even()[6].empty());
    // Work space: per size for plain caches, per instance otherwise, with room to shift.
    FFTCache a2(64);
    EXPECT_EQ(&a.Work(), &a2.Work());
    EXPECT_NE(&a.Work(), &b.Work());
    EXPECT_NE(&c.Work(), &d.Work());
    EXPECT_EQ(a.Work().size(), 64u + FFTCache::WorkSlack);
    EXPECT_EQ(c.Work().size(), 64u + FFTCache::WorkSlack);
    EXPECT_EQ(a.Native(), 0);
    EXPECT_EQ(a.Size(), 64);
}

TEST(FFTCache, RejectsSizesThatAreNotPowersOfTwo) {
    for (int size : {0, -8, 3, 1000, 16385}) {
        try {
            FFTCache cache(size);
            ADD_FAILURE() << "accepted " << size;
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find("size"), std::string::npos);
        }
        EXPECT_THROW(ThreadSafeFFTCache{size}, std::invalid_argument);
        EXPECT_THROW(FFTCachePool{size}, std::invalid_argument);
    }
    FFTCachePool pool(8);
    EXPECT_THROW(pool.SetSize(12), std::invalid_argument);
    EXPECT_EQ(pool.Size(), 8);
}

TEST(FFTCachePool, LeasesReuseReturnedCachesOfTheCurrentSize) {
    FFTCachePool pool(256);
    auto leased = pool.Lease();
    ASSERT_NE(dynamic_cast<ThreadSafeFFTCache*>(leased.get()), nullptr);
    EXPECT_EQ(leased->Size(), 256);
    auto other = pool.Lease();
    EXPECT_NE(other.get(), leased.get());
    FFTCache* raw = leased.get();
    pool.Return(std::move(leased));
    auto again = pool.Lease();
    EXPECT_EQ(again.get(), raw);

    // After a size change, a cache returned earlier is not handed out for the new size.
    pool.Return(std::move(again));
    pool.SetSize(4096);
    auto bigger = pool.Lease();
    EXPECT_EQ(bigger->Size(), 4096);
    std::vector<Complex> x(4096, Complex(1.0f));
    EXPECT_NO_THROW(Measurements::ProcessFFT(x, *bigger));

    pool.Return(std::move(bigger));
    pool.Return(std::move(other));
    pool.Dispose();
    EXPECT_EQ(FFTCache::ReferenceCount(11), 0); // the pooled caches are gone
}
