#pragma once
// Where the files of an export go. Every format builds each file's content whole and hands it to
// a sink: the file-system sink writes it atomically (temporary file, sync, rename), the memory
// sink keeps it, so tests and text previews can export without touching the disk.
#include "Vorlen/Format/BitDepth.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Vorlen::Format::FilterSet {

class ExportSink {
public:
    virtual ~ExportSink() = default;
    // Creates or replaces the file at `path` with `text` (UTF-8, written as is).
    virtual void WriteText(const std::filesystem::path& path, std::string_view text) = 0;
    virtual void WriteBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) = 0;
    // Creates or replaces the file at `path` with a WAVE file of the interleaved `samples`
    // (RIFFWaveWriter, no speaker mask). By default the file is encoded in memory and handed to
    // WriteBytes; the file-system sink streams it into the file instead.
    virtual void WriteWave(const std::filesystem::path& path, std::span<const float> samples, int channelCount,
                           int sampleRate, BitDepth bits);
};

// Writes each file through Files::WriteAllText / WriteAllBytes: a failure raises IOError with the
// path in the message and leaves the files written before it in place.
class FileExportSink final : public ExportSink {
public:
    void WriteText(const std::filesystem::path& path, std::string_view text) override;
    void WriteBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) override;
    // RIFFWaveWriter's path form: streamed through its buffer into a temporary file that replaces
    // `path` when complete.
    void WriteWave(const std::filesystem::path& path, std::span<const float> samples, int channelCount, int sampleRate,
                   BitDepth bits) override;
};

// Keeps every file in memory, in the order written; writing a path again replaces its content
// and keeps its first position.
class MemoryExportSink final : public ExportSink {
public:
    void WriteText(const std::filesystem::path& path, std::string_view text) override;
    void WriteBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) override;

    // The paths in the order they were first written.
    const std::vector<std::filesystem::path>& Paths() const { return order; }
    bool Contains(const std::filesystem::path& path) const { return files.contains(path); }
    // The content of a written file; std::out_of_range for a path never written.
    const std::string& Content(const std::filesystem::path& path) const;
    std::size_t Count() const { return order.size(); }

private:
    std::map<std::filesystem::path, std::string> files;
    std::vector<std::filesystem::path> order;
};

} // namespace Vorlen::Format::FilterSet
