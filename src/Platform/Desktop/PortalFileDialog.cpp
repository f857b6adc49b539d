/*
 * Shows the desktop's file chooser through libportal without blocking the caller on the user's
 * answer. The first request probes the portal over D-Bus and is parked until the reply, then
 * issued; later requests go straight out or are refused, depending on the state the probe left.
 * GLib's answers arrive on a private main context that advances when Poll runs it. Results are
 * queued and handed to the callbacks at the end of Poll, so the owner has to keep polling for
 * anything to complete.
 */
#include "Platform/Desktop/PortalFileDialog.h"

#include "Platform/Desktop/GLibHandles.h"

#include <libportal/portal.h>

#include <set>
#include <utility>
#include <vector>

namespace Platform::Desktop {

namespace {

constexpr const char* portalName = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* chooserInterface = "org.freedesktop.portal.FileChooser";

// Makes `context` the thread-default one while a GLib call starts asynchronous work, so its
// answer (and libportal's signal subscriptions) are dispatched there.
class ContextScope {
public:
    // The push must be matched by one pop on the same thread, which is why the scope cannot be
    // copied.
    explicit ContextScope(GMainContext* context) : context(context) { g_main_context_push_thread_default(context); }
    ~ContextScope() { g_main_context_pop_thread_default(context); }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    GMainContext* context;
};

// Turns a D-Bus error into a sentence for Problem(). It serves both the first probe and a chooser
// call that fails later because the portal went away.
std::string DescribeProbeFailure(const GError* error) {
    if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER)) {
        return "no desktop portal runs (" + Describe(error) + ")";
    }
    if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY)) {
        return "the desktop portal has no file chooser (" + Describe(error) + ")";
    }
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT)) {
        return "the desktop portal did not answer (" + Describe(error) + ")";
    }
    return "the desktop portal cannot be asked (" + Describe(error) + ")";
}

// The portal's "filters" option, a(sa(us)): one filter of MIME types (kind 1) and name patterns
// (kind 0); none when every file may be chosen.
GVariant* FiltersOf(const FileFilter& filter) {
    if (filter.Empty() || filter.AcceptsAnyFile()) {
        return nullptr;
    }
    GVariantBuilder patterns;
    g_variant_builder_init(&patterns, G_VARIANT_TYPE("a(us)"));
    std::string names;
    for (const std::string& type : filter.mimeTypes) {
        g_variant_builder_add(&patterns, "(us)", 1u, type.c_str());
    }
    for (const std::string& extension : filter.AllowedExtensions()) {
        std::string pattern = PortalFileDialog::FilterPatternOf(extension);
        g_variant_builder_add(&patterns, "(us)", 0u, pattern.c_str());
        names += (names.empty() ? "*." : ", *.") + extension;
    }
    // The label is the filter's own name, else the patterns, such as "*.png, *.jpg", else the
    // first MIME type. The last case relies on a filter without name or extensions having a MIME
    // type.
    std::string name = !filter.name.empty() ? filter.name : !names.empty() ? names : filter.mimeTypes.front();
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa(us))"));
    g_variant_builder_add(&list, "(s@a(us))", name.c_str(), g_variant_builder_end(&patterns));
    // A finished builder gives a floating reference. Sinking it makes it an owned one, which the
    // caller must put in a VariantHandle.
    return g_variant_ref_sink(g_variant_builder_end(&list));
}

} // namespace

// Spells out both cases of each ASCII letter so that matching ignores case: "mp3" becomes
// "*.[mM][pP]3". Other bytes, including those of non-ASCII letters, pass through unchanged, apart
// from the glob characters, which are bracketed.
std::string PortalFileDialog::FilterPatternOf(const std::string& extension) {
    std::string pattern = "*.";
    for (char c : extension) {
        char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        if (lower != upper) {
            pattern += std::string("[") + lower + upper + "]";
        } else if (c == '*' || c == '?' || c == '[' || c == ']') {
            // Taken literally.
            pattern += std::string("[") + c + "]";
        } else {
            pattern += c;
        }
    }
    return pattern;
}

// Holds the state machine and the GLib side. State starts as Unknown, and a probe leads to
// Available or Unavailable. Nothing leaves Unavailable again, so one dialog object probes at most
// once.
struct PortalFileDialog::Impl {
    // What a GLib callback gets: the dialog it belongs to, cleared when the dialog goes away
    // before the answer, and freed by the callback.
    struct Token {
        Impl* owner;
        bool save = false;
        Callback done;
        GObjectHandle<GCancellable> cancellable{g_cancellable_new()};
    };

    struct Waiting {
        bool save = false;
        OpenFileRequest open;
        SaveFileRequest saveRequest;
        Callback done;
    };

    explicit Impl(std::chrono::milliseconds probeTimeout) : probeTimeout(probeTimeout) {}

