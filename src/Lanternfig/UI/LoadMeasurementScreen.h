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
// Node paths: "LoadMeasurementScreen//Files" (the drop-down), "//OpenFile", "//Backup", "//Back".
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
    // The last entry's action as a button of its own.
    Platform::UI::Button* openFile;
    Platform::UI::Button* back;

    void OnSlideIn() override;
    void OnSlideOut() override;
    void OnLoad(int index);
    // Reads `fileName` (in the data directory) and shows its results. A file cut short or
    // damaged raises (Vorlen::EndOfStreamError, FormatError, IOError) and changes nothing.
    void LoadFromFile(const std::string& fileName);
    void BackupRecovery();
    // Opens the file dialog to import a measurement (the last entry of the list).
    void OpenFromFile();
    // Three saved measurements in the list instead of the data directory's, for a screenshot.
    void PrepareDemonstration() override;

    // The drop-down's texts, in entry order.
    const std::vector<std::string>& Files() const { return files; }

    static constexpr const char* backupFileName = "backup.lfm";
    static constexpr const char* tracesName = "traces";

private:
    void Import(const std::filesystem::path& picked);

    std::vector<std::string> files;
    std::vector<std::string> demonstrationNames;
};

} // namespace Lanternfig::UI
