/*
 * Turns text pairs from a config file and the command line into typed fields of one settings
 * object. ApplyFlags walks the arguments and passes each pair to Set, or hands a config file to
 * Load, which feeds its lines to the same Set, so both sources share one set of key names and
 * range checks. Values overwrite earlier ones, so the order of application decides which one
 * stays. Finish belongs after the last of these calls: it derives paths from the data directory
 * and checks rules that span several fields. Bad input is reported as SettingsError.
 */
#include "lanternfig-service/ServiceSettings.h"
#include "Vorlen/Utilities/Text.h"

#include "lanternfig-service/ClientVersion.h"
#include "Orvik/WPF/HTTP.h"
#include "Vorlen/Utilities/Files.h"
#include "Vorlen/Utilities/NumberText.h"

#include <algorithm>

namespace Lanternfig::Service {

namespace {

namespace NumberText = Vorlen::Utilities::NumberText;

// The minimum is inclusive: with a minimum of 0, "0" passes and "-1" throws. The only upper bound
// here is the 32-bit range, so a tighter one is the caller's job, as for the port.
int ToInt(std::string_view key, std::string_view value, int minimum) {
    std::optional<std::int32_t> number = NumberText::ParseInt32(value);
    if (!number || *number < minimum) {
        throw SettingsError("Setting " + std::string(key) + " needs a whole number of at least " +
                            NumberText::Format(static_cast<std::int64_t>(minimum)) + ", not \"" + std::string(value) + "\".");
    }
    return *number;
}

// The match is exact and case-sensitive, so "True" or an empty value throws instead of counting as
// false.
bool ToBool(std::string_view key, std::string_view value) {
    if (value == "1" || value == "true" || value == "yes" || value == "on") {
        return true;
    }
    if (value == "0" || value == "false" || value == "no" || value == "off") {
        return false;
    }
    throw SettingsError("Setting " + std::string(key) + " needs true or false, not \"" + std::string(value) + "\".");
}

// Runs of blanks count as one separator and never yield empty words: "a  b " gives "a" and "b".
// There is no quoting, so a path that contains a space is split in two.
std::vector<std::string> SplitWords(std::string_view value) {
    std::vector<std::string> words;
    std::string word;
    for (char c : value) {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) {
                words.push_back(std::move(word));
                // A moved-from string has an unspecified value, so it is cleared before the next
                // word is collected in it.
                word.clear();
            }
        } else {
            word.push_back(c);
        }
    }
    // The last word has no blank after it to push it, so it is added here.
    if (!word.empty()) {
        words.push_back(std::move(word));
    }
    return words;
}

} // namespace

bool ServiceSettings::IsLoopbackAddress(std::string_view address) {
    return Orvik::WPF::HTTP::IsLoopbackHost(address);
}

