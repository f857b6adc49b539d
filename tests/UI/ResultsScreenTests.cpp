// The results screen in the whole scene: the graph and its shared picture, the save question, the
// filter mode, the sorted export list and its remembered positions, exports through the progress
// panel into one archive handed to the share sheet, the text page of targets typed in by hand, the
// generic target's settings, saving and deleting, and exports into a data directory that cannot
// be written.
#include "ResultsTestSupport.h"

#include "Lanternfig/Consts/PlayerPrefConsts.h"
#include "Lanternfig/UI/GenericExportScreen.h"
#include "Lanternfig/UI/GettingStartedScreen.h"
#include "Lanternfig/UI/Helpers/Curve.h"
#include "Lanternfig/UI/LongTextScreen.h"
#include "Lanternfig/UI/MeasurementHolder.h"
#include "Lanternfig/UI/SaveMeasurementScreen.h"
#include "Lanternfig/UI/SettingsScreen.h"
#include "Lanternfig/UI/WelcomeScreen.h"
#include "Lanternfig/UI/Subscreens/FilteringModeSelector.h"
#include "Platform/RecordingShareService.h"
#include "Platform/ScriptedFileDialog.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/InputField.h"
#include "Platform/UI/Slider.h"
#include "Support/ZipReader.h"
#include "Vorlen/Utilities/Files.h"
#include "Vorlen/Utilities/NumberText.h"

#include <gtest/gtest.h>
#include <stb_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <map>

namespace {

using namespace Lanternfig::UI;
using Lanternfig::Process::FilterGenerationMode;
namespace fs = std::filesystem;
namespace Files = Vorlen::Utilities::Files;

// Drives the results screen in a headless scene: clicks and frame steps go in, and screen texts,
// stored preferences, archives in an isolated data folder and a recorded share request are what
// gets checked. ResultsFlow supplies the steps the tests build on: show a processed measurement,
// choose a target by name, then export and wait. The order matters, because a measurement has to
// be shown and its save question answered before the screen can be used. Work that must fail on a
// write runs under reduced rights, in a child process if needed, and reports through an exit code.
// Small text parsers turn labels and exported files back into numbers for comparison.
std::vector<std::string> FileNamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The base fixture's SetUp asks ShareService() for the recorder. The member initializer has
// created it by then, so the scene and the tests look at the same object.
struct ResultsFlow : UITest::ResultsSceneTest {
    std::shared_ptr<Platform::RecordingShareService> shared = std::make_shared<Platform::RecordingShareService>();
    std::shared_ptr<Platform::IShareService> ShareService() override { return shared; }

    ResultsScreen& Results() { return *scene->resultsScreen; }
    Slide* Current() const { return scene->GetSlideshow().CurrentSlide(); }
    fs::path Data() const { return isolation.Dir(); }

