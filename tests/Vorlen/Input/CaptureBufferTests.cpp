// The capture ring: reads of any span from any start wrap round its end, writes wrap and keep the
// newest samples, a buffer that does not loop stops when full.
#include "Vorlen/Input/CaptureBuffer.h"

#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>
#include <vector>

namespace {

using Vorlen::Input::CaptureBuffer;

// A ring of ten samples holding 0 .. 9.
CaptureBuffer Counting() {
    CaptureBuffer ring(10, 10, true);
    std::vector<float> samples(10);
    std::iota(samples.begin(), samples.end(), 0.0f);
    ring.Write(samples);
    return ring;
}

TEST(CaptureBuffer, ReadsWrapRoundTheEndFromAnyStart) {
    const CaptureBuffer ring = Counting();
    struct Case {
        int offset;
        int count;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {0, 4, {0, 1, 2, 3}},
        {7, 5, {7, 8, 9, 0, 1}},       // across the end
        {-3, 4, {7, 8, 9, 0}},         // a negative start counts from the end
        {23, 3, {3, 4, 5}},            // past the end: modulo the length
        {8, 14, {8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1}}, // longer than the ring
        {5, 0, {}},
    };
    for (const Case& c : cases) {
        std::vector<float> read(static_cast<std::size_t>(c.count), -1.0f);
        ring.GetData(read, c.offset);
        EXPECT_EQ(read, c.expected) << "offset " << c.offset << ", count " << c.count;
    }
}

TEST(CaptureBuffer, WritesWrapAndKeepTheNewestSamples) {
    CaptureBuffer ring = Counting();
    EXPECT_EQ(ring.Position(), 0);
    ring.Write(std::vector<float>{10, 11, 12});
    EXPECT_EQ(ring.Position(), 3);
    std::vector<float> all(10);
    ring.GetData(all, 0);
    EXPECT_EQ(all, (std::vector<float>{10, 11, 12, 3, 4, 5, 6, 7, 8, 9}));

    // 25 samples into a ring of 10: only the last ten survive, and the position moves by 25.
    std::vector<float> many(25);
    std::iota(many.begin(), many.end(), 100.0f);
    EXPECT_EQ(ring.Write(many), 25);
    EXPECT_EQ(ring.Position(), 8);
    std::vector<float> newest(10);
    ring.GetData(newest, ring.Position());
    EXPECT_EQ(newest, (std::vector<float>{115, 116, 117, 118, 119, 120, 121, 122, 123, 124}));

    ring.Skip(7);
    EXPECT_EQ(ring.Position(), 5);
    ring.Skip(30);
    EXPECT_EQ(ring.Position(), 5);
    EXPECT_FALSE(ring.Full());
}

TEST(CaptureBuffer, ABufferThatDoesNotLoopStopsWhenFull) {
    CaptureBuffer ring(4, 4, false);
    EXPECT_EQ(ring.Write(std::vector<float>{1, 2, 3}), 3);
    EXPECT_FALSE(ring.Full());
    EXPECT_EQ(ring.Write(std::vector<float>{4, 5, 6}), 1);
    EXPECT_TRUE(ring.Full());
    EXPECT_EQ(ring.Position(), 4);
    std::vector<float> all(4);
    ring.GetData(all, 0);
    EXPECT_EQ(all, (std::vector<float>{1, 2, 3, 4}));
    ring.Skip(3);
    EXPECT_EQ(ring.Position(), 4);
}

TEST(CaptureBuffer, RefusesAnEmptyRingOrRate) {
    EXPECT_THROW(CaptureBuffer(0, 48000, true), std::invalid_argument);
    EXPECT_THROW(CaptureBuffer(48000, 0, true), std::invalid_argument);
}

} // namespace