    std::chrono::milliseconds probeTimeout;
    // Declared ahead of the bus and the portal, so it is released after them.
    MainContextHandle context{g_main_context_new()};
    GObjectHandle<GDBusConnection> bus;
    GObjectHandle<XdpPortal> portal;
    State state = State::Unknown;
    // The latest failure text. A later success or a cancelled dialog does not clear it.
    std::optional<std::string> problem;
    // The request parked while the probe runs; there is room for one.
    std::optional<Waiting> waiting;
    // Tokens GLib still holds. The set does not own them: each callback frees its token and
    // removes it here, and the destructor uses the set to reach the rest.
    std::set<Token*> live;
    // The token of the open chooser, null when there is none. A probe's token is recorded only in
    // `live`.
    Token* inFlight = nullptr;
    // Outcomes waiting for Poll. Even an immediate refusal goes through here, so PickFile and
    // SaveFile never call back before they return.
    std::vector<std::pair<Callback, FileDialogResult>> answers;

    void Answer(Callback done, FileDialogResult result) { answers.emplace_back(std::move(done), std::move(result)); }

    void Begin(Waiting request) {
        if (waiting || inFlight) {
            Answer(std::move(request.done), {FileDialogOutcome::Failed, {}, "another file dialog is open"});
            return;
        }
        switch (state) {
        case State::Unavailable:
            Answer(std::move(request.done), {FileDialogOutcome::Unavailable, {}, problem.value_or("no desktop portal")});
            return;
        case State::Available:
            Issue(std::move(request));
            return;
        case State::Probing:
            waiting = std::move(request);
            return;
        case State::Unknown:
            // Parked before the probe starts, because StartProbe can fail on the spot and
            // Unavailable then answers whatever is waiting.
            waiting = std::move(request);
            StartProbe();
            return;
        }
    }

    void StartProbe() {
        GError* raw = nullptr;
        // Connecting to the bus is local and quick: no bus answers at once. libportal must never
        // be made without one (it dereferences the missing connection).
        bus.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
        ErrorHandle error(raw);
        if (!bus) {
            Unavailable("no session bus (" + Describe(error.get()) + ")");
            return;
        }
        state = State::Probing;
        auto* token = new Token{this, false, {}};
        live.insert(token);
        ContextScope scope(context.get());
        // Reads the chooser interface's "version" property. Its value is not used: a reply of any
        // version shows that the portal runs and has a file chooser. The timeout bounds how long a
        // silent portal can hold the parked request.
        g_dbus_connection_call(bus.get(), portalName, portalPath, "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", chooserInterface, "version"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
                               static_cast<int>(probeTimeout.count()), token->cancellable.get(), &Impl::OnProbed, token);
    }

    void Unavailable(std::string why) {
        state = State::Unavailable;
        problem = std::move(why);
        if (waiting) {
            Answer(std::move(waiting->done), {FileDialogOutcome::Unavailable, {}, *problem});
            waiting.reset();
        }
    }

