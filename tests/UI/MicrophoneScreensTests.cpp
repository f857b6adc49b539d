// The microphone screen through the headless backend: the device list and the remembered device,
// the level meter's wiring, calibrations picked end to end from realistic files (and the files
// that must change nothing), the ACM-1 preset, clearing, the check-only mode, and the in-app file
// browser used where the desktop has no file chooser.
#include "FakeMicrophoneInput.h"
#include "SceneTestSupport.h"

#include "Lanternfig/Consts/PlayerPrefConsts.h"
#include "Lanternfig/MicrophoneCalibration.h"
#include "Lanternfig/Persistence/CalibrationFile.h"
#include "Lanternfig/UI/SelectMicrophoneScreen.h"
#include "Lanternfig/UI/Subscreens/FileBrowserDialog.h"
#include "Lanternfig/UI/Subscreens/FileBrowserScreen.h"
#include "Lanternfig/UI/WelcomeScreen.h"
#include "Platform/Audio/MicrophoneRouter.h"
#include "Platform/FileDialogWithFallback.h"
#include "Platform/UI/Dropdown.h"
#include "Platform/UI/Image.h"

#include "Support/FakeMicrophone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace Lanternfig::UI;
using Lanternfig::MicrophoneCalibration;
using Lanternfig::Consts::PlayerPrefConsts;
using Lanternfig::Persistence::CalibrationFile;
using Platform::Key;
using Platform::UI::Dropdown;
using UITest::AppRun;
using Vorlen::Roomcal::Equalization::Band;

// The temporary stream is closed at the end of the statement, so the bytes are in the file before
// the next step reads it. Binary mode keeps CR LF as written, and an existing file is replaced.
void Write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Flattens a curve to frequency and gain pairs that compare with ==. No curve and a curve without
// bands both give an empty list, so tests that need the difference ask
// MicrophoneCalibration::IsSet.
std::vector<std::pair<double, double>> BandsOf(const std::optional<Vorlen::Roomcal::Equalization::Equalizer>& curve) {
    std::vector<std::pair<double, double>> bands;
    if (curve) {
        for (const Band& b : curve->Bands()) {
            bands.emplace_back(b.Frequency, b.Gain);
        }
    }
    return bands;
}

// The calibration in force is static state shared by the whole process, so it is cleared before
// and after each test. The application is not started here: a test can first store preferences or
// write cal.txt for it to find.
struct MicrophoneTest : ::testing::Test {
    UITest::Stores stores;
    std::shared_ptr<UITest::FakeMicrophoneInput> input = std::make_shared<UITest::FakeMicrophoneInput>();
    std::unique_ptr<AppRun> run;

    MicrophoneTest() {
        // With the system default in front, these become entries 1, 2 and 3 of the dropdown.
        input->devices = {"USB measurement microphone", "Simulated room", "WAV file: sweeps.wav"};
        MicrophoneCalibration::Set(std::nullopt);
    }
    ~MicrophoneTest() override { MicrophoneCalibration::Set(std::nullopt); }

    void Start() {
        SceneSettings settings;
        settings.microphoneInput = input;
        run = std::make_unique<AppRun>(settings);
    }
    // The microphone check of the welcome screen; the screen waits for the permission answer.
    void OpenCheck() {
        // A running application is kept, so a second call enters the same screen object again; the
        // caller must have gone back to the welcome screen first. A failed ASSERT in here returns
        // from this helper only, not from the test that called it.
        if (!run) {
            Start();
        }
        run->app.Click("WelcomeScreen//MicrophoneCheck");
        run->app.Step();
        run->app.Steps(2);
        run->Settle();
        ASSERT_EQ(run->CurrentName(), "SelectMicrophoneScreen");
    }
    Dropdown& Microphones() { return run->app.FindAs<Dropdown>("SelectMicrophoneScreen//Microphones"); }
    std::string CalibrationName() {
        return run->app.FindAs<Platform::UI::TextLabel>("SelectMicrophoneScreen//CalibrationName").text;
    }
    // The two panels take turns: this one shows while a calibration is in force, the select panel
    // while there is none.
    bool LoadedPanel() { return run->app.IsShown("SelectMicrophoneScreen//CalibrationLoaded"); }
    bool SelectPanel() { return run->app.IsShown("SelectMicrophoneScreen//CalibrationSelect"); }
    // Reads the file on disk, so a test can tell what was stored from what is merely shown or held
    // in memory.
    std::string StoredCalibration() { return UITest::ReadFile(stores.isolation.Dir() / "cal.txt"); }
    // Load Calibration File, answered by the scripted picker with `path`.
    void Pick(const std::filesystem::path& path) {
        // The answer is queued before the click that asks for it. The button sits on the select
        // panel, so with a calibration loaded the caller has to clear it first or call
        // LoadCalibrationFile directly.
        stores.dialog->AnswerPath(path);
        run->app.Click("SelectMicrophoneScreen//LoadFile");
        run->app.Steps(2);
    }
};