void ServiceSettings::Set(std::string_view key, std::string_view value) {
    if (key == "listen_address") {
        listenAddress = value;
    } else if (key == "port") {
        port = ToInt(key, value, 0);
        // ToInt checks only the lower bound; 65535 is the highest number a 16-bit TCP port can
        // hold.
        if (port > 65535) {
            throw SettingsError("Setting port must be at most 65535.");
        }
    } else if (key == "tls_certificate") {
        tlsCertificate = std::string(value);
    } else if (key == "tls_key") {
        tlsKey = std::string(value);
    } else if (key == "path_prefix") {
        pathPrefix = value;
    } else if (key == "public_address") {
        publicAddress = value;
    } else if (key == "threads") {
        threads = ToInt(key, value, 1);
    } else if (key == "timeout_seconds") {
        timeoutSeconds = ToInt(key, value, 1);
    } else if (key == "max_body_bytes") {
        // The minimum of 1024 rules out negative numbers, which the cast to an unsigned type would
        // turn into huge sizes.
        maxBodyBytes = static_cast<std::size_t>(ToInt(key, value, 1024));
    } else if (key == "request_deadline_seconds") {
        requestDeadlineSeconds = ToInt(key, value, 1);
    } else if (key == "max_connections") {
        maxConnections = ToInt(key, value, 1);
    } else if (key == "max_connections_per_peer") {
        maxConnectionsPerPeer = ToInt(key, value, 0);
    } else if (key == "keep_alive_requests") {
        keepAliveRequests = ToInt(key, value, 1);
    } else if (key == "trusted_proxies") {
        // Addresses separated by spaces or commas.
        std::string spaced(value);
        // With commas turned into blanks, "a, b" becomes "a  b" and still splits into two words.
        // The result replaces the earlier list; it does not add to it.
        std::replace(spaced.begin(), spaced.end(), ',', ' ');
        trustedProxies = SplitWords(spaced);
    } else if (key == "signin_failures_per_account") {
        signInFailuresPerAccount = ToInt(key, value, 1);
    } else if (key == "signin_failures_per_peer") {
        signInFailuresPerPeer = ToInt(key, value, 1);
    } else if (key == "signin_window_seconds") {
        signInWindowSeconds = ToInt(key, value, 1);
    } else if (key == "data_directory") {
        dataDirectory = std::string(value);
    } else if (key == "database") {
        database = std::string(value);
    } else if (key == "argon2_operations") {
        argon2Operations = static_cast<std::uint64_t>(ToInt(key, value, 1));
    } else if (key == "argon2_memory_kib") {
        argon2MemoryKiB = static_cast<std::size_t>(ToInt(key, value, 8));
    } else if (key == "argon2_concurrency") {
        argon2Concurrency = ToInt(key, value, 0);
    } else if (key == "credential_cache_seconds") {
        credentialCacheSeconds = ToInt(key, value, 0);
    } else if (key == "min_password_length") {
        minPasswordLength = static_cast<std::size_t>(ToInt(key, value, 1));
    } else if (key == "computations_per_12_hours") {
        computationsPer12Hours = ToInt(key, value, 1);
    } else if (key == "ban_after_rate_violations") {
        banAfterRateViolations = ToInt(key, value, 0);
    } else if (key == "minimum_client_version") {
        // An empty value skips the parse, because it stands for no minimum at all.
        if (!value.empty() && !ClientVersion::Parse(value)) {
            throw SettingsError("Setting minimum_client_version needs a version such as 1.2.0.");
        }
        minimumClientVersion = value;
    } else if (key == "fallback_answer") {
        fallbackAnswer = value;
    } else if (key == "reset_token_minutes") {
        resetTokenMinutes = ToInt(key, value, 1);
    } else if (key == "reset_interval_seconds") {
        resetIntervalSeconds = ToInt(key, value, 0);
    } else if (key == "outbox") {
        outbox = std::string(value);
    } else if (key == "sendmail") {
        sendmail = SplitWords(value);
    } else if (key == "mail_from") {
        if (value.find_first_of("\r\n") != std::string_view::npos) {
            throw SettingsError("Setting mail_from must be one line.");
        }
        mailFrom = value;
    } else if (key == "request_log") {
        requestLog = value;
    } else if (key == "local") {
        local = ToBool(key, value);
    } else {
        // A misspelt key is an error, so it can't leave a default in force unnoticed.
        throw SettingsError("Unknown setting \"" + std::string(key) + "\".");
    }
}

