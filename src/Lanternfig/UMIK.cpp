/*
 * Fetches a microphone's calibration text over HTTP and turns it into an Equalizer. The serial
 * number picks the folder, the folder and the angle make the path, and Download joins that path to
 * the process-wide host, which a mutex guards. ParseSerialNumber is a separate step that turns
 * typed text into the number the others take.
 */
#include "Lanternfig/UMIK.h"

#include "Orvik/WPF/HTTP.h"
#include "Vorlen/Roomcal/Equalization/EQGenerator.h"
#include "Vorlen/Utilities/NumberTextParsing.h"

#include <mutex>

namespace Lanternfig {

namespace {

std::mutex hostMutex;

// The static is built at the first call, so it does not depend on the initialisation order of
// other source files. Callers must hold hostMutex for as long as they use the reference.
std::string& HostSlot() {
    static std::string host = UMIK::DefaultDownloadHost;
    return host;
}

} // namespace

std::string UMIK::DownloadHost() {
    std::lock_guard lock(hostMutex);
    return HostSlot();
}

void UMIK::SetDownloadHost(std::string host) {
    // The paths begin with "/", so a kept one would be doubled; "host//" becomes "host".
    while (!host.empty() && host.back() == '/') {
        host.pop_back();
    }
    std::lock_guard lock(hostMutex);
    HostSlot() = std::move(host);
}

std::string UMIK::FolderWord(int serialNumber) {
    return serialNumber < FirstUmik2SerialNumber ? "umikcal" : "umik2cal";
}

std::string UMIK::Path0Deg(int serialNumber) {
    return "/scripts/" + FolderWord(serialNumber) + "/umik.php/" + std::to_string(serialNumber) + ".txt";
}

std::string UMIK::Path90Deg(int serialNumber) {
    return "/scripts/" + FolderWord(serialNumber) + "/umik90.php/" + std::to_string(serialNumber) + "_90deg.txt";
}

Vorlen::Roomcal::Equalization::Equalizer UMIK::Get0DegCalibration(int serialNumber) {
    return Download(Path0Deg(serialNumber), serialNumber);
}

Vorlen::Roomcal::Equalization::Equalizer UMIK::Get90DegCalibration(int serialNumber) {
    return Download(Path90Deg(serialNumber), serialNumber);
}

Vorlen::Roomcal::Equalization::Equalizer UMIK::Download(const std::string& path, int serialNumber) {
    std::optional<std::string> answer;
    try {
        answer = Orvik::WPF::HTTP::GET(DownloadHost() + path, TimeoutSeconds);
    } catch (const std::exception& e) {
        throw CalibrationDownloadError("The calibration of microphone " + std::to_string(serialNumber) +
                                       " could not be requested: " + e.what());
    }
    if (!answer) {
        throw CalibrationDownloadError("The calibration of microphone " + std::to_string(serialNumber) +
                                       " could not be downloaded.");
    }
    // Parsing stands outside the try, so an exception from it reaches the caller unchanged and not
    // as a CalibrationDownloadError.
    return Vorlen::Roomcal::Equalization::EQGenerator::FromCalibration(std::string_view(*answer));
}

std::optional<int> UMIK::ParseSerialNumber(std::string_view typed) {
    std::string digits;
    digits.reserve(typed.size());
    // Dashes go wherever they stand: "700-1234" gives 7001234, and "-5" gives 5, not a negative
    // number.
    for (char c : typed) {
        if (c != '-') {
            digits += c;
        }
    }
    return Vorlen::Utilities::NumberText::ParseInt32(digits);
}

} // namespace Lanternfig
