#include "Lanternfig/TargetCurveGenerator.h"

#include "Lanternfig/Models/CustomLayoutElement.h"
#include "Lanternfig/UserHandling.h"
#include "Vorlen/Channels/ReferenceChannelExtensions.h"
#include "Vorlen/Errors.h"
#include "Vorlen/Roomcal/Equalization/EQGenerator.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace Lanternfig {

const Vorlen::Roomcal::Equalization::Equalizer& RequireCurve(
    const std::optional<Vorlen::Roomcal::Equalization::Equalizer>& curve) {
    if (!curve) {
        throw Vorlen::InvalidOperationError("The channel is not processed.");
    }
    return *curve;
}

using Vorlen::Channels::ReferenceChannelExtensions;
using Vorlen::Roomcal::Equalization::Band;
using Vorlen::Roomcal::Equalization::Equalizer;
namespace EQGenerator = Vorlen::Roomcal::Equalization::EQGenerator;
using Models::CustomLayoutElement;
using Models::CustomLayoutElementExtensions;

static_assert(TargetCurveGenerator::LFESmoothing == 0.020833333333333332);

namespace {

// Lower end of the reference range: the range is f to 2f for normalising, and the LFE's lies an
// octave lower than a loudspeaker's.
constexpr double LFEReference = 50;
constexpr double Reference = 500;
// The range an LFE correction is defined over (PostProcessFilter limits it so), Hz, and where the
// LFE's target stops following the room average.
constexpr double LFELowest = 10;
constexpr double LFEHighest = 250;
constexpr double LFECrossover = 120;
// Where a correction cut short returns to 0 dB, relative to its end frequency: the factor of the
// 0 dB band that fades a boosted lowest band, and its inverse above.
constexpr double FadeBelow = 0.8;
constexpr double FadeAbove = 1 / FadeBelow;

// Arithmetic mean of the dB gains of the bands from the first at or above `from` while the
// frequency is at most `to` (the range Normalize averages over); NaN when none qualifies.
double MeanLevel(const Equalizer& curve, double from, double to) {
    double sum = 0;
    int count = 0;
    const auto& bands = curve.Bands();
    for (std::size_t i = static_cast<std::size_t>(curve.GetFirstBandSafe(from));
         i < bands.size() && bands[i].Frequency <= to; ++i) {
        sum += bands[i].Gain;
        ++count;
    }
    return count ? sum / count : std::numeric_limits<double>::quiet_NaN();
}

// The group bit of a channel, 0 for a channel that belongs to no group (every channel of the
// 128-channel layout).
std::int32_t GroupBit(Vorlen::Channels::ReferenceChannel channel) {
    try {
        return static_cast<std::int32_t>(CustomLayoutElementExtensions::GetCustomLayoutElement(channel));
    } catch (const std::out_of_range&) {
        return 0;
    }
}

} // namespace

TargetCurveGenerator::TargetCurveGenerator(ReferenceChannel channel, const Equalizer& nearField,
                                           const Equalizer& mainListeningPoint)
    : TargetCurveGenerator(channel, &nearField, &mainListeningPoint) {}

TargetCurveGenerator::TargetCurveGenerator(ReferenceChannel channel, const Equalizer* nearField,
                                           const Equalizer* mainListeningPoint)
    : channel(channel) {
    if (nearField) {
        this->nearField = ParseForWork(*nearField);
    }
    if (mainListeningPoint) {
        this->mainListeningPoint = ParseForWork(*mainListeningPoint);
    }
}

Equalizer TargetCurveGenerator::ParseForWork(const Equalizer& target) const {
    Equalizer result = target.Clone();
    result.DownsampleLogarithmically(WorkingBands, startFreq, stopFreq);
    return result;
}

const Equalizer& TargetCurveGenerator::RequireNearField() const {
    if (!nearField) {
        throw Vorlen::InvalidOperationError("The channel has no near-field curve.");
    }
    return *nearField;
}

const Equalizer& TargetCurveGenerator::RequireMainListeningPoint() const {
    if (!mainListeningPoint) {
        throw Vorlen::InvalidOperationError("The channel has no main-listening-point curve.");
    }
    return *mainListeningPoint;
}

UserHandlingResult TargetCurveGenerator::ProcessOnServer(const std::string& name, const std::string& password) {
    if (filter && roomCurve) {
        return UserHandlingResult::Ok;
    }
    if (IsLFE()) {
        DumbSetup();
        return UserHandlingResult::Ok;
    }
    UserHandling::FilterSetResult answer =
        UserHandling::ProcessFilterSet(name, password, RequireNearField(), RequireMainListeningPoint());
    if (answer.result != UserHandlingResult::Ok) {
        return answer.result;
    }
    // Finished on the side and stored at the end, so the generator is never left half processed.
    Equalizer room = answer.roomCurve->Clone();
    Equalizer correction = std::move(*answer.filter);
    room.Smooth(SmoothingWidth());
    Normalize(room);
    Normalize(correction);
    rawRoomCurve = std::move(*answer.roomCurve);
    roomCurve = std::move(room);
    filter = std::move(correction);
    return UserHandlingResult::Ok;
}

