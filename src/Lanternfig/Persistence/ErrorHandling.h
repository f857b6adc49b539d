#pragma once
// The error dump: every exception that was caught but not expected is appended to "error.txt" in
// the data directory, one block per exception, for the user to send with a report. The file is
// only ever appended to.
#include <exception>
#include <string>
#include <string_view>

namespace Lanternfig::Persistence {

class ErrorHandling {
public:
    static constexpr const char* fileName = "error.txt";

    // Appends "<local date and time>: <message>", a line end, the call stack at the handler and
    // two line ends, so every block ends with an empty line. Never throws: a dump that cannot be
    // written (no space, no write access) is lost, and the failure goes to the trace.
    static void DumpException(const std::exception& e) noexcept;
    // The same for an exception captured by a task; one that is not a std::exception is dumped as
    // "Unknown exception".
    static void DumpException(std::exception_ptr e) noexcept;

    // The text of one block.
    static std::string FormatDump(std::string_view dateTime, std::string_view message, std::string_view stackTrace);
    // The current local date and time in the general date-time form, "MM/dd/yyyy HH:mm:ss".
    static std::string GeneralDateTimeNow();
};

} // namespace Lanternfig::Persistence
