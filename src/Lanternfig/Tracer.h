#pragma once
// The on-demand execution trace. While a trace file is open, traced operations write an "Entry"
// line with their arguments when they start and an "Exit" line when they end (also when an
// exception leaves them), and code may add "Info" and "Error" lines. While no file is open,
// tracing costs a flag test: no name, argument text or format is computed.
//
// Each line is "[" + level + "]", padded with spaces so that the message starts in column 11,
// then the message and a line end; no time stamp. Lines come from the frame loop and from
// background tasks at once, so each line is written whole under one lock.
//
// Trace an operation with the macro, giving the arguments to show:
//     void Slideshow::NextSlide(bool inverseDirection) {
//         LANTERNFIG_TRACE(inverseDirection);   // [Entry]   Lanternfig.UI.Slideshow.NextSlide(False)
//         ...                                   // [Exit]    Lanternfig.UI.Slideshow.NextSlide
// Arguments show as True/False, numbers in the default invariant form, texts as they are, and any
// type through its ToString() member or a ToString(value) function found next to the type.
// Secrets are passed as Lanternfig::Redacted(secret), which shows "***".
#include "Vorlen/Utilities/NumberText.h"

#include <atomic>
#include <concepts>
#include <ctime>
#include <exception>
#include <filesystem>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>

namespace Lanternfig {

// An argument that must never reach the log, such as a password. It keeps nothing of the value.
class Redacted {
public:
    Redacted() = default;
    template <typename T>
    explicit Redacted(const T&) {}
    std::string ToString() const { return "***"; }
};

namespace TraceText {

template <typename T>
concept HasToStringMember = requires(const T& value) {
    { value.ToString() } -> std::convertible_to<std::string>;
};

template <typename T>
concept HasToStringFunction = requires(const T& value) {
    { ToString(value) } -> std::convertible_to<std::string>;
};

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename T>
inline constexpr bool unsupported = false;

// The text of one traced argument.
template <typename T>
std::string Of(const T& value) {
    namespace NumberText = Vorlen::Utilities::NumberText;
    if constexpr (std::is_same_v<T, bool>) {
        return NumberText::Format(value);
    } else if constexpr (std::is_same_v<T, char>) {
        return std::string(1, value);
    } else if constexpr (std::is_integral_v<T>) {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t)) {
            if (value > static_cast<T>(INT64_MAX)) {
                return NumberText::Format(static_cast<double>(value));
            }
        }
        return NumberText::Format(static_cast<std::int64_t>(value));
    } else if constexpr (std::is_same_v<T, float>) {
        return NumberText::Format(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        return NumberText::Format(static_cast<double>(value));
    } else if constexpr (std::is_array_v<T> && std::is_same_v<std::remove_cv_t<std::remove_extent_t<T>>, char>) {
        return std::string(value);
    } else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>) {
        return value ? std::string(value) : std::string();
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return std::string(std::string_view(value));
    } else if constexpr (std::is_convertible_v<const T&, std::string>) {
        return std::string(value);
    } else if constexpr (HasToStringMember<T>) {
        return value.ToString();
    } else if constexpr (HasToStringFunction<T>) {
        return ToString(value);
    } else if constexpr (std::is_base_of_v<std::exception, T>) {
        return value.what();
    } else if constexpr (IsOptional<T>::value) {
        return value ? Of(*value) : std::string();
    } else if constexpr (std::is_enum_v<T>) {
        return NumberText::Format(static_cast<std::int64_t>(value));
    } else {
        static_assert(unsupported<T>, "give this type a ToString() to trace it");
        return {};
    }
}

// Arguments of a composite format: numbers stay numbers so that "{0:0.00}" applies to them.
template <typename T>
Vorlen::Utilities::NumberText::Arg ForFormat(const T& value) {
    if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, char>) {
        return Vorlen::Utilities::NumberText::Arg(value);
    } else {
        return Vorlen::Utilities::NumberText::Arg(Of(value));
    }
}

} // namespace TraceText

class Tracer {
public:
    static constexpr const char* defaultFileName = "execution_{0}.log";

    // Name pattern of the log file in the data directory; {0} becomes the local date and time of
    // enabling, "yyyy-MM-dd-HH-mm-ss".
    std::string fileName = defaultFileName;