void TargetCurveGenerator::DumbSetup() {
    const Equalizer& mlp = RequireMainListeningPoint();
    Equalizer room = mlp.Clone();
    room.AlignTo(RequireNearField());
    Equalizer raw = room.Clone();
    Equalizer correction = room.Clone();
    correction.AlignTo(mlp);
    rawRoomCurve = std::move(raw);
    roomCurve = std::move(room);
    filter = std::move(correction);
    Smooth(true, true);
}

void TargetCurveGenerator::Smooth(bool smoothRoomCurve, bool smoothFilter) {
    double width = SmoothingWidth();
    if (smoothRoomCurve && !roomCurve) {
        throw Vorlen::InvalidOperationError("The channel has no room curve to smooth.");
    }
    if (smoothFilter && !filter) {
        throw Vorlen::InvalidOperationError("The channel has no filter to smooth.");
    }
    if (smoothRoomCurve) {
        roomCurve->Smooth(width);
        Normalize(*roomCurve);
    }
    if (smoothFilter) {
        filter->Smooth(width);
        Normalize(*filter);
    }
}

double TargetCurveGenerator::SmoothingWidth() const {
    return IsLFE() ? LFESmoothing : Smoothing;
}

void TargetCurveGenerator::Normalize(Equalizer& result) const {
    double f = IsLFE() ? LFEReference : Reference;
    result.Normalize(f, 2 * f);
}

void TargetCurveGenerator::Limit(Equalizer& target, double minLimit, double maxLimit) const {
    auto [low, high] = RequireNearField().GetRolloffs(3, minLimit, maxLimit);
    target.Limit(low, std::max(high, maxLimit));
}

void TargetCurveGenerator::Limit(Equalizer& target) const {
    if (IsLFE()) {
        Limit(target, 30, 100);
    } else {
        Limit(target, 100, 10000);
    }
}

Equalizer TargetCurveGenerator::GetGlobalFilter(const Equalizer& roomAverage) const {
    Equalizer result = roomAverage.Clone();
    result.AlignTo(RequireMainListeningPoint());
    result.Normalize(500, 1000);
    return result;
}

Equalizer TargetCurveGenerator::GetLFEFilter(const Equalizer& roomAverage) const {
    Equalizer result = roomAverage.Clone();
    Equalizer mlp = RequireMainListeningPoint().Clone();
    // Room modes that make the average dip in the bass are not followed: the target never rises
    // towards the crossover.
    result.MonotonousDecrease(0, LFECrossover);
    result.AlignTo(mlp);
    result.Limit(LFEBandStart(), LFECrossover);
    result.Normalize(LFEReference, 2 * LFEReference);
    return result;
}

double TargetCurveGenerator::LFEBandStart() const {
    // Against the MLP's regression line over 50-100 Hz (which the subwoofer's low-pass and the
    // modes tilt) and with no range, the first mode peak that reached the line ended the search,
    // mostly at 50-60 Hz; a flat level with room for the modes finds the subwoofer's roll-off.
    const Equalizer& mlp = RequireMainListeningPoint();
    const double level = MeanLevel(mlp, LFEReference, 2 * LFEReference);
    for (const Band& band : mlp.Bands()) {
        if (band.Gain + LFEPassBandRange >= level) {
            return band.Frequency;
        }
    }
    // No band in the reference range: nothing to measure the band by, the whole curve counts.
    return mlp.Bands().empty() ? LFELowest : mlp.StartFrequency();
}

void TargetCurveGenerator::PostProcessFilter(Equalizer& curve, double maxBoost) const {
    double referenceStart, referenceEnd;
    if (IsLFE()) {
        curve.Limit(LFELowest, LFEHighest);
        referenceStart = LFEReference;
        referenceEnd = 2 * LFEReference;
    } else {
        // An upward-firing loudspeaker reaches the seat by a ceiling reflection: only its bass and
        // low midrange are its own and can be corrected.
        double upper = channel == ReferenceChannel::Unknown ? 20000 : (upfiring ? 1000 : 20000);
        curve.Limit(10, upper);
        Limit(curve);
        referenceStart = 500;
        referenceEnd = 10000;
    }
    curve.Normalize(referenceStart, referenceEnd);
    // A boost at the lowest band would be held flat below it, down to DC: fade it out instead. The
    // limits can leave no band at all, and then there is nothing to fade.
    if (!curve.Bands().empty() && curve.Bands().front().Gain > 0) {
        curve.AddBand(Band(FadeBelow * curve.Bands().front().Frequency, 0));
    }
    curve.LimitPeaks(maxBoost, 0, 1000);
    curve.LimitPeaks(std::min(maxBoost, 3.0), 1000, 24000);
    // After the caps, so that the fades start from the gains the correction keeps.
    if (IsLFE()) {
        ReturnToUnityOutside(curve);
    }
}

