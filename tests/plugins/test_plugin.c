/* A native plug-in for tests. Which exports it has, and what they return, is chosen
 * when it is compiled (see CMakeLists.txt). Hooks append lines to the file named by
 * KE_TEST_PLUGIN_LOG. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

const char *ke_plugin_name(void) {
#ifdef NAMELESS
  return NULL;
#else
  return PLUGIN_NAME;
#endif
}

#ifdef WITH_HOOKS
static void record(const char *what, long long value) {
  const char *path = getenv("KE_TEST_PLUGIN_LOG");
  if (!path) return;
  FILE *f = fopen(path, "a");
  if (!f) return;
  fprintf(f, "%s %s %lld\n", PLUGIN_NAME, what, value);
  fclose(f);
}

const char *ke_plugin_version(void) { return "1.2.3"; }

const char *ke_extra_jvm_args(const char *game_version) {
  static char text[256];
  record(game_version, 0);
  snprintf(text, sizeof text, "%s", EXTRA_ARGS);
  return text;
}

void ke_on_game_start(uint32_t pid) { record("start", pid); }
void ke_on_game_exit(int32_t code) { record("exit", code); }
#endif
