/*
 * Converts preference entries to line-based text and back, and ties both to one file. The
 * constructor reads the file, parses it and hands the result to Replace; Save takes a Snapshot,
 * serializes it and writes it out. Parse throws at the first irregularity instead of skipping it,
 * so a damaged file contributes no entries rather than some of them. Serialize and Parse must
 * change together, since the type letters, the escapes and the closing line are agreed between
 * them.
 */
#include "Platform/FilePreferenceStore.h"

#include "Vorlen/Errors.h"
#include "Vorlen/Utilities/Files.h"
#include "Vorlen/Utilities/NumberText.h"

#include <iostream>
#include <system_error>

namespace Platform {

namespace NumberText = Vorlen::Utilities::NumberText;

// The file format, one entry per line:
//   lanternfig-preferences 1        header with the format version
//   <type> <key>\t<value>           type "s" text, "i" 32-bit integer, "f" float
//   end                             closing line; a file without it was cut short
// Keys and texts escape "\\", tab, line feed and carriage return as \\ \t \n \r. Floats are written
// as their exact double value with 15 significant digits, which reads back to the same float.
namespace {

constexpr std::string_view header = "lanternfig-preferences 1";
constexpr std::string_view closing = "end";

// Leaves no raw tab or line feed in the result, so the first tab of an entry line is the separator
// and a line feed ends the line. A key of a, tab, b becomes the four characters a\tb.
std::string Escape(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '\\': result += "\\\\"; break;
        case '\t': result += "\\t"; break;
        case '\n': result += "\\n"; break;
        case '\r': result += "\\r"; break;
        default: result += c;
        }
    }
    return result;
}

// Being noreturn, it lets callers dereference an optional right after the check that calls it.
[[noreturn]] void Malformed(std::size_t lineNumber, const std::string& what) {
    throw Vorlen::FormatError("line " + NumberText::Format(static_cast<std::int64_t>(lineNumber)) + ": " + what);
}

std::string Unescape(std::string_view text, std::size_t lineNumber) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\\') {
            result += c;
            continue;
        }
        // This increment moves on to the escaped character, and the loop's own increment then
        // passes it. The check stops a lone backslash at the end from reading beyond the text.
        if (++i == text.size()) {
            Malformed(lineNumber, "the text ends inside an escape");
        }
        switch (text[i]) {
        case '\\': result += '\\'; break;
        case 't': result += '\t'; break;
        case 'n': result += '\n'; break;
        case 'r': result += '\r'; break;
        default:
            Malformed(lineNumber, "unknown escape");
        }
    }
    return result;
}

} // namespace

std::string FilePreferenceStore::Serialize(const Entries& entries) {
    std::string text(header);
    text += '\n';
    for (const auto& [key, value] : entries) {
        if (const auto* s = std::get_if<std::string>(&value)) {
            text += "s " + Escape(key) + '\t' + Escape(*s);
        } else if (const auto* i = std::get_if<std::int32_t>(&value)) {
            text += "i " + Escape(key) + '\t' + NumberText::Format(static_cast<std::int64_t>(*i));
        } else {
            // The last branch takes whatever is neither text nor integer to be a float; std::get
            // throws if it is not. A further value type needs its own branch here and its own
            // letter in Parse.
            text += "f " + Escape(key) + '\t' + NumberText::Format(static_cast<double>(std::get<float>(value)));
        }
        text += '\n';
    }
    text += closing;
    text += '\n';
    return text;
}

MemoryPreferenceStore::Entries FilePreferenceStore::Parse(std::string_view text) {
    // Only "\n" separates lines: a carriage return inside a value is escaped, so a bare one is damage.
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // A final line feed adds no empty line, and a last line without one is still kept: "a\nb" and
    // "a\nb\n" both give two lines. Empty lines in between are kept and refused below.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // The whole line is compared, so a header with another version number is refused just like an
    // absent one.
    if (lines.empty() || lines.front() != header) {
        throw Vorlen::FormatError("the header line is missing");
    }
    Entries entries;
    bool closed = false;
    for (std::size_t n = 1; n < lines.size(); ++n) {
        std::string_view line = lines[n];
        std::size_t lineNumber = n + 1;
        if (closed) {
            Malformed(lineNumber, "text after the closing line");
        }
        if (line == closing) {
            closed = true;
            continue;
        }
        std::size_t tab = line.find('\t');
        if (line.size() < 2 || line[1] != ' ' || tab == std::string_view::npos) {
            Malformed(lineNumber, "not an entry");
        }
        // For "i volume\t80" the tab is at index 8, so the key is the 6 characters from index 2,
        // "volume", and the value text is "80".
        std::string key = Unescape(line.substr(2, tab - 2), lineNumber);
        std::string_view valueText = line.substr(tab + 1);
        switch (line[0]) {
        case 's':
            // Assigning by key means that a repeated key keeps the value of its last line,
            // whatever the types were.
            entries[key] = Unescape(valueText, lineNumber);
            break;
        case 'i': {
            std::optional<std::int32_t> value = NumberText::ParseInt32(valueText);
            if (!value) {
                Malformed(lineNumber, "not an integer");
            }
            entries[key] = *value;
            break;
        }
        case 'f': {
            std::optional<float> value = NumberText::ParseFloat(valueText);
            if (!value) {
                Malformed(lineNumber, "not a number");
            }
            entries[key] = *value;
            break;
        }
        default:
            Malformed(lineNumber, "unknown value type");
        }
    }
    if (!closed) {
        throw Vorlen::FormatError("the file ends before its closing line");
    }
    return entries;
}

FilePreferenceStore::FilePreferenceStore(std::filesystem::path folder, std::string fileName, Reporter reporter)
    : path(std::move(folder) / fileName) {
    std::error_code error;
    // Just a definite "does not exist" counts as a first run. If the check itself fails, the read
    // is still attempted, so that a failure there is reported instead of passing for a new
    // installation.
    if (!std::filesystem::exists(path, error) && !error) {
        return; // a first run: nothing stored yet
    }
    try {
        // Reading and parsing finish before Replace is called, so an exception from either leaves
        // no partly loaded entries behind.
        Replace(Parse(Vorlen::Utilities::Files::ReadAllText(path)));
    } catch (const std::exception& e) {
        loadProblem = std::string("The preferences file ") + path.string() +
                      " could not be read and is ignored; the settings start from their defaults (" +
                      e.what() + ").";
        if (reporter) {
            reporter(*loadProblem);
        } else {
            std::cerr << *loadProblem << std::endl;
        }
    }
}

void FilePreferenceStore::Save() {
    std::error_code error;
    // The error_code overload keeps a failure from throwing here; the write is attempted either
    // way.
    std::filesystem::create_directories(path.parent_path(), error);
    Vorlen::Utilities::Files::WriteAllText(path, Serialize(Snapshot()));
    // Comes last so that the base class does not go through its own save when serializing or
    // writing has thrown.
    MemoryPreferenceStore::Save();
}

} // namespace Platform
