// lanternfig measure: a measurement file from recorded pink-noise captures, through the capture
// path of the measurement run: each recording plays as a microphone (at its own rate, with the
// clock stepped frame by frame instead of waiting in real time), the block reader and the averager
// take blocks until the run would end the capture, the spectrum becomes a curve with the calibration
// in force, and the run's progress cursor stores it and builds the channel records.
#include "CommandRegistry.h"
#include "Lanternfig/CaptureTimer.h"
#include "Lanternfig/MeasurementFile.h"
#include "Lanternfig/Persistence/CalibrationFile.h"
#include "Lanternfig/Persistence/DataDirectory.h"
#include "Lanternfig/Persistence/RecoverableMeasurement.h"
#include "Lanternfig/MeasuredCurve.h"
#include "Lanternfig/WindowAverager.h"
#include "LayoutArgument.h"
#include "MeasurementInput.h"
#include "Platform/Audio/AudioClock.h"
#include "Platform/Audio/WavFileMicrophone.h"
#include "RecordingSet.h"
#include "Vorlen/Input/MultiplatformMicrophone.h"
#include "Vorlen/Roomcal/Equalization/EQGenerator.h"
#include "Vorlen/Utilities/NumberText.h"
#include "lanternfig/CommandLine/ArgumentParser.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <random>

