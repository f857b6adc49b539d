// The corrections as exported, applied with code of their own: simulated rooms (locally processed
// generators, the LFE exactly as the service would leave it, since the LFE never goes to the
// service) exported in the default unified mode and read back the way their consumers read them:
// - peaking sets through their coefficients at the set's rate (the miniDSP 2x4 HD files at
//   96 kHz), or through the textbook peaking design of their centre frequency, gain and Q at the
//   set's rate, as Equalizer APO designs them from its configuration (48 kHz) and as every other
//   device of settings does;
// - the FIR sets through the transform of their taps, evaluated frequency by frequency;
// - the Equalizer APO graphic EQ by log-frequency interpolation between its bands, held flat
//   beyond its ends.
// They are checked against the boost the correction allows, against each other, and for the LFE
// against the band the simulated subwoofer plays and the target it is corrected to.
#include "Lanternfig/CustomFilterSet/FilterSetCreator.h"

#include "Lanternfig/Language/Locale.h"
#include "Lanternfig/Process/FilterGenerationMode.h"
#include "Lanternfig/Simulation/RoomSimulator.h"
#include "Support/SimulatedGenerators.h"
#include "Vorlen/Format/FilterSet/ExportSink.h"
#include "Vorlen/Format/FilterSet/FIRFilterSet.h"
#include "Vorlen/Format/FilterSet/IIRFilterSet.h"
#include "Vorlen/Utilities/Culture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <complex>
#include <map>
#include <memory>
#include <optional>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Lanternfig::TargetCurveGenerator;
using Lanternfig::TargetCurveGeneratorExtensions;
using Lanternfig::TargetDevice;
using Lanternfig::CustomFilterSet::FilterSetCreator;
using Lanternfig::Process::FilterGenerationMode;
using Lanternfig::Process::FilterGenerationModeExtensions;
using Lanternfig::Process::LanternfigTarget;
using Vorlen::Format::FilterSet::FilterSet;
using Vorlen::Format::FilterSet::FilterSetTarget;
using Vorlen::Format::FilterSet::MemoryExportSink;
using Vorlen::Roomcal::Equalization::Equalizer;

using Z = std::complex<double>;
constexpr double Pi = std::numbers::pi;
constexpr FilterGenerationMode Mode = FilterGenerationMode::UnifiedSoundField;
constexpr double AllowedBoost = 6;

// ---- Reading the exports back -----------------------------------------------------------------

double Number(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_EQ(error, std::errc()) << text;
    EXPECT_EQ(end, text.data() + text.size()) << text;
    return value;
}

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while ((at = line.find_first_not_of(' ', at)) != std::string_view::npos) {
        const std::size_t end = line.find(' ', at);
        words.push_back(line.substr(at, end - at));
        at = end == std::string_view::npos ? line.size() : end;
    }
    return words;
}

// A biquad as a device holds it, normalised to a0 = 1, in double.
struct Biquad {
    double b0, b1, b2, a1, a2;

    Z At(double f, int sampleRate) const {
        const Z z1 = std::polar(1.0, -2 * Pi * f / sampleRate), z2 = z1 * z1;
        return (b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2);
    }

    // The cookbook's peaking filter.
    static Biquad Peaking(double centre, double gain, double q, int sampleRate) {
        const double a = std::pow(10.0, gain / 40), w0 = 2 * Pi * centre / sampleRate;
        const double alpha = std::sin(w0) / (2 * q), c = std::cos(w0), a0 = 1 + alpha / a;
        return {(1 + alpha * a) / a0, -2 * c / a0, (1 - alpha * a) / a0, -2 * c / a0, (1 - alpha / a) / a0};
    }
};

struct PeakingChannel {
    std::vector<Biquad> filters;
    int sampleRate = 0;

    double Decibels(double f) const {
        Z h = 1;
        for (const Biquad& b : filters) {
            h *= b.At(f, sampleRate);
        }
        return 20 * std::log10(std::abs(h));
    }
};

