/*
 * Fills a drop-down from the data directory and passes the chosen or imported file on to the
 * measurement holder, which then shows the results. The list of texts is the shared state:
 * entering the screen rebuilds it, and a selection is understood purely by its position in it, so
 * the prompt must stay first and the import entry last. A selection and an import both end in
 * LoadFromFile, which lets read errors through for its callers to put into words. The scene has to
 * set the holder before anything can be loaded.
 */
#include "Lanternfig/UI/LoadMeasurementScreen.h"
#include "Lanternfig/Language/MessageDetail.h"

#include "Lanternfig/Consts/PlayerPrefConsts.h"
#include "Lanternfig/Language/Locale.h"
#include "Lanternfig/MeasurementFile.h"
#include "Lanternfig/Models/Layout.h"
#include "Lanternfig/Persistence/CalibrationFile.h"
#include "Lanternfig/Persistence/DataDirectory.h"
#include "Lanternfig/Persistence/RecoverableMeasurement.h"
#include "Lanternfig/Persistence/ShareHelper.h"
#include "Lanternfig/Tracer.h"
#include "Lanternfig/UI/Helpers/ScreenLayout.h"
#include "Lanternfig/UI/Helpers/Widgets.h"
#include "Lanternfig/UI/Helpers/WriteFailureText.h"
#include "Lanternfig/UI/MeasurementHolder.h"
#include "Lanternfig/UI/ResultsScreen.h"
#include "Lanternfig/UI/Slideshow.h"
#include "Platform/Services.h"
#include "Vorlen/Errors.h"
#include "Vorlen/Utilities/Files.h"

#include <algorithm>
#include <system_error>

