// The real-time analyser in the scene: opened from the welcome screen with the remembered
// microphone, the live curve of the simulated room on the scale of a measurement, the reference
// curve and its 10 dB lower variant, the graph rebuilt only when the number of curves changes, the
// calibration in force, and back to where it was opened.
#include "MeasurementDriver.h"
#include "UITestSupport.h"

#include "Lanternfig/MicrophoneCalibration.h"
#include "Lanternfig/Simulation/RoomSimulator.h"
#include "Lanternfig/UI/Helpers/Curve.h"
#include "Lanternfig/UI/RTAScreen.h"
#include "Lanternfig/UI/SettingsScreen.h"
#include "Lanternfig/UI/WelcomeScreen.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/Toggle.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Lanternfig::MicrophoneCalibration;
using Lanternfig::UI::RTAScreen;
using UITest::MeasurementDriver;
using Vorlen::Channels::ReferenceChannel;
using Vorlen::Roomcal::Equalization::Band;
using Vorlen::Roomcal::Equalization::Equalizer;

Equalizer Flat(double gain) {
    return Equalizer(std::vector<Band>{{10, gain}, {20000, gain}}, true);
}

class Analyzer : public ::testing::Test {
protected:
    ~Analyzer() override { MicrophoneCalibration::Set(std::nullopt); }
    UITest::Isolation isolation;
};

TEST_F(Analyzer, OpensFromTheWelcomeScreenWithTheRememberedMicrophoneAndShowsTheRoomLive) {
    MeasurementDriver run;
    RTAScreen& rta = *run.scene->rtaScreen;
    ASSERT_TRUE(run.Shown("WelcomeScreen//Analyzer"));
    run.Click("WelcomeScreen//Analyzer");
    run.Settle();
    ASSERT_EQ(run.Current(), &rta);
    EXPECT_EQ(rta.previousScreen, run.scene->welcomeScreen);
    EXPECT_EQ(rta.description->text, "Active microphone: Simulated room");
    EXPECT_EQ(rta.result->curves, 1);
    EXPECT_FALSE(run.Shown("RTAScreen//SubLeveling")) << "no reference";
    EXPECT_TRUE(rta.averager.Enabled());

    // Two seconds of the room (its default: the left loudspeaker heard at the seat): the display
    // average of the last second, converted as a capture is, has the simulator's curve's shape. Its
    // level is not a capture's: a short spectrum's magnitudes are scaled by the ratio of the
    // transform lengths (16384 / 4096), which keeps a tone's level but puts noise, whose bins grow
    // with the square root of the length, 20 log10(2) = 6.02 dB higher; and the display averages
    // decibels of single spectra, whose Rayleigh-distributed bins read (ln 2 - gamma) / 2 - ln
    // sqrt(pi / 2) nepers = 1.46 dB under the decibels of their mean. Together 4.56 dB above.
    run.Steps(60);
    ASSERT_TRUE(rta.rta.Average().has_value());
    EXPECT_EQ(rta.rta.Average()->size(), 2048u);
    const Equalizer live = rta.ParseSpectrum(*rta.rta.Average());
    const std::vector<ReferenceChannel> stereo = {ReferenceChannel::FrontLeft, ReferenceChannel::FrontRight};
    const Equalizer expected = Lanternfig::Simulation::RoomSimulator(MeasurementDriver::roomSeed, run.options)
                                   .Simulate(stereo)
                                   .Loudspeakers[0]
                                   .MainListeningPoint;
    std::vector<double> differences;
    for (const Band& band : live.Bands()) {
        if (band.Frequency >= 500 && band.Frequency <= 5000) {
            differences.push_back(band.Gain - expected[band.Frequency]);
        }
    }
    double mean = 0;
    for (double d : differences) {
        mean += d;
    }
    mean /= static_cast<double>(differences.size());
    EXPECT_NEAR(mean, 4.56, 0.5);
    double spread = 0;
    for (double d : differences) {
        spread += std::abs(d - mean);
    }
    // A second of 4096-sample spectra, smoothed, scatters by a few tenths of a dB (about 0.2 here,
    // twice a capture's): the curve of the other loudspeaker would lie 0.5 to 1.7 dB away.
    EXPECT_LT(spread / static_cast<double>(differences.size()), 0.5);
    // The graph's window is on the curve.
    EXPECT_GE(rta.result->peak, live.PeakGain());
    EXPECT_LE(rta.result->peak, live.PeakGain() + rta.result->dynamicRange / 2 + 1e-3);

    // Back returns to the welcome screen and stops the microphone.
    run.Click("RTAScreen//Back");
    run.Settle();
    EXPECT_EQ(run.Current(), run.scene->welcomeScreen);
    EXPECT_FALSE(rta.averager.Enabled());
}

