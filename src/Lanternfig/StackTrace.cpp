/*
 * Captures the calling thread's return addresses, has them turned into symbol strings, and reduces
 * each string to a readable function name; a failure in either of the first two steps gives an
 * empty text.
 */
#include "Lanternfig/StackTrace.h"

#include <cstdlib>
#include <cxxabi.h>
#include <execinfo.h>
#include <memory>
#include <string_view>

namespace Lanternfig {

namespace {

constexpr int maxFrames = 64;

// backtrace_symbols gives "module(mangled+0x1f) [0x...]"; the mangled name is turned back into the
// C++ name where it can be.
std::string Readable(std::string_view symbol) {
    std::size_t open = symbol.find('(');
    std::size_t plus = symbol.find('+', open == std::string_view::npos ? 0 : open);
    // With "module(+0x1f)" the plus directly follows the bracket, so there is no name to extract
    // and the whole string is returned.
    if (open != std::string_view::npos && plus != std::string_view::npos && plus > open + 1) {
        std::string mangled(symbol.substr(open + 1, plus - open - 1));
        int status = 0;
        std::unique_ptr<char, decltype(&std::free)> demangled(
            abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), &std::free);
        if (status == 0 && demangled) {
            return demangled.get();
        }
        // Names that are not mangled C++, such as main, fail to demangle and are returned as they
        // stand.
        return mangled;
    }
    return std::string(symbol);
}

} // namespace

std::string StackTrace::Current(int skipFrames) {
    void* frames[maxFrames];
    int count = ::backtrace(frames, maxFrames);
    if (count <= 0) {
        return {};
    }
    // The strings lie in the same malloc block as the pointer array, so this one free releases
    // them all.
    std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames, count), &std::free);
    if (!symbols) {
        return {};
    }
    std::string text;
    // Frame 0 is this function.
    for (int i = 1 + (skipFrames > 0 ? skipFrames : 0); i < count; ++i) {
        if (!text.empty()) {
            text += '\n';
        }
        text += "   at ";
        text += Readable(symbols.get()[i]);
    }
    return text;
}

} // namespace Lanternfig
