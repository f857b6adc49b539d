#pragma once
// The share sheet of tests: keeps every shared item with the file's bytes as they were when it was
// shared (a later export may replace the file), and shows nothing. Also the share service in force
// before the application installs one.
#include "Platform/IShareService.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace Platform {

class RecordingShareService : public IShareService {
public:
    struct Record {
        SharedItem item;
        // The file's content at the time it was shared; none when it could not be read.
        std::optional<std::vector<std::uint8_t>> bytes;
    };

    void Share(const SharedItem& item) override;

    std::vector<Record> Records() const;
    // The last shared item; none before anything was shared.
    std::optional<Record> Last() const;
    void Clear();

private:
    mutable std::mutex mutex;
    std::vector<Record> records;
};

} // namespace Platform
