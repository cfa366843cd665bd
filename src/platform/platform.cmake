# The Secret Service client (libsecret on GLib) keeps the per-user key of the
# protected secrets; OpenSSL seals them.
pkg_check_modules(KE_LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1 glib-2.0 gio-2.0)
target_link_libraries(ke_platform PRIVATE PkgConfig::KE_LIBSECRET OpenSSL::Crypto)
