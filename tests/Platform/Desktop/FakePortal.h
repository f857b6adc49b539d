/*
 * Plays the far side of a file chooser conversation, so that a test can decide how it ends. The
 * constructor sets everything up on the caller's thread, in the order connect, register the
 * object, take the name, and then starts a thread that runs a main loop. From then on method calls
 * reach OnMethod on that thread, which logs the call, takes the next scripted answer and sends it
 * as a signal. The test's thread meets it only in the log and the answer queue, both under one
 * mutex, so a test can script and read while calls come in.
 */
#pragma once
// A stand-in for the desktop portal's file chooser on the test session bus: it owns
// org.freedesktop.portal.Desktop, serves FileChooser.OpenFile and SaveFile as the portal documents
// them (a request handle, then a Response signal on it), records what each call asked for, and
// answers with what the test scripted. It runs on a connection and a thread of its own, as the
// real portal is a process of its own.
//
// Hung mode: the name is owned and the object registered, but its calls are never dispatched, as
// with a portal that has stopped answering.
#include <gio/gio.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace DesktopTests {

class FakePortal {
public:
    // One entry per method call, kept in the order the calls arrived.
    struct Call {
        std::string method;
        std::string title;
        // g_variant_print of the options that matter, "" when absent.
        std::string filters;
        std::string currentName;
        std::string currentFolder;
    };
    // Spent on a single call. The defaults describe a success without files, which is also what a
    // call gets when nothing is scripted.
    struct Answer {
        // 0 success, 1 cancelled by the user, 2 ended otherwise.
        unsigned code = 0;
        // Sent as given and only with code 0, so the test has to write them percent-encoded
        // itself.
        std::vector<std::string> uris;
        // Never sends the Response (a dialog left open).
        bool never = false;
    };

    // Throws std::runtime_error when a setup step fails. Hung mode goes through the same setup but
    // leaves loop null and starts no thread.
    explicit FakePortal(bool hung = false) {
        GError* error = nullptr;
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (!address) {
            Fail("no session bus address", error);
        }
        // A connection of its own, not the shared one g_bus_get_sync would give, so the fake has
        // its own unique name on the bus. The message bus flag makes GLib say Hello, without which
        // the bus would accept no calls.
        connection = g_dbus_connection_new_for_address_sync(
            address, static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        g_free(address);
        if (!connection) {
            Fail("cannot connect to the session bus", error);
        }
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, &error);
        if (!node) {
            Fail("bad introspection", error);
        }
        static const GDBusInterfaceVTable vtable = {&FakePortal::OnMethod, &FakePortal::OnGetProperty, nullptr, {}};
        // GDBus dispatches an object's calls in the context that is the thread default when the
        // object is registered. Pushing ours only around the registration ties OnMethod to the
        // loop's thread and leaves the caller's default as it was.
        g_main_context_push_thread_default(context);
        registration = g_dbus_connection_register_object(connection, "/org/freedesktop/portal/desktop", node->interfaces[0], &vtable, this,
                                                         nullptr, &error);
        g_main_context_pop_thread_default(context);
        // The registration holds its own reference to the interface description, so the node can
        // go now.
        g_dbus_node_info_unref(node);
        if (registration == 0) {
            Fail("cannot register the portal object", error);
        }
        // DO_NOT_QUEUE (4): owner now, or an error.
        GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                                      "RequestName", g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u),
                                                      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        if (!reply) {
            Fail("cannot own the portal name", error);
        }
        guint result = 0;
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
        // 1 means this connection became the primary owner.
        if (result != 1) {
            throw std::runtime_error("the portal name has another owner");
        }
        if (!hung) {
            loop = g_main_loop_new(context, FALSE);
            thread = std::thread([this] { g_main_loop_run(loop); });
        }
    }

    ~FakePortal() {
        if (loop) {
            // The quit runs as a source inside the loop. A direct g_main_loop_quit could come
            // before the new thread has entered g_main_loop_run and be lost, and join would then
            // wait forever; a source stays pending until the loop runs.
            GSource* quit = g_idle_source_new();
            g_source_set_callback(
                quit, [](gpointer data) -> gboolean {
                    g_main_loop_quit(static_cast<GMainLoop*>(data));
                    return G_SOURCE_REMOVE;
                },
                loop, nullptr);
            g_source_attach(quit, context);
            g_source_unref(quit);
            thread.join();
            g_main_loop_unref(loop);
        }
        // Only after the join, when no handler can still be using this object.
        g_dbus_connection_unregister_object(connection, registration);
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
        g_main_context_unref(context);
    }

    // The registration and the thread hold this object's address, so it must stay where it is.
    FakePortal(const FakePortal&) = delete;
    FakePortal& operator=(const FakePortal&) = delete;

    // Answers are used first in, first out, by OpenFile and SaveFile alike, so script them before
    // the request that needs them.
    void Script(Answer answer) {
        std::lock_guard lock(mutex);
        answers.push_back(std::move(answer));
    }
    // A copy, because the loop's thread may append while the caller reads.
    std::vector<Call> Calls() {
        std::lock_guard lock(mutex);
        return calls;
    }