// The miniDSP biquad files of one channel, input then output block: "b0=...," and so on, the
// feedback coefficients negated.
void ReadMiniDSPFile(const std::string& text, PeakingChannel& channel) {
    std::map<std::string, double> values;
    auto flush = [&] {
        if (values.size() == 5) {
            channel.filters.push_back({values["b0"], values["b1"], values["b2"], -values["a1"], -values["a2"]});
        }
        values.clear();
    };
    for (std::string_view line : Lines(text)) {
        if (line.starts_with("biquad")) {
            flush();
        } else if (const std::size_t equals = line.find('='); equals != std::string_view::npos) {
            std::string_view value = line.substr(equals + 1);
            if (value.ends_with(',')) {
                value.remove_suffix(1);
            }
            values[std::string(line.substr(0, equals))] = Number(value);
        }
    }
    flush();
}

std::vector<PeakingChannel> ReadMiniDSP(FilterSet& set) {
    MemoryExportSink sink;
    set.Export("/out/Room.txt", sink);
    std::vector<PeakingChannel> channels(static_cast<std::size_t>(set.ChannelCount()));
    for (int i = 0; i < set.ChannelCount(); ++i) {
        channels[static_cast<std::size_t>(i)].sampleRate = set.SampleRate();
        for (const char* block : {" input.txt", " output.txt"}) {
            ReadMiniDSPFile(sink.Content("/out/Room " + set.GetLabel(i) + block), channels[static_cast<std::size_t>(i)]);
        }
    }
    return channels;
}

// The Equalizer APO peaking configuration: "Channel: X", "Preamp: 0 dB", "Filter: ON PK Fc f Hz
// Gain g dB Q q" lines, channels in set order.
std::vector<PeakingChannel> ReadEqualizerAPOPeaking(FilterSet& set) {
    MemoryExportSink sink;
    set.Export("/out/Room.txt", sink);
    std::vector<PeakingChannel> channels;
    for (std::string_view line : Lines(sink.Content("/out/Room.txt"))) {
        if (line.starts_with("Channel: ")) {
            channels.push_back({{}, set.SampleRate()});
        } else if (line.starts_with("Filter: ON PK ")) {
            const std::vector<std::string_view> w = Words(line);
            EXPECT_EQ(w.size(), 11u) << line;
            channels.back().filters.push_back(Biquad::Peaking(Number(w[4]), Number(w[7]), Number(w[10]), set.SampleRate()));
        }
    }
    EXPECT_EQ(channels.size(), static_cast<std::size_t>(set.ChannelCount()));
    return channels;
}

// A peaking set as a device of settings designs it from the settings the set holds (for sets
// whose files round the settings for entry by hand).
std::vector<PeakingChannel> DesignedFromSettings(const FilterSet& set) {
    const auto& iir = dynamic_cast<const Vorlen::Format::FilterSet::IIRFilterSet&>(set);
    std::vector<PeakingChannel> channels;
    for (int i = 0; i < iir.ChannelCount(); ++i) {
        channels.push_back({{}, iir.SampleRate()});
        for (const auto& filter : *iir.GetChannel(i).filters) {
            channels.back().filters.push_back(
                Biquad::Peaking(filter->CenterFreq(), filter->Gain(), filter->Q(), iir.SampleRate()));
        }
    }
    return channels;
}

// The Equalizer APO graphic EQ: one "GraphicEQ: f g; f g; ..." line per channel.
struct GraphicChannel {
    std::vector<std::pair<double, double>> bands;

    // Linear in log frequency between bands, flat beyond the ends.
    double Decibels(double f) const {
        if (f <= bands.front().first) {
            return bands.front().second;
        }
        for (std::size_t i = 1; i < bands.size(); ++i) {
            if (f <= bands[i].first) {
                const double t = std::log(f / bands[i - 1].first) / std::log(bands[i].first / bands[i - 1].first);
                return bands[i - 1].second + t * (bands[i].second - bands[i - 1].second);
            }
        }
        return bands.back().second;
    }
};