namespace Lanternfig::App {

namespace {

using CommandLine::ArgumentParser;
using CommandLine::UsageError;
using Platform::Audio::WavFileMicrophone;
using Vorlen::Roomcal::Equalization::Equalizer;
namespace fs = std::filesystem;
namespace NumberText = Vorlen::Utilities::NumberText;

// Used twice, for the help text in Parser() and for the registration at the end, so the two cannot
// drift apart.
constexpr const char* name = "measure";
constexpr const char* summary = "Turn recorded pink-noise captures (WAV files) into a measurement file.";

// Below this rate the one-second capture buffer cannot hold a 16384-sample block.
constexpr int lowestRate = 22050;
// The step of the stepped clock: one frame of the measurement screen at 100 frames per second.
constexpr auto frameStep = std::chrono::milliseconds(10);
// A capture that has not ended after this much audio never will (a broken configuration).
constexpr auto longestCapture = std::chrono::minutes(5);
// The left edge of the analyser graph, and so the lower limit of every measured curve.
constexpr float startFrequency = 10.0f;

// Only --layout is marked as required here. --recordings and --output are left optional because
// --list-files works without them; Run() asks for them itself once that case is out of the way.
ArgumentParser Parser() {
    ArgumentParser parser(std::string("lanternfig ") + name, summary);
    parser.Description(
        "  lanternfig measure --layout NAME --recordings DIR [--calibration FILE] -o OUT.lfm\n"
        "  lanternfig measure --layout NAME --list-files\n"
        "\n"
        "Reads one recording per capture of the measurement run from the folder given with --recordings and\n"
        "writes the measurement the run would have stored, so that a capture taken with a recorder, or elsewhere,\n"
        "can be used with every export. Each recording is played through the application's own capture path (the\n"
        "block reader and the averager of 16384-sample blocks, until the run would end the capture: 26 blocks at\n"
        "48 kHz) and turned into a curve with the calibration in force, without waiting in real time.\n"
        "\n"
        "Naming: one mono sound file (WAV) per capture, named after the channel's short name and the position:\n"
        "<short name>-nf.wav for the near field and <short name>-mlp.wav for the main listening position, e.g.\n"
        "FL-nf.wav, FL-mlp.wav, FC-nf.wav ... LFE-mlp.wav. The LFE is captured at the listening position only (as\n"
        "the measurement run does), unless it is the first loudspeaker. A short name that occurs more than once\n"
        "in the layout is followed by the loudspeaker's position number, counted from 1 (U1-nf.wav). --list-files\n"
        "prints the names the layout expects.\n"
        "\n"
        "Recordings: pink noise on one loudspeaker, mono (a file of several channels is refused), at least\n"
        "22050 Hz; the file's own rate is used. A capture needs about 4.6 seconds at 48 kHz (the blocks it averages);\n"
        "a shorter file is refused. A missing, unreadable or too short file is named and nothing is written.\n"
        "\n"
        "Calibration: the file given with --calibration (text or FRD: frequency and gain per line), otherwise the\n"
        "microphone calibration stored by the application, if any (--uncalibrated ignores it).");
    parser.Option("layout", "NAME", "The layout measured, e.g. \"Stereo\", \"5.1\" or \"7.1.4\".", true);
    parser.Option("recordings", "DIR", "The folder with the recordings.");
    parser.Option("calibration", "FILE", "The microphone calibration to apply.");
    parser.Flag("uncalibrated", "Apply no calibration, not even the stored one.");
    parser.Option("output", "FILE.lfm", "The measurement file to write; an existing file is replaced.", false, 'o');
    parser.Flag("list-files", "Print the file names the layout expects, in capture order, and stop.");
    return parser;
}

// An empty curve means that no calibration applies. The description ends up in brackets in the
// closing line that Run() prints.
struct CalibrationInForce {
    std::optional<Equalizer> curve;
    std::string description;
};

// Picks the calibration in a fixed order: the file given on the command line, then the stored one
// unless --uncalibrated is set, then none. A named file that cannot be used is an error and never
// falls back to the stored one.
CalibrationInForce ChooseCalibration(const CommandLine::Arguments& given) {
    if (std::optional<std::string> file = given.Value("calibration")) {
        if (given.Has("uncalibrated")) {
            throw UsageError("--calibration and --uncalibrated exclude each other");
        }
        // With an error code the check does not throw; a path that cannot be examined counts as
        // one that does not exist.
        std::error_code error;
        if (!fs::is_regular_file(*file, error)) {
            throw CommandFailure("the calibration " + *file + " does not exist");
        }
        Equalizer curve;
        try {
            curve = Vorlen::Roomcal::Equalization::EQGenerator::FromCalibrationFile(*file);
        } catch (const std::exception& e) {
            throw CommandFailure("the calibration " + *file + " cannot be read: " + MessageDetail(e.what()));
        }
        // A file without a single band would still count as a calibration further on, since Run()
        // tells the records only whether a curve is present. It is refused here so that a wrong
        // file cannot pass as a calibrated measurement.
        if (curve.Bands().empty()) {
            throw CommandFailure("the calibration " + *file + " holds no line of a frequency and a gain");
        }
        return {std::move(curve), "calibration " + fs::path(*file).filename().string()};
    }
    if (!given.Has("uncalibrated")) {
        // Having nothing stored is no error; the function then falls through to "no calibration".
        if (auto stored = Persistence::CalibrationFile::LoadCalibrationFile()) {
            return {std::move(stored->Curve), "the stored calibration \"" + stored->Name + "\""};
        }
    }
    return {std::nullopt, "no calibration"};
}

// A data folder of this command's own while the run's cursor stores its captures, so that an
// interrupted measurement of the application is neither read nor removed.
class TemporaryDataDirectory {
public:
    // Tries up to 100 names made of the process number and a random number. The override is set
    // only once the folder exists, and when every attempt fails the constructor throws with the
    // override untouched.
    TemporaryDataDirectory() {
        std::random_device entropy;
        for (int attempt = 0; attempt < 100; ++attempt) {
            fs::path candidate = fs::temp_directory_path() /
                                 ("lanternfig-measure-" + std::to_string(::getpid()) + "-" + std::to_string(entropy()));
            std::error_code error;
            // Returns false for a folder that already exists as well as on an error, so a folder
            // made by someone else is never adopted, and never deleted by the destructor.
            if (fs::create_directory(candidate, error)) {
                path = candidate;
                Persistence::DataDirectory::SetOverride(path);
                return;
            }
        }
        throw CommandFailure("cannot make a temporary folder in " + fs::temp_directory_path().string());
    }
    // Lifts the override before deleting, so that the data folder never points at a removed path.
    // It clears the override instead of restoring an earlier one. The error code keeps remove_all
    // from throwing out of the destructor.
    ~TemporaryDataDirectory() {
        Persistence::DataDirectory::SetOverride(std::nullopt);
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    // A copy would delete the folder and lift the override while the other object still relies on
    // both.
    TemporaryDataDirectory(const TemporaryDataDirectory&) = delete;
    TemporaryDataDirectory& operator=(const TemporaryDataDirectory&) = delete;

private:
    fs::path path;
};

// The cast comes before the division so that fractions survive: 221184 samples at 48000 Hz are
// 4.608, shown as "4.6 s".
std::string Seconds(long long samples, int rate) {
    return NumberText::Format(static_cast<double>(samples) / rate, "0.0") + " s";
}

// What Run() keeps of one recording. It compares length with needed to find files that ended too
// early, and uses sampleRate to express both in seconds.
struct Capture {
    Equalizer curve;
    // Samples the averaged blocks span, and the samples the recording has.
    long long needed = 0;
    long long length = 0;
    int sampleRate = 0;
};

// One capture as the measurement screen takes it: averaging from the moment capture starts until
// the timer has run out.
Capture RunCapture(WavFileMicrophone::Recording recording, const std::string& deviceName,
                   const Equalizer* calibration) {
    // The clock is shared between the microphone and the loop below. Time passes for the recording
    // only when the loop advances it, so the capture runs as fast as the blocks can be processed.
    auto clock = std::make_shared<Platform::Audio::ManualAudioClock>();
    auto microphone = std::make_shared<WavFileMicrophone>(std::move(recording), deviceName, clock);
    Vorlen::Input::MultiplatformMicrophone::SetPlatform(microphone);

    WindowAverager averager;
    // The same name the microphone was built with, set before Enable().
    averager.microphoneDevice = deviceName;
    // Stays empty until the averager reports a result. Each report replaces the one before, so the
    // last one becomes the curve.
    std::optional<std::vector<float>> spectrum;
    averager.OnResultAvailable.Add([&](const std::vector<float>& result) { spectrum = result; });
    averager.Enable();
    if (!averager.MicrophoneReader()->Active()) {
        throw CommandFailure(deviceName + " could not be played as a capture");
    }
    averager.StartAveraging();
    // Five minutes in steps of 10 ms are 30000 frames. Without this limit the loop would spin
    // forever if the timer never reported completion, as no real time passes that could end it.
    const auto frames = longestCapture / frameStep;
    for (long long frame = 0; !CaptureTimer::Complete(averager); ++frame) {
        if (frame > frames) {
            throw CommandFailure("the capture of " + deviceName + " did not end");
        }
        // The clock moves first, so that Update() finds the audio of this frame: 480 samples at 48
        // kHz for each 10 ms step.
        clock->Advance(frameStep);
        averager.Update();
    }
    // Read while the averager is still running, because the length check further down needs the
    // figures of this capture after it has been stopped. The hop is the part of a block that is
    // new compared with the block before.
    const int blockSize = averager.BlockSize();
    const int hop = blockSize - averager.MicrophoneReader()->overlap;
    const int blocks = averager.AveragedFrames();
    averager.StopAveraging();
    averager.Disable();
    // Takes this recording's microphone out of the platform slot; the next call puts in its own.
    Vorlen::Input::MultiplatformMicrophone::SetPlatform(nullptr);
    if (!spectrum) {
        throw CommandFailure("the capture of " + deviceName + " gave no result");
    }
    Capture capture;
    capture.sampleRate = averager.sampleRate;
    capture.curve = MeasuredCurve::ParseSpectrum(*spectrum, averager.sampleRate, startFrequency, calibration);
    // The first block counts in full and each later one adds only its hop. With 26 blocks of 16384
    // samples and a hop of 8192 that is 25 * 8192 + 16384 = 221184 samples, or 4.6 s at 48 kHz.
    // The wide type is applied before the multiplication.
    capture.needed = static_cast<long long>(blocks - 1) * hop + blockSize;
    capture.length = microphone->Length();
    return capture;
}

// Always throws, joining the problems into one sentence, such as "2 recordings cannot be used: A;
// B; nothing was written". Callers check first that the list is not empty, and must call it before
// the output file is saved for the ending to hold.
void Fail(const std::vector<std::string>& problems) {
    std::string message = problems.size() == 1 ? std::string("a recording cannot be used: ")
                                               : NumberText::Format(static_cast<std::int64_t>(problems.size())) +
                                                     " recordings cannot be used: ";
    for (std::size_t i = 0; i < problems.size(); ++i) {
        message += (i > 0 ? "; " : "") + problems[i];
    }
    throw CommandFailure(message + "; nothing was written");
}

// Works in stages that each finish before the next begins: check the arguments, load every file,
// play every capture, store the curves through the run's cursor, save. The output is touched only
// by the last stage, so a failure in an earlier one leaves an existing measurement file as it was.
int Run(const std::vector<std::string>& arguments, Console& console) {
    ArgumentParser parser = Parser();
    CommandLine::Arguments given = parser.Parse(arguments);
    if (given.HelpRequested()) {
        console.out << parser.Help();
        return 0;
    }
    const Models::Layout layout = FindLayout(given.Get("layout"));
    const std::vector<Vorlen::Channels::ReferenceChannel>& channels = layout.Channels();
    const std::vector<PlannedCapture> plan = RecordingSet::Plan(channels);
    // Comes before the checks on folders and output, so the expected names can be printed before a
    // recording exists.
    if (given.Has("list-files")) {
        for (const PlannedCapture& capture : plan) {
            console.out << capture.FileName << "\n";
        }
        return 0;
    }
    const std::optional<std::string> recordings = given.Value("recordings");
    if (!recordings) {
        throw UsageError("the option --recordings is required");
    }
    const std::optional<std::string> outputText = given.Value("output");
    if (!outputText) {
        throw UsageError("the option --output is required");
    }
    const fs::path folder = *recordings;
    const fs::path output = *outputText;
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        throw CommandFailure("the recordings folder " + folder.string() + " does not exist");
    }
    // A bare name such as "out.lfm" has an empty parent, meaning the current folder, and needs no
    // check. Testing the folder now avoids playing all the captures only to fail at the save.
    const fs::path outputFolder = output.parent_path();
    if (!outputFolder.empty() && !fs::is_directory(outputFolder, error)) {
        throw CommandFailure("cannot write " + output.string() + ": the folder " + outputFolder.string() +
                             " does not exist");
    }
    const CalibrationInForce calibration = ChooseCalibration(given);