private:
    // GDBus checks incoming calls against this description before OnMethod sees them. Both methods
    // take (ssa{sv}), which is why OnMethod can unpack the arguments without looking at the
    // method.
    static constexpr const char* introspection =
        "<node><interface name='org.freedesktop.portal.FileChooser'>"
        "<method name='OpenFile'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>"
        "<method name='SaveFile'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>"
        "<property name='version' type='u' access='read'/>"
        "</interface></node>";

    [[noreturn]] static void Fail(const std::string& what, GError* error) {
        std::string message = what + ": " + (error ? error->message : "unknown");
        if (error) {
            g_error_free(error);
        }
        throw std::runtime_error(message);
    }

    // Gives the option in GVariant text form without type annotations, so a string keeps its
    // quotes: an empty string reads '' and only a missing key reads as nothing.
    static std::string Option(GVariant* options, const char* key) {
        GVariant* value = g_variant_lookup_value(options, key, nullptr);
        if (!value) {
            return "";
        }
        gchar* text = g_variant_print(value, FALSE);
        std::string printed = text;
        g_free(text);
        g_variant_unref(value);
        return printed;
    }

    static GVariant* OnGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError** error,
                                   gpointer) {
        if (std::string(property) == "version") {
            return g_variant_new_uint32(3);
        }
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
        return nullptr;
    }

    static void OnMethod(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                         GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<FakePortal*>(data);
        const gchar* parent = nullptr;
        const gchar* title = nullptr;
        GVariant* options = nullptr;
        g_variant_get(parameters, "(&s&s@a{sv})", &parent, &title, &options);
        // Stays "t" when the caller sends no handle_token, as g_variant_lookup leaves it untouched
        // then. Otherwise it points into options, so the handle must be built before options is
        // released.
        const gchar* token = "t";
        g_variant_lookup(options, "handle_token", "&s", &token);
        // The handle the portal documents: the caller's unique name without ":" and with "_" for ".".
        std::string caller = sender + 1;
        for (char& c : caller) {
            if (c == '.') {
                c = '_';
            }
        }
        // Sender ":1.42" with token "abc" gives /org/freedesktop/portal/desktop/request/1_42/abc.
        std::string handle = "/org/freedesktop/portal/desktop/request/" + caller + "/" + token;
        Answer answer;
        {
            std::lock_guard lock(self->mutex);
            self->calls.push_back({method, title, Option(options, "filters"), Option(options, "current_name"), Option(options, "current_folder")});
            if (!self->answers.empty()) {
                answer = self->answers.front();
                self->answers.pop_front();
            }
        }
        g_variant_unref(options);
        // The handle goes out before the signal, in the order a caller expects. This call also
        // takes over the invocation.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", handle.c_str()));
        if (answer.never) {
            return;
        }
        GVariantBuilder results;
        g_variant_builder_init(&results, G_VARIANT_TYPE("a{sv}"));
        // Any other code goes out with an empty dictionary.
        if (answer.code == 0) {
            GVariantBuilder uris;
            g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
            for (const std::string& uri : answer.uris) {
                g_variant_builder_add(&uris, "s", uri.c_str());
            }
            g_variant_builder_add(&results, "{sv}", "uris", g_variant_builder_end(&uris));
        }
        // Addressed to the caller alone, not broadcast. Building the tuple also ends the results
        // builder.
        g_dbus_connection_emit_signal(connection, sender, handle.c_str(), "org.freedesktop.portal.Request", "Response",
                                      g_variant_new("(ua{sv})", answer.code, &results), nullptr);
    }

    // Separate from the default context, so nothing the test iterates can dispatch the fake's
    // calls by accident.
    GMainContext* context = g_main_context_new();
    // Null in hung mode, which is how the destructor knows there is no thread to join.
    GMainLoop* loop = nullptr;
    GDBusConnection* connection = nullptr;
    guint registration = 0;
    std::thread thread;
    // Guards answers and calls, the two members shared by the test's thread and the loop's.
    std::mutex mutex;
    std::deque<Answer> answers;
    std::vector<Call> calls;
};

} // namespace DesktopTests