std::vector<GraphicChannel> ReadGraphicEQ(FilterSet& set) {
    MemoryExportSink sink;
    set.Export("/out/Room.txt", sink);
    std::vector<GraphicChannel> channels;
    for (std::string_view line : Lines(sink.Content("/out/Room.txt"))) {
        if (!line.starts_with("GraphicEQ:")) {
            continue;
        }
        GraphicChannel channel;
        const std::vector<std::string_view> w = Words(line.substr(10));
        for (std::size_t i = 0; i + 1 < w.size(); i += 2) {
            std::string_view gain = w[i + 1];
            if (gain.ends_with(';')) {
                gain.remove_suffix(1);
            }
            channel.bands.emplace_back(Number(w[i]), Number(gain));
        }
        channels.push_back(std::move(channel));
    }
    EXPECT_EQ(channels.size(), static_cast<std::size_t>(set.ChannelCount()));
    return channels;
}

// 20 log10 |sum h[n] e^(-j w n)| by Goertzel's recurrence in double precision.
double ImpulseDecibels(const std::vector<float>& taps, double f, int sampleRate) {
    const double w = 2 * Pi * f / sampleRate, c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (float t : taps) {
        const double s = t + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double re = s1 - s2 * std::cos(w), im = s2 * std::sin(w);
    return 10 * std::log10(re * re + im * im);
}

// ---- The rooms ---------------------------------------------------------------------------------

struct Room {
    const char* layout;
    std::uint64_t seed;
};

// The sanitizers slow the fits down several times over; their build checks one room.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const std::vector<Room> rooms = {{"5.1", 2}};
#else
const std::vector<Room> rooms = {{"5.1", 1}, {"5.1", 2}, {"7.1.4", 3}};
#endif

// The exports of one room, each made when a check first reads it (the fits are the slow part).
class Exported {
public:
    explicit Exported(const Room& room)
        : generators(TestSupport::ProcessedLocally(TestSupport::LayoutChannels(room.layout), room.seed)),
          curves(FilterGenerationModeExtensions::GetCurves(Mode, generators, false, AllowedBoost)),
          creator(generators, false, true) {
        for (const auto& speaker :
             Lanternfig::Simulation::RoomSimulator(room.seed).Simulate(TestSupport::LayoutChannels(room.layout)).Loudspeakers) {
            if (speaker.Channel == Vorlen::Channels::ReferenceChannel::ScreenLFE) {
                subwooferHighPass = speaker.HighPassFrequency;
            }
        }
    }

    std::vector<TargetCurveGenerator> generators;
    // The corrections, as every form receives them.
    std::vector<Equalizer> curves;
    // Hz, the simulated subwoofer's own roll-off.
    double subwooferHighPass = 0;

    const std::vector<PeakingChannel>& MiniDSP() {
        return Made(minidsp, [&] { return ReadMiniDSP(*Prepare(FilterSetTarget::MiniDSP2x4HD)); });
    }
    const std::vector<PeakingChannel>& EqualizerAPO() {
        return Made(apo, [&] { return ReadEqualizerAPOPeaking(*Prepare(FilterSetTarget::EqualizerAPO_IIR)); });
    }
    const std::vector<PeakingChannel>& Bands31() {
        return Made(bands31, [&] { return DesignedFromSettings(*Prepare(FilterSetTarget::Multiband31)); });
    }
    const std::vector<PeakingChannel>& Generic() {
        return Made(generic, [&] {
            // The generic target's defaults: 10 filters, cuts to 4 dB, boosts to 2 dB in 0.5 dB steps.
            Vorlen::Roomcal::Equalization::PeakingEqualizer settings(
                Equalizer(std::vector<Vorlen::Roomcal::Equalization::Band>(10), true));
            settings.MinGain = -4;
            settings.MaxGain = 2;
            settings.GainPrecision = 0.5;
            settings.StartQ = 10;
            return DesignedFromSettings(*Prepare(FilterSetTarget::Generic, &settings, 2));
        });
    }
    const std::vector<std::vector<float>>& FIR() {
        return Made(fir, [&] {
            const auto set = Prepare(FilterSetTarget::CamillaDSP);
            std::vector<std::vector<float>> taps;
            for (const auto& channel : set->Channels()) {
                taps.push_back(*dynamic_cast<const Vorlen::Format::FilterSet::FIRChannelData&>(*channel).filter);
            }
            return taps;
        });
    }
    const std::vector<GraphicChannel>& Graphic() {
        return Made(graphic, [&] { return ReadGraphicEQ(*Prepare(FilterSetTarget::EqualizerAPO_EQ)); });
    }

private:
    template <class T, class Make>
    const T& Made(std::optional<T>& form, Make make) {
        if (!form) {
            Vorlen::Utilities::Culture::SetCurrent(Vorlen::Utilities::Culture::Invariant());
            form = make();
            Vorlen::Utilities::Culture::ResetCurrent();
        }
        return *form;
    }

    std::unique_ptr<FilterSet> Prepare(FilterSetTarget device,
                                       const Vorlen::Roomcal::Equalization::PeakingEqualizer* generic = nullptr,
                                       double peak = AllowedBoost) {
        return creator.Prepare(TargetDevice(device, LanternfigTarget::None, false), Mode, peak, generic,
                               Lanternfig::Language::Locale::Active(), true, 4);
    }

    FilterSetCreator creator;
    std::optional<std::vector<PeakingChannel>> minidsp, apo, generic, bands31;
    std::optional<std::vector<std::vector<float>>> fir;
    std::optional<std::vector<GraphicChannel>> graphic;
};

Exported& Exports(std::size_t room) {
    static std::map<std::size_t, std::unique_ptr<Exported>> made;
    if (!made.contains(room)) {
        Lanternfig::Language::Locale::Active();
        made.emplace(room, std::make_unique<Exported>(rooms[room]));
    }
    return *made.at(room);
}

std::string Name(std::size_t room, std::size_t channel) {
    return std::string(rooms[room].layout) + " seed " + std::to_string(rooms[room].seed) + ", channel " +
           std::to_string(channel);
}

// Where a correction acts: from its first to its last band other than 0 dB.
std::pair<double, double> ActiveBand(const Equalizer& curve) {
    double first = 0, last = 0;
    for (const auto& band : curve.Bands()) {
        if (band.Gain != 0) {
            first = first == 0 ? band.Frequency : first;
            last = band.Frequency;
        }
    }
    return {first, last};
}

// ---- The checks --------------------------------------------------------------------------------

// Every peaking set stays within the boost its correction allows, from 10 Hz to 20 kHz (checked at
// 3072 points per octave: a bell of Q 20 falls by less than 0.001 dB half-way between them).
// Tolerances over the allowed boost:
// - the sets' own filters (the miniDSP coefficients read back exactly; the 31-band and generic
//   settings designed at full precision): the limiter's 0.01 dB on its grid of 1536 points per
//   octave plus the 0.0035 dB a peak between its points can hide, so 0.015 dB;
// - the Equalizer APO text rounds gains to 0.01 dB (0.005 dB per filter, and at most four boosts
//   overlap at a peak: 0.02 dB) and centre frequencies and Q to 0.01 Hz and 1e-4 (a shift of at
//   most 2.5e-4 in log frequency, which moves a sum at its flat peak by far less): 0.03 dB.
TEST(ExportedCorrectionTest, PeakingSetsStayWithinTheAllowedBoost) {
    for (std::size_t r = 0; r < rooms.size(); ++r) {
        Exported& e = Exports(r);
        struct Form {
            const char* what;
            const std::vector<PeakingChannel>& channels;
            double allowed, tolerance;
        };
        const Form forms[] = {
            {"miniDSP 2x4 HD", e.MiniDSP(), AllowedBoost, 0.015},
            {"31-band", e.Bands31(), AllowedBoost, 0.015},
            {"generic", e.Generic(), 2, 0.015},
            {"Equalizer APO", e.EqualizerAPO(), AllowedBoost, 0.03},
        };
        for (const Form& form : forms) {
            for (std::size_t i = 0; i < form.channels.size(); ++i) {
                double largest = -1e9, at = 0;
                for (double f = 10; f <= 20000; f *= std::exp2(1.0 / 3072)) {
                    const double gain = form.channels[i].Decibels(f);
                    if (gain > largest) {
                        largest = gain;
                        at = f;
                    }
                }
                EXPECT_LE(largest, form.allowed + form.tolerance)
                    << form.what << ", " << Name(r, i) << ": at " << at << " Hz";
            }
        }
        // The curve forms hold the correction itself, capped by post-processing.
        for (std::size_t i = 0; i < e.Graphic().size(); ++i) {
            for (const auto& [f, gain] : e.Graphic()[i].bands) {
                EXPECT_LE(gain, AllowedBoost) << "graphic EQ, " << Name(r, i) << " at " << f << " Hz";
            }
        }
    }
}

// The forms of one correction agree. The graphic EQ holds every k-th band of the curve exactly
// (15 significant digits). The FIR realises the curve sampled every 0.37 Hz (its 131072-point
// design at 48 kHz), minimum-phase and cut to 65536 taps (1.37 s): a kink of the curve, where
// its slope changes by s dB per Hz, comes out rounded by about s times the 0.73 Hz that 1.37 s
// resolve, over 8. A loudspeaker's curve rises from its 0 dB band by up to 6 dB within a fifth of
// its first frequency (30-80 Hz: 0.4-1 dB/Hz, 0.04-0.1 dB; measured at most 0.04 dB, so 0.05 dB),
// the LFE's fades do so at 15-25 Hz (1.2-2 dB/Hz: up to 0.18 dB; measured 0.07 dB, so 0.1 dB).
// Twenty peaking filters follow the curve to within 1 dB RMS over its band (measured 0.2-0.9 dB)
// and the LFE's to within 1.2 dB (measured 0.3-0.9 dB; before the LFE's band was mended, the
// peaking and FIR forms of a subwoofer differed by 1.5-4.6 dB RMS).
TEST(ExportedCorrectionTest, FormsOfOneCorrectionAgree) {
    for (std::size_t r = 0; r < rooms.size(); ++r) {
        Exported& e = Exports(r);
        for (std::size_t i = 0; i < e.curves.size(); ++i) {
            const bool lfe = e.generators[i].IsLFE();
            const Equalizer& curve = e.curves[i];
            const auto [from, to] = lfe ? ActiveBand(curve) : std::pair(curve.StartFrequency(), curve.EndFrequency());
            const GraphicChannel& graphic = e.Graphic()[i];
            double firWorst = 0, firAt = 0, sumMiniDSP = 0, sumAPO = 0;
            int count = 0;
            for (const auto& [f, gain] : graphic.bands) {
                if (f < from || f > to) {
                    continue;
                }
                EXPECT_NEAR(gain, curve[f], 1e-9) << Name(r, i) << " at " << f << " Hz";
                const double fir = ImpulseDecibels(e.FIR()[i], f, 48000);
                if (std::abs(fir - gain) > std::abs(firWorst)) {
                    firWorst = fir - gain;
                    firAt = f;
                }
                sumMiniDSP += std::pow(e.MiniDSP()[i].Decibels(f) - gain, 2);
                sumAPO += std::pow(e.EqualizerAPO()[i].Decibels(f) - gain, 2);
                ++count;
            }
            ASSERT_GT(count, 10) << Name(r, i);
            EXPECT_LE(std::abs(firWorst), lfe ? 0.1 : 0.05) << Name(r, i) << ": FIR against the curve at " << firAt << " Hz";
            EXPECT_LE(std::sqrt(sumMiniDSP / count), lfe ? 1.2 : 1.0) << Name(r, i) << ": miniDSP RMS";
            EXPECT_LE(std::sqrt(sumAPO / count), lfe ? 1.2 : 1.0) << Name(r, i) << ": Equalizer APO RMS";
        }
    }
}

// The LFE is corrected over the band the subwoofer plays, from its roll-off (the simulated
// subwoofer's high-pass lies at 16-24 Hz) up to 120 Hz, and returns to 0 dB outside it in every
// form instead of holding an end value: no cut or boost below a fifth under its first band nor
// above a quarter over its last (the FIR's 0 dB within 0.05 dB, what the rounding of the fades'
// kinks leaves beside them; measured 0.03 dB). Inside the band, wherever the correction is not at
// its boost cap, the corrected response (the MLP plus the FIR correction) is the LFE's target
// (the room average made non-rising up to 120 Hz) plus one constant: its spread there stays within
// twice the FIR's 0.1 dB (measured 0.01-0.07 dB).
TEST(ExportedCorrectionTest, LFECoversTheSubwoofersBandAndNothingElse) {
    for (std::size_t r = 0; r < rooms.size(); ++r) {
        Exported& e = Exports(r);
        const auto lfe = std::find_if(e.generators.begin(), e.generators.end(), [](const auto& g) { return g.IsLFE(); });
        ASSERT_NE(lfe, e.generators.end());
        const std::size_t i = static_cast<std::size_t>(lfe - e.generators.begin());
        const Equalizer& curve = e.curves[i];
        // The band proper, inside the fades: from the subwoofer's roll-off up to 120 Hz.
        const double first = lfe->LFEBandStart();
        double last = 0;
        for (const auto& band : curve.Bands()) {
            last = band.Frequency < 120 ? band.Frequency : last;
        }
        SCOPED_TRACE(Name(r, i) + ", band " + std::to_string(first) + " - " + std::to_string(last) + " Hz");
        EXPECT_LE(first, 1.3 * e.subwooferHighPass) << "high-pass at " << e.subwooferHighPass << " Hz";
        EXPECT_GE(first, 0.5 * e.subwooferHighPass);
        EXPECT_GT(last, 119);
        const auto [active, activeEnd] = ActiveBand(curve);
        EXPECT_GE(active, 0.8 * first) << "the fade below the band";
        EXPECT_LE(activeEnd, 1.25 * last) << "the fade above the band";

        // Outside the fades (and the graphic EQ's interpolation across their ends, its bands lying
        // every 1/27 octave here): 0 dB.
        for (double f = 10; f <= 20000; f *= std::exp2(1.0 / 24)) {
            if (f >= 0.75 * first && f <= 1.3 * last) {
                continue;
            }
            EXPECT_EQ(e.Graphic()[i].Decibels(f), 0) << "graphic EQ at " << f << " Hz";
            EXPECT_NEAR(ImpulseDecibels(e.FIR()[i], f, 48000), 0, 0.05) << "FIR at " << f << " Hz";
        }

        Equalizer target = TargetCurveGeneratorExtensions::GetRoomAverage(e.generators);
        target.MonotonousDecrease(0, 120);
        const Equalizer& mlp = *lfe->MainListeningPoint();
        double lowest = 1e9, highest = -1e9;
        for (const auto& band : curve.Bands()) {
            const double f = band.Frequency;
            if (f < first || f > 120 || band.Gain >= AllowedBoost - 0.1) {
                continue;
            }
            const double deviation = mlp[f] + ImpulseDecibels(e.FIR()[i], f, 48000) - target[f];
            lowest = std::min(lowest, deviation);
            highest = std::max(highest, deviation);
        }
        ASSERT_LT(lowest, highest);
        EXPECT_LE(highest - lowest, 0.2);
    }
}

} // namespace
