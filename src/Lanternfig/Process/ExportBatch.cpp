#include "Lanternfig/Process/ExportBatch.h"

#include "Lanternfig/CustomFilterSet/FitCache.h"
#include "Vorlen/Errors.h"
#include "Vorlen/Utilities/Files.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

namespace Lanternfig::Process {

namespace {

namespace Files = Vorlen::Utilities::Files;
namespace fs = std::filesystem;
using CustomFilterSet::FilterSetCreator;

// The steps of one export, in the order they run.
enum class Step { Begin, Filter, Combine, Align, Write };

struct Task {
    std::size_t job = 0;
    Step step = Step::Begin;
    int channel = 0;
    // The earliest job first: its tasks are taken before those of any later job.
    bool operator<(const Task& other) const {
        return std::tie(job, step, channel) < std::tie(other.job, other.step, other.channel);
    }
};

// One export in progress.
struct JobState {
    std::unique_ptr<FilterSetCreator::Preparation> preparation;
    // Channels of the current step still running.
    std::atomic<int> remaining{0};
    // Errors of the current step's channels: as in a single export, the lowest failing channel's
    // is the one raised.
    std::vector<std::exception_ptr> channelErrors;
    // Set by the task that ends the job (its last, or a failing one).
    bool done = false;
};

class Scheduler {
public:
    Scheduler(FilterSetCreator& creator, std::span<const ExportJob> jobs, const Language::ILocale& language, int workers)
        : creator(creator), jobs(jobs), language(language), states(jobs.size()), outcomes(jobs.size()) {
        const int channels = std::max(1, static_cast<int>(creator.RoomCurves().size()));
        maxBegun = 3 + workers / channels;
        for (std::size_t j = 0; j < jobs.size(); ++j) {
            queue.insert({j, Step::Begin, 0});
        }
    }

    void Work() {
        std::unique_lock lock(mutex);
        for (;;) {
            auto task = queue.end();
            changed.wait(lock, [&] {
                task = Next();
                return task != queue.end() || running == 0;
            });
            if (task == queue.end()) {
                // Nothing to run and nothing running that could make more: done.
                changed.notify_all();
                return;
            }
            const Task current = *task;
            queue.erase(task);
            ++running;
            writing += current.step == Step::Write;
            begun += current.step == Step::Begin;
            lock.unlock();
            std::vector<Task> next = Run(current);
            const bool ended = states[current.job].done;
            lock.lock();
            queue.insert(next.begin(), next.end());
            --running;
            writing -= current.step == Step::Write;
            begun -= ended;
            changed.notify_all();
        }
    }

    std::vector<ExportOutcome> Outcomes() { return std::move(outcomes); }

private:
    // The first queued task that may start. Memory bounds it: one export writes its files at a
    // time, since the files and the archive of a large export are its largest use of memory (a
    // write ready while another runs waits while the other tasks go on), and a new export begins
    // only while few are unfinished, enough to keep every worker busy between the last channels
    // of one export and the first of the next.
    std::set<Task>::iterator Next() {
        for (auto it = queue.begin(); it != queue.end(); ++it) {
            if (it->step == Step::Write ? writing == 0 : it->step != Step::Begin || begun < maxBegun) {
                return it;
            }
        }
        return queue.end();
    }

    // Runs one task; returns the tasks it makes ready.
    std::vector<Task> Run(const Task& task) {
        const std::size_t j = task.job;
        JobState& state = states[j];
        try {
            switch (task.step) {
            case Step::Begin: return Begin(j);
            case Step::Filter:
            case Step::Align: return Channel(task);
            case Step::Combine: return Combine(j);
            case Step::Write:
                Write(j);
                state.done = true;
                return {};
            }
        } catch (...) {
            // Begin, Combine and Write fail the job at once.
            state.preparation.reset();
            outcomes[j].error = std::current_exception();
            state.done = true;
        }
        return {};
    }

