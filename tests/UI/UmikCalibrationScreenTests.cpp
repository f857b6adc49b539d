// The serial-number screen against a loopback server standing in for the maker's download
// endpoint: dashes in the serial number, both microphone generations, the progress text shown
// before the download blocks, and the failures (time-out, 404, an answer without a calibration,
// serial numbers that are not numbers), which change nothing.
#include "FakeMicrophoneInput.h"
#include "SceneTestSupport.h"

#include "Lanternfig/MicrophoneCalibration.h"
#include "Lanternfig/Persistence/CalibrationFile.h"
#include "Lanternfig/UI/SelectMicrophoneScreen.h"
#include "Lanternfig/UI/UmikCalibrationScreen.h"
#include "Lanternfig/UMIK.h"
#include "Support/LoopbackServers.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace Lanternfig::UI;
using Lanternfig::MicrophoneCalibration;
using Lanternfig::Persistence::CalibrationFile;
using UITest::AppRun;

// A quoted header line and then three tab-separated pairs with CRLF line ends. Only the pairs
// count as bands, so a good download of this text gives three of them, and the file written from
// it holds plain numbers: 1000.0 comes out as 1000 and 20016.0 as 20016.
const std::string umikAnswer = "\"Sens Factor =-1.378dB, SERNO: 7001234\"\r\n10.054\t-3.2105\r\n1000.0\t0.0000\r\n"
                               "20016.0\t1.5\r\n";

// Each test starts its loopback server first, because the port is known only then, and passes the
// address to Start, which leaves the app on the serial-number screen. The download host and the
// calibration in force are static state shared by the tests of this program, so the destructor
// puts both back.
struct UmikTest : ::testing::Test {
    UITest::Stores stores;
    std::unique_ptr<AppRun> run;
    std::vector<std::string> paths;
    std::mutex pathsMutex;

    ~UmikTest() override {
        // The app goes first, while the host and calibration it ran with are still set; only then
        // is the shared state put back.
        run.reset();
        Lanternfig::UMIK::SetDownloadHost(Lanternfig::UMIK::DefaultDownloadHost);
        MicrophoneCalibration::Set(std::nullopt);
    }
    // Takes the route a user takes, through the button on the microphone screen, so that a
    // finished or cancelled entry has that screen to go back to. The fake microphone input stands
    // in for real audio hardware.
    void Start(const std::string& host) {
        SceneSettings settings;
        settings.calibrationDownloadHost = host;
        settings.microphoneInput = std::make_shared<UITest::FakeMicrophoneInput>();
        run = std::make_unique<AppRun>(settings);
        run->scene.GetSlideshow().NextSlide(run->scene.selectMicrophoneScreen);
        run->app.Steps(2);
        run->Settle();
        run->app.Click("SelectMicrophoneScreen//LoadUmik");
        run->app.Step();
        run->Settle();
        ASSERT_EQ(run->CurrentName(), "UmikCalibrationScreen");
    }
    // Types the serial number and presses Download; the download runs on the frame after.
    void Download(const std::string& serial) {
        run->app.Type(serial);
        run->app.Click("UmikCalibrationScreen//Download");
        run->app.Step();
        run->app.Steps(2);
    }
};

