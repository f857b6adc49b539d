/*
 * Tests how a serial number becomes a calibration curve: typed text is parsed to a number, the
 * number picks the URL path, and the downloaded text is parsed into an Equalizer. The download
 * host is static state, so the fixture puts it back after each test. Loopback servers play the
 * remote side and must be started before the host can point at them. Transport and status failures
 * surface as CalibrationDownloadError, while an answer without numbers does not throw.
 */
#include "Lanternfig/UMIK.h"

#include "Support/LoopbackServers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using Lanternfig::CalibrationDownloadError;
using Lanternfig::UMIK;
using Vorlen::Roomcal::Equalization::Equalizer;

// A calibration file as the maker serves it: a quoted header with sensitivity and serial number,
// tab-separated columns, CR LF line ends.
const std::string calibrationText = "\"Sens Factor =-1.378dB, SERNO: 7001234\"\r\n"
                                    "10.054\t-3.2105\r\n"
                                    "1000.0\t0.0000\r\n"
                                    "20016.0\t1.5\r\n";
// Unlike the text above, this one has bare LF line ends and a third column. Two bands are expected
// from it: the header yields none, and "16000 -6.25 0" becomes 16000 Hz at -6.25 dB.
const std::string calibration90Text = "\"Sens Factor =-1.378dB, SERNO: 8001234\"\n"
                                      "20\t-1.5\t12.0\n"
                                      "16000\t-6.25\t0\n";

class UMIKTest : public ::testing::Test {
protected:
    // gtest calls this even after a failed ASSERT. Without it a later test could still point at a
    // loopback port whose server is gone.
    void TearDown() override { UMIK::SetDownloadHost(UMIK::DefaultDownloadHost); }
};

TEST_F(UMIKTest, TheDefaultHostIsTheMakersOverHttps) {
    EXPECT_EQ(UMIK::DownloadHost(), "https://www.minidsp.com");
    // The trailing slash has to go because the paths start with one; joining them would otherwise
    // give a double slash.
    UMIK::SetDownloadHost("http://127.0.0.1:8080/");
    EXPECT_EQ(UMIK::DownloadHost(), "http://127.0.0.1:8080");
}

