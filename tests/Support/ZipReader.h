/*
 * Opens an archive read-only with libzip, reads each entry whole into memory and returns the names
 * as a list and the contents as a map. The list keeps archive order, which the sorted map cannot.
 */
#pragma once
// Reads a ZIP archive back for the tests: entry names in archive order with their contents.
#include <zip.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace TestSupport {

struct ZipEntries {
    std::vector<std::string> names;
    std::map<std::string, std::string> contents;
};

inline ZipEntries ReadZip(const std::filesystem::path& archive) {
    int error = 0;
    // ZIP_CHECKCONS adds consistency checks, so an archive whose headers disagree fails here.
    zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!zip) {
        throw std::runtime_error("cannot open " + archive.string() + " as a ZIP archive");
    }
    ZipEntries entries;
    zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat);
        std::string content(static_cast<std::size_t>(stat.size), '\0');
        zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
        zip_int64_t read = file ? zip_fread(file, content.data(), content.size()) : -1;
        if (file) {
            zip_fclose(file);
        }
        // A failed open counts as -1 and a short read gives fewer bytes, so both end here; an
        // empty entry passes with 0 of 0.
        if (read != static_cast<zip_int64_t>(content.size())) {
            zip_discard(zip);
            throw std::runtime_error("cannot read entry " + std::string(stat.name));
        }
        entries.names.push_back(stat.name);
        entries.contents[stat.name] = std::move(content);
    }
    zip_discard(zip);
    return entries;
}

} // namespace TestSupport