TEST_F(MicrophoneTest, TheListStartsWithTheSystemDefaultAndOpensOnTheRememberedDevice) {
    // Stored before OpenCheck builds the application, as a choice from an earlier run would be.
    Platform::Services::Preferences()->SetString(PlayerPrefConsts::inputDeviceName, "Simulated room");
    OpenCheck();
    EXPECT_EQ(Microphones().options, (std::vector<std::string>{"System default", "USB measurement microphone",
                                                               "Simulated room", "WAV file: sweeps.wav"}));
    EXPECT_EQ(Microphones().CaptionText(), "Simulated room");
    EXPECT_EQ(input->DeviceName(), "Simulated room");
    EXPECT_TRUE(input->Enabled());
    EXPECT_GT(input->processed, 0) << "the reader runs every frame";

    // The user picks the system default from the open list.
    run->app.Click("SelectMicrophoneScreen//Microphones");
    run->app.Step();
    // The open list hangs under the canvas overlay, not under the screen, and its items count from
    // 0 with the system default first.
    run->app.Click("Overlay/DropdownList/Content/Item 0");
    run->app.Step();
    EXPECT_EQ(input->DeviceName(), "");
    EXPECT_TRUE(input->Enabled());
    // Entry 1 is devices[0]. Setting the value in code reaches the reader just as a click in the
    // list does.
    Microphones().SetValue(1);
    EXPECT_EQ(input->DeviceName(), "USB measurement microphone");

    // Leaving stores the device and stops the reader.
    run->app.Click("SelectMicrophoneScreen//Back");
    run->app.Step();
    EXPECT_EQ(run->CurrentName(), "WelcomeScreen");
    EXPECT_FALSE(input->Enabled());
    EXPECT_EQ(Platform::Services::Preferences()->GetString(PlayerPrefConsts::inputDeviceName),
              "USB measurement microphone");
}

// The microphone while the user has chosen none: the machine's (the system default) when it has a
// capture device, the simulated room when it has none; a stored choice wins either way, and
// leaving the screen on the automatic choice stores nothing, so it follows the machine.
struct DefaultMicrophoneCase {
    const char* what;
    // Empty stands for a machine without any capture device.
    std::vector<std::string> machine;
    // No value means the key is absent, so the automatic choice applies. An empty string is a
    // choice as well: the system default, picked by the user.
    std::optional<std::string> stored;
    // The caption in the dropdown. For "System default" the device name handed to the reader is
    // the empty string.
    const char* shown;
    // The "mic" preference after leaving the screen without choosing; none: still absent.
    std::optional<std::string> storedAfter;
};

TEST_F(MicrophoneTest, TheDefaultIsTheMachinesMicrophoneAndTheSimulatedRoomOnlyWithoutOne) {
    // The second and third rows differ only in the stored value. With nothing stored and no device
    // the simulated room is shown; with "" stored the system default is shown although the machine
    // has no device to back it.
    const DefaultMicrophoneCase cases[] = {
        {"a capture device", {"USB measurement microphone"}, std::nullopt, "System default", std::nullopt},
        {"no capture device", {}, std::nullopt, "Simulated room", std::nullopt},
        {"no device, system default chosen before", {}, std::string(""), "System default", std::string("")},
        {"a device, the simulated room chosen before",
         {"USB measurement microphone"},
         std::string("Simulated room"),
         "Simulated room",
         std::string("Simulated room")},
    };
    for (const DefaultMicrophoneCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The application of the previous row is destroyed before the preferences are exchanged,
        // so nothing it does while closing lands in the new store. The store is new for each row
        // because the first two rows need the key to be absent.
        run.reset();
        Platform::Services::SetPreferences(std::make_shared<Platform::MemoryPreferenceStore>());
        if (c.stored) {
            Platform::Services::Preferences()->SetString(PlayerPrefConsts::inputDeviceName, *c.stored);
        }
        // The machine's devices and the simulated room as the window installs them.
        auto machine = std::make_shared<TestSupport::FakeMicrophone>();
        machine->devices = c.machine;
        auto simulated = std::make_shared<TestSupport::FakeMicrophone>();
        simulated->devices = {"Simulated room"};
        // The router supplies only the device names and the automatic choice here; the screen
        // still reads its level from the fake input.
        Platform::Audio::MicrophoneRouter router(machine);
        router.Add(simulated);
        input->devices = router.GetDevices();
        SceneSettings settings;
        settings.microphoneInput = input;
        settings.defaultMicrophone = router.AutomaticDevice("Simulated room");
        // Built here and not by Start, which sets no default microphone. OpenCheck finds run
        // filled and uses it.
        run = std::make_unique<AppRun>(settings);
        OpenCheck();
        EXPECT_EQ(Microphones().CaptionText(), c.shown);
        // The caption is turned into a std::string first, since == on two char pointers would
        // compare addresses and not text.
        EXPECT_EQ(input->DeviceName(), std::string(c.shown) == "System default" ? "" : c.shown);
        run->app.Click("SelectMicrophoneScreen//Back");
        run->app.Step();
        auto prefs = Platform::Services::Preferences();
        // HasKey is asked apart from the value because an absent key and a stored empty string
        // mean different things to the screen.
        EXPECT_EQ(prefs->HasKey(PlayerPrefConsts::inputDeviceName), c.storedAfter.has_value());
        if (c.storedAfter) {
            EXPECT_EQ(prefs->GetString(PlayerPrefConsts::inputDeviceName), *c.storedAfter);
        }
    }
}

