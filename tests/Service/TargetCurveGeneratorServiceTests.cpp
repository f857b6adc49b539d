// Room-curve processing against the real service on the loopback interface.
#include "Lanternfig/Process/FilterGenerationMode.h"
#include "Lanternfig/TargetCurveGenerator.h"
#include "Lanternfig/UnifiedSoundField.h"
#include "Lanternfig/UserHandling.h"
#include "lanternfig-service/Service.h"

#include "ServiceFixture.h"
#include "Support/TempDir.h"
#include "Support/WorkingCurves.h"
#include "Vorlen/Errors.h"
#include "Vorlen/Utilities/Files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace {

using Lanternfig::TargetCurveGenerator;
using Lanternfig::UnifiedSoundField;
using Lanternfig::UserHandling;
using Lanternfig::UserHandlingResult;
using Lanternfig::Process::FilterGenerationMode;
using Lanternfig::Process::FilterGenerationModeExtensions;
using Vorlen::Channels::ReferenceChannel;
using Vorlen::Roomcal::Equalization::Equalizer;
using namespace Lanternfig::Service;
using namespace TestSupport;

constexpr const char* user = "listener@example.com";
constexpr const char* password = "seat-one";

// A loudspeaker rolling off below 40 Hz and above 15 kHz, and a seat with two room modes; `shift`
// moves the features so that channels differ.
Gain NearFieldOf(double shift) {
    // The capture is by value because the returned function outlives the parameter. The frequency
    // must be above zero, since the code divides by it.
    return [=](double f) {
        double g = 85 + Bell(f, 2500 * shift, 3, 0.5);
        // This falls 12 per octave: at 20 Hz, log2(40 / 20) is 1 and the gain drops by 12. At 40
        // Hz the logarithm is 0, so the curve has no step there.
        if (f < 40) {
            g -= 12 * std::log2(40 / f);
        }
        if (f > 15000) {
            g -= 12 * std::log2(f / 15000);
        }
        return g;
    };
}

// The seat gets the loudspeaker's curve 7 lower, with a peak and a dip at low frequencies and a
// slope of 0.8 per octave above 1 kHz, which makes 1.6 at 4 kHz. With a shift of 1.2 the features
// at 45 and 110 Hz move to 54 and 132 Hz.
Gain MlpOf(double shift) {
    return [=](double f) {
        return NearFieldOf(shift)(f) - 7 + Bell(f, 45 * shift, 8, 0.3) + Bell(f, 110 * shift, -7, 0.2) -
               (f > 1000 ? 0.8 * std::log2(f / 1000) : 0.0);
    };
}

// The service is started by each test through Start and not in SetUp, because tests need different
// settings and one of them starts a new service for every case.
class RoomCurveServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        UserHandling::SetFallbackAddresses(std::nullopt, std::nullopt);
        UserHandling::SetTimeout(5);
    }
    void TearDown() override { UserHandling::WaitForFallbackProbe(); }

    // A service in its own folder, with the test account, serving this process's client.
    void Start(const std::function<void(ServiceSettings&)>& configure = nullptr) {
        // The old service goes first, as it still uses the folder that the next line replaces.
        service.reset();
        folder = std::make_unique<TempDir>();
        ServiceSettings settings = ServiceTests::CheapSettings(folder->path());
        settings.requestLog = (folder->path() / "requests.log").string();
        // This comes after the defaults so that a test can override them, and before the service
        // is built, which is when the settings are handed over.
        if (configure) {
            configure(settings);
        }
        service = std::make_unique<Service>(settings, clock.Function(), nullptr);
        service->Start();
        // A failed assertion here leaves only Start, not the calling test, so the client would
        // then still point at the previous address.
        ASSERT_EQ(service->GetAccounts().Create(user, password), CreateOutcome::Created);
        UserHandling::SetUserHandlingPath(service->BaseAddress());
        UserHandling::WaitForFallbackProbe();
    }

    // The computation requests the service received. Stops it first, so every request is logged.
    int CalcRequests() {
        // No request can be answered after this, so a test calls CalcRequests only once its
        // processing is done.
        service->Stop();
        std::string log = Vorlen::Utilities::Files::ReadAllText(folder->path() / "requests.log");
        int count = 0;
        // Requests are counted whatever their outcome, so one refused for a wrong password counts
        // too.
        for (std::size_t at = log.find(" POST /calc.php "); at != std::string::npos; at = log.find(" POST /calc.php ", at + 1)) {
            ++count;
        }
        return count;
    }

    ServiceTests::TestClock clock;
    std::unique_ptr<TempDir> folder;
    std::unique_ptr<Service> service;
};

