#pragma once
// The call stack as text, for logs and error dumps. C++ exceptions carry no stack of their own, so
// handlers record the stack at the point where they handle one: it shows which handler caught
// the exception and through which calls it was reached.
#include <string>

namespace Lanternfig {

class StackTrace {
public:
    // One line per frame, innermost first, each "   at " and the function's readable name (or the
    // module and offset where the binary has no symbol for it); the frames of this helper itself
    // and `skipFrames` callers are left out. Empty where the system cannot walk the stack.
    static std::string Current(int skipFrames = 0);
};

} // namespace Lanternfig
