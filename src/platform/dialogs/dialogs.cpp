#include "platform/dialogs/dialogs.hpp"

#include <gtk/gtk.h>

#include <cctype>

namespace ke::platform {
namespace {

// GTK is set up once per process, on the first dialog; the window itself is SDL's.
bool gtk_ready() {
  static const bool ready = gtk_init_check(nullptr, nullptr);
  return ready;
}

// "png" matches "*.[pP][nN][gG]": GTK's patterns are case-sensitive.
std::string any_case_pattern(const std::string &extension) {
  std::string pattern = "*.";
  for (unsigned char c : extension) {
    if (std::isalpha(c)) {
      pattern += '[';
      pattern += char(std::tolower(c));
      pattern += char(std::toupper(c));
      pattern += ']';
    } else {
      pattern += char(c);
    }
  }
  return pattern;
}

} // namespace

std::optional<std::filesystem::path> pick_file(const std::vector<FileFilter> &filters) {
  if (!gtk_ready()) return std::nullopt;
  GtkFileChooserNative *dialog =
      gtk_file_chooser_native_new(nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  for (const FileFilter &f : filters) {
    GtkFileFilter *filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const std::string &ext : f.extensions) gtk_file_filter_add_pattern(filter, any_case_pattern(ext).c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
  }
  std::optional<std::filesystem::path> chosen;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    if (char *name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      chosen = std::filesystem::path(name);
      g_free(name);
    }
  }
  g_object_unref(dialog);
  // Let GTK finish closing the dialog's window before control returns to SDL.
  while (gtk_events_pending()) gtk_main_iteration();
  return chosen;
}

} // namespace ke::platform