TEST_F(MicrophoneTest, ARememberedDeviceThatIsGoneLeavesTheSystemDefault) {
    Platform::Services::Preferences()->SetString(PlayerPrefConsts::inputDeviceName, "A microphone unplugged since");
    OpenCheck();
    // The remembered name matches none of the options, so the selection falls to entry 0.
    EXPECT_EQ(Microphones().Value(), 0);
    EXPECT_EQ(input->DeviceName(), "");
    // Leaving without a choice keeps what was stored: the default is not written over it.
    run->scene.GetSlideshow().PreviousSlide();
    EXPECT_EQ(Platform::Services::Preferences()->GetString(PlayerPrefConsts::inputDeviceName), "");
}

TEST_F(MicrophoneTest, AListingThatFailsAsksForThePermissionOnceAndIsRetried) {
    // Set before the screen opens, so that its very first listing fails.
    input->listingFails = true;
    OpenCheck();
    ASSERT_TRUE(run->DialogShowing());
    EXPECT_EQ(run->DialogText(), "Please give Microphone permissions to this app.");
    run->CloseDialog();
    // Counted after the dialog is closed, so only the listings of the following ten steps make up
    // the difference.
    int before = input->listings;
    run->app.Steps(10);
    EXPECT_GE(input->listings, before + 10) << "tried again every frame";
    EXPECT_FALSE(run->DialogShowing()) << "said once per screen lifetime";
    input->listingFails = false;
    run->app.Step();
    // The three devices and the system default: one successful listing is enough to fill the
    // dropdown.
    EXPECT_EQ(Microphones().options.size(), 4u);
    // Leaving and coming back does not ask again.
    input->listingFails = true;
    // The entries of the successful listing are dropped, so the second visit starts without a list
    // and has to ask for one, which fails again. The screen object is the same one, and so it
    // remembers having shown the message.
    Microphones().options.clear();
    run->scene.GetSlideshow().PreviousSlide();
    run->Settle();
    OpenCheck();
    run->app.Steps(3);
    EXPECT_FALSE(run->DialogShowing());
}

TEST_F(MicrophoneTest, TheDialFollowsTheLevelAndTurnsRedWhileNothingIsCaptured) {
    OpenCheck();
    auto& dial = run->app.FindAs<Platform::UI::Image>("SelectMicrophoneScreen//Dial");
    auto& bar = run->app.Find("SelectMicrophoneScreen//GainBar");
    const Platform::UI::Theme& theme = run->app.Canvas().theme;
    run->app.Step();
    // -25 dBFS is the middle of the default 50 dB range.
    EXPECT_NEAR(dial.WorldRect().Center().x, bar.WorldRect().Center().x, 1.0);
    EXPECT_EQ(dial.color, theme.accent);
    // The scale runs from -50 to 0 dB, so the dial stands (level + 25) / 50 bar widths from the
    // centre: 0 dB gives 25 / 50, half a width to the right.
    input->levelDb = 0;
    run->app.Step();
    EXPECT_NEAR(dial.WorldRect().Center().x, bar.WorldRect().Center().x + bar.size.x / 2, 1.0);
    // The level stays at 0 dB, so the dial's move to the left end comes from the missing capture
    // and not from a quiet signal.
    input->captures = false;
    run->app.Step();
    EXPECT_EQ(dial.color, theme.danger);
    EXPECT_NEAR(dial.WorldRect().Center().x, bar.WorldRect().Center().x - bar.size.x / 2, 1.0);
}

