// Number text of the curve files and service answers, which write and read thousands of numbers
// at a time: the plain fixed patterns ("0", "0.00", ...) are formatted without the general
// pattern path's strings, and plain numbers ("-12.345") are read directly. The references are the
// general paths on the same values, reached the way the tests reach them (a literal suffix on the
// pattern, a leading space before the number), so each ratio is what the shortcut saves.
#include "Vorlen/Utilities/NumberText.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

namespace {

namespace NumberText = Vorlen::Utilities::NumberText;

// 2048 gains of a room curve, as the client sends them.
std::vector<double> Gains() {
    std::mt19937 random(1);
    std::normal_distribution<double> gain(0.0, 6.0);
    std::vector<double> values(2048);
    for (double& value : values) {
        value = gain(random);
    }
    return values;
}

void FormatPlainPattern(benchmark::State& state) {
    const std::vector<double> values = Gains();
    for (auto _ : state) {
        for (double value : values) {
            std::string text = NumberText::Format(value, "0.00");
            benchmark::DoNotOptimize(text.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(FormatPlainPattern)->Unit(benchmark::kMicrosecond);

// "0.00|": the general path, with one character more to write.
void FormatGeneralPattern(benchmark::State& state) {
    const std::vector<double> values = Gains();
    for (auto _ : state) {
        for (double value : values) {
            std::string text = NumberText::Format(value, "0.00|");
            benchmark::DoNotOptimize(text.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(FormatGeneralPattern)->Unit(benchmark::kMicrosecond);

std::vector<std::string> Texts(const char* prefix) {
    std::vector<std::string> texts;
    for (double value : Gains()) {
        texts.push_back(prefix + NumberText::Format(value, "0.000"));
    }
    return texts;
}

void ParsePlainNumbers(benchmark::State& state) {
    const std::vector<std::string> texts = Texts("");
    for (auto _ : state) {
        for (const std::string& text : texts) {
            benchmark::DoNotOptimize(NumberText::ParseDouble(text, NumberText::NumberStyle::Any));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}
BENCHMARK(ParsePlainNumbers)->Unit(benchmark::kMicrosecond);

// " -12.345": the general path (white space allowed) on the same numbers.
void ParseGeneralNumbers(benchmark::State& state) {
    const std::vector<std::string> texts = Texts(" ");
    for (auto _ : state) {
        for (const std::string& text : texts) {
            benchmark::DoNotOptimize(NumberText::ParseDouble(text, NumberText::NumberStyle::Any));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}
BENCHMARK(ParseGeneralNumbers)->Unit(benchmark::kMicrosecond);

// The four timed alternately in one loop, so that the ratios compare the same machine state.
void NumberTextRatios(benchmark::State& state) {
    const std::vector<double> values = Gains();
    const std::vector<std::string> plainTexts = Texts("");
    const std::vector<std::string> spacedTexts = Texts(" ");
    using Clock = std::chrono::steady_clock;
    double formatPlain = 0.0, formatGeneral = 0.0, parsePlain = 0.0, parseGeneral = 0.0;
    auto micro = [](Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); };
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (double value : values) {
            benchmark::DoNotOptimize(NumberText::Format(value, "0.00").data());
        }
        auto t1 = Clock::now();
        for (double value : values) {
            benchmark::DoNotOptimize(NumberText::Format(value, "0.00|").data());
        }
        auto t2 = Clock::now();
        for (const std::string& text : plainTexts) {
            benchmark::DoNotOptimize(NumberText::ParseDouble(text, NumberText::NumberStyle::Any));
        }
        auto t3 = Clock::now();
        for (const std::string& text : spacedTexts) {
            benchmark::DoNotOptimize(NumberText::ParseDouble(text, NumberText::NumberStyle::Any));
        }
        auto t4 = Clock::now();
        formatPlain += micro(t1 - t0);
        formatGeneral += micro(t2 - t1);
        parsePlain += micro(t3 - t2);
        parseGeneral += micro(t4 - t3);
    }
    state.counters["format_general/plain"] = formatGeneral / formatPlain;
    state.counters["parse_general/plain"] = parseGeneral / parsePlain;
}
BENCHMARK(NumberTextRatios)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

BENCHMARK_MAIN();
