#pragma once
// Raised for the targets that are configured from before/after measurements rather than from a
// plain filter set: they have no device name and no regular export.
#include "Vorlen/Errors.h"

namespace Vorlen::Format::FilterSet {

class DeltaSetException : public NotSupportedError {
public:
    DeltaSetException()
        : NotSupportedError("The target filter set couldn't be used for configuration without before/after "
                            "measurements (target curve hacking), so regular filter set exports are not supported.") {}
};

} // namespace Vorlen::Format::FilterSet
