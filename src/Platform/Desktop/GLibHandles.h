#pragma once
// Owning handles for the GLib objects the desktop backends hold, so every early return releases
// what it took.
#include <gio/gio.h>

#include <memory>
#include <string>

namespace Platform::Desktop {

struct GObjectRelease {
    void operator()(gpointer object) const {
        if (object) {
            g_object_unref(object);
        }
    }
};
template <typename T>
using GObjectHandle = std::unique_ptr<T, GObjectRelease>;

struct GErrorRelease {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorHandle = std::unique_ptr<GError, GErrorRelease>;

struct GVariantRelease {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};
using VariantHandle = std::unique_ptr<GVariant, GVariantRelease>;

struct GHashTableRelease {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using HashTableHandle = std::unique_ptr<GHashTable, GHashTableRelease>;

struct GFreeRelease {
    void operator()(gpointer memory) const { g_free(memory); }
};
using GStringHandle = std::unique_ptr<gchar, GFreeRelease>;

struct GMainContextRelease {
    void operator()(GMainContext* context) const { g_main_context_unref(context); }
};
using MainContextHandle = std::unique_ptr<GMainContext, GMainContextRelease>;

// "domain/code: message" of an error, for logs and Problem() texts.
inline std::string Describe(const GError* error) {
    if (!error) {
        return "unknown error";
    }
    return std::string(g_quark_to_string(error->domain)) + "/" + std::to_string(error->code) + ": " + error->message;
}

} // namespace Platform::Desktop
