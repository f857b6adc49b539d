#pragma once
// The error kinds of the library beyond the standard ones. Argument errors are
// std::invalid_argument, out-of-range and index errors std::out_of_range (the message names the
// parameter); these classes cover the rest so callers can tell them apart.
#include <stdexcept>
#include <string>

namespace Vorlen {

// A stream ended before the data it announced.
class EndOfStreamError : public std::runtime_error {
public:
    explicit EndOfStreamError(const std::string& message = "Unable to read beyond the end of the stream.")
        : std::runtime_error(message) {}
};

// Text or binary content that does not follow its format.
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file-system or stream failure; the message names the path where there is one.
class IOError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class NotSupportedError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class NotImplementedError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// A call that is not valid in the object's current state.
class InvalidOperationError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

} // namespace Vorlen