TEST_F(Analyzer, AMicrophoneThatIsNotThereNowMeansTheSystemDefault) {
    Platform::Services::Preferences()->SetString("mic", "USB Microphone");
    Platform::Headless::HeadlessBackend app;
    Lanternfig::UI::Scene scene(app.GetRuntime());
    app.Step();
    scene.rtaScreen->Open(*scene.welcomeScreen);
    app.RunFor(1.0, 1.0f / 60);
    EXPECT_EQ(scene.rtaScreen->description->text, "Active microphone: System default");
    EXPECT_EQ(scene.rtaScreen->MicrophoneName(), "");
}

TEST_F(Analyzer, AReferenceIsTheSecondCurveAndCanBeDrawnTenDecibelsLower) {
    // No microphone at all: the live curve lies flat at the bottom and the window stays put.
    Platform::Headless::HeadlessBackend app;
    Lanternfig::UI::Scene scene(app.GetRuntime());
    RTAScreen& rta = *scene.rtaScreen;
    app.Step();

    rta.Open(*scene.welcomeScreen);
    app.RunFor(1.0, 1.0f / 60);
    Platform::UI::Node* single = rta.result->Placeholder();
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(rta.result->Pixels().size(), 512u);

    // From a second screen (the results, later) with a reference: two curves, built anew.
    rta.Open(*scene.settingsScreen, Flat(rta.result->peak - 20));
    app.RunFor(1.0, 1.0f / 60);
    EXPECT_EQ(rta.previousScreen, scene.settingsScreen);
    EXPECT_EQ(rta.result->curves, 2);
    EXPECT_EQ(rta.result->Pixels().size(), 1024u);
    Platform::UI::Node* pair = rta.result->Placeholder();
    EXPECT_TRUE(app.IsShown("RTAScreen//SubLeveling"));
    EXPECT_TRUE(app.IsShown("RTAScreen//Legend"));

    // Another reference keeps the graph; the window has settled, so the reference can be put
    // inside it.
    const float peak = rta.result->peak;
    rta.Open(*scene.settingsScreen, Flat(peak - 20));
    app.Step(1.0f / 60);
    EXPECT_EQ(rta.result->Placeholder(), pair);
    EXPECT_EQ(rta.result->peak, peak);
    const float plain = rta.result->Pixels()[512 + 256]->localPosition.y;
    app.Click("RTAScreen//SubLeveling");
    app.Step(1.0f / 60);
    EXPECT_TRUE(rta.subLeveling->IsOn());
    EXPECT_EQ(rta.result->peak, peak);
    const float lowered = rta.result->Pixels()[512 + 256]->localPosition.y;
    // Ten of the plot's fifty decibels, in the plot's units.
    const float height = rta.result->graphic->size.y;
    const float scale = rta.result->GetNode().scale.x;
    EXPECT_NEAR(plain - lowered, scale * (height - 2) / 50 * 10, 1e-3);

    // Without a reference again: one curve, the switch gone.
    rta.Open(*scene.welcomeScreen);
    app.RunFor(0.5, 1.0f / 60);
    EXPECT_EQ(rta.result->Pixels().size(), 512u);
    EXPECT_FALSE(app.IsShown("RTAScreen//SubLeveling"));
}

TEST_F(Analyzer, TheCalibrationInForceIsSubtractedFromEveryCurve) {
    Platform::Headless::HeadlessBackend app;
    Lanternfig::UI::Scene scene(app.GetRuntime());
    RTAScreen& rta = *scene.rtaScreen;
    app.Step();
    const std::vector<float> spectrum(8192, -20.0f);

    rta.Open(*scene.welcomeScreen);
    app.Step();
    EXPECT_FALSE(rta.calibration.has_value());
    const Equalizer plain = rta.ParseSpectrum(spectrum);

    // The microphone screen sets it; the analyser takes it when it is entered.
    MicrophoneCalibration::Set(Flat(1));
    rta.Open(*scene.welcomeScreen);
    app.Step();
    ASSERT_TRUE(rta.calibration.has_value());
    const Equalizer calibrated = rta.ParseSpectrum(spectrum);
    ASSERT_EQ(calibrated.Bands().size(), plain.Bands().size());
    for (std::size_t i = 0; i < plain.Bands().size(); i += 97) {
        EXPECT_NEAR(calibrated.Bands()[i].Gain, plain.Bands()[i].Gain - 1, 1e-9) << plain.Bands()[i].Frequency;
    }
}

} // namespace
