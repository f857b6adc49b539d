#pragma once
// What the results, save and load screens use of the measurement screen: the measurement it
// holds (one generator per layout position, in layout order) and ShowResults, which computes the
// room curves still missing on the progress panel and then goes to the results (a service error
// shows its text instead). The measurement screen is one such holder; until it exists, the scene
// uses a LoadedMeasurement, which holds what the load screen reads from a file.
#include "Lanternfig/TargetCurveGenerator.h"

#include <vector>

namespace Lanternfig::UI {

class MeasurementHolder {
public:
    virtual ~MeasurementHolder() = default;

    // Replaced whole by the load screen; read by the results and save screens. Not touched by the
    // frame loop while ShowResults computes (the progress panel is modal).
    std::vector<TargetCurveGenerator> roomCurves;

    virtual void ShowResults() = 0;
};

} // namespace Lanternfig::UI
