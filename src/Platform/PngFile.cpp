/*
 * Turns a bitmap into PNG bytes in memory and then writes them to disk. Write encodes before it
 * touches the file system, so a picture that cannot be encoded leaves an existing file as it was.
 */
#include "Platform/PngFile.h"

#include "Vorlen/Errors.h"
#include "Vorlen/Utilities/Files.h"

#include <stb_image_write.h>
#include <stdexcept>

namespace Platform {

std::vector<std::uint8_t> PngFile::Encode(const Bitmap& bitmap) {
    if (bitmap.Empty()) {
        throw std::invalid_argument("bitmap: an empty picture has no PNG form");
    }
    std::vector<std::uint8_t> out;
    // Captures nothing, so it converts to the plain function pointer stb expects; the output
    // vector travels through the context pointer. Each call appends, since the data may arrive in
    // several pieces.
    auto sink = [](void* context, void* data, int size) {
        auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
        auto* begin = static_cast<std::uint8_t*>(data);
        bytes->insert(bytes->end(), begin, begin + size);
    };
    // Four bytes per pixel and no padding between rows, hence a stride of width * 4.
    int ok = stbi_write_png_to_func(sink, &out, bitmap.Width(), bitmap.Height(), 4, bitmap.Bytes().data(),
                                    bitmap.Width() * 4);
    if (!ok) {
        throw std::runtime_error("the picture could not be encoded as PNG");
    }
    return out;
}

void PngFile::Write(const Bitmap& bitmap, const std::filesystem::path& path) {
    std::vector<std::uint8_t> bytes = Encode(bitmap);
    // The message names the file the user asked for, not the temporary file beside it.
    std::filesystem::path folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    // With the error code overload a failed query does not throw; it counts as a missing folder.
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        throw Vorlen::IOError("The picture cannot be written to " + path.string() + ": the folder " + folder.string() +
                              " does not exist.");
    }
    try {
        Vorlen::Utilities::Files::WriteAllBytes(path, bytes);
    } catch (const Vorlen::IOError& e) {
        throw Vorlen::IOError("The picture cannot be written to " + path.string() + " (" + e.what() + ")");
    }
}

} // namespace Platform