TEST_F(MicrophoneTest, CheckOnlyHidesTheWayOnAndGoesBackWhereItCameFrom) {
    OpenCheck();
    // Entering from the welcome screen's check sets this mode. The button onward and the progress
    // indicator are hidden because the check is not a step of a measurement.
    EXPECT_TRUE(run->scene.selectMicrophoneScreen->micCheckOnly);
    EXPECT_FALSE(run->app.IsShown("SelectMicrophoneScreen//Next"));
    EXPECT_FALSE(run->app.IsShown("SelectMicrophoneScreen//ProgressIndicator"));
    // Escape has the same effect as the Back button.
    run->app.Press(Key::Escape);
    run->app.Step();
    EXPECT_EQ(run->CurrentName(), "WelcomeScreen");
    EXPECT_TRUE(Slideshow::Backing());
}

struct PickedFile {
    const char* fileName;
    std::string contents;
    // The file name without its last extension only: "mic.v2.cal.txt" becomes "mic.v2.cal".
    const char* name;
    // In ascending frequency, whatever the order of the lines in the file. They are compared
    // exactly, so parsing must give the same doubles as the literals in the table.
    std::vector<std::pair<double, double>> bands;
    // cal.txt as the application stores it: the name, then "frequency gain" per band.
    const char* stored;
};

TEST_F(MicrophoneTest, RealisticCalibrationFilesLoadEndToEndThroughThePicker) {
    // Lines that do not start with a pair of numbers are passed over, and a third column such as
    // the phase is dropped. In the third row "1000 0,5" comes before "20 -1,25"; the result is 20
    // at -1.25, then 1000 at 0.5. Storing writes numbers in their short form, so "1000.0" and
    // "0.0000" come back as "1000 0".
    const PickedFile files[] = {
        // A measurement microphone's own file: quoted sensitivity and serial header, tabs, CR LF.
        {"7001234.txt",
         "\"Sens Factor =-1.378dB, SERNO: 7001234\"\r\n10.054\t-3.2105\r\n1000.0\t0.0000\r\n20016.0\t1.5\r\n",
         "7001234",
         {{10.054, -3.2105}, {1000, 0}, {20016, 1.5}},
         "7001234\n10.054 -3.2105\n1000 0\n20016 1.5\n"},
        // A measurement program's FRD export: comment lines, frequency, magnitude and phase.
        {"ECM8000 reference.frd",
         "* Measurement data measured by REW\n* Freq(Hz) SPL(dB) Phase(degrees)\n20.000 -1.50 12.0\n1000 0.5 "
         "-12.3\n16000 -6.25 0\n",
         "ECM8000 reference",
         {{20, -1.5}, {1000, 0.5}, {16000, -6.25}},
         "ECM8000 reference\n20 -1.5\n1000 0.5\n16000 -6.25\n"},
        // Comma decimals, out of order, with a comment and surrounding space.
        {"mic.v2.cal.txt",
         "# my microphone\n  1000 0,5  \n20 -1,25\n\n",
         "mic.v2.cal",
         {{20, -1.25}, {1000, 0.5}},
         "mic.v2.cal\n20 -1.25\n1000 0.5\n"},
        // No extension: the whole name.
        {"calibration", "20 1\n", "calibration", {{20, 1}}, "calibration\n20 1\n"},
    };
    OpenCheck();
    ASSERT_TRUE(SelectPanel());
    for (const PickedFile& f : files) {
        std::filesystem::path path = stores.isolation.Dir() / f.fileName;
        Write(path, f.contents);
        // The load button is out of reach while the loaded panel shows, so the previous row's
        // calibration is cleared. The first row finds nothing to clear.
        if (LoadedPanel()) {
            run->app.Click("SelectMicrophoneScreen//Clear");
            run->app.Step();
        }
        Pick(path);
        EXPECT_FALSE(run->DialogShowing()) << f.fileName;
        EXPECT_TRUE(LoadedPanel()) << f.fileName;
        EXPECT_FALSE(SelectPanel()) << f.fileName;
        EXPECT_EQ(CalibrationName(), std::string("Calibration: ") + f.name);
        // The label, the curve in memory and the file on disk are checked separately, since a load
        // has to update all three.
        EXPECT_EQ(BandsOf(MicrophoneCalibration::Get()), f.bands) << f.fileName;
        EXPECT_EQ(StoredCalibration(), f.stored) << f.fileName;
    }
    // The picker was asked for calibration text.
    std::vector<Platform::OpenFileRequest> asked = stores.dialog->PickRequests();
    // One request for each file; the size is asserted before the first one is indexed.
    ASSERT_EQ(asked.size(), std::size(files));
    EXPECT_EQ(asked[0].filter.mimeTypes, (std::vector<std::string>{"text/plain", "text/frd"}));
    EXPECT_EQ(asked[0].filter.name, "Calibration files");

    // The next entry (and the next run) finds the last one in force.
    MicrophoneCalibration::Set(std::nullopt);
    run->scene.GetSlideshow().PreviousSlide();
    run->Settle();
    OpenCheck();
    EXPECT_EQ(CalibrationName(), "Calibration: calibration");
    EXPECT_EQ(BandsOf(MicrophoneCalibration::Get()), (std::vector<std::pair<double, double>>{{20, 1}}));
}

