#pragma once
// The outcome of every request to the account and computation service. Failures are values of
// this type, never exceptions; the screens turn them into texts (Locale::GetEndpointError).
namespace Lanternfig {

enum class UserHandlingResult {
    Ok,              // "OK"
    InvalidUsername, // "EXISTS" or "NEXISTS": no account for the e-mail
    WrongPassword,   // "WRONG"
    LoginError,      // "LOGIN": the stored credentials are no longer valid
    DataError,       // "DATA": the service found the request data corrupt
    ResultError,     // any other answer, or no answer
    ServerError,     // "FAIL"
    OldVersion,      // "VERSION": this client version is no longer supported
    RateLimit,       // "RATE": too many computations for the account
    Banned,          // "BAN"
    ConnectionError, // an empty answer, or a request that could not be sent
};

} // namespace Lanternfig
