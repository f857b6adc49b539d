#pragma once
// The one conversion from a decibel spectrum of the averager to a stored curve: every measured
// loudspeaker curve is made here. The spectrum is tilted by +3 dB per octave (so pink noise of flat
// power per octave reads flat), resampled to 2048 logarithmically spaced points from the start
// frequency to 20 kHz, smoothed (one-third octave at the low end blending into one-sixth octave at
// the top), limited to [start frequency, 20 kHz) and corrected by the microphone calibration in
// force. The analyser's graph window follows the curve on the way.
#include "Vorlen/Roomcal/Equalization/Equalizer.h"

#include <span>

namespace Lanternfig {

// The part of the analyser graph the conversion keeps on the curve: the gain at the top of the
// graph and the range it shows, dB.
struct GraphWindow {
    float peak = 0;
    float dynamicRange = 50;
};

class MeasuredCurve {
public:
    // The end of every curve, Hz.
    static constexpr double endFrequency = 20000;
    // Points of the resampled curve.
    static constexpr int curvePoints = 2048;

    // `spectrum` holds n >= 2 decibel values of a spectrum at `sampleRate`, element i at
    // i * (sampleRate / 2) / (n - 1) Hz, so that the last lands exactly on half the rate.
    // `startFrequency` is the graph's left edge and the lower limit of the curve (10 Hz by
    // default); `calibration` the curve subtracted from the result (none: uncalibrated). With a
    // `window`, its peak jumps up to the curve's PeakGain when that is higher, and follows it down
    // only when PeakGain falls below the middle of the window (peak = PeakGain + dynamicRange / 2).
    // std::invalid_argument for fewer than two values or a rate that is not positive.
    static Vorlen::Roomcal::Equalization::Equalizer
    ParseSpectrum(std::span<const float> spectrum, int sampleRate, float startFrequency,
                  const Vorlen::Roomcal::Equalization::Equalizer* calibration, GraphWindow* window = nullptr);
};

} // namespace Lanternfig
