/*
 * Holds off system sleep and the screen saver through D-Bus calls made with GLib. Acquire tries
 * the two requests independently. The logind Inhibit call returns a file descriptor that keeps the
 * block while it is open; the screen saver Inhibit call returns a cookie. Release closes the
 * descriptor and sends UnInhibit with the cookie, then resets both, so a second Release does
 * nothing. GLib objects are held in unique_ptr wrappers that unref them on every return path.
 */
#include "app/KeepAwake.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <wx/log.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Each synchronous call waits at most three seconds, so a stalled bus service cannot hold up the
// caller for long.
constexpr int kCallTimeoutMs = 3000;
constexpr char kWho[] = "Kadrix";
constexpr char kWhy[] = "Digitizing film";

struct GObjectRelease {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Connection = std::unique_ptr<GDBusConnection, GObjectRelease>;
using FdList = std::unique_ptr<GUnixFDList, GObjectRelease>;
struct VariantRelease {
    void operator()(GVariant* v) const { g_variant_unref(v); }
};
using Variant = std::unique_ptr<GVariant, VariantRelease>;
struct ErrorRelease {
    void operator()(GError* e) const { g_error_free(e); }
};
using Error = std::unique_ptr<GError, ErrorRelease>;

wxString Message(GError* error)
{
    return error ? wxString::FromUTF8(error->message) : wxString("unknown error");
}

// The session bus only where one is announced: never start a bus daemon of our own.
bool SessionBusAnnounced()
{
    // Checks the address variable first, then the per-user socket at $XDG_RUNTIME_DIR/bus.
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime && access((std::string(runtime) + "/bus").c_str(), F_OK) == 0;
}

Connection Bus(GBusType type, const char* name)
{
    GError* raw = nullptr;
    Connection bus(g_bus_get_sync(type, nullptr, &raw));
    Error error(raw);
    if (!bus)
        wxLogStatus("KeepAwake: no %s bus (%s)", name, Message(error.get()));
    return bus;
}

}  // namespace

bool KeepAwake::Acquire()
{
    InhibitSleep();
    InhibitScreenSaver();
    return HoldsSleepLock() || HoldsScreenSaver();
}

void KeepAwake::InhibitSleep()
{
    Connection bus = Bus(G_BUS_TYPE_SYSTEM, "system");
    if (!bus)
        return;
    GError* raw = nullptr;
    GUnixFDList* fdsRaw = nullptr;
    // The inhibitor blocks both sleep and the idle action until the returned descriptor is closed;
    // "block" mode refuses rather than delays.
    Variant reply(g_dbus_connection_call_with_unix_fd_list_sync(
        bus.get(), "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "Inhibit",
        g_variant_new("(ssss)", "sleep:idle", kWho, kWhy, "block"), G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE,
        kCallTimeoutMs, nullptr, &fdsRaw, nullptr, &raw));
    FdList fds(fdsRaw);
    Error error(raw);
    if (!reply || !fds) {
        wxLogStatus("KeepAwake: logind refused the sleep inhibitor (%s)", Message(error.get()));
        return;
    }
    gint32 index = -1;
    // The reply holds an index into the descriptor list, not the descriptor itself.
    // g_unix_fd_list_get duplicates it, so m_sleepLock stays open after fds is released; on error
    // it gives -1 and no lock is held.
    g_variant_get(reply.get(), "(h)", &index);
    GError* fdRaw = nullptr;
    m_sleepLock = g_unix_fd_list_get(fds.get(), index, &fdRaw);
    Error fdError(fdRaw);
}

void KeepAwake::InhibitScreenSaver()
{
    if (!SessionBusAnnounced()) {
        wxLogStatus("KeepAwake: no session bus");
        return;
    }
    Connection bus = Bus(G_BUS_TYPE_SESSION, "session");
    if (!bus)
        return;
    GError* raw = nullptr;
    Variant reply(g_dbus_connection_call_sync(bus.get(), "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                              "org.freedesktop.ScreenSaver", "Inhibit",
                                              g_variant_new("(ss)", kWho, kWhy), G_VARIANT_TYPE("(u)"),
                                              G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &raw));
    Error error(raw);
    if (!reply) {
        wxLogStatus("KeepAwake: the screen saver cannot be held off (%s)", Message(error.get()));
        return;
    }
    g_variant_get(reply.get(), "(u)", &m_screenSaverCookie);
}

void KeepAwake::Release()
{
    if (m_sleepLock >= 0) {
        close(m_sleepLock);
        m_sleepLock = -1;
    }
    // A zero cookie means no inhibition was granted, so there is nothing to undo.
    if (m_screenSaverCookie == 0)
        return;
    // Errors from the bus or the call are ignored; the cookie is cleared either way.
    if (Connection bus{g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)}) {
        Variant reply(g_dbus_connection_call_sync(bus.get(), "org.freedesktop.ScreenSaver",
                                                  "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
                                                  "UnInhibit", g_variant_new("(u)", m_screenSaverCookie), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr));
    }
    m_screenSaverCookie = 0;
}
