#pragma once
// The calibration download of the maker's measurement microphones (UMIK-1 and UMIK-2): each
// microphone's own calibration, by its serial number, as calibration text (frequency and gain per
// line) from the maker's download endpoint.
//
// The host is a setting (the scene's, or a test's local server); the paths are the endpoint's own.
// A download blocks for at most the 5-second time-out.
#include "Vorlen/Roomcal/Equalization/Equalizer.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Lanternfig {

// No calibration came back: no connection, a time-out, a status other than 2xx, or an address
// the HTTP helper refuses.
class CalibrationDownloadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class UMIK {
public:
    static constexpr const char* DefaultDownloadHost = "https://www.minidsp.com";
    static constexpr int TimeoutSeconds = 5;
    // Serial numbers from this one on belong to UMIK-2 microphones.
    static constexpr int FirstUmik2SerialNumber = 8000000;

    // The calibration for sound arriving head-on (0°) or from the side (90°).
    // CalibrationDownloadError when the request gets no answer.
    static Vorlen::Roomcal::Equalization::Equalizer Get0DegCalibration(int serialNumber);
    static Vorlen::Roomcal::Equalization::Equalizer Get90DegCalibration(int serialNumber);

    // Scheme and host (and port), without a path: "https://www.minidsp.com",
    // "http://127.0.0.1:8080". A trailing "/" is dropped. Process-wide.
    static std::string DownloadHost();
    static void SetDownloadHost(std::string host);

    // "umikcal" below FirstUmik2SerialNumber, "umik2cal" from it on.
    static std::string FolderWord(int serialNumber);
    // "/scripts/umikcal/umik.php/7001234.txt" and "/scripts/umikcal/umik90.php/7001234_90deg.txt".
    static std::string Path0Deg(int serialNumber);
    static std::string Path90Deg(int serialNumber);

    // The serial number as typed into the serial-number field: every "-" removed, the rest read
    // as a 32-bit integer (white space around and a leading "+" allowed). None for letters, an
    // empty or dashes-only text, or a number beyond 32 bits: the screen's format error.
    static std::optional<int> ParseSerialNumber(std::string_view typed);

private:
    static Vorlen::Roomcal::Equalization::Equalizer Download(const std::string& path, int serialNumber);
};

} // namespace Lanternfig
