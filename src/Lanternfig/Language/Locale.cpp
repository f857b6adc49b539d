#include "Lanternfig/Language/Locale.h"

#include "Lanternfig/Language/English.h"
#include "Lanternfig/Models/Layout.h"

namespace Lanternfig::Language {

const Locale& Locale::Active() {
    // A function-local static is created exactly once even when several threads ask at once; the
    // layout table is built as part of that creation, so no caller sees the locale without it. The
    // object is never destroyed: threads still running at exit may read texts.
    static const English* const active = [] {
        const English* english = new English();
        Models::Layout::SetupLayouts(*english);
        return english;
    }();
    return *active;
}

std::string Locale::GetEndpointError(UserHandlingResult error) {
    const Locale& texts = Active();
    switch (error) {
    case UserHandlingResult::InvalidUsername: return texts.InvalidUsername();
    case UserHandlingResult::WrongPassword: return texts.WrongPassword();
    case UserHandlingResult::LoginError: return texts.LoginError();
    case UserHandlingResult::DataError: return texts.DataError();
    case UserHandlingResult::ResultError: return texts.ResultError();
    case UserHandlingResult::ServerError: return texts.ServerError();
    case UserHandlingResult::OldVersion: return texts.OldVersion();
    case UserHandlingResult::RateLimit: return texts.RateLimit();
    case UserHandlingResult::Banned: return texts.Banned();
    default: return texts.ConnectionError();
    }
}

} // namespace Lanternfig::Language
