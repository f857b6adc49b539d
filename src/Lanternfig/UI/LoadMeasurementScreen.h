#pragma once
// Opens a saved measurement: a drop-down lists the measurement files of the data directory (by
// name, without ".lfm") between "Select a measurement..." and "Open from file..."; choosing one
// reads it and shows its results, the last entry imports a file from anywhere through the file
// dialog (copied into the data directory under its own name first). A file that is cut short or
// damaged is refused with a sentence and the screen stays; a file that is not a measurement at all
// ends in the general process error. The screen also saves the captures of an interrupted
// measurement as "backup.lfm" and shares it, and, when trace logs lie in the data directory, asks
// whether to send them (as "traces.zip"); the logs are removed when the screen is left.
//
// Node paths: "LoadMeasurementScreen//Files" (the drop-down), "//Backup", "//Back".
#include "Lanternfig/UI/Slide.h"

#include <filesystem>
#include <string>
#include <vector>

namespace Platform::UI {
class Button;
class Dropdown;
}

namespace Lanternfig::UI {

class MeasurementHolder;
class ResultsScreen;

class LoadMeasurementScreen : public Slide {
public:
    explicit LoadMeasurementScreen(Platform::UI::Node& node);

    // Scene.
    MeasurementHolder* measurementScreen = nullptr;
    ResultsScreen* resultsScreen = nullptr;

    Platform::UI::Dropdown* fileNames;
    Platform::UI::Button* backup;
    Platform::UI::Button* back;

    void OnSlideIn() override;
    void OnSlideOut() override;
    void OnLoad(int index);
    // Reads `fileName` (in the data directory) and shows its results. A file cut short or
    // damaged raises (Vorlen::EndOfStreamError, FormatError, IOError) and changes nothing.
    void LoadFromFile(const std::string& fileName);
    void BackupRecovery();

    // The drop-down's texts, in entry order.
    const std::vector<std::string>& Files() const { return files; }

    static constexpr const char* backupFileName = "backup.lfm";
    static constexpr const char* tracesName = "traces";

private:
    void Import(const std::filesystem::path& picked);

    std::vector<std::string> files;
};

} // namespace Lanternfig::UI
