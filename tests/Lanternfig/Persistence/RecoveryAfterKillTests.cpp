// A measurement process killed with SIGKILL part way through, and a new process that recovers it:
// every capture the killed process stored must come back exactly as it was written.
#include "Lanternfig/Models/Layout.h"
#include "Lanternfig/Persistence/DataDirectory.h"
#include "Lanternfig/Persistence/RecoverableMeasurement.h"
#include "Lanternfig/Simulation/RoomSimulator.h"
#include "Support/Subprocess.h"
#include "Support/TempDir.h"
#include "Vorlen/Utilities/Files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

using Lanternfig::Persistence::DataDirectory;
using Lanternfig::Persistence::RecoverableMeasurement;
using Lanternfig::Persistence::RecoveryStatus;
using Vorlen::Channels::ReferenceChannel;
using Vorlen::Roomcal::Equalization::Equalizer;
namespace Files = Vorlen::Utilities::Files;

namespace {

constexpr const char* layoutName = "5.1";
constexpr std::uint64_t seed = 11;

std::vector<ReferenceChannel> LayoutChannels() {
    for (const Lanternfig::Models::Layout& layout : Lanternfig::Models::Layout::Layouts()) {
        if (layout.Name() == layoutName) {
            return layout.Channels();
        }
    }
    throw std::invalid_argument("no layout");
}

std::string Text(const Equalizer& curve) {
    std::ostringstream text;
    curve.Export(text, 0, std::nullopt, Vorlen::Utilities::Culture::Invariant());
    return text.str();
}

struct Capture {
    int position;
    bool nearField;
};

// The captures of a 5.1 run in order: near field and MLP of each loudspeaker, the LFE at the MLP.
std::vector<Capture> CaptureOrder(std::span<const ReferenceChannel> channels) {
    std::vector<Capture> order;
    for (int i = 0; i < static_cast<int>(channels.size()); ++i) {
        if (channels[static_cast<std::size_t>(i)] != ReferenceChannel::ScreenLFE) {
            order.push_back({i, true});
        }
        order.push_back({i, false});
    }
    return order;
}

class Pipe {
public:
    Pipe() {
        if (::pipe(fds) != 0) {
            throw std::runtime_error("pipe");
        }
    }
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
    int Read() const { return fds[0]; }
    int Write() const { return fds[1]; }
    void CloseRead() { Close(fds[0]); }
    void CloseWrite() { Close(fds[1]); }
    // Marks one end close-on-exec, so that only the other reaches the child.
    void KeepFromChild(int fd) { ::fcntl(fd, F_SETFD, FD_CLOEXEC); }

private:
    static void Close(int& fd) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
    int fds[2] = {-1, -1};
};

bool ReadByte(int fd) {
    char byte;
    ssize_t got;
    while ((got = ::read(fd, &byte, 1)) < 0 && errno == EINTR) {
    }
    return got == 1;
}

bool WriteByte(int fd) {
    char byte = 1;
    ssize_t put;
    while ((put = ::write(fd, &byte, 1)) < 0 && errno == EINTR) {
    }
    return put == 1;
}

class RecoveryAfterKill : public ::testing::Test {
protected:
    void SetUp() override {
        channels = LayoutChannels();
        order = CaptureOrder(channels);
        room = Lanternfig::Simulation::RoomSimulator(seed).Simulate(channels);
    }
    void TearDown() override { DataDirectory::SetOverride(std::nullopt); }

