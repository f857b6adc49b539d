#include "lanternfig-service/LocalService.h"

#include "lanternfig-service/Service.h"

namespace Lanternfig::Service {

LocalService::LocalService(const std::filesystem::path& dataDirectory)
    : service(StartLocalService(dataDirectory)), baseAddress(service->BaseAddress()) {}

LocalService::~LocalService() = default;

void LocalService::Stop() {
    service->Stop();
}

} // namespace Lanternfig::Service