TEST_F(MicrophoneTest, FilesThatCannotBeUsedChangeNothingAndSayNothing) {
    const std::filesystem::path dir = stores.isolation.Dir();
    std::filesystem::create_directory(dir / "a folder.txt");
    Write(dir / "empty.txt", "");
    // The first and the last line are valid pairs, so the file is refused for the bytes between
    // them and not for want of a band. The loop puts in each of the 256 byte values twice, NUL
    // included.
    std::string binary("20 5\n");
    for (int i = 0; i < 512; ++i) {
        binary += static_cast<char>(i % 256);
    }
    binary += "\n1000 1\n";
    Write(dir / "binary.txt", binary);
    // 100 MB without its blocks on disk: refused by its size before anything is read.
    Write(dir / "huge.txt", "20 5\n");
    // The file keeps its valid first line and grows to 104857600 bytes, so its content alone gives
    // no reason to refuse it.
    std::filesystem::resize_file(dir / "huge.txt", 100u * 1024u * 1024u);
    // Opening a pipe for reading normally blocks until someone opens it for writing, and nobody
    // does here. The loader has to turn it down by its type, or the test would hang.
    ASSERT_EQ(::mkfifo((dir / "pipe.txt").c_str(), 0600), 0);
    Write(dir / "words.txt", "Frequency Gain\nnot a calibration\n");
    // A single value that is not finite refuses the whole file, even though its first line is
    // good; keeping the readable half would put a different curve in force.
    Write(dir / "nan.txt", "20 1\n1000 NaN\n");
    Write(dir / "infinite.txt", "20 1\n1000 -Infinity\n");
    // A number beyond the double range is no number: the line is skipped like a comment.
    Write(dir / "overflow.txt", "Frequency Gain\n1000 1e999\n");
    // This gain and the frequency in the next file are finite numbers but out of range. Each
    // stands beside a valid line, so that again one bad value has to refuse the file.
    Write(dir / "absurd gain.txt", "20 1\n1000 250\n");
    Write(dir / "absurd frequency.txt", "20 1\n1e9 0.5\n");
    // Frequencies must be above zero. Here the bad line comes first and the good one second, so
    // the check cannot stop at the first usable band.
    Write(dir / "negative frequency.txt", "-20 1\n1000 0.5\n");
    Write(dir / "zero frequency.txt", "0 1\n1000 0.5\n");
    // The last entry, missing.txt, is never created: it is the path of a file deleted after it was
    // picked.
    std::vector<std::string> bad = {"a folder.txt",
                                    "empty.txt",
                                    "binary.txt",
                                    "huge.txt",
                                    "pipe.txt",
                                    "words.txt",
                                    "nan.txt",
                                    "infinite.txt",
                                    "overflow.txt",
                                    "absurd gain.txt",
                                    "absurd frequency.txt",
                                    "negative frequency.txt",
                                    "zero frequency.txt",
                                    "missing.txt"};
    // Without read permission (not for root, who reads anything).
    if (::geteuid() != 0) {
        Write(dir / "unreadable.txt", "20 1\n");
        // Taken away only after the contents are written, since the write itself needs access.
        std::filesystem::permissions(dir / "unreadable.txt", std::filesystem::perms::none);
        bad.push_back("unreadable.txt");
    }

    OpenCheck();
    // Nothing in force: each leaves it so.
    for (const std::string& file : bad) {
        // The select panel stays up after each refusal, so its button is there for the next file
        // without any clearing.
        Pick(dir / file);
        EXPECT_FALSE(run->DialogShowing()) << file;
        EXPECT_TRUE(SelectPanel()) << file;
        EXPECT_FALSE(CalibrationFile::CalibrationFileExists()) << file;
        EXPECT_FALSE(MicrophoneCalibration::IsSet()) << file;
    }
    // A calibration in force: each leaves it in force, stored and shown.
    run->app.Click("SelectMicrophoneScreen//LoadAcm");
    run->app.Step();
    // Text and bands are remembered before the second round, so each refused file is compared with
    // the state before the round and not with what the previous file left.
    std::string acm = StoredCalibration();
    std::vector<std::pair<double, double>> acmBands = BandsOf(MicrophoneCalibration::Get());
    ASSERT_EQ(acmBands.size(), 39u);
    for (const std::string& file : bad) {
        // The panel with the picker's button is hidden now; the screen's action still runs.
        stores.dialog->AnswerPath(dir / file);
        // Called directly because a click needs the button to be shown. It takes the same scripted
        // answer as the button would.
        run->scene.selectMicrophoneScreen->LoadCalibrationFile();
        run->app.Steps(2);
        EXPECT_FALSE(run->DialogShowing()) << file;
        EXPECT_TRUE(LoadedPanel()) << file;
        EXPECT_EQ(CalibrationName(), "Calibration: ACM-1") << file;
        EXPECT_EQ(StoredCalibration(), acm) << file;
        EXPECT_EQ(BandsOf(MicrophoneCalibration::Get()), acmBands) << file;
    }
    // A cancelled picker changes nothing either.
    stores.dialog->AnswerCancel();
    run->scene.selectMicrophoneScreen->LoadCalibrationFile();
    run->app.Steps(2);
    EXPECT_EQ(StoredCalibration(), acm);
}

