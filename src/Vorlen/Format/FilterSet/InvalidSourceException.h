#pragma once
// Raised when a filter set is asked to export although it does not hold a usable configuration.
#include "Vorlen/Errors.h"

namespace Vorlen::Format::FilterSet {

class InvalidSourceException : public InvalidOperationError {
public:
    InvalidSourceException() : InvalidOperationError("The filter set is not a valid source for this export.") {}
};

} // namespace Vorlen::Format::FilterSet