TEST_F(UMIKTest, FolderAndPathsFollowTheSerialNumber) {
    struct Case {
        int serial;
        const char* path0;
        const char* path90;
    };
    // The folder changes at 8000000: 7999999 still uses umikcal, 8000000 is the first to use
    // umik2cal. A short serial such as 12 is written without padding.
    const std::vector<Case> cases = {
        {7001234, "/scripts/umikcal/umik.php/7001234.txt", "/scripts/umikcal/umik90.php/7001234_90deg.txt"},
        {7999999, "/scripts/umikcal/umik.php/7999999.txt", "/scripts/umikcal/umik90.php/7999999_90deg.txt"},
        {8000000, "/scripts/umik2cal/umik.php/8000000.txt", "/scripts/umik2cal/umik90.php/8000000_90deg.txt"},
        {8001234, "/scripts/umik2cal/umik.php/8001234.txt", "/scripts/umik2cal/umik90.php/8001234_90deg.txt"},
        {12, "/scripts/umikcal/umik.php/12.txt", "/scripts/umikcal/umik90.php/12_90deg.txt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UMIK::Path0Deg(c.serial), c.path0);
        EXPECT_EQ(UMIK::Path90Deg(c.serial), c.path90);
    }
}

TEST_F(UMIKTest, BothDownloadsAskTheirPathAndParseTheAnswer) {
    TestSupport::ScriptedServer server([](const httplib::Request& req, httplib::Response& res) {
        if (req.path == "/scripts/umikcal/umik.php/7001234.txt") {
            res.set_content(calibrationText, "text/plain");
        } else if (req.path == "/scripts/umik2cal/umik90.php/8001234_90deg.txt") {
            res.set_content(calibration90Text, "text/plain");
        } else {
            // A wrong path ends here as a 404, which makes the download throw, so the test cannot
            // pass on the wrong text.
            res.status = 404;
        }
    });
    UMIK::SetDownloadHost(server.Base());

    // The serial number as typed, with dashes.
    std::optional<int> serial = UMIK::ParseSerialNumber("700-1234");
    // This must be an ASSERT, because the optional is dereferenced on the next line.
    ASSERT_EQ(serial, 7001234);
    Equalizer zero = UMIK::Get0DegCalibration(*serial);
    ASSERT_EQ(zero.Bands().size(), 3u);
    EXPECT_DOUBLE_EQ(zero.Bands()[0].Frequency, 10.054);
    EXPECT_DOUBLE_EQ(zero.Bands()[0].Gain, -3.2105);
    EXPECT_DOUBLE_EQ(zero.Bands()[2].Frequency, 20016.0);
    EXPECT_DOUBLE_EQ(zero.Bands()[2].Gain, 1.5);

    Equalizer ninety = UMIK::Get90DegCalibration(8001234);
    ASSERT_EQ(ninety.Bands().size(), 2u);
    EXPECT_DOUBLE_EQ(ninety.Bands()[1].Frequency, 16000);
    EXPECT_DOUBLE_EQ(ninety.Bands()[1].Gain, -6.25);

    std::vector<TestSupport::RecordedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/scripts/umikcal/umik.php/7001234.txt");
    EXPECT_EQ(requests[1].target, "/scripts/umik2cal/umik90.php/8001234_90deg.txt");
}

TEST_F(UMIKTest, AnAnswerWithoutNumbersIsAnEmptyCalibration) {
    TestSupport::ScriptedServer server([](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html>No calibration for this serial number</html>", "text/html");
    });
    UMIK::SetDownloadHost(server.Base());
    EXPECT_TRUE(UMIK::Get0DegCalibration(7001234).Bands().empty());
}

TEST_F(UMIKTest, ANotFoundOrServerErrorFailsTheDownload) {
    // Each answer carries a body that would parse as one band, so only the status can cause the
    // failure. The 301 has no Location header to follow.
    for (int status : {404, 500, 301}) {
        TestSupport::ScriptedServer server([status](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_content("10 1\n", "text/plain");
        });
        UMIK::SetDownloadHost(server.Base());
        EXPECT_THROW(UMIK::Get0DegCalibration(7001234), CalibrationDownloadError) << status;
        EXPECT_THROW(UMIK::Get90DegCalibration(7001234), CalibrationDownloadError) << status;
    }
}

TEST_F(UMIKTest, NoConnectionOrARefusedAddressFailsTheDownload) {
    int port = 0;
    {
        // The server lives just long enough to yield a port number; after the block nothing is
        // expected to listen there, so connecting fails.
        TestSupport::ScriptedServer gone([](const httplib::Request&, httplib::Response&) {});
        port = gone.port;
    }
    UMIK::SetDownloadHost("http://127.0.0.1:" + std::to_string(port));
    EXPECT_THROW(UMIK::Get0DegCalibration(7001234), CalibrationDownloadError);
    // Plain http leaves this machine only over TLS: the helper refuses before sending.
    UMIK::SetDownloadHost("http://calibration.example");
    EXPECT_THROW(UMIK::Get0DegCalibration(7001234), CalibrationDownloadError);
}

TEST_F(UMIKTest, AServerThatNeverAnswersFailsAfterFiveSeconds) {
    TestSupport::SilentServer silent;
    UMIK::SetDownloadHost("http://127.0.0.1:" + std::to_string(silent.port));
    auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(UMIK::Get0DegCalibration(7001234), CalibrationDownloadError);
    auto waited = std::chrono::steady_clock::now() - start;
    // The lower bound rules out an immediate refusal, and the upper one leaves room for a slow
    // machine around the five seconds.
    EXPECT_GE(waited, std::chrono::milliseconds(4500));
    EXPECT_LT(waited, std::chrono::milliseconds(8000));
    EXPECT_TRUE(silent.TakeConnection()) << "the request reached the server";
}

TEST(UmikSerialNumberTest, DashesAreRemovedAndTheRestMustBeA32BitNumber) {
    struct Case {
        const char* typed;
        std::optional<int> serial;
    };
    // Dashes go first, wherever they stand, so a leading one does not make the number negative.
    // Blanks are accepted around the number but not inside it. 2147483647 is the largest 32-bit
    // int, so 2147483648 gives nullopt instead of wrapping.
    const std::vector<Case> cases = {
        {"7001234", 7001234},
        {"700-1234", 7001234},
        {"-7-0-0-1-2-3-4-", 7001234},
        {"800--0000", 8000000},
        {" 7001234 ", 7001234},
        {"+7001234", 7001234},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"99999999999", std::nullopt},
        {"70O1234", std::nullopt},
        {"UMIK-7001234", std::nullopt},
        {"7001234a", std::nullopt},
        {"7 001 234", std::nullopt},
        {"7.001234", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"----", std::nullopt},
        {"+", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UMIK::ParseSerialNumber(c.typed), c.serial) << '"' << c.typed << '"';
    }
}

} // namespace