// The raw room curve is the service's; the room curve is it smoothed at 1/2 octave and normalised
// over 500-1000 Hz; the filter is the service's, only normalised. A processed generator is not sent
// again.
TEST_F(RoomCurveServiceTest, ServiceCurvesAreSmoothedAndNormalisedOnceAndNotAskedForAgain) {
    Start();
    // The direct request sends the generator's own two curves, so its answer is the reference for
    // what the generator should have received. The exact comparisons below rely on the service
    // giving equal results for equal input.
    InspectableGenerator generator(ReferenceChannel::FrontLeft, DenseCurve(NearFieldOf(1)), DenseCurve(MlpOf(1)));
    UserHandling::FilterSetResult direct =
        UserHandling::ProcessFilterSet(user, password, *generator.NearField(), *generator.MainListeningPoint());
    ASSERT_EQ(direct.result, UserHandlingResult::Ok);

    ASSERT_EQ(generator.ProcessOnServer(user, password), UserHandlingResult::Ok);
    ASSERT_TRUE(generator.RoomCurve() && generator.Filter() && generator.RawRoomCurve());
    EXPECT_EQ(generator.RawRoomCurve()->Bands(), direct.roomCurve->Bands());
    // The work is done on a clone because the untouched curve is compared again further down.
    // Smoothing must come before normalising: it can shift the average over 500-1000 Hz, which
    // would then no longer be 0.
    Equalizer room = direct.roomCurve->Clone();
    room.Smooth(0.5);
    room.Normalize(500, 1000);
    EXPECT_EQ(generator.RoomCurve()->Bands(), room.Bands());
    Equalizer filter = direct.filter->Clone();
    filter.Normalize(500, 1000);
    EXPECT_EQ(generator.Filter()->Bands(), filter.Bands());
    for (std::size_t i = 0; i < 2048; ++i) {
        // The filter must lie on exactly the frequencies of the near field curve, hence the
        // comparison without a tolerance.
        ASSERT_EQ(generator.Filter()->Bands()[i].Frequency, generator.NearField()->Bands()[i].Frequency);
    }
    EXPECT_NEAR(MeanGain(*generator.RoomCurve(), 500, 1000), 0, 1e-9);
    EXPECT_NEAR(MeanGain(*generator.Filter(), 500, 1000), 0, 1e-9);
    // The expected curve was made with the same Smooth, so the comparison above would also pass if
    // Smooth did nothing. This check rules that out.
    EXPECT_GT(SpreadOfDifference(*generator.RoomCurve(), *direct.roomCurve, 20, 20000), 0.1) << "smoothed";

    Equalizer processedRoom = *generator.RoomCurve();
    // The password is wrong on purpose: had the generator sent anything, the answer would be
    // LoginError. Ok together with unchanged curves shows that the first result was kept.
    EXPECT_EQ(generator.ProcessOnServer(user, "whatever"), UserHandlingResult::Ok);
    EXPECT_EQ(generator.RoomCurve()->Bands(), processedRoom.Bands());
    EXPECT_EQ(CalcRequests(), 2) << "the direct request and the first processing only";
}

TEST_F(RoomCurveServiceTest, TheLFEIsComputedHereAndNeverSent) {
    Start();
    TargetCurveGenerator lfe(ReferenceChannel::ScreenLFE, DenseCurve(NearFieldOf(1)), DenseCurve(MlpOf(1)));
    TargetCurveGenerator front(ReferenceChannel::FrontLeft, DenseCurve(NearFieldOf(1)), DenseCurve(MlpOf(1)));
    const std::string wrong = "not the password";
    // The front channel goes first to show that the service does refuse this password. The LFE
    // channel then succeeds with it, which is possible only if it never asks.
    EXPECT_EQ(front.ProcessOnServer(user, wrong), UserHandlingResult::LoginError);
    EXPECT_EQ(lfe.ProcessOnServer(user, wrong), UserHandlingResult::Ok);
    ASSERT_TRUE(lfe.RoomCurve() && lfe.Filter());
    // The LFE filter is normalised over 50-100 Hz, not over 500-1000 Hz like the other channels.
    EXPECT_NEAR(MeanGain(*lfe.Filter(), 50, 100), 0, 1e-9);
    Equalizer inverted = lfe.NearField()->Clone();
    inverted.Invert();
    // Between 30 and 200 Hz the filter has to follow the mirrored near field curve to within 0.5.
    EXPECT_LT(SpreadOfDifference(*lfe.Filter(), inverted, 30, 200), 0.5);
    EXPECT_EQ(CalcRequests(), 1) << "only the front channel's";
}

