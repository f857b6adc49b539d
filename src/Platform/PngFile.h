#pragma once
// PNG files of bitmaps: screenshots, shared graph images.
#include "Platform/Bitmap.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace Platform {

class PngFile {
public:
    // The PNG bytes; std::invalid_argument for an empty bitmap.
    static std::vector<std::uint8_t> Encode(const Bitmap& bitmap);
    // Writes through a temporary file and a rename; Vorlen::IOError naming the path on failure.
    static void Write(const Bitmap& bitmap, const std::filesystem::path& path);
};

} // namespace Platform