TEST_F(MicrophoneTest, TheAcmPresetIsStoredAndClearingRemovesIt) {
    OpenCheck();
    run->app.Click("SelectMicrophoneScreen//LoadAcm");
    run->app.Step();
    EXPECT_TRUE(LoadedPanel());
    EXPECT_EQ(CalibrationName(), "Calibration: ACM-1");
    std::vector<std::string> lines = Vorlen::Utilities::Files::SplitLines(StoredCalibration());
    // The name and 39 bands. The newline at the end of the file adds no empty line to the count.
    ASSERT_EQ(lines.size(), 40u);
    EXPECT_EQ(lines[0], "ACM-1");
    EXPECT_EQ(lines[1].substr(0, 4), "2.5 ");
    EXPECT_EQ(lines[39].substr(0, 6), "16000 ");
    std::vector<std::pair<double, double>> bands = BandsOf(MicrophoneCalibration::Get());
    ASSERT_EQ(bands.size(), 39u);
    EXPECT_DOUBLE_EQ(bands[0].first, 2.5);
    // Compared as floats, so the gain has to agree to single precision only and not to the last
    // digit of a double.
    EXPECT_FLOAT_EQ(static_cast<float>(bands[0].second), -3.0596f);
    EXPECT_FLOAT_EQ(static_cast<float>(bands[38].second), -5.4461f);

    run->app.Click("SelectMicrophoneScreen//Clear");
    run->app.Step();
    // Clearing has to undo everything loading did: the panels swap back, the file is deleted and
    // the curve in memory is dropped. A file left behind would bring the calibration back on the
    // next entry.
    EXPECT_TRUE(SelectPanel());
    EXPECT_FALSE(LoadedPanel());
    EXPECT_FALSE(CalibrationFile::CalibrationFileExists());
    EXPECT_FALSE(MicrophoneCalibration::IsSet());
}

TEST_F(MicrophoneTest, AStoredCalibrationWithUnusableValuesIsNotPutInForce) {
    // The first line is the name and the rest are bands. A stored file is held to the same rule as
    // a picked one: the NaN in the last line rejects the good band before it too.
    Write(stores.isolation.Dir() / "cal.txt", "Edited by hand\n20 1\n1000 NaN\n");
    OpenCheck();
    EXPECT_TRUE(SelectPanel());
    EXPECT_FALSE(MicrophoneCalibration::IsSet());
    // Changed while the screen is open, which has no effect yet: the file is read on entering the
    // screen, so the test leaves and comes back.
    Write(stores.isolation.Dir() / "cal.txt", "Kept\n20 1\n1000 -0.5\n");
    run->scene.GetSlideshow().PreviousSlide();
    run->Settle();
    OpenCheck();
    EXPECT_EQ(CalibrationName(), "Calibration: Kept");
    EXPECT_EQ(BandsOf(MicrophoneCalibration::Get()), (std::vector<std::pair<double, double>>{{20, 1}, {1000, -0.5}}));
}

