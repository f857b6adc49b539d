#pragma once
// Exports of one measurement to several targets in one go (every target of the export list, for
// instance), spread over worker threads finer than one export at a time: every channel of every
// export is a task of its own, each export's files are packed by whichever worker finishes its
// last channel, and peaking fits that several targets share (same curve, limits, band count and
// rate) are computed once. Each export gives exactly the archive or text it gives on its own.
//
// Workers prefer the tasks of the earliest unfinished export, so exports finish roughly in order
// and only a few hold their filter sets in memory at any time.
#include "Lanternfig/Process/ExportArchive.h"

#include <cstddef>
#include <exception>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Lanternfig::Process {

struct ExportJob {
    // Target, mode, allowed peak and generic settings; `parallel` and `workers` are not read.
    ExportOptions options;
    // As for ExportArchive::Write: the main file's name, the folder the entry names are relative
    // to, the archive, and the stored measurement for the measurement-file target. Targets
    // entered by hand (TargetDevice::manual) write no archive: their text is the outcome.
    std::string name;
    std::filesystem::path tempFolder;
    std::filesystem::path archive;
    std::optional<std::filesystem::path> measurementFile;
};

struct ExportOutcome {
    // The text of a target entered by hand; empty for the others.
    std::string text;
    // What the export raised; null when it succeeded.
    std::exception_ptr error;
};

class ExportBatch {
public:
    // Runs every job on `workers` threads (0: one per core; this thread is one of them) and
    // returns their outcomes in job order. A failing job does not stop the others. The creator's
    // events are raised from the worker threads, the channels of different jobs interleaved. The
    // jobs' archives must be different files.
    static std::vector<ExportOutcome> Run(CustomFilterSet::FilterSetCreator& creator, std::span<const ExportJob> jobs,
                                          const Language::ILocale& language, int workers = 0);
};

} // namespace Lanternfig::Process
