#pragma once
// The outcome of every request to the account and computation service. Failures of the service
// are values of this type, never exceptions; the screens turn them into texts.

namespace Lanternfig {

enum class UserHandlingResult {
    Ok,
    InvalidUsername,
    WrongPassword,
    LoginError,
    DataError,
    ResultError,
    ServerError,
    OldVersion,
    RateLimit,
    Banned,
    ConnectionError,
};

} // namespace Lanternfig
