/*
 * Connects to the desktop keyring once, in the constructor, and keeps the connection only if that
 * worked. Store, Read and Clear then follow one pattern: take the mutex, give up quietly if there
 * is no connection or a problem is recorded, build the lookup attributes, and run one blocking
 * libsecret call through Limited. A failure text from Limited goes to MarkUnavailable, and the
 * recorded problem turns later operations into no-ops. No code here clears that problem, so a new
 * store object is needed to try again.
 */
#include "Platform/Desktop/SecretServiceStore.h"

#include "Platform/Desktop/CancelAfter.h"
#include "Platform/Desktop/GLibHandles.h"

#include <libsecret/secret.h>

#include <iostream>

namespace Platform::Desktop {

namespace {

// Items are found by the application and the entry's name; the schema name lets the keyring's
// manager show them as this application's.
const SecretSchema& Schema() {
    // Built once, on first use, and handed to libsecret by reference on each call, so it has to
    // outlive them all.
    static const SecretSchema schema = [] {
        // The value-initialisation matters: libsecret reads the attribute list up to the first
        // entry with a null name, which here is the zeroed third one.
        SecretSchema s{};
        s.name = "org.lanternfig.Credentials";
        // With no flags set, libsecret matches the schema name in searches as well, so changing
        // the name would leave items stored earlier unfound.
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"application", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"name", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return schema;
}

// The keys are literals and get no free function, while the values are copies the table frees
// itself. The name is copied by length because a string_view need not end in a NUL.
HashTableHandle Attributes(const std::string& application, std::string_view name) {
    HashTableHandle table(g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, g_free));
    g_hash_table_insert(table.get(), const_cast<char*>("application"), g_strdup(application.c_str()));
    g_hash_table_insert(table.get(), const_cast<char*>("name"), g_strndup(name.data(), name.size()));
    return table;
}

struct SecretValueRelease {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using SecretValueHandle = std::unique_ptr<SecretValue, SecretValueRelease>;

// Runs one blocking call under the time limit and gives its error, or none.
template <typename Call>
std::optional<std::string> Limited(std::chrono::milliseconds limit, const char* what, Call call) {
    // A fresh cancellable for each call, since a cancelled one would make the next call fail at
    // once.
    GObjectHandle<GCancellable> cancellable(g_cancellable_new());
    GError* raw = nullptr;
    bool fired = false;
    {
        // The inner block limits the watch to the duration of the call, and its flag has to be
        // read before it goes out of scope.
        CancelAfter watch(cancellable.get(), limit);
        call(cancellable.get(), &raw);
        fired = watch.Fired();
    }
    ErrorHandle error(raw);
    // The error decides, not the timer: a call that succeeded just as the limit passed still
    // counts as a success.
    if (!error) {
        return std::nullopt;
    }
    // A call cut off by the limit would otherwise report only a cancellation. With the default
    // limit the text reads "storing a secret: no answer within 20000 ms (a locked keyring?)".
    if (fired) {
        return std::string(what) + ": no answer within " + std::to_string(limit.count()) + " ms (a locked keyring?)";
    }
    return std::string(what) + ": " + Describe(error.get());
}

} // namespace

// Defined here so that the header needs no libsecret types; the destructor is defaulted in this
// file because unique_ptr must see the complete type to delete it.
struct SecretServiceStore::Connection {
    GObjectHandle<SecretService> service;
};

SecretServiceStore::SecretServiceStore() : SecretServiceStore(Options{}) {}

SecretServiceStore::SecretServiceStore(Options options_) : options(std::move(options_)) {
    auto found = std::make_unique<Connection>();
    SecretService* service = nullptr;
    // Opening the session now means the encrypted transport is negotiated before the first secret
    // is sent.
    std::optional<std::string> failure = Limited(options.timeout, "connecting to the secret service", [&](GCancellable* c, GError** e) {
        service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, c, e);
    });
    // Ownership is taken before any failure is examined, so each exit from the constructor
    // releases the service. The raw pointer stays usable below because `found` holds it.
    found->service.reset(service);
    if (!failure && !service) {
        failure = "connecting to the secret service: no service";
    }
    // The session collection needs no default keyring, so this check is skipped for it. Each of
    // the two calls has its own limit, so construction can wait for up to twice the timeout.
    if (!failure && !options.sessionCollection) {
        // Without a default keyring a store would fail later, after the user was told the
        // password is remembered.
        SecretCollection* collection = nullptr;
        failure = Limited(options.timeout, "looking for the default keyring", [&](GCancellable* c, GError** e) {
            collection = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, c, e);
        });
        GObjectHandle<SecretCollection> held(collection);
        // A missing alias is reported as null without an error, so it has to be turned into a
        // failure here.
        if (!failure && !collection) {
            failure = "the secret service has no default keyring";
        }
    }
    // Returning before the move leaves `connection` null, which the other methods test first.
    if (failure) {
        MarkUnavailable(*failure);
        return;
    }
    connection = std::move(found);
}