namespace Lanternfig::UI {

using namespace Platform::UI;
using Helpers::TextStyle;
using Helpers::Widgets;
namespace fs = std::filesystem;
namespace Files = Vorlen::Utilities::Files;

namespace {

// Four characters with the dot; OnSlideIn cuts exactly four off the end, so a longer or shorter
// extension needs a change there too. The comparison is case-sensitive: "Room.LFM" is not listed.
constexpr const char* measurementExtension = ".lfm";

// The regular files directly in the data directory, by name.
std::vector<fs::path> StoredFiles() {
    std::vector<fs::path> found;
    std::error_code error;
    // With the error code, a directory that cannot be opened gives an empty loop instead of an
    // exception, so the screen then shows no stored measurements.
    for (const fs::directory_entry& entry : fs::directory_iterator(Persistence::DataDirectory::Path(), error)) {
        // An entry whose type cannot be determined counts as not regular and is skipped; the
        // others are still listed.
        std::error_code kind;
        if (entry.is_regular_file(kind)) {
            found.push_back(entry.path());
        }
    }
    // A directory is iterated in no particular order, so sorting is what keeps the list the same
    // from visit to visit.
    std::sort(found.begin(), found.end());
    return found;
}

bool EndsWith(const std::string& text, const std::string& end) {
    // The length is compared first because the sizes are unsigned: for "a" and ".lfm", 1 - 4 would
    // wrap to a huge position.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Without a slideshow the message is dropped, so callers need no check of their own.
void Tell(const std::string& message) {
    if (Slideshow* slideshow = Slideshow::Instance()) {
        slideshow->Error(message);
    }
}

} // namespace

// The handlers capture this, so they may run only while the screen exists.
LoadMeasurementScreen::LoadMeasurementScreen(Node& node) : Slide(node) {
    const Theme& t = Widgets::ThemeOf(node);
    Helpers::ScreenLayout page = Helpers::ScreenLayout::Build(node, "Load Measurement", true);
    back = page.back;
    back->onClick.Add([this] { OnBack(); });

    Panel& saved = Widgets::Card(*page.body, "SavedCard");
    saved.layout.spacing = t.smallGap;
    Widgets::Label(saved, "Heading", "Saved measurements", TextStyle::Heading);
    Widgets::Label(saved, "Hint",
                   "Choose a measurement to see its results and export it again, or open a measurement file from "
                   "elsewhere.",
                   TextStyle::Muted);
    // Starts without entries, since OnSlideIn fills it at each visit.
    fileNames = &Widgets::Dropdown(saved, "Files", {});
    fileNames->onValueChanged.Add([this](int index) { OnLoad(index); });

    Panel& recovery = Widgets::Card(*page.body, "RecoveryCard");
    recovery.layout.spacing = t.smallGap;
    Widgets::Label(recovery, "Heading", "Interrupted measurement", TextStyle::Heading);
    Widgets::Label(recovery, "Hint",
                   "Saves what an interrupted measurement had captured as backup.lfm and shares it, for example to "
                   "send with a problem report.",
                   TextStyle::Muted);
    backup = &Widgets::Button(recovery, "Backup", "Share a backup");
    backup->onClick.Add([this] { BackupRecovery(); });

    openFile = &Widgets::PrimaryButton(*page.footer, "OpenFile", Language::Locale::Active().ExternalLFM());
    openFile->onClick.Add([this] { OpenFromFile(); });
}

// Has to run before OnSlideIn, which reads these names. They need no files behind them.
void LoadMeasurementScreen::PrepareDemonstration() {
    demonstrationNames = {"Cinema 7.1.4", "Living room", "Living room (sofa)"};
}

void LoadMeasurementScreen::OnSlideIn() {
    LANTERNFIG_TRACE();
    const Language::Locale& texts = Language::Locale::Active();
    files.clear();
    files.push_back(texts.SelectMeasurement());
    std::vector<fs::path> logs;
    std::vector<fs::path> stored = StoredFiles();
    // The demonstration names replace the whole listing, logs included, so the question about
    // traces does not come up either. They get the extension so that they pass through the same
    // loop as real files.
    if (!demonstrationNames.empty()) {
        stored.clear();
        for (const std::string& name : demonstrationNames) {
            stored.push_back(name + measurementExtension);
        }
    }
    for (const fs::path& file : stored) {
        std::string name = file.filename().string();
        if (EndsWith(name, measurementExtension)) {
            // Cutting by length keeps other dots in the name: "Cinema 7.1.4.lfm" becomes "Cinema
            // 7.1.4".
            files.push_back(name.substr(0, name.size() - 4));
        }
        if (EndsWith(name, ".log")) {
            logs.push_back(file);
        }
    }
    // With two measurements the list has four entries: 0 is the prompt, 1 and 2 are the
    // measurements, and 3 opens the file dialog.
    files.push_back(texts.ExternalLFM());
    // The widget and the member must hold the same entries, because OnLoad uses the widget's index
    // on the member.
    fileNames->options = files;
    fileNames->SetValueWithoutNotify(0);

    if (!logs.empty()) {
        if (Slideshow* slideshow = Slideshow::Instance()) {
            // The paths are captured by value: the local list is gone by the time the user
            // answers.
            slideshow->Question(texts.TracesFound(), [logs] {
                // Tracing stops before the packing, so that the logs are not written to while they
                // are read.
                Tracer::Stop();
                try {
                    Persistence::ShareHelper::ZipAndShare(logs, tracesName);
                } catch (const std::exception& e) {
                    Tracer::LogException("The trace logs could not be packed.", e);
                    Tell(std::string("The log files could not be packed: ") + e.what());
                }
            });
        }
    }
}

// The logs go whatever the answer to the question was.
void LoadMeasurementScreen::OnSlideOut() {
    LANTERNFIG_TRACE();
    for (const fs::path& file : StoredFiles()) {
        if (EndsWith(file.filename().string(), ".log")) {
            // A log that cannot be deleted stays and is found again at the next visit.
            std::error_code ignored;
            fs::remove(file, ignored);
        }
    }
}

void LoadMeasurementScreen::OnLoad(int index) {
    LANTERNFIG_TRACE(index);
    const int count = static_cast<int>(files.size());
    // Index 0 is the prompt, which loads nothing; the other bounds protect the access to the list,
    // also before the first visit has filled it.
    if (count == 0 || index <= 0 || index >= count) {
        return;
    }
    if (index == count - 1) {
        OpenFromFile();
        // Should this reset call OnLoad again, it arrives with 0 and ends at the check above.
        fileNames->SetValue(0);
        return;
    }
    std::string fileName = files[static_cast<std::size_t>(index)] + measurementExtension;
    // The entry goes back to the prompt: coming back here, or after a refusal, the list reads as
    // before.
    fileNames->SetValueWithoutNotify(0);
    try {
        LoadFromFile(fileName);
    } catch (const Vorlen::EndOfStreamError&) {
        Tell("\"" + files[static_cast<std::size_t>(index)] +
             "\" cannot be loaded: the file is cut short. Copy the whole file again, or "
             "choose another measurement.");
    } catch (const Vorlen::FormatError& e) {
        Tell("\"" + files[static_cast<std::size_t>(index)] + "\" cannot be loaded: the file is damaged (" +
             Language::MessageDetail(e.what()) + "). Choose another measurement file.");
    } catch (const Vorlen::IOError& e) {
        Tell("\"" + files[static_cast<std::size_t>(index)] + "\" cannot be read: " + e.what());
    }
}

void LoadMeasurementScreen::OpenFromFile() {
    LANTERNFIG_TRACE();
    Platform::OpenFileRequest request;
    request.title = "Open a measurement";
    // Every file: a measurement keeps its data whatever it is called.
    request.filter = {Language::Locale::Active().LFM(), {"application/octet-stream"}, {}};
    // A cancelled dialog matches none of the branches and passes silently. The callback uses this,
    // so the screen must still exist when it runs.
    Platform::Services::FileDialog()->PickFile(request, [this](const Platform::FileDialogResult& result) {
        if (result.Chosen()) {
            Import(result.path);
        } else if (result.outcome == Platform::FileDialogOutcome::Unavailable) {
            Tell("No file dialog is available on this desktop to choose a file.");
        } else if (result.outcome == Platform::FileDialogOutcome::Failed) {
            Tell("The file dialog failed: " + result.problem);
        }
    });
}

void LoadMeasurementScreen::Import(const fs::path& picked) {
    LANTERNFIG_TRACE(picked);
    std::string name = picked.filename().string();
    try {
        fs::path copy = Files::ChildPath(Persistence::DataDirectory::Path(), name);
        std::error_code same;
        // A file picked from the data directory itself is the same file as its target and must not
        // be copied onto itself. If the target does not exist yet, the comparison yields false
        // without throwing, and the copy is made.
        if (!fs::equivalent(picked, copy, same)) {
            Files::CopyFile(picked, copy);
        }
        // Loads the copy by its bare name, so the results refer to the data directory and not to
        // the place the file came from.
        LoadFromFile(name);
    } catch (const Vorlen::EndOfStreamError&) {
        Tell("\"" + name +
             "\" cannot be loaded: the file is cut short. Copy the whole file again, or "
             "choose another measurement.");
    } catch (const Vorlen::FormatError& e) {
        Tell("\"" + name + "\" cannot be loaded: the file is damaged (" + Language::MessageDetail(e.what()) +
             "). Choose another measurement file.");
    } catch (const Vorlen::IOError& e) {
        Tell("\"" + name + "\" cannot be imported: " + e.what());
    } catch (const std::invalid_argument&) {
        Tell("\"" + name + "\" cannot be imported: its name cannot be a file name here.");
    }
}

void LoadMeasurementScreen::LoadFromFile(const std::string& fileName) {
    LANTERNFIG_TRACE(fileName);
    if (!measurementScreen) {
        return;
    }
    // The file is read completely before the holder is touched, so an exception leaves the
    // previous measurement in place.
    std::optional<std::vector<TargetCurveGenerator>> read =
        MeasurementFile::Read(Files::ChildPath(Persistence::DataDirectory::Path(), fileName));
    // Not a measurement file: no records, which the computation reports as a failure.
    measurementScreen->roomCurves = read ? std::move(*read) : std::vector<TargetCurveGenerator>();
    // The path is set before ShowResults, so it is ready when the results appear.
    if (read && resultsScreen) {
        resultsScreen->SetSaveFilePath(fileName);
    }
    measurementScreen->ShowResults();
}

// Rebuilds the records for the layout stored in the preferences, keeps the complete ones, saves
// them and shares the file.
void LoadMeasurementScreen::BackupRecovery() {
    LANTERNFIG_TRACE();
    Language::Locale::Active();
    Models::Layout layout = Models::LayoutExtensions::GetLayoutByName(Platform::Services::Preferences()->GetString(
        Consts::PlayerPrefConsts::layoutName, Consts::PlayerPrefConsts::layoutDefault));
    const std::vector<Vorlen::Channels::ReferenceChannel>& channels = layout.Channels();
    Persistence::RecoverableMeasurement measurement(channels, true);
    std::vector<TargetCurveGenerator> records =
        measurement.GetGenerators(channels, Persistence::CalibrationFile::CalibrationFileExists());
    // A measurement file holds whole records only: positions still missing a capture stay out.
    std::vector<TargetCurveGenerator> complete;
    for (TargetCurveGenerator& record : records) {
        // Both captures are required. Of three records, one with the near field alone is left out
        // and two are saved.
        if (record.NearField() && record.MainListeningPoint()) {
            complete.push_back(std::move(record));
        }
    }
    if (complete.empty()) {
        Tell("No interrupted measurement was found, so there is nothing to back up.");
        return;
    }
    fs::path file = Persistence::DataDirectory::File(backupFileName);
    try {
        MeasurementFile::Save(complete, file);
    } catch (const std::exception& e) {
        // Returning after a failed save keeps an incomplete file from being shared.
        Tracer::LogException("The backup could not be saved.", e);
        Tell(Helpers::WriteFailureText::Compose("The backup could not be saved", e.what(), "back it up again"));
        return;
    }
    Persistence::ShareHelper::Share(file);
}

} // namespace Lanternfig::UI