TEST_F(UmikTest, ASerialNumberWithDashesDownloadsStoresAndGoesBack) {
    TestSupport::ScriptedServer server([](const httplib::Request& req, httplib::Response& res) {
        // Anything but this exact path gets a 404, so a request that kept the dashes or used the
        // other generation's folder would end in the error dialog instead of a stored calibration.
        if (req.path == "/scripts/umikcal/umik.php/7001234.txt") {
            res.set_content(umikAnswer, "text/plain");
        } else {
            res.status = 404;
        }
    });
    Start("http://127.0.0.1:" + std::to_string(server.port));
    // The field is selected on arrival without a click, which is why the Type call below needs no
    // target.
    EXPECT_EQ(run->app.GetRuntime().EventSystem().CurrentSelected(),
              &run->app.Find("UmikCalibrationScreen//SerialNumber"))
        << "typing goes into the field at once";
    run->app.Type("700-1234");
    run->app.Click("UmikCalibrationScreen//Download");
    // The first frame after the click only puts up the progress panel; the request goes out in the
    // second. The empty request list below proves that order, since a download in the same frame
    // would block before the text was ever drawn.
    run->app.Step();
    // The frame drawn before the download blocks shows what the wait is for.
    EXPECT_TRUE(run->scene.GetProgressPanel().IsShowing());
    EXPECT_EQ(run->scene.GetProgressPanel().progressOutput->text,
              "Downloading the calibration of microphone 700-1234...");
    EXPECT_TRUE(server.Requests().empty());
    run->app.Step();
    EXPECT_FALSE(run->scene.GetProgressPanel().IsShowing());
    run->Settle();

    // Exactly one request, and this assertion also guards the indexing of the list below.
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].method, "GET");
    EXPECT_EQ(server.Requests()[0].target, "/scripts/umikcal/umik.php/7001234.txt");
    EXPECT_FALSE(run->DialogShowing()) << run->DialogText();
    // Stored under the number as typed, and shown by the microphone screen, which reads it.
    EXPECT_EQ(UITest::ReadFile(stores.isolation.Dir() / "cal.txt"), "700-1234\n10.054 -3.2105\n1000 0\n20016 1.5\n");
    EXPECT_EQ(run->CurrentName(), "SelectMicrophoneScreen");
    EXPECT_EQ(run->app.FindAs<Platform::UI::TextLabel>("SelectMicrophoneScreen//CalibrationName").text,
              "Calibration: 700-1234");
    // Asserted rather than expected, because the next line dereferences the result.
    ASSERT_TRUE(MicrophoneCalibration::Get());
    // Three pairs give three bands; a fourth would mean that the header line had been read as
    // data.
    EXPECT_EQ(MicrophoneCalibration::Get()->Bands().size(), 3u);

    // Coming again, the field is empty.
    run->app.Click("SelectMicrophoneScreen//Clear");
    run->app.Step();
    run->app.Click("SelectMicrophoneScreen//LoadUmik");
    run->app.Step();
    EXPECT_EQ(run->app.FindAs<Platform::UI::InputField>("UmikCalibrationScreen//SerialNumber").Text(), "");
}

TEST_F(UmikTest, UmikTwoSerialNumbersUseTheirOwnFolderAndEnterDownloadsToo) {
    TestSupport::ScriptedServer server([](const httplib::Request& req, httplib::Response& res) {
        // Serial numbers of this generation go to the umik2cal folder. Any other path gets an
        // empty body with status 200, which counts as a failed download, so a wrong folder cannot
        // pass. The lines have a third column and plain LF ends, and only the first two columns
        // are kept: "20, -1.5, 12.0" is stored as "20 -1.5".
        res.set_content(req.path == "/scripts/umik2cal/umik.php/8001234.txt" ? "20\t-1.5\t12.0\n16000\t-6.25\t0\n" : "",
                        "text/plain");
    });
    Start("http://127.0.0.1:" + std::to_string(server.port));
    run->app.Type("800-12-34");
    // Return takes the place of the click on Download and must start the same sequence of panel
    // frame and download frame.
    run->app.Press(Platform::Key::Return);
    run->app.Steps(3);
    run->Settle();
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].target, "/scripts/umik2cal/umik.php/8001234.txt");
    EXPECT_EQ(UITest::ReadFile(stores.isolation.Dir() / "cal.txt"), "800-12-34\n20 -1.5\n16000 -6.25\n");
    EXPECT_EQ(run->CurrentName(), "SelectMicrophoneScreen");
}

TEST_F(UmikTest, SerialNumbersThatAreNotNumbersAreRefusedWithoutARequest) {
    // The server would hand out a valid calibration to any request, so a serial number that
    // slipped through would show up both as a request and as a stored file.
    TestSupport::ScriptedServer server(
        [](const httplib::Request&, httplib::Response& res) { res.set_content(umikAnswer, "text/plain"); });
    Start("http://127.0.0.1:" + std::to_string(server.port));
    // After the dashes are dropped, the first two are empty. The third has a letter O in place of
    // a zero. 2147483648 is one more than the largest 32-bit signed integer, and 99999999999 is
    // far beyond it. The last two are numbers, but not written as whole ones.
    for (const char* serial : {"", "---", "70O1234", "700-1234a", "99999999999", "2147483648", "7001234.5", "1e6"}) {
        run->TypeInto("UmikCalibrationScreen//SerialNumber", serial);
        run->app.Click("UmikCalibrationScreen//Download");
        run->app.Steps(3);
        ASSERT_TRUE(run->DialogShowing()) << serial;
        EXPECT_EQ(run->DialogText(), "The serial number entered is invalid.") << serial;
        EXPECT_EQ(run->CurrentName(), "UmikCalibrationScreen");
        // Closed before the next serial number, so that the dialog found in the next round is a
        // new one and not left over from this one.
        run->CloseDialog();
    }
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_FALSE(CalibrationFile::CalibrationFileExists());
}

