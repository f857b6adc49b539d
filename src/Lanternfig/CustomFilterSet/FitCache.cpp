/*
 * Shares results by exact key: the settings' bytes and a curve number form a string, and the first
 * request for a string runs the fit while later ones wait on its shared future. One mutex guards
 * both maps, but the fit itself runs unlocked, so different fits can proceed at once. Entries are
 * not removed here, so a finished result stays available to later requests.
 */
#include "Lanternfig/CustomFilterSet/FitCache.h"

#include <cstring>
#include <exception>

namespace Lanternfig::CustomFilterSet {

namespace {

// Copies raw bytes, so T must be trivially copyable. 0.0 and -0.0 give different keys.
template <class T>
void Append(std::string& key, const T& value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    key.append(bytes, sizeof(T));
}

// The exact bits of the settings, field by field (no padding bytes).
std::string SettingsKey(const FitCache::PeakingSettings& settings) {
    std::string key;
    Append(key, settings.sampleRate);
    Append(key, settings.bands);
    Append(key, settings.minGain);
    Append(key, settings.maxGain);
    Append(key, settings.gainPrecision);
    Append(key, settings.startQ);
    Append(key, settings.iterations);
    Append(key, settings.holdAboveMeasured);
    Append(key, settings.writesCoefficients);
    return key;
}

// The exact bits of a curve: its subsonic settings and bands.
std::string CurveKey(const Vorlen::Roomcal::Equalization::Equalizer& curve) {
    std::string key;
    key.reserve(32 + curve.Bands().size() * 2 * sizeof(double));
    Append(key, curve.SubsonicFilter());
    Append(key, curve.SubsonicRolloff());
    Append(key, curve.Bands().size());
    for (const auto& band : curve.Bands()) {
        Append(key, band.Frequency);
        Append(key, band.Gain);
    }
    return key;
}

} // namespace

// `fit` must not request the same key from this cache, or it would wait for itself.
FitCache::Filters FitCache::Peaking(const PeakingSettings& settings, const Vorlen::Roomcal::Equalization::Equalizer& curve,
                                    const std::function<Filters()>& fit) {
    std::string key = SettingsKey(settings);
    std::string curveKey = CurveKey(curve);
    std::promise<Filters> computing;
    std::shared_future<Filters> result;
    bool first = false;
    {
        std::lock_guard lock(mutex);
        // Many settings fit the same few curves: each distinct curve is kept once, by its number.
        auto known = curves.try_emplace(std::move(curveKey), curves.size()).first;
        // The size is read before insertion: the first curve gets 0, the second 1, and a repeat
        // keeps its number.
        Append(key, known->second);
        auto [it, inserted] = fits.try_emplace(std::move(key));
        if (inserted) {
            it->second = computing.get_future().share();
            first = true;
        }
        result = it->second;
    }
    if (first) {
        try {
            computing.set_value(fit());
        } catch (...) {
            // Stored so that waiting requests wake with the error; the entry stays, so the fit
            // isn't retried.
            computing.set_exception(std::current_exception());
        }
    }
    return result.get();
}

// Counts entries, including fits still running or failed.
std::size_t FitCache::Computed() const {
    std::lock_guard lock(mutex);
    return fits.size();
}

} // namespace Lanternfig::CustomFilterSet
