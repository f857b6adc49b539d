#pragma once
// Everything known about one measured loudspeaker channel: the near-field and main-listening-point
// (MLP) curves on the working grid, and once processed the room curve and the correction filter.
//
// The working grid is 2048 bands spaced logarithmically from StartFreq (10 Hz) to StopFreq
// (20 kHz); every measured curve is resampled to it before it is stored or sent to the service, so
// all curves of a measurement share one band layout and are combined band by band.
//
// The low-frequency-effects channel (ScreenLFE) is handled apart throughout: it is never sent to
// the service (DumbSetup computes it locally), it is smoothed at 1/48 octave instead of 1/2 octave,
// and its reference range is 50-100 Hz instead of 500-1000 Hz.
//
// A generator is processed when both RoomCurve and Filter are set. Apart from processing
// (ProcessOnServer, DumbSetup, Smooth) and the setters, no operation changes the generator: the
// filter operations work on the curve they are given or on clones.
#include "Lanternfig/UserHandlingResult.h"
#include "Vorlen/Channels/ReferenceChannel.h"
#include "Vorlen/Roomcal/Equalization/Equalizer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Lanternfig {

// A curve of a generator that the caller needs: InvalidOperationError ("The channel is not
// processed.") when the generator has not computed it (or was built without it).
const Vorlen::Roomcal::Equalization::Equalizer& RequireCurve(
    const std::optional<Vorlen::Roomcal::Equalization::Equalizer>& curve);

class TargetCurveGenerator {
public:
    using Equalizer = Vorlen::Roomcal::Equalization::Equalizer;
    using ReferenceChannel = Vorlen::Channels::ReferenceChannel;

    // Band count of the working grid.
    static constexpr int WorkingBands = 2048;
    // Smoothing widths in octaves: the LFE keeps its modes visible, the others are smoothed to
    // their broad response.
    static constexpr double LFESmoothing = 1.0 / 48;
    static constexpr double Smoothing = 0.5;

    // Stores the channel and ParseForWork of both curves.
    TargetCurveGenerator(ReferenceChannel channel, const Equalizer& nearField, const Equalizer& mainListeningPoint);
    // The same, where a null curve leaves that field empty.
    TargetCurveGenerator(ReferenceChannel channel, const Equalizer* nearField, const Equalizer* mainListeningPoint);

    ReferenceChannel Channel() const { return channel; }
    const std::optional<Equalizer>& NearField() const { return nearField; }
    const std::optional<Equalizer>& MainListeningPoint() const { return mainListeningPoint; }

    // Whether a microphone calibration was in use when the curves were measured.
    bool Calibrated() const { return calibrated; }
    void SetCalibrated(bool value) { calibrated = value; }
    // Whether the channel is an upward-firing loudspeaker: its correction then stops below 1 kHz.
    bool Upfiring() const { return upfiring; }
    void SetUpfiring(bool value) { upfiring = value; }

    // Ends of the working grid in Hz; they apply to later ParseForWork calls (and InRoomDI).
    double StartFreq() const { return startFreq; }
    void SetStartFreq(double value) { startFreq = value; }
    double StopFreq() const { return stopFreq; }
    void SetStopFreq(double value) { stopFreq = value; }

    // The two curves exactly as a measurement file held them, when the generator was read from one
    // (none otherwise). Writing the generator again writes these, so that reopening and saving a
    // file changes nothing: bringing single-precision bands to the working grid moves them by a
    // rounding step each time.
    struct StoredCurves {
        Equalizer nearField;
        Equalizer mainListeningPoint;
    };
    const std::shared_ptr<const StoredCurves>& Stored() const { return stored; }
    void SetStored(std::shared_ptr<const StoredCurves> value) { stored = std::move(value); }

    // Smoothed room curve normalised to 0 dB over the reference range.
    const std::optional<Equalizer>& RoomCurve() const { return roomCurve; }
    void SetRoomCurve(std::optional<Equalizer> value) { roomCurve = std::move(value); }
    // Correction filter normalised to 0 dB over the reference range.
    const std::optional<Equalizer>& Filter() const { return filter; }
    void SetFilter(std::optional<Equalizer> value) { filter = std::move(value); }

    bool IsLFE() const { return channel == ReferenceChannel::ScreenLFE; }

    // A clone of `target` resampled to the working grid; `target` is not changed.
    Equalizer ParseForWork(const Equalizer& target) const;

    // Computes RoomCurve and Filter: nothing to do when both are set, locally for the LFE, else
    // through the service. A result other than Ok leaves the generator as it was (no partial
    // curves); an exception while the request is sent passes to the caller.
    UserHandlingResult ProcessOnServer(const std::string& name, const std::string& password);
    // Computes RoomCurve and Filter locally: room curve = MLP - near field, filter = room curve -
    // MLP (the inverted near field), both smoothed and normalised.
    void DumbSetup();
    // Smooths the chosen curves at the channel's width and normalises them.
    void Smooth(bool roomCurve, bool filter);
    // Shifts `result` to 0 dB average over the channel's reference range (50-100 Hz for the LFE,
    // 500-1000 Hz otherwise).
    void Normalize(Equalizer& result) const;

