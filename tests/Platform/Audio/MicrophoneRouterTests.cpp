// The platform's device list as the application installs it: the machine's microphones, then the
// program's own devices, each name served by its back end.
#include "Platform/Audio/MicrophoneRouter.h"
#include "Support/FakeMicrophone.h"

#include <gtest/gtest.h>

namespace {

using Platform::Audio::MicrophoneRouter;
using TestSupport::FakeMicrophone;

TEST(MicrophoneRouter, ListsTheSystemsDevicesThenTheExtrasAndRoutesEachName) {
    auto system = std::make_shared<FakeMicrophone>();
    system->devices = {"Built-in", "USB"};
    system->minFreq = 8000;
    system->maxFreq = 192000;
    auto simulated = std::make_shared<FakeMicrophone>();
    simulated->devices = {"Simulated room"};
    simulated->minFreq = 44100;
    simulated->maxFreq = 44100;
    MicrophoneRouter router(system);
    router.Add(simulated);
    EXPECT_EQ(router.GetDevices(), (std::vector<std::string>{"Built-in", "USB", "Simulated room"}));

    int low = 0;
    int high = 0;
    router.GetDeviceCaps("Simulated room", low, high);
    EXPECT_EQ(low, 44100);
    router.GetDeviceCaps("", low, high);
    EXPECT_EQ(low, 8000);

    ASSERT_NE(router.StartDevice("Simulated room", true, 1, 44100), nullptr);
    ASSERT_NE(router.StartDevice("", true, 1, 48000), nullptr);
    EXPECT_EQ(simulated->started, std::vector<std::string>{"Simulated room"});
    EXPECT_EQ(system->started, std::vector<std::string>{""});
    simulated->Record(300);
    EXPECT_EQ(router.GetPosition("Simulated room"), 300);
    EXPECT_TRUE(router.IsRecording("Simulated room"));
    // Unknown names are the system's to refuse or serve.
    EXPECT_FALSE(router.IsRecording("Elsewhere"));

    // A second device of the same name replaces the first, whose capture ends.
    auto other = std::make_shared<FakeMicrophone>();
    other->devices = {"Simulated room"};
    router.Add(other);
    EXPECT_EQ(simulated->ended, std::vector<std::string>{"Simulated room"});
    EXPECT_EQ(router.GetDevices(), (std::vector<std::string>{"Built-in", "USB", "Simulated room"}));
    EXPECT_TRUE(router.Remove("Simulated room"));
    EXPECT_FALSE(router.Remove("Simulated room"));
    EXPECT_EQ(router.GetDevices(), (std::vector<std::string>{"Built-in", "USB"}));

    MicrophoneRouter none(nullptr);
    EXPECT_TRUE(none.GetDevices().empty());
    EXPECT_EQ(none.StartDevice("", true, 1, 48000), nullptr);
}

// Without a choice: the system default where the machine has a capture device, else the fallback
// when it is one of the program's devices.
TEST(MicrophoneRouter, TheAutomaticDeviceIsTheSystemsWhenItHasOneElseTheFallback) {
    struct Case {
        const char* what;
        bool system;
        std::vector<std::string> systemDevices;
        bool systemFails;
        const char* fallback;
        const char* expected;
    };
    for (const Case& c : {Case{"a microphone", true, {"Built-in"}, false, "Simulated room", ""},
                          Case{"no microphone", true, {}, false, "Simulated room", "Simulated room"},
                          Case{"no system back end", false, {}, false, "Simulated room", "Simulated room"},
                          Case{"a listing that fails", true, {"Built-in"}, true, "Simulated room", "Simulated room"},
                          Case{"a fallback that is not offered", true, {}, false, "Elsewhere", ""}}) {
        SCOPED_TRACE(c.what);
        std::shared_ptr<FakeMicrophone> system;
        if (c.system) {
            system = std::make_shared<FakeMicrophone>();
            system->devices = c.systemDevices;
            system->failListing = c.systemFails;
        }
        auto simulated = std::make_shared<FakeMicrophone>();
        simulated->devices = {"Simulated room"};
        MicrophoneRouter router(system);
        router.Add(simulated);
        EXPECT_EQ(router.AutomaticDevice(c.fallback), c.expected);
    }
}

} // namespace
