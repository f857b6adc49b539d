/*
 * Provides what the filter set formats share: the export entry points, channel lookup and labels,
 * delay handling, the root file's text and file naming. Export checks the channel values first and
 * then hands over to the format's ExportFiles, which sends its files to the sink. A format that
 * wants a root file calls CreateRootFile, and RootFileText gathers the delays from the records and
 * further lines from RootFileExtension.
 */
#include "Vorlen/Format/FilterSet/FilterSet.h"

#include "Vorlen/Errors.h"
#include "Vorlen/Utilities/Files.h"
#include "Vorlen/Utilities/NumberText.h"

namespace Vorlen::Format::FilterSet {

namespace NumberText = Utilities::NumberText;

void FilterSet::Export(const std::filesystem::path& path) {
    FileExportSink sink;
    Export(path, sink);
}

void FilterSet::Export(const std::filesystem::path& path, ExportSink& sink) {
    // Runs before any file is written, so a set with an unusable value leaves no partial export.
    RequireFiniteValues();
    ExportFiles(path, sink);
}

void FilterSet::RequireFiniteValues() const {
    for (int i = 0; i < ChannelCount(); ++i) {
        // Each record reports its own offending value, if it has one; the first channel that does
        // ends the check.
        if (std::optional<std::string> found = channels[static_cast<std::size_t>(i)]->NonFiniteValue()) {
            throw InvalidOperationError("The filter set cannot be exported: channel " + GetLabel(i) +
                                        " holds a value that is not a finite number (" + *found + ").");
        }
    }
}

std::string FilterSet::GetLabel(int channel) const {
    const ChannelData& record = GetChannel(channel);
    // A name that is present is used even if it is empty. Only a missing one falls back to the
    // 1-based label, so index 0 becomes "CH1".
    if (record.name) {
        return *record.name;
    }
    return "CH" + NumberText::Format(static_cast<std::int64_t>(channel) + 1);
}

void FilterSet::RootFileExtension(int channel, std::string& result) const {
    (void)channel;
    (void)result;
}

double FilterSet::GetDelay(int channel) const {
    // The floating-point 1000.0 keeps fractions of a millisecond: 480 samples at 48000 Hz are 10
    // ms.
    return GetChannel(channel).delaySamples * 1000.0 / sampleRate;
}

void FilterSet::OverrideDelay(int channel, int delay) {
    GetChannel(channel).delaySamples = delay;
}

std::optional<std::string> FilterSet::RootFileText(const std::filesystem::path& path,
                                                   std::string_view filterFileExtension) const {
    // Each channel block starts with a line end: the first one ends the instruction line, the
    // others leave an empty line between the blocks.
    std::string buffer;
    bool anyDelay = false;
    bool anyExtension = false;
    for (int i = 0; i < ChannelCount(); ++i) {
        buffer += "\nChannel: ";
        buffer += GetLabel(i);
        buffer += '\n';
        if (GetChannel(i).delaySamples != 0) {
            buffer += "Delay: " + NumberText::Format(GetDelay(i), "0.0 ms", Utilities::Culture::Current()) + "\n";
            anyDelay = true;
        }
        // The size is taken after the delay line, so only text added by RootFileExtension counts
        // as an extension.
        const std::size_t before = buffer.size();
        RootFileExtension(i, buffer);
        anyExtension = anyExtension || buffer.size() != before;
    }
    // With neither delays nor extra lines there is nothing to set by hand, and CreateRootFile then
    // writes no file.
    if (!anyDelay && !anyExtension) {
        return std::nullopt;
    }
    // The opening line depends on flags known only after the loop, which is why the channel blocks
    // are collected separately and appended last.
    std::string text = anyDelay ? "Set up levels and delays by this file. Load \"" : "Set up levels by this file. Load \"";
    text += BaseName(path);
    text += " <channel>.";
    text += filterFileExtension;
    text += "\" files as EQ.";
    text += buffer;
    return text;
}

void FilterSet::CreateRootFile(const std::filesystem::path& path, std::string_view filterFileExtension) const {
    FileExportSink sink;
    CreateRootFile(path, filterFileExtension, sink);
}

void FilterSet::CreateRootFile(const std::filesystem::path& path, std::string_view filterFileExtension,
                               ExportSink& sink) const {
    if (auto text = RootFileText(path, filterFileExtension)) {
        sink.WriteText(path, *text);
    }
}

int FilterSet::IndexOf(Channels::ReferenceChannel position) const {
    for (std::size_t i = 0; i < channels.size(); ++i) {
        // With duplicate positions the lowest index wins.
        if (channels[i]->reference == position) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::size_t FilterSet::CheckedIndex(int channel) const {
    // Both bounds are tested while the index is still signed, so the cast below cannot wrap a
    // negative value.
    if (channel < 0 || channel >= ChannelCount()) {
        throw std::out_of_range("channel: " + NumberText::Format(static_cast<std::int64_t>(channel)) +
                                " is not a channel of the filter set");
    }
    return static_cast<std::size_t>(channel);
}

std::string FilterSet::BaseName(const std::filesystem::path& path) {
    const std::string fileName = path.filename().string();
    const std::size_t dot = fileName.rfind('.');
    // Only the last extension is removed: "room.v2.txt" gives "room.v2", and a name without a dot
    // is kept whole.
    return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

std::filesystem::path FilterSet::CompanionPath(const std::filesystem::path& path, std::string_view fileName) {
    // Uses the directory of the export path, so companion files land beside the file the user
    // chose.
    return Utilities::Files::ChildPath(path.parent_path(), fileName);
}

} // namespace Vorlen::Format::FilterSet
