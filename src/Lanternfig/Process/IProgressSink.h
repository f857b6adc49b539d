#pragma once
// Where a long operation reports what it is doing: one replaceable line of text. The screen's
// progress panel shows the latest text on the frame loop; the command line prints each text as a
// line. Channels exported in parallel report from several threads at once, so implementations
// must accept calls from any thread.
#include <string>

namespace Lanternfig::Process {

class IProgressSink {
public:
    virtual ~IProgressSink() = default;
    // Replaces the text shown.
    virtual void SetProgressText(std::string text) = 0;
};

} // namespace Lanternfig::Process