SecretServiceStore::~SecretServiceStore() = default;

// Callers already hold the mutex, which is not recursive, so this must not lock it; the
// constructor needs no lock because nobody else has the object yet. The first reason is kept and
// logged, later ones are ignored. It is const, and `problem` mutable, because Read can fail too.
void SecretServiceStore::MarkUnavailable(const std::string& why) const {
    if (!problem) {
        problem = why;
        std::cerr << "Secure store: passwords will not be remembered (" << why << ")\n";
    }
}

// For display only: items are found by their attributes, so the label can change without losing
// any.
std::string SecretServiceStore::Label(std::string_view name) {
    return "Lanternfig (" + std::string(name) + ")";
}

void SecretServiceStore::Store(std::string_view name, std::string_view secret) {
    std::lock_guard lock(mutex);
    if (!connection || problem) {
        return;
    }
    HashTableHandle attributes = Attributes(options.application, name);
    // The explicit length lets a secret contain NUL bytes.
    SecretValueHandle value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    std::string label = Label(name);
    const char* collection = options.sessionCollection ? SECRET_COLLECTION_SESSION : SECRET_COLLECTION_DEFAULT;
    std::optional<std::string> failure = Limited(options.timeout, "storing a secret", [&](GCancellable* c, GError** e) {
        // libsecret updates an item that has the same attributes in the collection, so storing a
        // name twice leaves one item.
        secret_service_store_sync(connection->service.get(), &Schema(), attributes.get(), collection, label.c_str(), value.get(), c, e);
    });
    if (failure) {
        MarkUnavailable(*failure);
    }
}

std::optional<std::string> SecretServiceStore::Read(std::string_view name) const {
    std::lock_guard lock(mutex);
    if (!connection || problem) {
        return std::nullopt;
    }
    HashTableHandle attributes = Attributes(options.application, name);
    SecretValue* found = nullptr;
    std::optional<std::string> failure = Limited(options.timeout, "reading a secret", [&](GCancellable* c, GError** e) {
        found = secret_service_lookup_sync(connection->service.get(), &Schema(), attributes.get(), c, e);
    });
    SecretValueHandle value(found);
    if (failure) {
        MarkUnavailable(*failure);
        return std::nullopt;
    }
    // Finding no item is a normal answer: the store stays available and Problem() stays empty.
    if (!value) {
        return std::nullopt;
    }
    gsize length = 0;
    // The bytes belong to `value`, so they are copied into the result before the handle releases
    // them.
    const gchar* bytes = secret_value_get(value.get(), &length);
    return std::string(bytes, length);
}

void SecretServiceStore::Clear(std::string_view name) {
    std::lock_guard lock(mutex);
    if (!connection || problem) {
        return;
    }
    HashTableHandle attributes = Attributes(options.application, name);
    std::optional<std::string> failure = Limited(options.timeout, "clearing a secret", [&](GCancellable* c, GError** e) {
        // FALSE without an error: there was nothing to clear.
        secret_service_clear_sync(connection->service.get(), &Schema(), attributes.get(), c, e);
    });
    if (failure) {
        MarkUnavailable(*failure);
    }
}

bool SecretServiceStore::Remembers() const {
    std::lock_guard lock(mutex);
    return connection && !problem;
}

std::optional<std::string> SecretServiceStore::Problem() const {
    std::lock_guard lock(mutex);
    return problem;
}

} // namespace Platform::Desktop