    std::vector<Task> Begin(std::size_t j) {
        const ExportJob& job = jobs[j];
        const TargetDevice& target = job.options.target;
        if (target.lfTarget == LanternfigTarget::LFM) {
            // Nothing to compute: the stored measurement is the file.
            Vorlen::Format::FilterSet::MemoryExportSink files;
            fs::path mainFile = Files::ChildPath(job.tempFolder, ExportArchive::MainFileName(target, job.name));
            if (!job.measurementFile) {
                throw Vorlen::InvalidOperationError(
                    "The measurement is not stored in a file, so it cannot be exported as one.");
            }
            files.WriteBytes(mainFile, Files::ReadAllBytes(*job.measurementFile));
            ExportArchive::Pack(files, job.tempFolder, job.archive);
            states[j].done = true;
            return {};
        }
        if (!target.manual) {
            // A name that is not a plain file name fails before any work.
            Files::ChildPath(job.tempFolder, ExportArchive::MainFileName(target, job.name));
        }
        JobState& state = states[j];
        state.preparation = std::make_unique<FilterSetCreator::Preparation>(
            creator, target, job.options.mode, job.options.allowedPeak, job.options.generic, language, &fits);
        const int channels = state.preparation->Channels();
        if (channels == 0) {
            return {{j, Step::Combine, 0}};
        }
        return Spread(j, Step::Filter, channels);
    }

    std::vector<Task> Spread(std::size_t j, Step step, int channels) {
        JobState& state = states[j];
        state.channelErrors.assign(static_cast<std::size_t>(channels), nullptr);
        state.remaining = channels;
        std::vector<Task> tasks;
        for (int i = 0; i < channels; ++i) {
            tasks.push_back({j, step, i});
        }
        return tasks;
    }

    std::vector<Task> Channel(const Task& task) {
        JobState& state = states[task.job];
        try {
            if (task.step == Step::Filter) {
                state.preparation->Filter(task.channel);
            } else {
                state.preparation->Align(task.channel);
            }
        } catch (...) {
            state.channelErrors[static_cast<std::size_t>(task.channel)] = std::current_exception();
        }
        if (--state.remaining > 0) {
            return {};
        }
        // The last channel of the step: every other channel's work is visible here (the counter's
        // decrements are ordered).
        for (const std::exception_ptr& error : state.channelErrors) {
            if (error) {
                std::rethrow_exception(error);
            }
        }
        return {{task.job, task.step == Step::Filter ? Step::Combine : Step::Write, 0}};
    }

    std::vector<Task> Combine(std::size_t j) {
        JobState& state = states[j];
        state.preparation->Combine();
        const int channels = state.preparation->Channels();
        if (channels == 0) {
            return {{j, Step::Write, 0}};
        }
        return Spread(j, Step::Align, channels);
    }

    void Write(std::size_t j) {
        const ExportJob& job = jobs[j];
        std::unique_ptr<FilterSetCreator::FilterSet> set = states[j].preparation->Finish();
        states[j].preparation.reset();
        if (job.options.target.manual) {
            outcomes[j].text = FilterSetCreator::ExportText(*set);
            return;
        }
        Vorlen::Format::FilterSet::MemoryExportSink files;
        set->Export(Files::ChildPath(job.tempFolder, ExportArchive::MainFileName(job.options.target, job.name)), files);
        set.reset();
        ExportArchive::Pack(files, job.tempFolder, job.archive);
    }

    FilterSetCreator& creator;
    std::span<const ExportJob> jobs;
    const Language::ILocale& language;
    CustomFilterSet::FitCache fits;
    std::vector<JobState> states;
    std::vector<ExportOutcome> outcomes;

    std::mutex mutex;
    std::condition_variable changed;
    std::set<Task> queue;
    int running = 0;
    int writing = 0;
    // Exports begun and not yet ended, and how many may be.
    int begun = 0;
    int maxBegun = 0;
};

} // namespace

std::vector<ExportOutcome> ExportBatch::Run(FilterSetCreator& creator, std::span<const ExportJob> jobs,
                                            const Language::ILocale& language, int workers) {
    if (workers <= 0) {
        workers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    }
    Scheduler scheduler(creator, jobs, language, workers);
    std::vector<std::thread> threads;
    try {
        for (int t = 1; t < workers; ++t) {
            threads.emplace_back([&scheduler] { scheduler.Work(); });
        }
    } catch (...) {
        // No more threads to be had: the ones started and this one share the work.
    }
    scheduler.Work();
    for (std::thread& thread : threads) {
        thread.join();
    }
    return scheduler.Outcomes();
}

} // namespace Lanternfig::Process
