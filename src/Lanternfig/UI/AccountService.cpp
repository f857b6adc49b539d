/*
 * Decides which base address account requests use, and runs the in-process service when no remote
 * one is configured. Prepare does the work: it picks the address, starts the service if that is
 * needed and hands the address to UserHandling. One mutex guards the service, the last problem and
 * the last address set, so calls from several threads take turns.
 */
#include "Lanternfig/UI/AccountService.h"
#include "Lanternfig/UI/Helpers/WriteFailureText.h"

#include "Lanternfig/Persistence/DataDirectory.h"
#include "Lanternfig/Tracer.h"
#include "Lanternfig/UserHandling.h"
#include "lanternfig-service/LocalService.h"

#include <exception>

namespace Lanternfig::UI {

namespace {

constexpr const char* startFailure = "The account service of this computer could not start";

} // namespace

AccountService::AccountService(std::string remoteBaseAddress) : remote(std::move(remoteBaseAddress)) {
    // An empty address stands for the embedded service, so it must stay empty and gets no slash.
    if (!remote.empty() && remote.back() != '/') {
        remote += '/';
    }
}

AccountService::~AccountService() {
    std::lock_guard lock(mutex);
    if (embedded) {
        embedded->Stop();
    }
}

bool AccountService::Prepare() {
    std::lock_guard lock(mutex);
    std::string base = remote;
    if (IsEmbedded()) {
        if (!embedded) {
            try {
                // A failed start throws before the assignment, so embedded stays null and the next
                // Prepare tries again; a start that succeeds clears the earlier problem.
                embedded = std::make_unique<Service::LocalService>(Persistence::DataDirectory::File("service"));
                problem.reset();
            } catch (const Service::LocalService::StorageError& e) {
                // Its database lives in the data folder: most often that disk is full.
                problem = Helpers::WriteFailureText::Compose(startFailure, e.what(), "sign in again");
                Tracer::LogError(*problem);
                return false;
            } catch (const std::exception& e) {
                problem = std::string(startFailure) + ": " + e.what();
                Tracer::LogError(*problem);
                return false;
            }
        }
        base = embedded->BaseAddress();
    }
    // Set once: setting it starts the fallback probe, whose switch (if any) must stay.
    if (lastSet != base) {
        UserHandling::SetUserHandlingPath(base);
        lastSet = base;
    }
    return true;
}

std::optional<std::string> AccountService::Problem() const {
    std::lock_guard lock(mutex);
    return problem;
}

std::string AccountService::EmbeddedBaseAddress() const {
    std::lock_guard lock(mutex);
    return embedded ? embedded->BaseAddress() : std::string();
}

} // namespace Lanternfig::UI
