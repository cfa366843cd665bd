/*
 * Wraps one dlopen handle: open checks the path and loads the library, symbol looks up exports,
 * and the destructor closes the handle.
 */
#include "plugins/native_library.hpp"

#include <dlfcn.h>

namespace ke {

NativeLibrary::~NativeLibrary() {
  if (handle_) ::dlclose(handle_);
}

Result<std::unique_ptr<NativeLibrary>> NativeLibrary::open(const std::filesystem::path &path) {
  if (!path.is_absolute()) return fail("not an absolute path: " + path.string());
  ::dlerror();
  // The dlerror call just before clears any stale message. RTLD_NOW resolves every symbol at load,
  // so missing dependencies fail here; RTLD_LOCAL keeps its symbols from serving later libraries.
  void *handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char *why = ::dlerror();
    return fail(why ? std::string(why) : "dlopen failed, but the system did not report the error");
  }
  return std::unique_ptr<NativeLibrary>(new NativeLibrary(handle));
}

void *NativeLibrary::symbol(const char *name) const { return ::dlsym(handle_, name); }

} // namespace ke
