/*
 * Turns caught exceptions into text blocks and appends them to the error file. Both public entry
 * points end in Dump, the pointer form after rethrowing to learn the type. As they run inside
 * handlers, their own failures are swallowed.
 */
#include "Lanternfig/Persistence/ErrorHandling.h"

#include "Lanternfig/Persistence/DataDirectory.h"
#include "Lanternfig/StackTrace.h"
#include "Lanternfig/Tracer.h"
#include "Vorlen/Utilities/Files.h"
#include "Vorlen/Utilities/NumberText.h"

#include <ctime>

namespace Lanternfig::Persistence {

namespace NumberText = Vorlen::Utilities::NumberText;

namespace {

void Dump(std::string_view message, const std::string& stackTrace) noexcept {
    try {
        std::string block = ErrorHandling::FormatDump(ErrorHandling::GeneralDateTimeNow(), message, stackTrace);
        Vorlen::Utilities::Files::AppendAllText(DataDirectory::File(ErrorHandling::fileName), block);
    } catch (const std::exception& failure) {
        // Building or logging this text can throw as well, and an exception leaving a noexcept
        // function would end the process through std::terminate.
        try {
            Tracer::LogError(std::string("The error dump could not be written: ") + failure.what());
        } catch (...) {
        }
    } catch (...) {
    }
}

} // namespace

std::string ErrorHandling::FormatDump(std::string_view dateTime, std::string_view message, std::string_view stackTrace) {
    // Message "disk full" with stack "main" gives "<date>: disk full", a line with "main", and an
    // empty line.
    return NumberText::Compose("{0}: {1}{2}{3}{4}{5}", dateTime, message, "\n", stackTrace, "\n", "\n");
}

std::string ErrorHandling::GeneralDateTimeNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's own struct, so threads dumping at once do not share a static
    // buffer.
    localtime_r(&now, &local);
    // tm_mon counts from 0 and tm_year from 1900, so a tm_mon of 0 prints as "01".
    return NumberText::Compose("{0:00}/{1:00}/{2:0000} {3:00}:{4:00}:{5:00}", local.tm_mon + 1, local.tm_mday,
                               local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
}

void ErrorHandling::DumpException(const std::exception& e) noexcept {
    try {
        LANTERNFIG_TRACE(e);
        Dump(e.what(), StackTrace::Current(1));
    } catch (...) {
    }
}

void ErrorHandling::DumpException(std::exception_ptr e) noexcept {
    // Rethrowing a null exception_ptr is undefined behaviour, so it must be turned away first.
    if (!e) {
        return;
    }
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& caught) {
        DumpException(caught);
    } catch (...) {
        try {
            LANTERNFIG_TRACE();
            Dump("Unknown exception", StackTrace::Current(1));
        } catch (...) {
        }
    }
}

} // namespace Lanternfig::Persistence
