// lanternfig info: what a measurement file holds, channel by channel.
#include "CommandRegistry.h"
#include "MeasurementInput.h"
#include "Lanternfig/Language/Locale.h"
#include "Lanternfig/MeasurementFile.h"
#include "Lanternfig/Models/Layout.h"
#include "Vorlen/Utilities/NumberText.h"
#include "lanternfig/CommandLine/ArgumentParser.h"

#include <algorithm>
#include <filesystem>

namespace Lanternfig::App {

namespace {

using CommandLine::ArgumentParser;
namespace NumberText = Vorlen::Utilities::NumberText;

constexpr const char* name = "info";
constexpr const char* summary = "Show the channels of a measurement file.";

// The positional's label doubles as its key: Run fetches the path with given.Get and the same
// string.
ArgumentParser Parser() {
    ArgumentParser parser(std::string("lanternfig ") + name, summary);
    parser.Description(
        "Lists the channel records in layout order: the channel's name, the band counts of its near-field and\n"
        "main listening position (MLP) curves as stored, and whether it was measured with a microphone\n"
        "calibration and is an upward-firing loudspeaker.");
    parser.Positional("FILE.lfm", "The measurement file to read.");
    return parser;
}

// Display width of UTF-8 text (code points; the names are in scripts without wide characters).
std::size_t Width(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        // UTF-8 continuation bytes have the form 10xxxxxx, so only the first byte of each code
        // point is counted. "é" is C3 A9: C3 masks to C0 and counts, A9 masks to 80 and does not,
        // giving width 1.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string Pad(const std::string& text, std::size_t width) {
    // Text wider than the column is returned uncut. The comparison comes before the subtraction
    // because both values are unsigned and the difference would wrap to a huge count.
    std::size_t used = Width(text);
    return text + std::string(width > used ? width - used : 0, ' ');
}

std::string Count(std::size_t n) {
    return NumberText::Format(static_cast<std::uint64_t>(n));
}

int Run(const std::vector<std::string>& arguments, Console& console) {
    ArgumentParser parser = Parser();
    CommandLine::Arguments given = parser.Parse(arguments);
    if (given.HelpRequested()) {
        console.out << parser.Help();
        return 0;
    }
    const std::string& file = given.Get("FILE.lfm");
    const std::optional<MeasurementFile::Contents> contents = ReadMeasurementContents(file);
    // The loop below reads records[i] and contents->Records[i] side by side, so the generators
    // must keep the stored records' order and number.
    std::vector<TargetCurveGenerator> records = MeasurementFile::ToGenerators(*contents);

    const Language::Locale& texts = Language::Locale::Active();
    struct Row {
        std::string number, channel, nearField, mlp, calibrated, upfiring;
    };
    // The headings are an ordinary first row, so they take part in the width calculation and are
    // printed by the same loop.
    std::vector<Row> rows = {{"#", "Channel", "Near field", "MLP", "Calibrated", "Upfiring"}};
    for (std::size_t i = 0; i < records.size(); ++i) {
        const MeasurementFile::Record& stored = contents->Records[i];
        // The printed number starts at 1, while the layout lookup gets the zero-based index.
        rows.push_back({Count(i + 1), Models::Layout::GetDisplayName(stored.Channel, static_cast<int>(i), texts),
                        Count(stored.NearField.Bands().size()), Count(stored.MainListeningPoint.Bands().size()),
                        records[i].Calibrated() ? "yes" : "no", records[i].Upfiring() ? "yes" : "no"});
    }
    // Starts at zero and grows to the widest cell. A new column needs a change in Row, this array,
    // the cells list, the loop bound and the print statement together.
    std::size_t widths[6] = {};
    for (const Row& row : rows) {
        const std::string* cells[] = {&row.number, &row.channel, &row.nearField, &row.mlp, &row.calibrated, &row.upfiring};
        for (std::size_t c = 0; c < 6; ++c) {
            // With the heading "Channel" (7) and a longest name of 12 code points, the second
            // column becomes 12 wide.
            widths[c] = std::max(widths[c], Width(*cells[c]));
        }
    }

    console.out << file << ": " << Count(records.size()) << (records.size() == 1 ? " channel" : " channels") << "\n";
    // Tests the records rather than the rows, which always hold the heading; an empty file prints
    // just "0 channels".
    if (!records.empty()) {
        for (const Row& row : rows) {
            // The last column is left unpadded, so lines carry no trailing spaces.
            console.out << "  " << Pad(row.number, widths[0]) << "  " << Pad(row.channel, widths[1]) << "  "
                        << Pad(row.nearField, widths[2]) << "  " << Pad(row.mlp, widths[3]) << "  "
                        << Pad(row.calibrated, widths[4]) << "  " << row.upfiring << "\n";
        }
    }
    // At most one notice is printed. It tells the reader that a "no" in the table can mean the
    // flag was not stored.
    if (!contents->HasCalibratedFlags) {
        console.out << "The file ends after the channel records (an older file): no channel counts as calibrated or "
                       "upfiring.\n";
    } else if (!contents->Upfirings) {
        console.out << "The file ends after the calibrated flags (an older file): no channel counts as upfiring.\n";
    }
    return 0;
}

const CommandRegistration registration({name, summary, &Run});

} // namespace

} // namespace Lanternfig::App