    // Every file first, so that all the problems are named at once.
    std::vector<std::string> problems;
    // Holds one entry per planned capture, in the same order; a file that failed gets an empty one
    // so that the indices still match the plan. An empty entry always comes with a problem, so the
    // code after the check below can dereference every entry.
    std::vector<std::optional<WavFileMicrophone::Recording>> loaded;
    for (const PlannedCapture& capture : plan) {
        const fs::path file = folder / capture.FileName;
        try {
            WavFileMicrophone::Recording recording = WavFileMicrophone::Load(file);
            // Checked per file, because each recording is played at its own rate.
            if (recording.SampleRate < lowestRate) {
                problems.push_back(file.string() + " is recorded at " +
                                   NumberText::Format(static_cast<std::int64_t>(recording.SampleRate)) +
                                   " Hz, too low for a capture (at least " +
                                   NumberText::Format(static_cast<std::int64_t>(lowestRate)) + " Hz)");
                loaded.emplace_back();
            } else {
                loaded.emplace_back(std::move(recording));
            }
        } catch (const std::exception& e) {
            problems.push_back(MessageDetail(e.what()));
            loaded.emplace_back();
        }
    }
    if (!problems.empty()) {
        Fail(problems);
    }

    std::vector<Capture> captures;
    // Length is judged only after playing, because the number of samples needed follows from the
    // blocks the averager actually took. A short recording does not stop the loop, so all of them
    // are named together.
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const fs::path file = folder / plan[i].FileName;
        // Moves the recording out of its entry, so each can be played only once. A null
        // calibration pointer stands for none; otherwise it points into the calibration above,
        // which outlives the loop.
        Capture capture =
            RunCapture(std::move(*loaded[i]), plan[i].FileName, calibration.curve ? &*calibration.curve : nullptr);
        if (capture.length < capture.needed) {
            problems.push_back(file.string() + " is too short: it holds " +
                               Seconds(capture.length, capture.sampleRate) + " and a capture needs " +
                               Seconds(capture.needed, capture.sampleRate) + " (" +
                               NumberText::Format(static_cast<std::int64_t>(capture.needed)) + " samples at " +
                               NumberText::Format(static_cast<std::int64_t>(capture.sampleRate)) + " Hz)");
        }
        captures.push_back(std::move(capture));
    }
    if (!problems.empty()) {
        Fail(problems);
    }