// The in-app browser behind a desktop without a file chooser portal.
struct BrowserTest : MicrophoneTest {
    std::filesystem::path home;
    // No value means that HOME was not set at all, which the destructor has to tell apart from an
    // empty one.
    std::optional<std::string> oldHome;

    BrowserTest() {
        home = stores.isolation.Dir() / "home";
        std::filesystem::create_directories(home / "Calibrations");
        // The only file the browser should offer. The others are there to be left out: the wrong
        // extension for the PDF and the readme, and a leading dot for the hidden file, whose
        // contents would load.
        Write(home / "Calibrations" / "umik.txt", "\"Sens Factor =-1.378dB, SERNO: 7001234\"\r\n20\t-0.75\r\n");
        Write(home / "Calibrations" / "notes.pdf", "%PDF");
        Write(home / "Calibrations" / ".hidden.txt", "20 1\n");
        Write(home / "readme.md", "#");
        // The value is copied, because setenv may invalidate the pointer that getenv returned.
        if (const char* h = std::getenv("HOME")) {
            oldHome = h;
        }
        ::setenv("HOME", home.c_str(), 1);
        // Started once HOME points at the prepared folder, and before the dialog is installed,
        // because the fallback needs the file browser that belongs to this run's scene. OpenCheck
        // then uses this application and starts no other.
        Start();
        auto portal = std::make_shared<Platform::ScriptedFileDialog>();
        // Unavailable is the answer that makes the wrapper turn to the in-app browser.
        portal->AnswerUnavailable();
        Platform::Services::SetFileDialog(
            std::make_shared<Platform::FileDialogWithFallback>(portal, run->scene.FileBrowser()));
    }
    // The environment belongs to the whole process, so HOME gets its old value back, or is removed
    // if it had none; later tests would otherwise look into this test's folder.
    ~BrowserTest() override {
        if (oldHome) {
            ::setenv("HOME", oldHome->c_str(), 1);
        } else {
            ::unsetenv("HOME");
        }
    }
    void OpenBrowser() {
        OpenCheck();
        run->app.Click("SelectMicrophoneScreen//LoadFile");
        // The request goes to the portal first and reaches the browser only after the portal's
        // refusal, so the browser is not expected right after the click.
        run->app.Steps(3);
        run->Settle();
        ASSERT_EQ(run->CurrentName(), "FileBrowserScreen");
    }
    // Collects the labels from entry 0 up to the first one that is missing or hidden. Hidden
    // counts as the end because a row button can exist without being shown. Find comes first, so
    // IsShown is asked only about an entry that exists.
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        for (int i = 0;; ++i) {
            std::string path = "FileBrowserScreen//Entry " + std::to_string(i);
            if (!run->app.Canvas().Find(path) || !run->app.IsShown(path)) {
                return rows;
            }
            rows.push_back(run->app.FindAs<Platform::UI::Button>(path).Label()->text);
        }
    }
    // Inside this fixture plain Key means this method, hence the qualified parameter type.
    // Key(Key::Down) still compiles in the tests, since a name before :: is looked up among types
    // and namespaces only.
    void Key(Platform::Key key) {
        run->app.Press(key);
        run->app.Step();
    }
};

TEST_F(BrowserTest, TheKeyboardAloneFindsAndLoadsACalibration) {
    OpenBrowser();
    EXPECT_EQ(run->app.FindAs<Platform::UI::TextLabel>("FileBrowserScreen//Folder").text, home.string());
    // Folders first; only calibration text passes the filter; hidden files stay hidden.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Calibrations/"}));
    // Nothing is selected when the browser opens: Down takes the first row and Return opens it.
    Key(Key::Down);
    Key(Key::Return);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"umik.txt"}));
    Key(Key::Backspace);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Calibrations/"}));
    // No Down is needed this time, as going up leaves the folder just left selected. Inside the
    // folder the selection starts empty again, so the file needs Down before Return.
    Key(Key::Return);
    Key(Key::Down);
    Key(Key::Return);
    run->Settle();
    EXPECT_EQ(run->CurrentName(), "SelectMicrophoneScreen");
    EXPECT_EQ(CalibrationName(), "Calibration: umik");
    // The quoted header of umik.txt is passed over, which leaves its single band.
    EXPECT_EQ(BandsOf(MicrophoneCalibration::Get()), (std::vector<std::pair<double, double>>{{20, -0.75}}));
}

