// lanternfig export: the correction of a measurement file for one export target, as the ZIP
// archive the results screen shares (or, for targets entered by hand, the text to type in).
#include "CommandRegistry.h"
#include "MeasurementInput.h"
#include "TemporaryFolder.h"
#include "Lanternfig/Consts/PlayerPrefConsts.h"
#include "Lanternfig/Language/Locale.h"
#include "Lanternfig/Persistence/ShareHelper.h"
#include "Lanternfig/Process/ExportArchive.h"
#include "Lanternfig/Process/FilterSetHandling.h"
#include "Lanternfig/Process/RoomCurveProcessing.h"
#include "Lanternfig/Process/SortedTargetDeviceList.h"
#include "Lanternfig/UserHandling.h"
#include "Vorlen/Errors.h"
#include "Vorlen/Roomcal/Equalization/PeakingEqualizer.h"
#include "Vorlen/Utilities/Files.h"
#include "Vorlen/Utilities/Guid.h"
#include "Vorlen/Utilities/NumberText.h"
#include "lanternfig-service/LocalService.h"
#include "lanternfig/CommandLine/ArgumentParser.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

namespace Lanternfig::App {

namespace {

using CommandLine::ArgumentParser;
using CommandLine::UsageError;
using Process::FilterGenerationMode;
using Vorlen::Format::FilterSet::FilterSetTarget;
namespace fs = std::filesystem;
namespace Files = Vorlen::Utilities::Files;
namespace NumberText = Vorlen::Utilities::NumberText;

// The name and summary serve both the parser and the registration at the end, so the command's own
// help and the command list agree.
constexpr const char* name = "export";
constexpr const char* summary = "Export the correction of a measurement file for a processor, receiver or program.";

// The generic peaking-EQ export's settings at the defaults of its sliders (the gain-rounding
// slider runs in tenths of a dB).
using Consts::PlayerPrefConsts;
constexpr double genericMaxBoost = PlayerPrefConsts::genericEQMaxBoostDefault;
constexpr double genericMaxCut = PlayerPrefConsts::genericEQMaxCutDefault;
constexpr double genericGainRounding = PlayerPrefConsts::genericEQGainRoundingDefault * 0.1;
constexpr int genericBands = static_cast<int>(PlayerPrefConsts::genericEQNumBandsDefault);
constexpr double genericMaxQ = PlayerPrefConsts::genericEQMaxQDefault;
// The boost every other target may keep, dB.
constexpr double defaultMaxBoost = 6;
// The account the embedded service makes for this run (a local service makes an account at the
// first sign-in).
constexpr const char* embeddedUser = "export@localhost";

// Only the measurement file and --target are enforced by the parser. Rules that tie options
// together, such as --user needing --service, are checked later in Connect and Run.
ArgumentParser Parser() {
    ArgumentParser parser(std::string("lanternfig ") + name, summary);
    parser.Description(
        "Computes the room curve and correction filter of every channel through the account service, builds\n"
        "the filter set of the target and writes its files into one ZIP archive (by default FILE.zip beside\n"
        "the measurement). Targets whose settings are typed into the device by hand (10-band, 31-band,\n"
        "AU N-Band EQ, Trinnov, YPAO) print their text instead. 'lanternfig targets --calibrated --saved'\n"
        "lists the target names.\n"
        "\n"
        "Modes: per-channel corrects each loudspeaker towards its own room curve, global every loudspeaker\n"
        "towards the room average, unified follows the room average below the frequency where the channels\n"
        "start to differ and each channel's own correction above it.\n"
        "\n"
        "Without --service the service runs inside this program for the run and needs no account. With\n"
        "--service the account is --user, and its password is read from --password-file or from standard\n"
        "input (never from the command line). Progress goes to standard error.\n"
        "\n"
        "A correction that boosts lets a full-scale signal clip. The headroom it needs (its largest boost,\n"
        "per channel and for all channels) follows the archive's name on standard output (for targets that\n"
        "print their text: on standard error). With --headroom auto the level of every channel is lowered\n"
        "by it in the formats that have a place for a level before the correction: Equalizer APO\n"
        "(\"Preamp:\"), CamillaDSP (a Gain filter) and the convolution WAV files (scaled samples).");
    parser.Positional("FILE.lfm", "The measurement file to export.");
    parser.Option("target", "NAME", "The export target, by its name in the export list.", true);
    parser.Option("mode", "MODE",
                  "per-channel, global or unified (default): how the channels' corrections relate.");
    // The defaults in these help texts are typed by hand. When one of the constants above changes,
    // the figure here has to change with it.
    parser.Option("max-boost", "DB",
                  "The largest boost a correction may keep, dB (default 6; for the Generic target 2).");
    parser.Option("bands", "N", "Generic target: the number of peaking filters (default 10).");
    parser.Option("max-cut", "DB", "Generic target: the deepest cut of a filter, dB (default 4).");
    parser.Option("gain-rounding", "DB", "Generic target: filter gains are multiples of it, dB (default 0.5).");
    parser.Option("max-q", "Q", "Generic target: the largest Q of a filter (default 20).");
    parser.Option("output", "OUT.zip", "The archive to write; an existing file is replaced.", false, 'o');
    parser.Option("service", "URL", "The account service to use instead of the embedded one.");
    parser.Option("user", "EMAIL", "The account at --service.");
    parser.Option("password-file", "FILE", "A file whose first line is the password of --user.");
    parser.Option("jobs", "N", "Channels prepared at once on worker threads (default: the number of cores).");
    parser.Option("headroom", "MODE",
                  "off (default): the files as their formats specify; auto: lower the level by the headroom needed.");
    return parser;
}

// Progress lines on standard error; channels on worker threads report at once, so each line is
// written whole.
class ConsoleProgress : public Process::IProgressSink {
public:
    // Keeps a reference, so the stream has to outlive this object.
    explicit ConsoleProgress(std::ostream& err) : err(err) {}
    void SetProgressText(std::string text) override {
        std::lock_guard lock(mutex);
        err << text << "\n";
        err.flush();
    }

private:
    std::mutex mutex;
    std::ostream& err;
};

bool HeadroomAuto(const CommandLine::Arguments& given) {
    static constexpr std::array<std::string_view, 2> modes = {"off", "auto"};
    return given.Choice("headroom", modes, "off") == "auto";
}

std::string Decibels(double value) {
    return NumberText::Format(value, "0.0") + " dB";
}

// The headroom of the correction just exported, and what became of it.
void ReportHeadroom(std::ostream& out, const Vorlen::Format::FilterSet::HeadroomReport& report, bool asked) {
    // Needed() without an index covers all channels together, Needed(i) one channel.
    const double needed = report.Needed();
    out << "Headroom needed (the largest boost of the correction):\n";
    // A channel without a peak gain had no correction at all, which is shown differently from a
    // correction that needs 0.0 dB.
    for (std::size_t i = 0; i < report.channels.size(); ++i) {
        out << "  " << report.channels[i].label << ": "
            << (report.channels[i].peakGain ? Decibels(report.Needed(i)) : std::string("no correction")) << "\n";
    }
    out << "  All channels: " << Decibels(needed) << "\n";
    // The order of the cases matters. Zero comes first because there is nothing to lower. If the
    // level was not written although it was asked for, the format is taken to have no place for
    // it. The last case is left for a format that has a place when auto was not asked for, so only
    // there is --headroom auto worth suggesting.
    if (needed == 0) {
        out << "No channel is boosted, so nothing can clip.\n";
    } else if (report.written) {
        out << "Every channel's level is lowered by " << Decibels(needed) << " in the files.\n";
    } else if (asked || !report.formatHasPlace) {
        out << "This format has no place for a level: lower every channel by " << Decibels(needed)
            << " ahead of the correction so that it cannot clip.\n";
    } else {
        out << "Lower every channel by " << Decibels(needed)
            << " ahead of the correction so that it cannot clip, or export with --headroom auto.\n";
    }
}

FilterGenerationMode ModeOf(const CommandLine::Arguments& given) {
    static constexpr std::array<std::string_view, 3> modes = {"per-channel", "global", "unified"};
    // Choice refuses any other word, so after the two comparisons below the mode left over is
    // "unified".
    std::string mode = given.Choice("mode", modes, "unified");
    if (mode == "per-channel") {
        return FilterGenerationMode::PerChannel;
    }
    return mode == "global" ? FilterGenerationMode::Global : FilterGenerationMode::UnifiedSoundField;
}

std::string Lowered(std::string text) {
    for (char& c : text) {
        // std::tolower is undefined for negative values, and bytes above 127 are negative where
        // char is signed, so each goes through unsigned char first.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

std::string Quoted(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& n : names) {
        // The empty list marks the first name, which gets no comma: two names give "A", "B", and
        // no names give an empty string.
        list += (list.empty() ? "\"" : ", \"") + n + "\"";
    }
    return list;
}

// The target the user named: its name exactly, or the one name it matches ignoring case.
TargetDevice FindTarget(const Process::SortedTargetDeviceList& offered, const std::string& wanted) {
    // Exact names are tried over the whole list first, so two targets that differ only in case can
    // both be reached. By the end of this pass, names holds every offered target for the error
    // messages.
    std::vector<std::string> names;
    for (const auto& [targetName, target] : offered.Targets()) {
        if (targetName == wanted) {
            return target;
        }
        names.push_back(targetName);
    }
    for (const auto& [targetName, target] : offered.Targets()) {
        if (Lowered(targetName) == Lowered(wanted)) {
            return target;
        }
    }
    // A target of calibrated measurements only: say why it is missing.
    Process::FilterSetHandling all({}, true, true);
    // This wider list serves only to explain the refusal; no target from it is ever returned.
    Process::SortedTargetDeviceList allTargets(all);
    for (const auto& [targetName, target] : allTargets.Targets()) {
        if (Lowered(targetName) == Lowered(wanted)) {
            throw CommandFailure("the target \"" + targetName +
                                 "\" needs a measurement made with a microphone calibration; this measurement offers " +
                                 Quoted(names));
        }
    }
    throw UsageError("unknown target \"" + wanted + "\"; the targets of this measurement are " + Quoted(names));
}

std::string RandomPassword() {
    return Vorlen::Utilities::Guid::RandomHex(32);
}

// One line from standard input; on a terminal asked for without echo.
std::string ReadPasswordFromInput(const std::string& user, std::ostream& err) {
    // With piped input there is no prompt and the terminal settings are left alone.
    bool terminal = ::isatty(STDIN_FILENO) == 1;
    termios saved{};
    if (terminal) {
        err << "Password for " << user << ": ";
        err.flush();
        if (::tcgetattr(STDIN_FILENO, &saved) == 0) {
            termios quiet = saved;
            // Only the echo is switched off. Line editing stays on, so Backspace works and input
            // still ends with Enter.
            quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        } else {
            // The saved settings were not filled in, so the restore below has to be skipped.
            terminal = false;
        }
    }
    std::string password;
    std::getline(std::cin, password);
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // The user's Enter was not echoed, so the line is ended here.
        err << "\n";
    }
    // getline removes only the line feed, so input with Windows line ends would leave a carriage
    // return in the password. End of input gives an empty password, which Connect refuses.
    if (!password.empty() && password.back() == '\r') {
        password.pop_back();
    }
    return password;
}

std::string ReadPasswordFile(const std::string& file) {
    std::vector<std::string> lines;
    try {
        lines = Files::ReadAllLines(file);
    } catch (const Vorlen::IOError&) {
        // Turned into a CommandFailure so that the user reads which file was meant. An empty file
        // is no error here: it gives an empty password, and Connect reports that.
        throw CommandFailure("cannot read the password file " + file);
    }
    return lines.empty() ? std::string() : lines.front();
}

// Where the room curves are computed, for the length of the run.
struct ServiceConnection {
    // Members are destroyed in reverse order, so the embedded service goes before the folder that
    // holds its database. Keep folder declared ahead of embedded. Both stay null when --service is
    // used.
    std::unique_ptr<TemporaryFolder> folder;
    std::unique_ptr<Service::LocalService> embedded;
    std::string user;
    std::string password;
};

// Sets up either the named service or an embedded one, then signs in the same way for both. The
// caller has to keep the result for as long as it needs the service, because the embedded one ends
// with it. When something throws on the way, the local connection cleans up what was already
// started.
ServiceConnection Connect(const CommandLine::Arguments& given, std::ostream& err) {
    ServiceConnection connection;
    std::string base;
    if (std::optional<std::string> service = given.Value("service")) {
        std::optional<std::string> user = given.Value("user");
        // Checked before the password is read, so nobody types one for a run that cannot start.
        if (!user || user->empty()) {
            throw UsageError("--service needs the account's --user");
        }
        connection.user = *user;
        std::optional<std::string> file = given.Value("password-file");
        connection.password = file ? ReadPasswordFile(*file) : ReadPasswordFromInput(*user, err);
        if (connection.password.empty()) {
            throw CommandFailure("no password was given for " + *user);
        }
        base = *service;
        if (!base.ends_with('/')) {
            base += '/';
        }
    } else {
        // Refused rather than ignored: with --service forgotten, the run would otherwise use the
        // embedded service without a word.
        if (given.Has("user") || given.Has("password-file")) {
            throw UsageError("--user and --password-file belong to --service; the embedded service needs no account");
        }
        connection.folder = std::make_unique<TemporaryFolder>("lanternfig-service");
        try {
            connection.embedded = std::make_unique<Service::LocalService>(connection.folder->path);
        } catch (const Service::LocalService::StorageError& e) {
            // Its database lives in the throwaway folder under the temporary directory. The cause
            // keeps its words (it starts the sentence), without its full stop.
            std::string cause = e.what();
            // The cause becomes the first half of a longer sentence, so "The disk is full. " is
            // cut to "The disk is full" before the semicolon follows. The test for empty keeps
            // back() from being called on an empty string.
            while (!cause.empty() && (cause.back() == '.' || cause.back() == ' ')) {
                cause.pop_back();
            }
            throw CommandFailure(cause + "; make room on the disk that holds " + fs::temp_directory_path().string() +
                                 ", or set TMPDIR to a folder on another disk");
        }
        connection.user = embeddedUser;
        // Made up for this run and not shown to the user, who has no need of it.
        connection.password = RandomPassword();
        base = connection.embedded->BaseAddress();
    }
    // The address is set for UserHandling as a whole, not passed with each call, so this must come
    // before the sign-in.
    UserHandling::SetUserHandlingPath(base);
    UserHandling::WaitForFallbackProbe();
    // Signing in now reports a wrong password before any curve is computed. On the embedded
    // service it also creates the account that ProcessChannels uses afterwards.
    UserHandlingResult signIn = UserHandling::CheckCredentials(connection.user, connection.password);
    if (signIn != UserHandlingResult::Ok) {
        throw CommandFailure("the service at " + base + " refused the sign-in: " +
                             Language::Locale::GetEndpointError(signIn));
    }
    return connection;
}

// Double accepts any finite number, so the signs are checked here. A cut of 0 is allowed, but a
// rounding step or Q of 0 is not. maxBoost has already been checked by Run.
Vorlen::Roomcal::Equalization::PeakingEqualizer GenericSettings(const CommandLine::Arguments& given, double maxBoost) {
    int bands = given.Int32("bands", genericBands, 1, 64);
    double maxCut = given.Double("max-cut", genericMaxCut);
    double rounding = given.Double("gain-rounding", genericGainRounding);
    double maxQ = given.Double("max-q", genericMaxQ);
    if (maxCut < 0) {
        throw UsageError("--max-cut is a depth in dB and cannot be negative");
    }
    if (rounding <= 0) {
        throw UsageError("--gain-rounding must be more than 0 dB");
    }
    if (maxQ <= 0) {
        throw UsageError("--max-q must be more than 0");
    }
    // As the settings screen packs them: the source curve's band count is the number of filters.
    Vorlen::Roomcal::Equalization::PeakingEqualizer generic(Vorlen::Roomcal::Equalization::Equalizer(
        std::vector<Vorlen::Roomcal::Equalization::Band>(static_cast<std::size_t>(bands)), true));
    // The option is a depth and the setting a gain, so --max-cut 4 becomes a MinGain of -4.
    generic.MinGain = -maxCut;
    generic.MaxGain = maxBoost;
    generic.GainPrecision = rounding;
    // Half of the largest Q: --max-q 20 starts at 10.
    generic.StartQ = maxQ * 0.5;
    return generic;
}

// Reads the measurement and checks the options and the output path first, then connects and
// computes, and exports last. A mistake on the command line is therefore reported before the slow
// work begins.
int Run(const std::vector<std::string>& arguments, Console& console) {
    ArgumentParser parser = Parser();
    CommandLine::Arguments given = parser.Parse(arguments);
    // Has to come before the first Get, since a help request leaves the arguments empty.
    if (given.HelpRequested()) {
        console.out << parser.Help();
        return 0;
    }
    const fs::path file = given.Get("FILE.lfm");
    std::vector<TargetCurveGenerator> roomCurves = ReadMeasurementFile(file);
    // The front() below needs at least one channel.
    if (roomCurves.empty()) {
        throw CommandFailure(file.string() + " holds no channels to export");
    }

    // The first channel decides whether the measurement counts as calibrated, and with that which
    // targets FindTarget can offer.
    Process::FilterSetHandling handler(roomCurves, true, roomCurves.front().Calibrated());
    const Process::SortedTargetDeviceList offered(handler);
    const TargetDevice target = FindTarget(offered, given.Get("target"));
    // Decides three things below: whether the peaking filter options are accepted, which default
    // boost applies, and whether settings are built at all.
    const bool generic = target == TargetDevice(FilterSetTarget::Generic, Process::LanternfigTarget::None, false);
    for (const char* option : {"bands", "max-cut", "gain-rounding", "max-q"}) {
        // Has is asked rather than the value, so an option that merely repeats its default is
        // refused too.
        if (!generic && given.Has(option)) {
            throw UsageError(std::string("--") + option + " applies to the Generic target only");
        }
    }
    const FilterGenerationMode mode = ModeOf(given);
    const bool headroomAuto = HeadroomAuto(given);
    // The default depends on the target, which is why the target is looked up first. A boost of 0
    // is allowed and asks for cuts only.
    const double maxBoost = given.Double("max-boost", generic ? genericMaxBoost : defaultMaxBoost);
    if (maxBoost < 0) {
        throw UsageError("--max-boost cannot be negative");
    }
    // hardware_concurrency may return 0 when the number is unknown, which becomes 1. The cap of
    // 1024 below matters because Int32 does not check its fallback: a machine with 2048 cores
    // would otherwise get more jobs than the option itself accepts.
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const int jobs = given.Int32("jobs", static_cast<std::int32_t>(std::min(cores, 1024u)), 1, 1024);
    if (target.manual && given.Has("output")) {
        throw UsageError("the target \"" + given.Get("target") + "\" is entered by hand and prints its text; -o does not apply");
    }
    // By default the archive goes to the measurement's folder. For a bare file name the parent
    // path is empty, so it lands in the working directory.
    fs::path output = given.Value("output")
                          ? fs::path(*given.Value("output"))
                          : file.parent_path() / (Persistence::ShareHelper::GetFileName(file.filename().string()) + ".zip");
    std::error_code error;
    // An empty parent path means the working directory and would fail is_directory, so it is let
    // through. With the error code, a folder that cannot be looked up counts as missing instead of
    // throwing.
    if (!target.manual && !output.parent_path().empty() && !fs::is_directory(output.parent_path(), error)) {
        throw CommandFailure("cannot write " + output.string() + ": the folder " + output.parent_path().string() +
                             " does not exist");
    }
    // Refused before any work: the archive would replace the measurement it is made from, or put a
    // plain file in place of a folder, device or FIFO.
    if (!target.manual) {
        // status follows symbolic links, so a link to a regular file passes. A path where nothing
        // exists passes both tests.
        const fs::file_status existing = fs::status(output, error);
        if (fs::exists(existing) && !fs::is_regular_file(existing)) {
            throw CommandFailure("cannot write " + output.string() + ": it is not a regular file");
        }
        // Compares the files themselves and not their paths, so another spelling or a link to the
        // measurement is caught as well.
        if (fs::exists(existing) && fs::equivalent(output, file, error)) {
            throw CommandFailure("cannot write " + output.string() + ": it is the measurement file being exported");
        }
    }

    ConsoleProgress progress(console.err);
    // Declared out here because options.generic points into it until the export is done. It stays
    // empty for other targets, and the pointer is then null.
    std::optional<Vorlen::Roomcal::Equalization::PeakingEqualizer> settings;
    if (generic) {
        settings.emplace(GenericSettings(given, maxBoost));
    }
    // An LFM target needs no computed curves, so it runs without any service or sign-in. For the
    // others the connection lives in this block only, so an embedded service has ended before the
    // export starts.
    if (target.lfTarget != Process::LanternfigTarget::LFM) {
        ServiceConnection connection = Connect(given, console.err);
        UserHandlingResult processed =
            Process::RoomCurveProcessing::ProcessChannels(roomCurves, connection.user, connection.password, progress);
        if (processed != UserHandlingResult::Ok) {
            throw CommandFailure("the room curves could not be computed: " + Language::Locale::GetEndpointError(processed));
        }
    }

    Process::ExportOptions options;
    options.target = target;
    options.mode = mode;
    options.allowedPeak = maxBoost;
    options.generic = settings ? &*settings : nullptr;
    options.parallel = jobs > 1;
    options.workers = jobs;
    handler.Setup(target, mode, progress);
    // Has to be set before the export, which is what decides whether the files carry the lowered
    // level.
    handler.SetWriteHeadroom(headroomAuto);
    // Call this after the export, when the handler holds the report of that run. Without a report
    // it prints nothing.
    auto reportHeadroom = [&](std::ostream& out) {
        if (const auto& report = handler.LastHeadroom()) {
            ReportHeadroom(out, *report, headroomAuto);
        }
    };
    if (target.manual) {
        // With more than one job the base class's Export is named outright, because that call
        // takes the number of workers. With one job the handler's own Export runs and reports
        // progress.
        std::string text =
            options.parallel
                ? handler.FilterSetCreator::Export(target, mode, maxBoost, options.generic, Language::Locale::Active(),
                                                   true, jobs)
                : handler.Export(target, mode, maxBoost, options.generic, progress);
        console.out << text;
        // Ends the last line only where the text has not done so itself, so no blank line is
        // added. An empty text stays empty.
        if (!text.empty() && text.back() != '\n') {
            console.out << "\n";
        }
        // The text is what the user types in: the headroom goes beside it, not into it.
        reportHeadroom(console.err);
        return 0;
    }
    // Holds the files on their way into the archive and stays in scope until Run returns.
    TemporaryFolder work("lanternfig-export");
    std::string archiveName = Persistence::ShareHelper::GetFileName(file.filename().string());
    Process::ExportArchive::Write(handler, options, archiveName, work.path / "temp", output, file, progress);
    // On failure absolute gives an empty path, and the path as typed is shown instead. The archive
    // is already written by then, so this must not fail the command.
    fs::path shown = fs::absolute(output, error);
    console.out << "Wrote " << (shown.empty() ? output : shown).string() << "\n";
    reportHeadroom(console.out);
    return 0;
}

// Registers the command as the program's static objects are built. A second command of this name
// would throw there, outside any handler, and end the program at once.
const CommandRegistration registration({name, summary, &Run});

} // namespace

} // namespace Lanternfig::App
