#include "Lanternfig/TargetCurveGenerator.h"

#include "Lanternfig/Models/CustomLayoutElement.h"
#include "Lanternfig/UserHandling.h"
#include "Vorlen/Channels/ReferenceChannelExtensions.h"
#include "Vorlen/Errors.h"
#include "Vorlen/Roomcal/Equalization/EQGenerator.h"

#include <algorithm>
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
    result.MonotonousDecrease(0, 120);
    result.AlignTo(mlp);
    result.Limit(mlp.GetRolloffs(0, 50, 100).first, 120);
    result.Normalize(50, 100);
    return result;
}

void TargetCurveGenerator::PostProcessFilter(Equalizer& curve, double maxBoost) const {
    double referenceStart, referenceEnd;
    if (IsLFE()) {
        curve.Limit(10, 250);
        referenceStart = 50;
        referenceEnd = 100;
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
        curve.AddBand(Band(0.8 * curve.Bands().front().Frequency, 0));
    }
    curve.LimitPeaks(maxBoost, 0, 1000);
    curve.LimitPeaks(std::min(maxBoost, 3.0), 1000, 24000);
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
