#pragma once
// The test CA and the one server certificate for every fake host, made once per
// test process with OpenSSL.

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ke::test {

struct FakeTls {
  X509 *cert = nullptr;          // server certificate, every host name as a SAN
  EVP_PKEY *key = nullptr;       // its private key
  std::filesystem::path ca_file; // PEM of the CA that signed it
};

// Built on first use for `hosts`; later calls return the same certificate.
const FakeTls &fake_tls(const std::vector<std::string> &hosts);

} // namespace ke::test
