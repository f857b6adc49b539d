#pragma once
// The measurement of the results flow while the application has no measurement screen: what the
// load screen read from a file (or the demonstration data of a screenshot). ShowResults runs the
// room-curve computation of the channels that have none on the progress panel, with the account
// the scene names, and then slides to the results; a service error shows its text and stays; a
// measurement without channels (a file that is not a measurement) fails the work, which the panel
// reports as the general process error.
#include "Lanternfig/UI/MeasurementHolder.h"

#include <functional>
#include <optional>
#include <string>

namespace Lanternfig::UI {

class ProgressPanel;
class Slide;

// The account the service computes with.
struct ServiceAccount {
    std::string name;
    std::string password;
};

class LoadedMeasurement : public MeasurementHolder {
public:
    LoadedMeasurement(ProgressPanel& progress, Slide& resultsScreen,
                      std::function<std::optional<ServiceAccount>()> account);

    void ShowResults() override;

private:
    ProgressPanel& progress;
    Slide& resultsScreen;
    std::function<std::optional<ServiceAccount>()> account;
};

} // namespace Lanternfig::UI
