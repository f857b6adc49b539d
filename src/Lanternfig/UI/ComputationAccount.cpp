/*
 * Signs in to the account used for computations, on a configured service or on one it starts in a
 * temporary folder. SignIn goes through stages (folder, service, address, credentials) and
 * remembers in members what has succeeded, so a call after a failure picks up from there. It holds
 * the mutex throughout, so a second caller, or Problem(), waits until it returns.
 */
#include "Lanternfig/UI/ComputationAccount.h"

#include "Lanternfig/Tracer.h"
#include "Lanternfig/UserHandling.h"
#include "Vorlen/Utilities/Guid.h"
#include "lanternfig-service/LocalService.h"

#include <stdlib.h>

#include <cerrno>
#include <system_error>

namespace Lanternfig::UI {

namespace {

// 128 random bits as hexadecimal digits: the throwaway account is never typed in.
std::string RandomPassword() {
    return Vorlen::Utilities::Guid::RandomHex(32);
}

} // namespace

ComputationAccount::ComputationAccount(std::string baseAddress, std::string name, std::string password)
    : baseAddress(std::move(baseAddress)), name(std::move(name)), password(std::move(password)) {
    // The parameters hide the members of the same name and have been moved from, hence this-> for
    // the members.
    if (IsEmbedded()) {
        this->name = embeddedUser;
        this->password = RandomPassword();
    } else if (this->baseAddress.back() != '/') {
        this->baseAddress += '/';
    }
}

ComputationAccount::~ComputationAccount() {
    std::lock_guard lock(mutex);
    // The service must be gone before its folder, which holds its database. Removal errors are
    // dropped because a destructor has no caller to tell.
    if (embedded) {
        embedded->Stop();
        embedded.reset();
    }
    if (folder) {
        std::error_code ignored;
        std::filesystem::remove_all(*folder, ignored);
    }
}

UserHandlingResult ComputationAccount::SignIn() {
    LANTERNFIG_TRACE();
    std::lock_guard lock(mutex);
    std::string base = baseAddress;
    if (IsEmbedded()) {
        if (!embedded) {
            try {
                if (!folder) {
                    std::string pattern =
                        (std::filesystem::temp_directory_path() / "lanternfig-service-XXXXXX").string();
                    // mkdtemp replaces the six X's in place, so it needs a writable buffer, and
                    // pattern then holds the real path.
                    if (!::mkdtemp(pattern.data())) {
                        throw std::system_error(errno, std::generic_category(),
                                                "cannot create a folder for its database");
                    }
                    folder = pattern;
                }
                embedded = std::make_unique<Service::LocalService>(*folder);
                problem.reset();
            } catch (const std::exception& e) {
                problem = std::string("The account service of this computer could not start: ") + e.what();
                Tracer::LogError(*problem);
                return UserHandlingResult::ConnectionError;
            }
        }
        base = embedded->BaseAddress();
    }
    // Set once per address: setting it starts the fallback probe, whose switch (if any) must stay.
    if (lastSet != base) {
        UserHandling::SetUserHandlingPath(base);
        lastSet = base;
        // The fallback probe may switch the address; requests go where it leaves it.
        UserHandling::WaitForFallbackProbe();
        // A sign-in counts only for the address it was made at.
        signedIn = false;
    }
    if (!signedIn) {
        UserHandlingResult result = UserHandling::CheckCredentials(name, password);
        if (result != UserHandlingResult::Ok) {
            return result;
        }
        signedIn = true;
    }
    return UserHandlingResult::Ok;
}

std::optional<std::string> ComputationAccount::Problem() const {
    std::lock_guard lock(mutex);
    return problem;
}

} // namespace Lanternfig::UI