// Lines take effect one by one, so those ahead of a faulty line have already changed the object
// when the exception leaves.
void ServiceSettings::Load(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    try {
        lines = Vorlen::Utilities::Files::ReadAllLines(file);
    } catch (const std::exception& error) {
        // Read errors are rethrown as SettingsError, so callers handle one type for a missing file
        // and a bad value alike.
        throw SettingsError(error.what());
    }
    int number = 0;
    for (const std::string& line : lines) {
        // Blank and comment lines count too, so the number in the message matches the line in the
        // file.
        ++number;
        std::string_view text = Vorlen::Utilities::Text::Trim(line);
        // "#" counts only at the start of the trimmed line; in "key = a # b" the value is "a # b".
        if (text.empty() || text.front() == '#') {
            continue;
        }
        // The first "=" splits the line, so a value may hold more of them: "sendmail = prog --x=y"
        // gives the value "prog --x=y".
        std::size_t equals = text.find('=');
        if (equals == std::string_view::npos) {
            throw SettingsError(file.string() + ":" + NumberText::Format(static_cast<std::int64_t>(number)) +
                                ": expected \"key = value\".");
        }
        Set(Vorlen::Utilities::Text::Trim(text.substr(0, equals)), Vorlen::Utilities::Text::Trim(text.substr(equals + 1)));
    }
}

std::vector<std::string> ServiceSettings::ApplyFlags(const std::vector<std::string>& arguments) {
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A bare "--" is kept as an ordinary argument and does not end flag parsing; flags after
        // it are still applied.
        if (argument.rfind("--", 0) != 0 || argument == "--") {
            rest.push_back(argument);
            continue;
        }
        std::string key = argument.substr(2);
        std::string value;
        std::size_t equals = key.find('=');
        if (equals != std::string::npos) {
            // The value is copied out before the key is cut short, since both come from the same
            // string.
            value = key.substr(equals + 1);
            key.resize(equals);
        } else if (key == "local") {
            // A bare "--local" takes no following argument: "--local false" turns local mode on
            // and leaves "false" in the rest. Turning it off takes "--local=false".
            value = "true";
        } else {
            if (i + 1 >= arguments.size()) {
                throw SettingsError("Flag --" + key + " needs a value.");
            }
            // The next argument is taken as it is, even when it begins with "--", and the index
            // moves on so that it isn't read again.
            value = arguments[++i];
        }
        // Only the key is rewritten, so "--data-directory" matches "data_directory" while dashes
        // in the value stay.
        for (char& c : key) {
            if (c == '-') {
                c = '_';
            }
        }
        if (key == "config") {
            // The file is loaded at this point of the walk. If it sets port = 2, "--config f
            // --port=1" ends with 1, but "--port=1 --config f" ends with 2.
            Load(value);
        } else {
            Set(key, value);
        }
    }
    return rest;
}

void ServiceSettings::Finish() {
    if (dataDirectory.empty()) {
        throw SettingsError("Setting data_directory is required.");
    }
    // Both derived paths build on dataDirectory, which is why it is checked first. Paths that were
    // set explicitly are kept.
    if (database.empty()) {
        database = dataDirectory / "accounts.sqlite";
    }
    if (outbox.empty()) {
        outbox = dataDirectory / "outbox";
    }
    // The empty test comes first because front() and back() need at least one character. A lone
    // "/" passes, being both first and last.
    if (pathPrefix.empty() || pathPrefix.front() != '/' || pathPrefix.back() != '/') {
        throw SettingsError("Setting path_prefix must start and end with \"/\".");
    }
    for (char c : pathPrefix) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                     c == '-' || c == '_' || c == '.';
        if (!plain) {
            throw SettingsError("Setting path_prefix may hold only letters, digits, \"/\", \"-\", \"_\" and \".\".");
        }
    }
    // The two sides differ when exactly one path is set. Past this check, UsesTls() means that
    // both are there.
    if (tlsCertificate.empty() != tlsKey.empty()) {
        throw SettingsError("Settings tls_certificate and tls_key go together.");
    }
    bool loopback = IsLoopbackAddress(listenAddress);
    if (!UsesTls() && !loopback) {
        throw SettingsError("Plain HTTP is only served on a loopback address; set tls_certificate and tls_key.");
    }
    // TLS does not lift this rule: local mode is refused on other addresses even with a
    // certificate.
    if (local && !loopback) {
        throw SettingsError("Local mode is only allowed on a loopback address.");
    }
    if (!publicAddress.empty() && publicAddress.back() != '/') {
        publicAddress.push_back('/');
    }
}

} // namespace Lanternfig::Service
