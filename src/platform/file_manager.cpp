/*
 * Asks a desktop file manager over the D-Bus session bus to reveal a path. The path is turned into
 * a file URI and sent as the single-element string array of ShowItems, with an empty startup id. A
 * missing bus or a failed or unanswered call is reported only as false.
 */
#include "platform/file_manager.hpp"

#include <gio/gio.h>

#include <memory>

namespace ke::platform {

bool show_file_selected(const std::filesystem::path &path) {
  GError *error = nullptr;
  GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return false;
  }
  std::unique_ptr<GFile, void (*)(gpointer)> file(g_file_new_for_path(path.c_str()), g_object_unref);
  std::unique_ptr<char, void (*)(gpointer)> uri(g_file_get_uri(file.get()), g_free);
  const char *uris[] = {uri.get(), nullptr};
  // Blocks for at most 2000 ms waiting for the reply. The call's arguments are a floating
  // GVariant, so the call takes them over.
  GVariant *reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1", "ShowItems",
      g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
  g_object_unref(bus);
  if (!reply) {
    g_clear_error(&error);
    return false;
  }
  g_variant_unref(reply);
  return true;
}

} // namespace ke::platform