    // Declared outside the block so that the records survive the temporary folder.
    std::vector<TargetCurveGenerator> records;
    {
        // Must come before the measurement: locals are destroyed in reverse order, so the folder
        // and its override stay in place for as long as the measurement exists.
        TemporaryDataDirectory scratch;
        Persistence::RecoverableMeasurement measurement(channels, false);
        for (std::size_t i = 0; i < plan.size(); ++i) {
            // The order of captures is worked out twice, by RecordingSet::Plan() and by the run's
            // own cursor. If only one of them changed, say in how it treats the LFE, a curve would
            // be filed under the wrong loudspeaker or position. This comparison stops that before
            // anything is stored.
            if (measurement.Done() || measurement.Channel() != plan[i].Position ||
                measurement.NearField() != plan[i].NearField) {
                throw std::logic_error("The recordings are not in the order of the measurement run.");
            }
            // Also moves the cursor on to the next capture, which the check above then compares
            // with the next entry of the plan.
            measurement.Store(std::move(captures[i].curve), channels);
        }
        // The opposite mismatch: the plan ran out while the cursor still expects captures.
        if (!measurement.Done()) {
            throw std::logic_error("The recordings do not complete the measurement.");
        }
        // Takes the records out before Cleanup(), along with whether a calibration went into the
        // curves.
        records = measurement.GetGenerators(channels, calibration.curve.has_value());
        measurement.Cleanup();
    }
    // Runs after the block has closed, when the temporary folder and its override are gone.
    MeasurementFile::Save(records, output);

    // If the absolute path cannot be found the result is empty and the message shows the path as
    // the user typed it. The measurement is already saved, so this must not fail the command.
    std::error_code ignored;
    fs::path shown = fs::absolute(output, ignored);
    console.out << "Measured " << layout.Name() << " from "
                << NumberText::Format(static_cast<std::int64_t>(plan.size())) << " recordings ("
                << calibration.description << ") into " << (shown.empty() ? output : shown).string() << "\n";
    return 0;
}

// Initialised at program start, which is how the command gets its name, summary and entry point
// known without a call from elsewhere.
const CommandRegistration registration({name, summary, &Run});

} // namespace

} // namespace Lanternfig::App