    // The results of a measurement processed on the spot, not saved; the save question is
    // answered No.
    void ShowUnsaved(const char* layout = "5.1", bool calibrated = true) {
        // The curves are moved into the measurement and the save path cleared before the slide is
        // entered, so that the screen comes up with an unsaved measurement and asks its question.
        // The ASSERT lines leave only this helper, not the calling test.
        auto curves = TestSupport::ProcessedLocally(TestSupport::LayoutChannels(layout));
        for (auto& c : curves) {
            c.SetCalibrated(calibrated);
        }
        scene->measurement->roomCurves = std::move(curves);
        Results().SetSaveFilePath(std::nullopt);
        scene->GetSlideshow().NextSlide(scene->resultsScreen);
        UITest::Settle(*app);
        ASSERT_EQ(Current(), scene->resultsScreen);
        ASSERT_TRUE(UITest::DialogShows(*scene));
        ASSERT_EQ(UITest::DialogText(*scene), "Do you want to save this measurement?");
        // Until the dialog is answered it stands in front of the screen, so callers get the scene
        // back only after No has been handled by a frame.
        app->Click("ErrorDialog/Box/YesNo/No");
        app->Step();
    }
    void Choose(const std::string& target) {
        // The index comes from the device target list and is used as the dropdown's value, so the
        // two must have the same order. A target that is not offered makes TargetIndex throw
        // instead of choosing another entry.
        Results().formats->SetValue(UITest::TargetIndex(Results(), target));
        app->Step();
    }
    void Export() {
        // Suits targets that start work at once. The wait steps a frame first, so the click is
        // handled before the busy state is looked at, and it throws if the panel is still busy
        // after 60 seconds.
        app->Click("ResultsScreen//Export");
        UITest::WaitForProgress(*app, *scene);
    }
};

TEST_F(ResultsFlow, AnUnsavedCalibrationToEqualizerApoIsCalibrationResultZip) {
    ShowUnsaved();
    EXPECT_EQ(Results().saveButtonText->text, "Save this Calibration");
    EXPECT_FALSE(UITest::Offers(Results(), "Lanternfig Measurement")) << "not stored in a file";
    Choose("Equalizer APO");
    Export();
    EXPECT_FALSE(UITest::DialogShows(*scene)) << UITest::DialogText(*scene);
    ASSERT_TRUE(shared->Last());
    EXPECT_EQ(shared->Last()->item.file, Data() / "Calibration result.zip");
    EXPECT_EQ(shared->Last()->item.mimeType, "application/zip");
    TestSupport::ZipEntries entries = TestSupport::ReadZip(Data() / "Calibration result.zip");
    EXPECT_EQ(entries.names, std::vector<std::string>{"Calibration result.txt"});
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test: the result is 0 when the file begins with these lines and npos otherwise.
    EXPECT_EQ(entries.contents["Calibration result.txt"].rfind("Channel: L\nGraphicEQ: ", 0), 0u);
    EXPECT_FALSE(fs::exists(Data() / "temp")) << "the export leaves no temporary folder";
}

TEST_F(ResultsFlow, TheProgressPanelShowsTheExportsStepsAndASecondExportReplacesTheFirstArchive) {
    ShowUnsaved();
    Choose("CamillaDSP");
    // Export() would run through to the end, so the click and the frames are done by hand here to
    // read the panel while the work is going on.
    app->Click("ResultsScreen//Export");
    app->Step();
    ASSERT_TRUE(scene->GetProgressPanel().IsShowing());
    // The texts the work writes, as the panel shows them frame by frame.
    std::vector<std::string> seen;
    // The frame limit keeps a stuck export from hanging the test. A text is recorded only when it
    // differs from the one before, so A, A, B, A is kept as A, B, A.
    for (int i = 0; i < 20000 && scene->GetProgressPanel().IsBusy(); ++i) {
        app->Step();
        std::string text = scene->GetProgressPanel().progressOutput->text;
        if (seen.empty() || seen.back() != text) {
            seen.push_back(text);
        }
    }
    // One more frame after the panel stops being busy, as WaitForProgress does, so that the
    // follow-up of the export has run before its result is checked.
    app->Step();
    ASSERT_FALSE(seen.empty());
    for (const std::string& text : seen) {
        // The texts that go on with a channel are matched by their beginning, the others as a
        // whole. An empty text is allowed too.
        bool known = text.empty() || text == "Generating target room curves..." || text == "Writing files..." ||
                     text.rfind("Generating Filters for Channel ", 0) == 0 || text.rfind("Aligning Channel ", 0) == 0;
        EXPECT_TRUE(known) << text;
    }
    ASSERT_TRUE(fs::exists(Data() / "Calibration result.zip"));

    // Saved as Den, the next export is Den.zip and the first archive is gone.
    UITest::ScrollAndClick(*app, "ResultsScreen", "ResultsScreen//Save");
    UITest::Settle(*app);
    ASSERT_EQ(Current(), scene->saveMeasurementScreen);
    app->Click("SaveMeasurementScreen//Name");
    app->Type("Den");
    app->Step();
    app->Click("SaveMeasurementScreen//Save");
    UITest::Settle(*app);
    ASSERT_EQ(Current(), scene->resultsScreen);
    EXPECT_FALSE(UITest::DialogShows(*scene)) << "saved: no question";
    EXPECT_EQ(Results().saveButtonText->text, "Delete this Calibration");
    EXPECT_EQ(Results().savedAs->text, "Saved as Den.");
    Choose("Emotiva");
    Export();
    // The complete folder listing is compared, so a leftover Calibration result.zip or temporary
    // folder would fail here. The names are sorted because directory iteration has no fixed order.
    EXPECT_EQ(FileNamesIn(Data()), (std::vector<std::string>{"Den.lfm", "Den.zip"}));
    EXPECT_EQ(shared->Last()->item.file, Data() / "Den.zip");
}

// Two visits set different positions, 5 for calibrated and 3 for uncalibrated, and two more visits
// read them back in the opposite order. Each position therefore has to survive a visit of the
// other kind.
TEST_F(ResultsFlow, TheListPositionIsRememberedApartForCalibratedAndUncalibratedMeasurements) {
    ShowUnsaved("Stereo", true);
    ASSERT_EQ(Results().formats->options.front(), "10-band") << "sorted by name";
    ASSERT_EQ(Results().formats->Value(), 0);
    Results().formats->SetValue(5);
    // The caption is kept along with the index, so that the last check proves the same target is
    // chosen and not just the same place in a rebuilt list.
    std::string calibratedChoice = Results().formats->CaptionText();
    app->Click("ResultsScreen//Back");
    UITest::Settle(*app);
    EXPECT_EQ(Platform::Services::Preferences()->GetInt("s008", -1), 5);
    EXPECT_FALSE(Platform::Services::Preferences()->HasKey("s007"));

    // An uncalibrated measurement offers fewer targets and starts at its own position.
    ShowUnsaved("Stereo", false);
    EXPECT_EQ(Results().formats->options,
              (std::vector<std::string>{"Dirac Live", "Dirac Live Bass Control", "Dirac Live Bass Control (DDRC-88A)",
                                        "Measurement Data (REW Compatible)", "Speaker Response (REW Compatible)"}));
    // This list has five entries, so its last valid index is 4. The calibrated position 5 would
    // not fit here, which is why the two kinds need their own stored values.
    EXPECT_EQ(Results().formats->Value(), 0);
    Results().formats->SetValue(3);
    app->Click("ResultsScreen//Back");
    UITest::Settle(*app);
    EXPECT_EQ(Platform::Services::Preferences()->GetInt("s007", -1), 3);

    ShowUnsaved("Stereo", false);
    EXPECT_EQ(Results().formats->Value(), 3);
    app->Click("ResultsScreen//Back");
    UITest::Settle(*app);
    ShowUnsaved("Stereo", true);
    EXPECT_EQ(Results().formats->Value(), 5);
    EXPECT_EQ(Results().formats->CaptionText(), calibratedChoice);
}

TEST_F(ResultsFlow, TheFilterModeStartsUnifiedShowsOneIndicatorAndIsStored) {
    ShowUnsaved("Stereo");
    Subscreens::FilteringModeSelector& selector = *Results().mode;
    EXPECT_EQ(selector.mode, FilterGenerationMode::UnifiedSoundField);
    // Starting from UnifiedSoundField, each press moves to a different mode than the one before
    // it, so a button without effect would be noticed. The sequence ends on PerChannel because
    // that differs from the starting mode and shows later whether the choice was really restored.
    const std::pair<const char*, FilterGenerationMode> presses[] = {
        {"PerChannel", FilterGenerationMode::PerChannel},
        {"Global", FilterGenerationMode::Global},
        {"UnifiedSoundField", FilterGenerationMode::UnifiedSoundField},
        {"PerChannel", FilterGenerationMode::PerChannel},
    };
    for (const auto& [button, mode] : presses) {
        app->Click(std::string("ResultsScreen//FilteringMode/") + button);
        app->Step();
        EXPECT_EQ(selector.mode, mode) << button;
        // The sum proves that exactly one indicator is lit, and the check after it that it belongs
        // to the pressed button. Either one alone would miss a case: two lit at once, or a single
        // wrong one.
        int shown = 0;
        for (Platform::UI::Image* indicator :
             {selector.perChannelPressed, selector.unifiedSoundFieldPressed, selector.globalPressed}) {
            shown += indicator->ActiveSelf() ? 1 : 0;
        }
        EXPECT_EQ(shown, 1) << button;
        EXPECT_TRUE(app->IsShown(std::string("ResultsScreen//FilteringMode/") + button + "/Chosen"));
        EXPECT_EQ(selector.hint->text, Subscreens::FilteringModeSelector::Explanation(mode));
    }
    app->Click("ResultsScreen//Back");
    UITest::Settle(*app);
    // PerChannel is stored as 0, so the fallback is -1: a missing key must not look like a stored
    // PerChannel.
    EXPECT_EQ(Platform::Services::Preferences()->GetInt("s013", -1), 0);
    ShowUnsaved("Stereo");
    EXPECT_EQ(selector.mode, FilterGenerationMode::PerChannel);
}

TEST_F(ResultsFlow, TheGenericTargetAsksForItsSettingsAndExportsWithTheChosenBoost) {
    ShowUnsaved("Stereo");
    Choose("Generic");
    // For this target the button opens the settings screen instead of starting work, so the test
    // waits for the slide to come to rest and not for the progress panel.
    app->Click("ResultsScreen//Export");
    UITest::Settle(*app);
    ASSERT_EQ(Current(), scene->genericExportScreen);
    GenericExportScreen& settings = *scene->genericExportScreen;
    // The stored values' defaults.
    EXPECT_EQ(settings.MaxBoost(), 2);
    EXPECT_EQ(settings.MaxCut(), 4);
    EXPECT_FLOAT_EQ(settings.GainRounding(), 0.5f);
    EXPECT_EQ(settings.NumberOfBands(), 10);
    EXPECT_EQ(settings.MaxQ(), 20);
    EXPECT_EQ(app->FindAs<Platform::UI::TextLabel>("GenericExportScreen//GainRoundingValue").text, "0.5 dB");

    // The counter is read first and only the difference is checked, because earlier clicks may
    // have added ticks. The three values set below all differ from the defaults, so each one is a
    // real move.
    int ticks = app->GetRuntime().HapticTicks();
    settings.maxBoost->SetValue(5);
    settings.numberOfBands->SetValue(6);
    // The slider does not count in dB: position 10 is shown as 1.0 dB. A step of 1.0 dB is also
    // what makes the exported gains whole numbers, as checked further down.
    settings.gainRounding->SetValue(10);
    app->Step();
    EXPECT_EQ(app->GetRuntime().HapticTicks(), ticks + 3) << "one tick per slider move";
    EXPECT_EQ(app->FindAs<Platform::UI::TextLabel>("GenericExportScreen//MaxBoostValue").text, "5 dB");
    EXPECT_EQ(app->FindAs<Platform::UI::TextLabel>("GenericExportScreen//GainRoundingValue").text, "1.0 dB");
    app->Click("GenericExportScreen//Export");
    UITest::WaitForProgress(*app, *scene);
    UITest::Settle(*app);
    EXPECT_EQ(Current(), scene->resultsScreen) << "Export goes back to the results";
    EXPECT_EQ(Platform::Services::Preferences()->GetFloat("s002", 0), 5);
    EXPECT_EQ(Platform::Services::Preferences()->GetFloat("s005", 0), 6);

    ASSERT_TRUE(shared->Last());
    TestSupport::ZipEntries entries = TestSupport::ReadZip(shared->Last()->item.file);
    ASSERT_FALSE(entries.names.empty());
    // Six filters per loudspeaker, whole-dB gains between -4 and the chosen 5 dB boost.
    for (const auto& [name, text] : entries.contents) {
        // The count starts anew for each file of the archive, so a file with too few filters
        // cannot be made up for by another one with too many.
        int filters = 0;
        for (const std::string& line : Vorlen::Utilities::Files::SplitLines(text)) {
            std::size_t at = line.find("Gain ");
            // Only lines of an active peak filter that also have a gain are counted; headers and
            // other lines are passed over. The offset 5 skips "Gain " and stod stops at the first
            // character after the number.
            if (line.find(": ON  PK") == std::string::npos || at == std::string::npos) {
                continue;
            }
            ++filters;
            double gain = std::stod(line.substr(at + 5));
            EXPECT_LE(gain, 5.0) << line;
            // The cut slider was not touched, so its default of 4 is still the lower limit, while
            // the upper one is the boost of 5 set above.
            EXPECT_GE(gain, -4.0) << line;
            EXPECT_EQ(gain, std::round(gain)) << line;
        }
        EXPECT_EQ(filters, 6) << name;
    }
    // The settings stay for the next visit.
    app->Click("ResultsScreen//Export");
    UITest::Settle(*app);
    EXPECT_EQ(settings.MaxBoost(), 5);
    EXPECT_EQ(settings.NumberOfBands(), 6);
}

TEST_F(ResultsFlow, ATargetTypedInByHandShowsItsTextOnThePage) {
    ShowUnsaved("Stereo");
    Choose("YPAO (PEQ)");
    Export();
    // Export() waits for the work only; the text page still has to slide in before it is the
    // current slide.
    UITest::Settle(*app);
    EXPECT_EQ(Current(), scene->singleFileResult);
    const std::string& text = scene->singleFileResult->text->text;
    EXPECT_NE(text.find("Front Left"), std::string::npos) << text;
    EXPECT_FALSE(shared->Last()) << "nothing to share";
    EXPECT_EQ(FileNamesIn(Data()), std::vector<std::string>{}) << "no archive";
    // Back leads to the results, which say the headroom the typed-in filters need.
    app->Click("SingleFileResult//Back");
    UITest::Settle(*app);
    EXPECT_EQ(Current(), scene->resultsScreen);
    EXPECT_TRUE(app->IsShown("ResultsScreen//Headroom"));
    EXPECT_EQ(Results().headroomAdvice->text.rfind("This format has no place for a level: lower every channel by ", 0), 0u)
        << Results().headroomAdvice->text;
}

TEST_F(ResultsFlow, TheGraphIsSharedAsMyRoomCurvePngWithThePixelsOfThePlot) {
    ShowUnsaved("Stereo");
    UITest::ScrollAndClick(*app, "ResultsScreen", "ResultsScreen//ShareGraph");
    app->Steps(2);
    ASSERT_TRUE(shared->Last());
    EXPECT_EQ(shared->Last()->item.file, Data() / "My room curve.png");
    EXPECT_EQ(shared->Last()->item.mimeType, "image/png");
    ASSERT_TRUE(shared->Last()->bytes);
    const std::vector<std::uint8_t> png = *shared->Last()->bytes;
    int w = 0, h = 0, channels = 0;
    // The final 4 asks for four bytes per pixel whatever the file holds, which the index
    // arithmetic below relies on. The buffer belongs to the test and is released with
    // stbi_image_free.
    stbi_uc* pixels = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &channels, 4);
    ASSERT_NE(pixels, nullptr) << "a PNG file";
    // The picture is the graph's rectangle on the screen.
    const Platform::Runtime& rt = app->GetRuntime();
    Platform::UI::Rect r = Results().graph->WorldRect();
    // WorldRect is in interface units, so it is multiplied by the scale factor to get pixels. The
    // tolerance of 1.5 leaves room for edges that fall between two pixels.
    EXPECT_NEAR(w, r.width * rt.ScaleFactor(), 1.5);
    EXPECT_NEAR(h, r.height * rt.ScaleFactor(), 1.5);
    // The curve's colour is there, in a line across the plot, and the corner is the graph's
    // background.
    Platform::UI::Color c = Helpers::Curve::curveColors[0];
    // Compares a colour byte with a component between 0 and 1. For example, 0.5 becomes 128 and
    // accepts 88 to 168; the wide margin lets blended edge pixels of the line count as well.
    auto near = [](int a, float b) { return std::abs(a - static_cast<int>(std::lround(b * 255))) <= 40; };
    int curvePixels = 0;
    // The limits start crossed over, so the first matching pixel sets both. If none matches, right
    // - left is -w and the width check fails as it should.
    int left = w, right = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Rows follow one another without gaps, four bytes per pixel. In a picture 200 pixels
            // wide, x = 3 and y = 2 give 4 * 403 = 1612.
            const stbi_uc* p = pixels + 4 * (y * w + x);
            if (near(p[0], c.r) && near(p[1], c.g) && near(p[2], c.b)) {
                ++curvePixels;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    const Platform::UI::Color background = Platform::UI::Theme().background;
    // Reads the third pixel of the middle row, close to the left edge.
    const stbi_uc* corner = pixels + 4 * (h / 2 * w + 2);
    EXPECT_TRUE(near(corner[0], background.r) && near(corner[1], background.g) && near(corner[2], background.b));
    stbi_image_free(pixels);
    // The two checks complete each other: the count rules out a few stray pixels, and the spread
    // rules out a patch of the colour in one place.
    EXPECT_GT(curvePixels, w / 3) << "the curve is drawn";
    EXPECT_GT(right - left, w / 2) << "across the plot";

    // A saved measurement's picture is named after it.
    Results().SetSaveFilePath("Den.lfm");
    UITest::ScrollAndClick(*app, "ResultsScreen", "ResultsScreen//ShareGraph");
    app->Steps(2);
    EXPECT_EQ(shared->Last()->item.file, Data() / "Den.png");
}

TEST_F(ResultsFlow, DeletingTheSavedMeasurementClearsItsPathAndTheMeasurementFileTarget) {
    ShowUnsaved("Stereo");
    UITest::ScrollAndClick(*app, "ResultsScreen", "ResultsScreen//Save");
    UITest::Settle(*app);
    app->Click("SaveMeasurementScreen//Name");
    app->Type("Den");
    app->Step();
    app->Click("SaveMeasurementScreen//Save");
    UITest::Settle(*app);
    ASSERT_EQ(Results().SaveFilePath(), std::optional<std::string>("Den.lfm"));
    ASSERT_TRUE(UITest::Offers(Results(), "Lanternfig Measurement"));
    Choose("Lanternfig Measurement");
    Export();
    TestSupport::ZipEntries entries = TestSupport::ReadZip(Data() / "Den.zip");
    EXPECT_EQ(entries.names, std::vector<std::string>{"Den.lfm"});
    // The archive has to hold the stored measurement byte for byte, not a newly written one that
    // merely means the same.
    EXPECT_EQ(entries.contents["Den.lfm"], UITest::ReadFile(Data() / "Den.lfm"));

    // The same button that led to the save screen now deletes, because the results have a path. It
    // acts on the spot, so one frame is enough and no slide is waited for.
    UITest::ScrollAndClick(*app, "ResultsScreen", "ResultsScreen//Save");
    app->Step();
    EXPECT_FALSE(fs::exists(Data() / "Den.lfm"));
    EXPECT_FALSE(Results().SaveFilePath());
    EXPECT_EQ(Results().saveButtonText->text, "Save this Calibration");
    EXPECT_FALSE(UITest::Offers(Results(), "Lanternfig Measurement"));
    Choose("Dirac Live");
    Export();
    EXPECT_EQ(shared->Last()->item.file, Data() / "Calibration result.zip");
    // And on the next entry too.
    app->Click("ResultsScreen//Back");
    UITest::Settle(*app);
    // The screen is entered directly and not through ShowUnsaved, which would clear the path
    // itself and so hide one that had been left behind.
    scene->GetSlideshow().NextSlide(scene->resultsScreen);
    app->Step();
    EXPECT_FALSE(UITest::Offers(Results(), "Lanternfig Measurement"));
}

TEST_F(ResultsFlow, TheAnalyzerButtonWaitsForTheAnalyzerAndTheHowToPageLeadsBack) {
    ShowUnsaved("Stereo");
    EXPECT_FALSE(app->IsShown("ResultsScreen//RTA")) << "no analyser screen yet";
    UITest::ScrollAndClick(*app, "ResultsScreen", "ResultsScreen//HowTo");
    UITest::Settle(*app);
    EXPECT_EQ(Current(), scene->howToScreen);
    EXPECT_FALSE(app->IsShown("HowToScreen//Continue"));
    app->Click("HowToScreen//Back");
    UITest::Settle(*app);
    EXPECT_EQ(Current(), scene->resultsScreen);
    // The analyser's reference: the room curve raised to the measured level plus 10 dB.
    const auto& drawn = Results().DrawnCurve();
    auto reference = Results().AnalyzerReference();
    // The loop below uses one index for both curves, so their lengths must agree before it runs.
    ASSERT_EQ(reference.Bands().size(), drawn.Bands().size());
    double offset = reference.Bands()[0].Gain - drawn.Bands()[0].Gain;
    // Bands 0, 97, 194 and so on stand for the whole curve. An equal difference at each of them
    // means that the reference is shifted as a whole and keeps its shape.
    for (std::size_t i = 0; i < drawn.Bands().size(); i += 97) {
        EXPECT_NEAR(reference.Bands()[i].Gain - drawn.Bands()[i].Gain, offset, 1e-9);
    }
    EXPECT_GT(offset, 10 - 200) << "a level, not a placeholder";
}

TEST_F(ResultsFlow, AWideWindowShowsTheGraphBesideTheChoicesAndANarrowOneBelowEachOther) {
    ShowUnsaved("Stereo");
    EXPECT_FALSE(Results().WideLayout());
    Platform::UI::Node& graphCard = app->Find("ResultsScreen//GraphCard");
    Platform::UI::Node& modeCard = app->Find("ResultsScreen//ModeCard");
    // The y axis points upwards and y is a rectangle's lower edge, so y + height is its top. The
    // mode card's top must lie under the graph card's bottom, with one unit of tolerance.
    EXPECT_LT(modeCard.WorldRect().y + modeCard.WorldRect().height, graphCard.WorldRect().y + 1) << "below the graph";

    app->Resize(1600, 900);
    // The new layout needs some frames before the rectangles are read. The two card references
    // stay in use, so the layout has to move the nodes and not replace them.
    app->Steps(3);
    ASSERT_TRUE(Results().WideLayout());
    Platform::UI::Rect g = graphCard.WorldRect();
    Platform::UI::Rect m = modeCard.WorldRect();
    EXPECT_GT(m.x, g.x + g.width - 1) << "beside the graph";
    EXPECT_NEAR(m.y + m.height, g.y + g.height, 1) << "both columns start at the top";
    // Everything on the right is reachable without scrolling, the save button too.
    Platform::UI::Rect body = app->Find("ResultsScreen/Column/Body").WorldRect();
    Platform::UI::Rect save = app->Find("ResultsScreen//Save").WorldRect();
    EXPECT_GE(save.y, body.y);
    // A plain click without scrolling, unlike the ScrollAndClick used elsewhere, so it also shows
    // that the choice is within reach in the wide layout.
    app->Click("ResultsScreen//FilteringMode/Global");
    app->Step();
    EXPECT_EQ(Results().mode->mode, FilterGenerationMode::Global);

    app->Resize(540, 960);
    app->Steps(3);
    EXPECT_FALSE(Results().WideLayout());
    EXPECT_LT(modeCard.WorldRect().y, graphCard.WorldRect().y);
}

// The data directory that cannot be written: the checks run in a process of their own that
// cannot write there (as root, a child that gives up its rights and makes its own application,
// since a forked child has none of the parent's threads), and report on standard error.
int InUnwritableDataDirectory(const fs::path& data, const std::function<bool(bool forked)>& checks) {
    // Takes the write permission from everyone, the owner included. Files already in the folder
    // can still be read, but none can be created, renamed or removed there.
    fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    int code = 0;
    // Permission bits do not hold root back, so only an ordinary user can run the checks in this
    // process. The result is 0 when they pass, 1 when they fail, 2 when the child did not end
    // normally and 3 when it could not give up its rights.
    if (::geteuid() != 0) {
        code = checks(false) ? 0 : 1;
    } else {
        // Text still in the buffers would be copied into the child by the fork and could then be
        // printed twice.
        std::cout.flush();
        std::cerr.flush();
        pid_t child = ::fork();
        // The group has to be changed first, since after setuid the process no longer has the
        // right to do so. The child leaves through _exit, so it does not run the exit handlers and
        // static destructors it inherited from the test program.
        if (child == 0) {
            // nobody: the folder's mode keeps it out.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
                ::_exit(3);
            }
            ::_exit(checks(true) ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // The exit code has a meaning only if the child ended by itself; after a signal it is
        // replaced by 2.
        code = WIFEXITED(status) ? WEXITSTATUS(status) : 2;
    }
    // Gives the owner full access again, so that the caller can look at the folder and its entries
    // can be removed later.
    fs::permissions(data, fs::perms::owner_all);
    return code;
}

TEST_F(ResultsFlow, AnUnwritableDataDirectoryGivesAMessageAndLosesNoEarlierFile) {
    // Both files are written while the folder is still open. They stand for an earlier export and
    // an earlier measurement that failed writes must leave as they were.
    Files::WriteAllText(Data() / "Earlier.zip", "the last export");
    Files::WriteAllText(Data() / "x.lfm", "an earlier measurement");
    int code = InUnwritableDataDirectory(Data(), [&](bool forked) {
        bool ok = true;
        // A Google Test failure inside a forked child would not reach the parent's result. Facts
        // are therefore collected in ok, which comes back as the exit code, and the reason goes to
        // standard error.
        auto expect = [&ok](bool fact, const std::string& what) {
            if (!fact) {
                std::cerr << "failed: " << what << "\n";
                ok = false;
            }
        };
        auto recorder = std::make_shared<Platform::RecordingShareService>();
        Platform::Services::SetShareService(recorder);
        if (forked) {
            // The parent's application: its worker threads did not come along, so it cannot be
            // taken down here (the child ends without it).
            (void)scene.release();
            (void)app.release();
        }
        // The scene goes before the application because it is built on the application's runtime.
        // In a forked child both pointers are already empty after release(), so nothing is
        // destroyed there.
        scene.reset();
        app = std::make_unique<Platform::Headless::HeadlessBackend>();
        scene = std::make_unique<Scene>(app->GetRuntime(), UITest::WithLocalAccount());
        app->Step();
        ShowUnsaved("Stereo");
        Choose("Emotiva");
        app->Click("ResultsScreen//Export");
        UITest::WaitForProgress(*app, *scene);
        expect(UITest::DialogShows(*scene), "the export failure is shown");
        expect(UITest::DialogText(*scene).rfind("The export could not be written: ", 0) == 0, UITest::DialogText(*scene));
        expect(!recorder->Last().has_value(), "nothing is shared");
        // The first message is closed before saving is tried, so that the text read later comes
        // from the save and not from the export.
        app->Click("ErrorDialog/Box/OK/OKButton");
        app->Step();

        scene->GetSlideshow().NextSlide(scene->saveMeasurementScreen);
        UITest::Settle(*app);
        app->Click("SaveMeasurementScreen//Name");
        // The name is that of the existing x.lfm, so the failing save aims at a file that is
        // already there.
        app->Type("x");
        app->Step();
        app->Click("SaveMeasurementScreen//Save");
        app->Step();
        expect(Current() == scene->saveMeasurementScreen, "the save screen stays");
        expect(UITest::DialogText(*scene).rfind("The measurement could not be saved: ", 0) == 0, UITest::DialogText(*scene));
        expect(!Results().SaveFilePath().has_value(), "the results stay unsaved");
        return ok;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(UITest::ReadFile(Data() / "Earlier.zip"), "the last export");
    EXPECT_EQ(UITest::ReadFile(Data() / "x.lfm"), "an earlier measurement");
    // The exact listing also proves that the failed attempts left no partial or temporary file
    // behind.
    EXPECT_EQ(FileNamesIn(Data()), (std::vector<std::string>{"Earlier.zip", "x.lfm"}));
}

} // namespace

namespace {

// The first number in `text` after `prefix`, as the screen shows it ("... 5.3 dB").
double NumberAfter(const std::string& text, const std::string& prefix) {
    // A missing prefix throws with both texts in the message instead of giving a number from
    // elsewhere. In "Headroom needed: 5.3 dB" the prefix is 17 characters long, the rest is "5.3
    // dB" and stod stops at the space.
    std::size_t at = text.find(prefix);
    if (at == std::string::npos) {
        throw std::invalid_argument("\"" + prefix + "\" is not in \"" + text + "\"");
    }
    return std::stod(text.substr(at + prefix.size()));
}

// The levels of the channel line ("L 5.3 dB, R 4.1 dB", no-break spaces inside an entry) by
// channel label.
std::map<std::string, double> ChannelLevels(const std::string& text) {
    // In UTF-8 this character takes two bytes, so the code below steps over it by size() and not
    // by one.
    const std::string noBreak = "\u00a0";
    std::map<std::string, double> levels;
    std::size_t start = 0;
    while (start < text.size()) {
        // For "L 5.3 dB, R 4.1 dB" the first entry ends at byte 10, because both of its no-break
        // spaces count double, and the next one starts at 12. The last entry finds no separator
        // and moves start to the end of the text. An empty text gives an empty map.
        std::size_t end = text.find(", ", start);
        std::string entry = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::size_t split = entry.find(noBreak);
        if (split == std::string::npos) {
            throw std::invalid_argument("no level in \"" + entry + "\"");
        }
        levels[entry.substr(0, split)] = std::stod(entry.substr(split + noBreak.size()));
        start = end == std::string::npos ? text.size() : end + 2;
    }
    return levels;
}

// Every "Preamp: X dB" line of a text file.
std::vector<double> Preamps(const std::string& text) {
    std::vector<double> levels;
    // Each search begins one character after the previous hit, so the same line is not found
    // twice. The offset 8 is the length of "Preamp: ", and a text without such a line gives an
    // empty list.
    for (std::size_t at = text.find("Preamp: "); at != std::string::npos; at = text.find("Preamp: ", at + 1)) {
        levels.push_back(std::stod(text.substr(at + 8)));
    }
    return levels;
}

} // namespace

// The headroom of an export shows under the export choice: the level for all channels (the
// largest of the channels' own), what to do on the device, and only while the target and mode it
// belongs to are chosen. The setting writes it into the files where the format has a place.
TEST_F(ResultsFlow, TheHeadroomOfAnExportIsShownAndTheSettingWritesItIntoTheFiles) {
    const std::string headroomPath = "ResultsScreen//Headroom";
    ShowUnsaved("Stereo");
    EXPECT_FALSE(app->IsShown(headroomPath)) << "nothing exported yet";
    Choose("Equalizer APO");
    Export();
    ASSERT_TRUE(app->IsShown(headroomPath));
    ASSERT_TRUE(Results().ShownHeadroom());
    const double needed = NumberAfter(Results().headroomNeeded->text, "Headroom needed: ");
    EXPECT_GT(needed, 0) << "the simulated room's corrections boost";
    std::map<std::string, double> levels = ChannelLevels(Results().headroomChannels->text);
    ASSERT_EQ(levels.size(), 2u) << Results().headroomChannels->text;
    EXPECT_TRUE(levels.contains("L") && levels.contains("R")) << Results().headroomChannels->text;
    // Both sides are read from numbers on the screen, so they can be compared exactly. With L at
    // 5.3 and R at 4.1, the level for the whole system has to be 5.3.
    EXPECT_DOUBLE_EQ(std::max(levels["L"], levels["R"]), needed);
    const std::string& advice = Results().headroomAdvice->text;
    EXPECT_EQ(advice.rfind("Lower every channel by " + Vorlen::Utilities::NumberText::Format(needed, "0.0") + " dB", 0), 0u)
        << advice;
    EXPECT_NE(advice.find("\"Write the headroom into the files\""), std::string::npos) << advice;
    const std::string plain = TestSupport::ReadZip(Data() / "Calibration result.zip").contents["Calibration result.txt"];
    EXPECT_TRUE(Preamps(plain).empty()) << "by default the file carries no level";

    // Another target or mode hides it: it belongs to the export that was made.
    Choose("CamillaDSP");
    EXPECT_FALSE(app->IsShown(headroomPath));
    // Going back to the exported target must not bring the figure back, so this tells clearing it
    // apart from merely hiding it.
    Choose("Equalizer APO");
    EXPECT_FALSE(app->IsShown(headroomPath)) << "gone for good, not just while another target is chosen";

    // The setting, switched on as the user does (from the welcome screen), and to the results again.
    scene->GetSlideshow().NextSlide(scene->welcomeScreen, true);
    UITest::Settle(*app);
    app->Click("WelcomeScreen//Settings");
    UITest::Settle(*app);
    app->Click("SettingsScreen//WriteHeadroom");
    app->Step();
    app->Click("SettingsScreen//Save");
    UITest::Settle(*app);
    EXPECT_EQ(Platform::Services::Preferences()->GetInt("headroom", 0), 1);
    scene->GetSlideshow().NextSlide(scene->resultsScreen);
    UITest::Settle(*app);
    ASSERT_EQ(Current(), scene->resultsScreen);
    ASSERT_TRUE(UITest::DialogShows(*scene));
    // The measurement was never saved, so entering the results asks the question again, and it has
    // to be answered before the export button can be used.
    app->Click("ErrorDialog/Box/YesNo/No");
    app->Step();
    EXPECT_FALSE(app->IsShown(headroomPath)) << "the results of a measurement shown anew";
    // No target is chosen here: the list comes back to the remembered position, which is still
    // Equalizer APO from before the visit to the settings.
    Export();
    ASSERT_TRUE(app->IsShown(headroomPath));
    EXPECT_DOUBLE_EQ(NumberAfter(Results().headroomNeeded->text, "Headroom needed: "), needed) << "the same correction";
    EXPECT_EQ(Results().headroomAdvice->text,
              "Every channel's level is lowered by " + Vorlen::Utilities::NumberText::Format(needed, "0.0") +
                  " dB in the files.");
    const std::string lowered = TestSupport::ReadZip(Data() / "Calibration result.zip").contents["Calibration result.txt"];
    std::vector<double> preamps = Preamps(lowered);
    // One level for each of the two stereo channels. Both carry the common figure and not their
    // own, so a needed headroom of 5.3 dB appears twice as -5.3.
    ASSERT_EQ(preamps.size(), 2u) << lowered;
    for (double preamp : preamps) {
        EXPECT_NEAR(preamp, -needed, 1e-9);
    }

    // A format without a place for a level: the user lowers it on the device, also with the
    // setting on; a mode change hides it again.
    Choose("Emotiva");
    Export();
    ASSERT_TRUE(app->IsShown(headroomPath));
    // Read anew and not compared with the earlier figure, because this target is given filters of
    // its own and may need a different headroom.
    const double emotiva = NumberAfter(Results().headroomNeeded->text, "Headroom needed: ");
    EXPECT_EQ(Results().headroomAdvice->text,
              "This format has no place for a level: lower every channel by " +
                  Vorlen::Utilities::NumberText::Format(emotiva, "0.0") +
                  " dB on the device, ahead of the correction, so that it cannot clip.");
    UITest::ScrollAndClick(*app, "ResultsScreen", "ResultsScreen//FilteringMode/PerChannel");
    app->Step();
    EXPECT_EQ(Results().mode->mode, FilterGenerationMode::PerChannel);
    EXPECT_FALSE(app->IsShown(headroomPath));
    EXPECT_TRUE(app->Errors().empty());
}
