/*
 * Runs the service inside a host program: construction starts it, and store or file system
 * failures are rethrown as LocalService::StorageError, which needs none of the service's headers.
 */
#include "lanternfig-service/LocalService.h"

#include "lanternfig-service/AccountStore.h"
#include "lanternfig-service/Service.h"

namespace Lanternfig::Service {

namespace {

std::unique_ptr<Service> Start(const std::filesystem::path& dataDirectory) {
    try {
        return StartLocalService(dataDirectory);
    } catch (const StoreError& e) {
        throw LocalService::StorageError(e.what());
    } catch (const std::filesystem::filesystem_error& e) {
        throw LocalService::StorageError(e.what());
    }
}

} // namespace

LocalService::LocalService(const std::filesystem::path& dataDirectory)
    : service(Start(dataDirectory)), baseAddress(service->BaseAddress()) {}

// Defined here because unique_ptr can only delete Service where that type is complete.
LocalService::~LocalService() = default;

void LocalService::Stop() {
    service->Stop();
}

} // namespace Lanternfig::Service