    // Starts the measurement process; after `signals` captures have been reported, kills it with
    // SIGKILL. In lockstep the process waits after each capture until it is told to go on, so
    // exactly `signals` captures are stored; otherwise it runs on and the kill lands wherever it
    // happens to be, possibly in the middle of writing a file.
    void RunAndKill(const std::filesystem::path& data, int signals, bool lockstep) {
        Pipe reports, go;
        reports.KeepFromChild(reports.Read());
        go.KeepFromChild(go.Write());
        TestSupport::ChildProcess child({LANTERNFIG_RECOVERY_CHILD, data.string(), layoutName, std::to_string(seed),
                                         std::to_string(reports.Write()), std::to_string(lockstep ? go.Read() : -1)},
                                        {});
        reports.CloseWrite();
        go.CloseRead();
        for (int i = 0; i < signals; ++i) {
            ASSERT_TRUE(ReadByte(reports.Read())) << "the measurement process ended before capture " << i + 1;
            if (lockstep && i + 1 < signals) {
                ASSERT_TRUE(WriteByte(go.Write()));
            }
        }
        child.Kill(SIGKILL);
        TestSupport::ProcessResult result = child.Wait();
        ASSERT_EQ(result.signal, SIGKILL) << "exit code " << result.exitCode;
    }

    const Equalizer& Curve(const Capture& capture) const {
        const auto& loudspeaker = room.Loudspeakers[static_cast<std::size_t>(capture.position)];
        return capture.nearField ? loudspeaker.NearField : loudspeaker.MainListeningPoint;
    }

    // Recovers in this process and checks that the first `stored` captures came back as written
    // and the cursor waits at the next one.
    void ExpectRecovered(const std::filesystem::path& data, std::size_t stored) {
        DataDirectory::SetOverride(data);
        RecoverableMeasurement recovered(channels, false);
        EXPECT_EQ(recovered.Status(), RecoveryStatus::Recovery);
        for (std::size_t i = 0; i < order.size(); ++i) {
            const Capture& capture = order[i];
            const std::optional<Equalizer>& curve = recovered.GetCapture(capture.position, capture.nearField);
            if (i >= stored) {
                EXPECT_FALSE(curve.has_value()) << "capture " << i;
                continue;
            }
            ASSERT_TRUE(curve.has_value()) << "capture " << i;
            std::string written = Text(Curve(capture));
            EXPECT_EQ(Files::ReadAllText(recovered.GetFilePath(capture.position, capture.nearField)), written) << "capture " << i;
            EXPECT_EQ(Text(*curve), written) << "capture " << i;
            ASSERT_EQ(curve->Bands().size(), 2048u);
        }
        if (stored < order.size()) {
            EXPECT_FALSE(recovered.Done());
            EXPECT_EQ(recovered.Channel(), order[stored].position);
            EXPECT_EQ(recovered.NearField(), order[stored].nearField);
        } else {
            EXPECT_TRUE(recovered.Done());
        }
    }

    std::vector<ReferenceChannel> channels;
    std::vector<Capture> order;
    Lanternfig::Simulation::SimulatedMeasurement room;
};

} // namespace

TEST_F(RecoveryAfterKill, EveryCaptureStoredBeforeTheKillIsRecovered) {
    ASSERT_EQ(order.size(), 11u);
    // After the first capture, inside a loudspeaker, at a loudspeaker's end, just before the LFE,
    // and after the last capture.
    for (int killAfter : {1, 4, 7, 10, 11}) {
        SCOPED_TRACE("killed after capture " + std::to_string(killAfter));
        TestSupport::TempDir data;
        RunAndKill(data.path(), killAfter, true);
        ExpectRecovered(data.path(), static_cast<std::size_t>(killAfter));
    }
}

TEST_F(RecoveryAfterKill, AKillWhileTheProcessRunsOnLosesNoReportedCapture) {
    // The process does not wait for the test, so the kill may hit it while it writes the next
    // file: whatever it managed to store is recovered whole, and at least what it reported.
    for (int reported : {2, 5, 9}) {
        SCOPED_TRACE("killed after " + std::to_string(reported) + " reports");
        TestSupport::TempDir data;
        RunAndKill(data.path(), reported, false);
        DataDirectory::SetOverride(data.path());
        std::size_t stored = 0;
        {
            RecoverableMeasurement probe(channels, true);
            while (stored < order.size() && probe.GetCapture(order[stored].position, order[stored].nearField)) {
                ++stored;
            }
        }
        EXPECT_GE(stored, static_cast<std::size_t>(reported));
        ExpectRecovered(data.path(), stored);
    }
}
