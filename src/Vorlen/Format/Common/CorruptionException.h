#pragma once
// Raised by readers of binary formats when the bytes contradict the format.
#include "Vorlen/Errors.h"

#include <string>

namespace Vorlen::Format::Common {

class CorruptionException : public FormatError {
public:
    // `location` tells where the fault is, in the reader's own terms (a chunk name, an offset).
    explicit CorruptionException(const std::string& location)
        : FormatError("The decoder found corrupted data at " + location + ".") {}
};

} // namespace Vorlen::Format::Common