void TargetCurveGenerator::ReturnToUnityOutside(Equalizer& curve) const {
    if (curve.Bands().empty()) {
        return;
    }
    const double first = curve.StartFrequency();
    const double last = curve.EndFrequency();
    // The fades are what the indexer reads between an end band and a 0 dB band beyond it.
    Equalizer faded = curve.Clone();
    faded.AddBand(Band(FadeBelow * first, 0));
    faded.AddBand(Band(FadeAbove * last, 0));
    std::vector<Band> bands(curve.Bands().begin(), curve.Bands().end());
    std::size_t added = 0;
    const Equalizer grid = ParseForWork(faded);
    for (const Band& band : grid.Bands()) {
        if (band.Frequency >= LFELowest && band.Frequency < LFEHighest && (band.Frequency < first || band.Frequency > last)) {
            bands.push_back(band);
            ++added;
        }
    }
    if (added > 0) {
        // The bands only repeat the curve's own values and 0 dB: PeakGain stays as the caps left it.
        const double peak = curve.PeakGain();
        curve = Equalizer(std::move(bands), false);
        curve.SetPeakGain(peak);
    }
}

Equalizer TargetCurveGenerator::InRoomDI() const {
    if (!rawRoomCurve) {
        throw Vorlen::InvalidOperationError("The channel has no room curve.");
    }
    Equalizer result = ParseForWork(Equalizer({Band(100, -20)}, true));
    Equalizer room = rawRoomCurve->Clone();
    room.Offset(-room[80]);
    result.AlignTo(room);
    return result;
}

std::vector<const TargetCurveGenerator*> TargetCurveGeneratorExtensions::GetBaseLayer(
    std::span<const TargetCurveGenerator> source) {
    std::vector<const TargetCurveGenerator*> layer;
    for (const TargetCurveGenerator& generator : source) {
        if (source.size() < 2 || !generator.IsLFE()) {
            layer.push_back(&generator);
        }
    }
    auto isHeight = [](const TargetCurveGenerator* generator) {
        return ReferenceChannelExtensions::IsHeight(generator->Channel());
    };
    auto heights = static_cast<std::size_t>(
        std::count_if(source.begin(), source.end(), [&](const TargetCurveGenerator& g) { return isHeight(&g); }));
    // Heights alone (a measurement of the height layer only) are their own base layer.
    if (layer.size() != heights) {
        std::erase_if(layer, isHeight);
    }
    return layer;
}

Equalizer TargetCurveGeneratorExtensions::GetNonLFEAverage(std::span<const TargetCurveGenerator> roomCurves, bool filters) {
    std::vector<const Equalizer*> curves;
    for (const TargetCurveGenerator* generator : GetBaseLayer(roomCurves)) {
        const std::optional<Equalizer>& curve = filters ? generator->Filter() : generator->RoomCurve();
        if (!curve) {
            throw Vorlen::InvalidOperationError("A channel of the room average is not processed.");
        }
        curves.push_back(&*curve);
    }
    return EQGenerator::AverageRMS(std::span<const Equalizer* const>(curves));
}

Equalizer TargetCurveGeneratorExtensions::GetRoomAverage(std::span<const TargetCurveGenerator> roomCurves) {
    Equalizer average = GetNonLFEAverage(roomCurves, false);
    average.Smooth(1);
    average.Offset(-average[1000]);
    return average;
}

std::int32_t TargetCurveGeneratorExtensions::GetUpfirings(std::span<const TargetCurveGenerator> source) {
    std::int32_t upfirings = 0;
    for (const TargetCurveGenerator& generator : source) {
        // A channel outside every group has no bit to store; SetUpfirings reads it back as not
        // upfiring, so leaving it out loses nothing and keeps the measurement savable.
        if (generator.Upfiring()) {
            upfirings |= GroupBit(generator.Channel());
        }
    }
    return upfirings;
}

void TargetCurveGeneratorExtensions::SetUpfirings(std::span<TargetCurveGenerator> source, std::int32_t upfirings) {
    for (TargetCurveGenerator& generator : source) {
        generator.SetUpfiring((upfirings & GroupBit(generator.Channel())) != 0);
    }
}

} // namespace Lanternfig
