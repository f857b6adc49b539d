#pragma once
// Measurements of a simulated room as the export pipeline receives them: one generator per
// loudspeaker of a layout, marked calibrated as the simulator's ideal microphone is, with room
// curves and filters computed locally (DumbSetup) for tests whose subject is not the service.
#include "Lanternfig/Language/Locale.h"
#include "Lanternfig/Models/Layout.h"
#include "Lanternfig/Simulation/RoomSimulator.h"
#include "Lanternfig/TargetCurveGenerator.h"

#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace TestSupport {

inline std::vector<Vorlen::Channels::ReferenceChannel> LayoutChannels(std::string_view name) {
    Lanternfig::Language::Locale::Active();  // builds the layout table
    for (const Lanternfig::Models::Layout& layout : Lanternfig::Models::Layout::Layouts()) {
        if (layout.Name() == name) {
            return layout.Channels();
        }
    }
    throw std::invalid_argument("no layout named " + std::string(name));
}

inline std::vector<Lanternfig::TargetCurveGenerator> SimulatedGenerators(
    const std::vector<Vorlen::Channels::ReferenceChannel>& channels, std::uint64_t seed = 1) {
    Lanternfig::Simulation::RoomSimulator simulator(seed);
    Lanternfig::Simulation::SimulatedMeasurement measurement = simulator.Simulate(channels);
    std::vector<Lanternfig::TargetCurveGenerator> generators;
    generators.reserve(channels.size());
    for (const Lanternfig::Simulation::SimulatedLoudspeaker& speaker : measurement.Loudspeakers) {
        generators.emplace_back(speaker.Channel, speaker.NearField, speaker.MainListeningPoint);
        generators.back().SetCalibrated(measurement.Calibrated);
    }
    return generators;
}

inline std::vector<Lanternfig::TargetCurveGenerator> ProcessedLocally(
    const std::vector<Vorlen::Channels::ReferenceChannel>& channels, std::uint64_t seed = 1) {
    std::vector<Lanternfig::TargetCurveGenerator> generators = SimulatedGenerators(channels, seed);
    for (Lanternfig::TargetCurveGenerator& generator : generators) {
        generator.DumbSetup();
    }
    return generators;
}

} // namespace TestSupport