    // Enabling the component opens (creates or overwrites) the log file and switches tracing on;
    // false, and tracing stays as it was, when the file cannot be opened.
    bool OnEnable();
    // Disabling it stops tracing.
    void OnDisable();

    // Opens `file` as the trace (closing any open one).
    static bool Start(const std::filesystem::path& file);
    // Closes the trace file; does nothing when none is open. A line being written by another
    // thread meanwhile is either written whole first or lost.
    static void Stop();
    static bool IsTracing() { return on.load(std::memory_order_acquire); }
    // The open trace file, if any.
    static std::optional<std::filesystem::path> CurrentFile();

    // One line at `level`; callers check IsTracing() first, and a line logged while tracing is
    // off is dropped.
    static void Log(std::string_view level, std::string_view message);

    static void LogInfo(std::string_view message);
    static void LogError(std::string_view message);
    // Composite formats ({0}, {1,5}, {0:0.00}, invariant culture), expanded only while tracing.
    template <typename First, typename... Rest>
    static void LogInfo(std::string_view format, const First& first, const Rest&... rest) {
        if (IsTracing()) {
            Log("Info", Expand(format, first, rest...));
        }
    }
    template <typename First, typename... Rest>
    static void LogError(std::string_view format, const First& first, const Rest&... rest) {
        if (IsTracing()) {
            Log("Error", Expand(format, first, rest...));
        }
    }
    // An Error line: the message, a line end, the exception's message, a line end and the call stack
    // at the handler.
    static void LogException(std::string_view message, const std::exception& e);

    // The log file name for a pattern at a local time.
    static std::string FileNameFor(std::string_view pattern, const std::tm& localTime);
    // "void Lanternfig::UI::Slideshow::NextSlide(bool)" -> "Lanternfig.UI.Slideshow.NextSlide":
    // the namespace, class and method of a compiler's function signature, without return type,
    // parameters, qualifiers or template arguments of the function; a lambda counts as the function
    // it is written in.
    static std::string CreatorName(std::string_view functionName);

    // The text of the traced arguments joined by ", "; none without arguments.
    template <typename... Args>
    static std::optional<std::string> ArgumentText(const Args&... args) {
        if constexpr (sizeof...(Args) == 0) {
            return std::nullopt;
        } else {
            // Joined by position, not by emptiness: an argument may itself be empty text.
            std::string text;
            bool first = true;
            ((text += first ? "" : ", ", text += TraceText::Of(args), first = false), ...);
            return text;
        }
    }

    // The scope of one traced operation; made by LANTERNFIG_TRACE.
    class Function {
    public:
        template <typename Describe>
        Function(const std::source_location& where, Describe&& describe) {
            if (!IsTracing()) {
                return;
            }
            creator = CreatorName(where.function_name());
            std::optional<std::string> arguments = describe();
            if (arguments) {
                Log("Entry", creator + "(" + *arguments + ")");
            } else {
                Log("Entry", creator);
            }
        }
        explicit Function(const std::source_location& where = std::source_location::current())
            : Function(where, [] { return std::optional<std::string>(); }) {}
        ~Function() {
            if (!creator.empty() && IsTracing()) {
                Log("Exit", creator);
            }
        }
        Function(const Function&) = delete;
        Function& operator=(const Function&) = delete;

        // Namespace, class and method of the traced operation; empty when tracing was off at entry.
        const std::string& Creator() const { return creator; }

    private:
        std::string creator;
    };

private:
    template <typename... Args>
    static std::string Expand(std::string_view format, const Args&... args) {
        return Vorlen::Utilities::NumberText::Composite(Vorlen::Utilities::Culture::Invariant(), format,
                                                        {TraceText::ForFormat(args)...});
    }

    static std::atomic<bool> on;
};

} // namespace Lanternfig

#define LANTERNFIG_TRACE_JOIN_(a, b) a##b
#define LANTERNFIG_TRACE_JOIN(a, b) LANTERNFIG_TRACE_JOIN_(a, b)
// Opens the trace scope of the enclosing operation with the given arguments. The arguments are
// evaluated and turned into text only while tracing is on.
#define LANTERNFIG_TRACE(...)                                                                       \
    const ::Lanternfig::Tracer::Function LANTERNFIG_TRACE_JOIN(lanternfigTraceScope, __LINE__)(    \
        ::std::source_location::current(),                                                          \
        [&]() { return ::Lanternfig::Tracer::ArgumentText(__VA_ARGS__); })