TEST_F(RoomCurveServiceTest, ARefusalLeavesTheGeneratorUnprocessed) {
    struct Case {
        const char* what;
        std::function<void(ServiceSettings&)> configure;
        std::function<void(Service&)> before;
        const char* name;
        const char* pw;
        UserHandlingResult expected;
    };
    // In each case, before acts on the running service just ahead of the attempt, to ban the
    // account, use up the limit or stop the service. The name and password are those of the
    // attempt itself.
    const Case cases[] = {
        {"wrong password", nullptr, nullptr, user, "wrong", UserHandlingResult::LoginError},
        {"no such account", nullptr, nullptr, "nobody@example.com", password, UserHandlingResult::LoginError},
        {"client too old", [](ServiceSettings& s) { s.minimumClientVersion = "99.0"; }, nullptr, user, password,
         UserHandlingResult::OldVersion},
        {"rate limit", [](ServiceSettings& s) { s.computationsPer12Hours = 1; },
         [](Service&) {
             // The limit is one computation, so this other channel uses it up and the generator
             // under test is the one refused.
             TargetCurveGenerator other(ReferenceChannel::FrontRight, DenseCurve(NearFieldOf(1.2)), DenseCurve(MlpOf(1.2)));
             ASSERT_EQ(other.ProcessOnServer(user, password), UserHandlingResult::Ok);
         },
         user, password, UserHandlingResult::RateLimit},
        {"banned", nullptr, [](Service& s) { ASSERT_TRUE(s.GetAccounts().Store().SetBanned(user, true)); }, user, password,
         UserHandlingResult::Banned},
        {"service gone", nullptr, [](Service& s) { s.Stop(); }, user, password, UserHandlingResult::ConnectionError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh service and folder for every case keep a ban or a used-up limit from spilling
        // into the next one.
        Start(c.configure);
        if (c.before) {
            c.before(*service);
        }
        InspectableGenerator generator(ReferenceChannel::FrontCenter, DenseCurve(NearFieldOf(1)), DenseCurve(MlpOf(1)));
        EXPECT_EQ(generator.ProcessOnServer(c.name, c.pw), c.expected);
        // A refused attempt must leave no partial result, or the generator would pass for
        // processed and never ask again.
        EXPECT_FALSE(generator.RoomCurve());
        EXPECT_FALSE(generator.Filter());
        EXPECT_FALSE(generator.RawRoomCurve());
        // Only in these cases was the attempt itself wrong while the service and the test account
        // are fine, so a second try with the right details has to work.
        if (c.expected == UserHandlingResult::LoginError) {
            EXPECT_EQ(generator.ProcessOnServer(user, password), UserHandlingResult::Ok) << "and can be processed later";
        }
    }
}

// A 5.1 measurement processed channel by channel as after a capture, then exported in every mode.
TEST_F(RoomCurveServiceTest, AProcessedMeasurementGivesFinishedFiltersInEveryMode) {
    Start();
    std::vector<TargetCurveGenerator> generators;
    double shift = 0.8;
    for (ReferenceChannel channel : {ReferenceChannel::FrontLeft, ReferenceChannel::FrontRight, ReferenceChannel::FrontCenter,
                                     ReferenceChannel::ScreenLFE, ReferenceChannel::SideLeft, ReferenceChannel::SideRight}) {
        // The shift runs from 0.8 for the first channel to 1.3 for the sixth, so every channel has
        // its own features and the modes have real differences to deal with.
        generators.emplace_back(channel, DenseCurve(NearFieldOf(shift)), DenseCurve(MlpOf(shift)));
        shift += 0.1;
    }
    for (TargetCurveGenerator& generator : generators) {
        ASSERT_EQ(generator.ProcessOnServer(user, password), UserHandlingResult::Ok);
    }
    // Six channels make five requests because the LFE is computed locally. This also stops the
    // service, so everything below has to work without it.
    EXPECT_EQ(CalcRequests(), 5);

    double transition = UnifiedSoundField(generators).GetTransitionFrequency(UnifiedSoundField::MinimumTransition);
    EXPECT_GE(transition, 120);
    EXPECT_LE(transition, 1000);
    const double maxBoost = 6;
    for (FilterGenerationMode mode :
         {FilterGenerationMode::PerChannel, FilterGenerationMode::Global, FilterGenerationMode::UnifiedSoundField}) {
        SCOPED_TRACE(static_cast<int>(mode));
        // The boost limit of 6 applies up to 1 kHz, while above that the checks allow no more than
        // 3 in every mode.
        auto curves = FilterGenerationModeExtensions::GetCurves(mode, generators, false, maxBoost);
        ASSERT_EQ(curves.size(), generators.size());
        for (std::size_t i = 0; i < curves.size(); ++i) {
            ASSERT_GT(curves[i].Bands().size(), 100u) << i;
            EXPECT_LE(MaxGain(curves[i], 0, 1000), maxBoost) << i;
            EXPECT_LE(MaxGain(curves[i], 1000, 1e9), 3) << i;
            // Filters must stop short of the top of the range: below 250 Hz for the LFE and below
            // 20 kHz for the others.
            EXPECT_LT(curves[i].EndFrequency(), generators[i].IsLFE() ? 250 : 20000) << i;
        }
    }
}

} // namespace
