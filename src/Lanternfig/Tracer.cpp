#include "Lanternfig/Tracer.h"

#include "Lanternfig/Persistence/DataDirectory.h"
#include "Lanternfig/StackTrace.h"

#include <cstdio>
#include <mutex>

namespace Lanternfig {

namespace NumberText = Vorlen::Utilities::NumberText;

std::atomic<bool> Tracer::on{false};

namespace {

// The open file and its path; guarded by traceMutex, which also keeps each line whole.
std::mutex traceMutex;
std::FILE* traceFile = nullptr;
std::filesystem::path tracePath;

// Levels are padded to this width after their brackets, so messages line up in column 11.
constexpr std::size_t levelWidth = 8;

void CloseLocked() {
    if (traceFile) {
        std::fclose(traceFile);
        traceFile = nullptr;
        tracePath.clear();
    }
}

std::tm LocalNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

} // namespace

bool Tracer::OnEnable() {
    try {
        std::filesystem::path file = Persistence::DataDirectory::File(FileNameFor(fileName, LocalNow()));
        return Start(file);
    } catch (const std::exception&) {
        return false;
    }
}

void Tracer::OnDisable() {
    if (IsTracing()) {
        Stop();
    }
}

bool Tracer::Start(const std::filesystem::path& file) {
    std::FILE* opened = std::fopen(file.c_str(), "wb");
    if (!opened) {
        return false;
    }
    std::lock_guard<std::mutex> lock(traceMutex);
    CloseLocked();
    traceFile = opened;
    tracePath = file;
    on.store(true, std::memory_order_release);
    return true;
}

void Tracer::Stop() {
    std::lock_guard<std::mutex> lock(traceMutex);
    on.store(false, std::memory_order_release);
    CloseLocked();
}

std::optional<std::filesystem::path> Tracer::CurrentFile() {
    std::lock_guard<std::mutex> lock(traceMutex);
    if (!traceFile) {
        return std::nullopt;
    }
    return tracePath;
}

void Tracer::Log(std::string_view level, std::string_view message) {
    std::string line;
    line.reserve(level.size() + message.size() + levelWidth + 3);
    line += '[';
    line += level;
    line += ']';
    if (level.size() < levelWidth) {
        line.append(levelWidth - level.size(), ' ');
    }
    line += message;
    line += '\n';
    std::lock_guard<std::mutex> lock(traceMutex);
    if (!traceFile) {
        return;
    }
    // Flushed line by line: the trace is read after crashes.
    std::fwrite(line.data(), 1, line.size(), traceFile);
    std::fflush(traceFile);
}

void Tracer::LogInfo(std::string_view message) {
    if (IsTracing()) {
        Log("Info", message);
    }
}

void Tracer::LogError(std::string_view message) {
    if (IsTracing()) {
        Log("Error", message);
    }
}

void Tracer::LogException(std::string_view message, const std::exception& e) {
    if (!IsTracing()) {
        return;
    }
    std::string text(message);
    text += '\n';
    text += e.what();
    text += '\n';
    text += StackTrace::Current(1);
    LogError(text);
}

std::string Tracer::FileNameFor(std::string_view pattern, const std::tm& localTime) {
    auto two = [](int value) { return NumberText::Format(static_cast<std::int64_t>(value), "00"); };
    std::string stamp = NumberText::Format(static_cast<std::int64_t>(localTime.tm_year + 1900), "0000") + "-" +
                        two(localTime.tm_mon + 1) + "-" + two(localTime.tm_mday) + "-" + two(localTime.tm_hour) +
                        "-" + two(localTime.tm_min) + "-" + two(localTime.tm_sec);
    return NumberText::Compose(pattern, stamp);
}

std::string Tracer::CreatorName(std::string_view name) {
    // "T Ns::C::H(T) [with T = int]": the template arguments of the function are not its name.
    if (std::size_t with = name.find(" [with "); with != std::string_view::npos) {
        name = name.substr(0, with);
    }
    // "Ns::C::L()::<lambda(int)>": a lambda is traced as the function it is written in.
    if (std::size_t lambda = name.find("::<lambda"); lambda != std::string_view::npos) {
        name = name.substr(0, lambda);
    }
    // The parameter list: the last ")" and its matching "("; what follows (const, noexcept, &&)
    // is dropped with it.
    std::size_t close = name.rfind(')');
    if (close != std::string_view::npos) {
        int depth = 0;
        for (std::size_t i = close + 1; i-- > 0;) {
            if (name[i] == ')') {
                ++depth;
            } else if (name[i] == '(' && --depth == 0) {
                name = name.substr(0, i);
                break;
            }
        }
    }
    // "operator==", "operator()", "operator bool": the operator's own characters and its space
    // belong to the name, not to the return type.
    std::size_t nameEnd = name.size();
    if (std::size_t op = name.rfind("operator"); op != std::string_view::npos &&
                                                 (op == 0 || name[op - 1] == ':' || name[op - 1] == ' ')) {
        nameEnd = op;
    }
    // The return type ends at the last space outside template brackets.
    std::size_t start = 0;
    int angle = 0;
    for (std::size_t i = nameEnd; i-- > 0;) {
        char c = name[i];
        if (c == '>') {
            ++angle;
        } else if (c == '<') {
            --angle;
        } else if (c == ' ' && angle == 0) {
            start = i + 1;
            break;
        }
    }
    std::string_view qualified = name.substr(start);
    std::string result;
    result.reserve(qualified.size());
    for (std::size_t i = 0; i < qualified.size(); ++i) {
        if (qualified.compare(i, 13, "{anonymous}::") == 0) {
            i += 12;
        } else if (qualified.compare(i, 2, "::") == 0) {
            result += '.';
            ++i;
        } else {
            result += qualified[i];
        }
    }
    return result;
}

} // namespace Lanternfig