    static void OnProbed(GObject* source, GAsyncResult* result, gpointer data) {
        // Takes the token back from GLib, so every return below frees it.
        std::unique_ptr<Token> token(static_cast<Token*>(data));
        GError* raw = nullptr;
        VariantHandle reply;
        if (GVariant* value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw)) {
            reply.reset(value);
        }
        ErrorHandle error(raw);
        Impl* self = token->owner;
        // The owner is null once the dialog has been destroyed, so nothing of it may be touched.
        // The finish call above still had to run to collect the reply or error.
        if (!self) {
            return;
        }
        self->live.erase(token.get());
        if (!reply) {
            self->Unavailable(DescribeProbeFailure(error.get()));
            return;
        }
        self->portal.reset(xdp_portal_new());
        if (!self->portal) {
            self->Unavailable("the desktop portal could not be opened");
            return;
        }
        self->state = State::Available;
        if (self->waiting) {
            // Moved out and cleared before issuing, so the request is no longer counted as waiting
            // once it is in flight.
            Waiting request = std::move(*self->waiting);
            self->waiting.reset();
            self->Issue(std::move(request));
        }
    }

    void Issue(Waiting request) {
        // The token takes over the callback and is itself handed to GLib, which returns it to
        // OnFinished.
        auto* token = new Token{this, request.save, std::move(request.done)};
        live.insert(token);
        inFlight = token;
        ContextScope scope(context.get());
        if (!request.save) {
            VariantHandle filters;
            if (GVariant* built = FiltersOf(request.open.filter)) {
                filters.reset(built);
            }
            xdp_portal_open_file(portal.get(), nullptr, request.open.title.c_str(), filters.get(), nullptr, nullptr,
                                 XDP_OPEN_FILE_FLAG_NONE, token->cancellable.get(), &Impl::OnFinished, token);
            return;
        }
        const SaveFileRequest& save = request.saveRequest;
        VariantHandle filters;
        if (GVariant* built = FiltersOf(save.filter)) {
            filters.reset(built);
        }
        // A named string keeps the characters alive for the call below; c_str() of a temporary
        // would dangle.
        std::string folder = save.folder ? save.folder->string() : std::string();
        xdp_portal_save_file(portal.get(), nullptr, save.title.c_str(), save.proposedName.empty() ? nullptr : save.proposedName.c_str(),
                             save.folder ? folder.c_str() : nullptr, nullptr, filters.get(), nullptr, nullptr, XDP_SAVE_FILE_FLAG_NONE,
                             token->cancellable.get(), &Impl::OnFinished, token);
    }

    static void OnFinished(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Token> token(static_cast<Token*>(data));
        GError* raw = nullptr;
        VariantHandle reply;
        GVariant* value = token->save ? xdp_portal_save_file_finish(XDP_PORTAL(source), result, &raw)
                                      : xdp_portal_open_file_finish(XDP_PORTAL(source), result, &raw);
        if (value) {
            reply.reset(value);
        }
        ErrorHandle error(raw);
        Impl* self = token->owner;
        if (!self) {
            return;
        }
        self->live.erase(token.get());
        // Cleared before the answer is delivered, so a callback can open the next dialog at once.
        self->inFlight = nullptr;
        self->Answer(std::move(token->done), self->Read(reply.get(), error.get()));
    }

    // Maps a finished chooser call to an outcome. Only a D-Bus error marks the portal Unavailable;
    // after other failures the state stays Available and the next request is tried normally.
    FileDialogResult Read(GVariant* reply, const GError* error) {
        if (!reply) {
            // Cancel, and Escape in the GTK chooser (which reports a plain failure), mean no file.
            if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_FAILED)) {
                return {FileDialogOutcome::Cancelled, {}, {}};
            }
            if (error && error->domain == G_DBUS_ERROR) {
                // The portal went away, or lost its file chooser, since the probe.
                state = State::Unavailable;
                problem = DescribeProbeFailure(error);
                return {FileDialogOutcome::Unavailable, {}, *problem};
            }
            problem = "the file chooser failed (" + Describe(error) + ")";
            return {FileDialogOutcome::Failed, {}, *problem};
        }
        const gchar** uris = nullptr;
        // The "^a&s" format allocates only the array, while the strings still belong to `reply`.
        // That is why g_free alone releases it, and why the reply must outlive its use. A missing
        // or empty list counts as cancelled, and only the first entry is ever used.
        if (!g_variant_lookup(reply, "uris", "^a&s", &uris) || !uris || !uris[0]) {
            g_free(uris);
            return {FileDialogOutcome::Cancelled, {}, {}};
        }
        GError* raw = nullptr;
        GStringHandle path(g_filename_from_uri(uris[0], nullptr, &raw));
        ErrorHandle conversion(raw);
        // Copied before the array is freed, for the message below.
        std::string uri = uris[0];
        g_free(uris);
        if (!path) {
            problem = "the chosen file is not on a local disk (" + uri + ")";
            return {FileDialogOutcome::Failed, {}, *problem};
        }
        return {FileDialogOutcome::Chosen, std::filesystem::path(path.get()), {}};
    }

    void Iterate() {
        // FALSE makes each iteration return instead of blocking, so this dispatches what is ready
        // and stops. A probe reply handled here can issue the parked request within the same Poll.
        while (g_main_context_iteration(context.get(), FALSE)) {
        }
    }
};

PortalFileDialog::PortalFileDialog(std::chrono::milliseconds probeTimeout) : impl(std::make_unique<Impl>(probeTimeout)) {}

// Cancels outstanding calls and gives them up to one second to finish. Answers queued meanwhile
// are dropped, since only Poll runs callbacks, so a request still open at this point never hears
// back.
PortalFileDialog::~PortalFileDialog() {
    for (Impl::Token* token : impl->live) {
        g_cancellable_cancel(token->cancellable.get());
    }
    // The cancelled calls answer on the next iterations; wait a little for them so their tokens
    // are freed, then let any late one find no owner.
    gint64 until = g_get_monotonic_time() + 1000 * 1000;
    while (!impl->live.empty() && g_get_monotonic_time() < until) {
        g_main_context_iteration(impl->context.get(), FALSE);
        if (!impl->live.empty()) {
            g_usleep(1000);
        }
    }
    for (Impl::Token* token : impl->live) {
        token->owner = nullptr;
    }
}

void PortalFileDialog::PickFile(const OpenFileRequest& request, Callback done) {
    Impl::Waiting waiting;
    waiting.open = request;
    waiting.done = std::move(done);
    impl->Begin(std::move(waiting));
}

void PortalFileDialog::SaveFile(const SaveFileRequest& request, Callback done) {
    Impl::Waiting waiting;
    waiting.save = true;
    waiting.saveRequest = request;
    waiting.done = std::move(done);
    impl->Begin(std::move(waiting));
}

void PortalFileDialog::Poll() {
    impl->Iterate();
    std::vector<std::pair<Callback, FileDialogResult>> answers;
    // Swapped out first because a callback may start another request, and an immediate refusal
    // would append to the vector being walked. Such an answer is delivered by the next Poll.
    answers.swap(impl->answers);
    for (auto& [done, result] : answers) {
        if (done) {
            done(result);
        }
    }
}

// Turns false as soon as the result is queued, which can be before its callback has run.
bool PortalFileDialog::Busy() const {
    return impl->waiting.has_value() || impl->inFlight != nullptr;
}

PortalFileDialog::State PortalFileDialog::PortalState() const {
    return impl->state;
}

std::optional<std::string> PortalFileDialog::Problem() const {
    return impl->problem;
}

} // namespace Platform::Desktop
