#include "Platform/PngFile.h"

#include "Vorlen/Utilities/Files.h"

#include <stb_image_write.h>
#include <stdexcept>

namespace Platform {

std::vector<std::uint8_t> PngFile::Encode(const Bitmap& bitmap) {
    if (bitmap.Empty()) {
        throw std::invalid_argument("bitmap: an empty picture has no PNG form");
    }
    std::vector<std::uint8_t> out;
    auto sink = [](void* context, void* data, int size) {
        auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
        auto* begin = static_cast<std::uint8_t*>(data);
        bytes->insert(bytes->end(), begin, begin + size);
    };
    int ok = stbi_write_png_to_func(sink, &out, bitmap.Width(), bitmap.Height(), 4, bitmap.Bytes().data(),
                                    bitmap.Width() * 4);
    if (!ok) {
        throw std::runtime_error("the picture could not be encoded as PNG");
    }
    return out;
}

void PngFile::Write(const Bitmap& bitmap, const std::filesystem::path& path) {
    Vorlen::Utilities::Files::WriteAllBytes(path, Encode(bitmap));
}

} // namespace Platform
