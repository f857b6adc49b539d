// Writing the FIR exports' impulse responses: 65536 samples per channel file. The writer converts
// sample by sample into a small buffer; the reference hands the same number of finished bytes to
// the same destination in one piece, so the ratio is the cost of streaming and conversion.
#include "Vorlen/Format/RIFFWaveWriter.h"
#include "Vorlen/Utilities/Files.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <vector>

using namespace Vorlen::Format;

namespace {

constexpr std::size_t filterLength = 65536;

std::vector<float> Filter() {
    std::vector<float> filter(filterLength);
    for (std::size_t i = 0; i < filter.size(); ++i) {
        filter[i] = std::exp(-0.0005f * static_cast<float>(i)) * std::sin(0.1f * static_cast<float>(i));
    }
    return filter;
}

// Takes bytes and forgets them, so only the writer's own work is timed.
class DiscardingSink final : public ByteSink {
public:
    void Write(const std::uint8_t* data, std::size_t size) override {
        benchmark::DoNotOptimize(data);
        position += size;
    }
    std::uint64_t Position() override { return position; }
    void Seek(std::uint64_t to) override { position = to; }
    void Close() override {}

private:
    std::uint64_t position = 0;
};

void WriteToMemory(benchmark::State& state) {
    const auto bits = static_cast<BitDepth>(state.range(0));
    const std::vector<float> filter = Filter();
    for (auto _ : state) {
        RIFFWaveWriter writer(BinaryWriter(std::make_unique<DiscardingSink>()), 1, 0, 48000, bits);
        writer.Write(filter);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * filterLength * (state.range(0) / 8)));
}
BENCHMARK(WriteToMemory)->Arg(8)->Arg(16)->Arg(24)->Arg(32);

// Reference: the finished float file handed over in one call.
void FinishedBytesToMemory(benchmark::State& state) {
    const std::vector<float> filter = Filter();
    std::vector<std::uint8_t> bytes(44 + filterLength * 4);
    std::memcpy(bytes.data() + 44, filter.data(), filterLength * 4);
    for (auto _ : state) {
        DiscardingSink sink;
        sink.Write(bytes.data(), bytes.size());
        std::vector<std::uint8_t> copy = bytes;
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * filterLength * 4));
}
BENCHMARK(FinishedBytesToMemory);

std::filesystem::path BenchFile(const char* name) {
    return std::filesystem::temp_directory_path() / (std::string("lanternfig-bench-") + std::to_string(::getpid()) + name);
}

void WriteFloatFile(benchmark::State& state) {
    const std::vector<float> filter = Filter();
    const auto path = BenchFile("-writer.wav");
    for (auto _ : state) {
        RIFFWaveWriter::Write(path, filter, 1, 48000, BitDepth::Float32);
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * filterLength * 4));
}
BENCHMARK(WriteFloatFile)->Unit(benchmark::kMicrosecond);

// Reference: the same number of bytes through the same atomic file writer in one call.
void WriteAllBytesFile(benchmark::State& state) {
    std::vector<std::uint8_t> bytes(44 + filterLength * 4, 1);
    const auto path = BenchFile("-bytes.wav");
    for (auto _ : state) {
        Vorlen::Utilities::Files::WriteAllBytes(path, bytes);
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * filterLength * 4));
}
BENCHMARK(WriteAllBytesFile)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