TEST_F(BrowserTest, EscapeCancelsAndAClickOnTheSelectedRowOpensIt) {
    OpenBrowser();
    // Cancelling ends the request without a file, so the select panel stays and no cal.txt is
    // written.
    Key(Key::Escape);
    run->Settle();
    EXPECT_EQ(run->CurrentName(), "SelectMicrophoneScreen");
    EXPECT_TRUE(SelectPanel());
    EXPECT_FALSE(CalibrationFile::CalibrationFileExists());

    // Again, with the pointer; it starts where the last choice was made.
    run->app.Click("SelectMicrophoneScreen//LoadFile");
    run->app.Steps(3);
    run->Settle();
    ASSERT_EQ(run->CurrentName(), "FileBrowserScreen");
    run->app.Click("FileBrowserScreen//Entry 0");
    run->app.Step();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Calibrations/"})) << "the first click selects";
    run->app.Click("FileBrowserScreen//Entry 0");
    run->app.Step();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"umik.txt"}));
    // For a file, the first click likewise only selects; the Accept button then takes the selected
    // row, in place of a second click.
    run->app.Click("FileBrowserScreen//Entry 0");
    run->app.Step();
    run->app.Click("FileBrowserScreen//Accept");
    run->app.Step();
    run->Settle();
    EXPECT_EQ(run->CurrentName(), "SelectMicrophoneScreen");
    EXPECT_EQ(CalibrationName(), "Calibration: umik");
}

TEST_F(BrowserTest, SavingChecksTheNameAndAsksBeforeReplacing) {
    OpenCheck();
    std::vector<Platform::FileDialogResult> answers;
    Platform::SaveFileRequest request;
    request.title = "Save Measurement";
    // Proposed without an extension. The filter made from "x.lfm" supplies it, which is why the
    // answer further down ends in ".lfm".
    request.proposedName = "Living room";
    request.folder = home;
    request.filter = Platform::FileFilter::ForFileName("x.lfm");
    // Asked of the service directly, with the microphone screen merely as the place to return to.
    // The answers are collected in a list, so a callback that ran twice would show.
    Platform::Services::FileDialog()->SaveFile(request,
                                               [&](const Platform::FileDialogResult& r) { answers.push_back(r); });
    run->app.Steps(3);
    run->Settle();
    ASSERT_EQ(run->CurrentName(), "FileBrowserScreen");
    EXPECT_EQ(run->app.FindAs<Platform::UI::InputField>("FileBrowserScreen//Name").Text(), "Living room");
    // A name that would leave the folder is refused with the reason.
    run->TypeInto("FileBrowserScreen//Name", "../elsewhere");
    run->app.Press(Key::Return);
    run->app.Step();
    EXPECT_TRUE(run->app.IsShown("FileBrowserScreen//Problem"));
    // A refused name does not end the request: the browser stays open with the problem shown, and
    // the caller hears nothing yet.
    EXPECT_TRUE(answers.empty());
    // An existing file is replaced only after the question.
    Write(home / "Living room.lfm", "LFSV");
    run->TypeInto("FileBrowserScreen//Name", "Living room");
    run->app.Click("FileBrowserScreen//Accept");
    run->app.Step();
    ASSERT_TRUE(run->DialogShowing());
    EXPECT_EQ(run->DialogText(), "\"Living room.lfm\" already exists in this folder. Do you want to replace it?");
    run->app.Click("ErrorDialog/Box/YesNo/Yes");
    run->app.Steps(2);
    run->Settle();
    // Exactly one answer, after one refused name and one question, and it carries the full path
    // with the extension added.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].Chosen());
    EXPECT_EQ(answers[0].path, home / "Living room.lfm");
    EXPECT_EQ(run->CurrentName(), "SelectMicrophoneScreen");
}

TEST_F(BrowserTest, ASecondRequestWhileOneIsOpenIsRefused) {
    OpenBrowser();
    std::vector<Platform::FileDialogResult> answers;
    // Comes in while the calibration request is still waiting. The browser holds one request at a
    // time, so this one is answered at once and not queued.
    Platform::Services::FileDialog()->PickFile({}, [&](const Platform::FileDialogResult& r) { answers.push_back(r); });
    run->app.Steps(2);
    ASSERT_EQ(answers.size(), 1u);
    // Failed and not cancelled, so the caller can tell that the user never saw the request. The
    // first request keeps its browser open.
    EXPECT_EQ(answers[0].outcome, Platform::FileDialogOutcome::Failed);
    EXPECT_EQ(run->CurrentName(), "FileBrowserScreen");
}

} // namespace