TEST_F(UmikTest, FailedDownloadsGiveTheConnectionMessageAndChangeNothing) {
    struct Case {
        const char* name;
        int status;
        std::string body;
    };
    // Each row fails for one reason only. The 500 carries a valid calibration, so nothing but the
    // status can reject it, while the rows with status 200 must be rejected by their content. In
    // the last, the first line is good and the second is not, which has to discard the whole
    // answer rather than keep one band.
    const Case cases[] = {
        {"not found", 404, "No such microphone"},
        {"server error", 500, umikAnswer},
        {"a page without a calibration", 200, "<html><body>Unknown serial number</body></html>"},
        {"an empty answer", 200, ""},
        {"a calibration with a value that is no number", 200, "20 1\n1000 NaN\n"},
    };
    // Atomic because the handler reads it on the server's thread while the test thread, blocked in
    // the download, waits for the answer.
    std::atomic<std::size_t> current{0};
    TestSupport::ScriptedServer server([&](const httplib::Request&, httplib::Response& res) {
        const Case& c = cases[current];
        res.status = c.status;
        res.set_content(c.body, "text/plain");
    });
    Start("http://127.0.0.1:" + std::to_string(server.port));
    // A calibration already in force stays in force.
    CalibrationFile::SaveCalibrationFile("Before", Vorlen::Roomcal::Equalization::Equalizer({{20, 0.25}}, true));
    // The bytes on disk are the yardstick: after each failure the file must still match them
    // exactly, so even rewriting it in another form would be noticed.
    std::string before = UITest::ReadFile(stores.isolation.Dir() / "cal.txt");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Set before the click, so that the request caused by this round gets this round's answer.
        current = i;
        run->TypeInto("UmikCalibrationScreen//SerialNumber", "7001234");
        run->app.Click("UmikCalibrationScreen//Download");
        run->app.Steps(3);
        ASSERT_TRUE(run->DialogShowing()) << cases[i].name;
        EXPECT_EQ(
            run->DialogText(),
            "There was an error connecting to the server. Please try again or load the calibration files manually.")
            << cases[i].name;
        EXPECT_EQ(run->CurrentName(), "UmikCalibrationScreen") << cases[i].name;
        EXPECT_EQ(UITest::ReadFile(stores.isolation.Dir() / "cal.txt"), before) << cases[i].name;
        EXPECT_FALSE(run->scene.GetProgressPanel().IsShowing());
        run->CloseDialog();
    }
    // One request for each case: no failure is retried, and none of the cases is turned down
    // before it reaches the server.
    EXPECT_EQ(server.Requests().size(), std::size(cases));
}

TEST_F(UmikTest, AServerThatNeverAnswersTimesOutAfterFiveSeconds) {
    TestSupport::SilentServer silent;
    Start("http://127.0.0.1:" + std::to_string(silent.port));
    run->TypeInto("UmikCalibrationScreen//SerialNumber", "7001234");
    run->app.Click("UmikCalibrationScreen//Download");
    run->app.Step();
    // The clock starts after the frame that shows the panel, so it measures only the frame that
    // downloads. The limit of 4.5 leaves half a second of slack below the five-second time-out.
    auto start = std::chrono::steady_clock::now();
    run->app.Step();
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The frame that downloads is the one that waits: the time-out, not a hang.
    EXPECT_GE(waited, 4.5);
    // A connection did arrive, so the wait was for an answer and not for a server that could not
    // be reached.
    EXPECT_TRUE(silent.TakeConnection());
    run->app.Step();
    ASSERT_TRUE(run->DialogShowing());
    EXPECT_EQ(run->DialogText(),
              "There was an error connecting to the server. Please try again or load the calibration files manually.");
    EXPECT_FALSE(CalibrationFile::CalibrationFileExists());
}

TEST_F(UmikTest, LeavingBeforeTheDownloadBeginsCancelsIt) {
    TestSupport::ScriptedServer server(
        [](const httplib::Request&, httplib::Response& res) { res.set_content(umikAnswer, "text/plain"); });
    Start("http://127.0.0.1:" + std::to_string(server.port));
    run->app.Type("7001234");
    run->app.Click("UmikCalibrationScreen//Download");
    // Escape comes before the frame that would send the request, while the download is still
    // pending.
    run->app.Press(Platform::Key::Escape);
    run->app.Step();
    // More frames than a download needs to begin, so one that was still pending after the screen
    // was left would reach the server and be seen below.
    run->app.Steps(3);
    EXPECT_EQ(run->CurrentName(), "SelectMicrophoneScreen");
    EXPECT_FALSE(run->scene.GetProgressPanel().IsShowing());
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_FALSE(CalibrationFile::CalibrationFileExists());
}

} // namespace
