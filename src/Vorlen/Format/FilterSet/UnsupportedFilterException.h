#pragma once
// Raised when an export format has no representation for a filter's type.
#include "Vorlen/Errors.h"

namespace Vorlen::Format::FilterSet {

class UnsupportedFilterException : public NotSupportedError {
public:
    UnsupportedFilterException() : NotSupportedError("The filter type is not supported by the export format.") {}
};

} // namespace Vorlen::Format::FilterSet
