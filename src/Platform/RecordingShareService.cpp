/*
 * Reads each shared file at once and appends the item with its bytes to a list behind a mutex; the
 * readers return copies, which a later Clear() does not affect.
 */
#include "Platform/RecordingShareService.h"

#include "Vorlen/Utilities/Files.h"

#include <stdexcept>

namespace Platform {

void RecordingShareService::Share(const SharedItem& item) {
    Record record{item, std::nullopt};
    try {
        // Read before the lock is taken, so slow disk access does not block readers. An empty file
        // gives an empty vector, unlike an unreadable one.
        record.bytes = Vorlen::Utilities::Files::ReadAllBytes(item.file);
    } catch (const std::exception&) {
        // A missing or unreadable file is what the test wants to see: no bytes.
    }
    std::lock_guard lock(mutex);
    records.push_back(std::move(record));
}

std::vector<RecordingShareService::Record> RecordingShareService::Records() const {
    std::lock_guard lock(mutex);
    return records;
}

std::optional<RecordingShareService::Record> RecordingShareService::Last() const {
    std::lock_guard lock(mutex);
    if (records.empty()) {
        return std::nullopt;
    }
    return records.back();
}

void RecordingShareService::Clear() {
    std::lock_guard lock(mutex);
    records.clear();
}

} // namespace Platform
