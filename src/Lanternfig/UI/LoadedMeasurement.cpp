/*
 * Runs the computation on the progress panel in two steps: the work computes and stores an
 * outcome, and the follow-up reads it and moves to the results or shows an error.
 */
#include "Lanternfig/UI/LoadedMeasurement.h"

#include "Lanternfig/Language/Locale.h"
#include "Lanternfig/Process/RoomCurveProcessing.h"
#include "Lanternfig/Tracer.h"
#include "Lanternfig/UI/PanelProgress.h"
#include "Lanternfig/UI/ProgressPanel.h"
#include "Lanternfig/UI/Slideshow.h"
#include "Vorlen/Errors.h"

#include <memory>

namespace Lanternfig::UI {

LoadedMeasurement::LoadedMeasurement(ProgressPanel& progress, Slide& resultsScreen,
                                     std::function<std::optional<ServiceAccount>()> account)
    : progress(progress), resultsScreen(resultsScreen), account(std::move(account)) {}

void LoadedMeasurement::ShowResults() {
    LANTERNFIG_TRACE();
    // A second request while the panel is busy is ignored.
    if (progress.IsBusy()) {
        return;
    }
    // Asked before the work starts, which then uses its own copy. Without an account function
    // nobody counts as signed in.
    std::optional<ServiceAccount> signedIn = account ? account() : std::nullopt;
    // Written by the work when it ends normally, read by the follow-up (a work that failed leaves it
    // empty: the panel reports that failure itself).
    auto result = std::make_shared<std::optional<UserHandlingResult>>();
    progress.Do(
        [this, signedIn, result] {
            // Checked before the account, so an empty measurement fails the same way whether or
            // not someone is signed in.
            if (roomCurves.empty()) {
                throw Vorlen::InvalidOperationError("The measurement holds no channels.");
            }
            // An ordinary outcome, not an exception, so the follow-up shows its text.
            if (!signedIn) {
                *result = UserHandlingResult::LoginError;
                return;
            }
            PanelProgress sink(progress);
            *result = Process::RoomCurveProcessing::ProcessChannels(roomCurves, signedIn->name, signedIn->password, sink);
        },
        [this, result] {
            Slideshow* slideshow = Slideshow::Instance();
            // The outer optional is empty when the work threw.
            if (!slideshow || !result->has_value()) {
                return;
            }
            if (**result != UserHandlingResult::Ok) {
                slideshow->Error(Language::Locale::GetEndpointError(**result));
                return;
            }
            slideshow->NextSlide(&resultsScreen);
        });
}

} // namespace Lanternfig::UI