    // The filter that makes this channel follow the room average: room average - MLP, normalised
    // over 500-1000 Hz.
    Equalizer GetGlobalFilter(const Equalizer& roomAverage) const;
    // The same for the LFE: the room average made non-rising up to 120 Hz, minus the MLP, cut to
    // the band the subwoofer plays (from LFEBandStart up to 120 Hz) and normalised over 50-100 Hz.
    Equalizer GetLFEFilter(const Equalizer& roomAverage) const;
    // The low end of the band the subwoofer plays at the listening position: the lowest band of
    // the MLP that lies no more than LFEPassBandRange dB under the MLP's mean level (the
    // arithmetic mean of its dB gains) over the LFE's reference range, 50-100 Hz. The LFE's near
    // field is the average of the other loudspeakers' near fields, so the MLP is the only curve of
    // the subwoofer itself; its room modes swing it by several dB either way, which the range
    // tolerates, while the subwoofer's own roll-off falls through it.
    double LFEBandStart() const;
    static constexpr double LFEPassBandRange = 10;

    // Cuts `target` to the range the near field supports: from its low roll-off (3 dB under the
    // regression line of the stable range minLimit..maxLimit) up to its high roll-off, but never
    // below maxLimit. The stable range is 30-100 Hz for the LFE and 100-10000 Hz otherwise.
    void Limit(Equalizer& target) const;
    void Limit(Equalizer& target, double minLimit, double maxLimit) const;

    // Finishes a filter in place: range limits, normalisation over the reference range, a 0 dB
    // band under a boosted lowest band, and boosts capped at maxBoost below 1 kHz and at
    // min(maxBoost, 3) from 1 kHz.
    //
    // The LFE's range is 10-250 Hz. A curve that ends inside it (the LFE correction ends where the
    // subwoofer's band does) returns to 0 dB beyond its ends, last of all: the working-grid bands
    // of the range outside the curve are added, fading linearly from the (capped) end value to
    // 0 dB within a fifth of the end frequency below the first band (which a boosted first band's
    // 0 dB band already does) and a quarter above the last one, 0 dB beyond. Every
    // form of a correction holds a curve's end values (the FIR and graphic-EQ forms down to 0 Hz
    // and up to the top), so a cut or boost left at an end would act far outside the band it was
    // meant for. A curve that covers the whole range is left as it is, and the fades stop at the
    // range's ends (a curve that starts below 12.5 Hz or ends above 200 Hz keeps what its fade
    // reaches there).
    void PostProcessFilter(Equalizer& filter, double maxBoost) const;

    // The in-room directivity index exported with the loudspeaker responses: a flat -20 dB curve
    // on the working grid minus the raw room curve shifted to 0 dB at 80 Hz.
    Equalizer InRoomDI() const;

protected:
    // The room curve as the service (or DumbSetup) gave it, before smoothing and normalising.
    std::optional<Equalizer> rawRoomCurve;

private:
    double SmoothingWidth() const;
    // The LFE part of PostProcessFilter: the 0 dB bands and fades outside a curve cut short.
    void ReturnToUnityOutside(Equalizer& curve) const;
    const Equalizer& RequireNearField() const;
    const Equalizer& RequireMainListeningPoint() const;

    ReferenceChannel channel;
    std::optional<Equalizer> nearField;
    std::optional<Equalizer> mainListeningPoint;
    bool calibrated = false;
    bool upfiring = false;
    double startFreq = 10;
    double stopFreq = 20000;
    std::optional<Equalizer> roomCurve;
    std::optional<Equalizer> filter;
    // Shared by the copies (the exports copy every generator).
    std::shared_ptr<const StoredCurves> stored;
};

// Operations on the generators of a whole measurement (in layout order).
struct TargetCurveGeneratorExtensions {
    using Equalizer = Vorlen::Roomcal::Equalization::Equalizer;

    // The ground-layer channels, pointing into `source`, in its order: without the LFE when there
    // are at least two channels, and without the height channels unless only heights remain.
    static std::vector<const TargetCurveGenerator*> GetBaseLayer(std::span<const TargetCurveGenerator> source);
    // Per band, the power average (AverageRMS) over the ground layer of Filter (`filters`) or of
    // RoomCurve. Every ground-layer generator must be processed.
    static Equalizer GetNonLFEAverage(std::span<const TargetCurveGenerator> roomCurves, bool filters);
    // The ground-layer room-curve average, smoothed at 1 octave and shifted to 0 dB at 1 kHz.
    static Equalizer GetRoomAverage(std::span<const TargetCurveGenerator> roomCurves);
    // The CustomLayoutElement bits of the upfiring loudspeakers.
    static std::int32_t GetUpfirings(std::span<const TargetCurveGenerator> source);
    // Marks each generator upfiring exactly when `upfirings` holds its group's bit; channels that
    // belong to no group (the 128-channel layout) are never upfiring.
    static void SetUpfirings(std::span<TargetCurveGenerator> source, std::int32_t upfirings);
};

} // namespace Lanternfig
