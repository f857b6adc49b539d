/*
 * Delivers finished file contents either to disk or to an in-memory map. The disk sink passes
 * text, bytes and waves to the file helpers and rewords their IOError. A sink that does not
 * override WriteWave, such as the memory sink, gets the wave encoded into a string and passed on
 * through its own WriteBytes.
 */
#include "Vorlen/Format/FilterSet/ExportSink.h"

#include "Vorlen/Errors.h"
#include "Vorlen/Utilities/BinaryWriter.h"
#include "Vorlen/Format/RIFFWaveWriter.h"
#include "Vorlen/Utilities/Files.h"

#include <sstream>
#include <stdexcept>

namespace Vorlen::Format::FilterSet {

namespace Files = Utilities::Files;

namespace {

// The file helpers name the temporary file they failed on; the user needs the file they asked for.
template <class Write>
void Writing(const std::filesystem::path& path, Write&& write) {
    // Only IOError is reworded, with the original message kept at the end; other exceptions pass
    // through unchanged.
    try {
        write();
    } catch (const IOError& error) {
        throw IOError("Could not write \"" + path.string() + "\": " + error.what());
    }
}

} // namespace

void FileExportSink::WriteText(const std::filesystem::path& path, std::string_view text) {
    Writing(path, [&] { Files::WriteAllText(path, text); });
}

void FileExportSink::WriteBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    Writing(path, [&] { Files::WriteAllBytes(path, bytes); });
}

void ExportSink::WriteWave(const std::filesystem::path& path, std::span<const float> samples, int channelCount,
                           int sampleRate, BitDepth bits) {
    std::stringstream stream(std::ios::in | std::ios::out | std::ios::binary);
    {
        // The inner block destroys the writer before the stream is read, so anything it still
        // writes on destruction is included.
        RIFFWaveWriter writer(Utilities::BinaryWriter(stream), channelCount, 0, sampleRate, bits);
        writer.Write(samples);
    }
    // Kept in a named variable because the span below only points into it.
    const std::string bytes = stream.str();
    WriteBytes(path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void FileExportSink::WriteWave(const std::filesystem::path& path, std::span<const float> samples, int channelCount,
                               int sampleRate, BitDepth bits) {
    Writing(path, [&] { RIFFWaveWriter::Write(path, samples, channelCount, sampleRate, bits); });
}

void MemoryExportSink::WriteText(const std::filesystem::path& path, std::string_view text) {
    auto [it, inserted] = files.insert_or_assign(path, std::string(text));
    (void)it;
    // A replaced path is already listed, so skipping it keeps the list free of duplicates and its
    // size equal to the map's.
    if (inserted) {
        order.push_back(path);
    }
}

void MemoryExportSink::WriteBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    // The view carries its length, so zero bytes inside binary content are kept.
    WriteText(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

const std::string& MemoryExportSink::Content(const std::filesystem::path& path) const {
    auto it = files.find(path);
    if (it == files.end()) {
        throw std::out_of_range("path: no file was written at " + path.string());
    }
    // The reference stays valid while other paths are written, but writing this path again changes
    // the text behind it.
    return it->second;
}

} // namespace Vorlen::Format::FilterSet
