#include "support/fake_tls.hpp"

#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <mutex>
#include <stdexcept>

#include "support/temp_dir.hpp"

namespace ke::test {

namespace {

void check(bool ok, const char *what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

EVP_PKEY *new_key() {
  EVP_PKEY *key = EVP_EC_gen("P-256");
  check(key != nullptr, "key");
  return key;
}

void add_ext(X509 *cert, X509 *issuer, int nid, const std::string &value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

X509 *new_cert(const char *common_name, EVP_PKEY *key) {
  X509 *cert = X509_new();
  X509_set_version(cert, 2);
  unsigned char serial[16];
  RAND_bytes(serial, sizeof serial);
  // Clearing the top bit keeps the 16 random bytes a positive serial, since ASN.1 integers are
  // signed.
  serial[0] &= 0x7f;
  BIGNUM *bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
  BN_free(bn);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME *name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(common_name), -1, -1, 0);
  return cert;
}

FakeTls make(const std::vector<std::string> &hosts) {
  EVP_PKEY *ca_key = new_key();
  X509 *ca = new_cert("Kelvane Test CA", ca_key);
  // Self-issued: the CA's issuer is its own subject, and it is signed with its own key below.
  X509_set_issuer_name(ca, X509_get_subject_name(ca));
  add_ext(ca, ca, NID_basic_constraints, "critical,CA:TRUE");
  add_ext(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign");
  add_ext(ca, ca, NID_subject_key_identifier, "hash");
  add_ext(ca, ca, NID_authority_key_identifier, "keyid:always");
  check(X509_sign(ca, ca_key, EVP_sha256()) > 0, "sign CA");

  FakeTls tls;
  tls.key = new_key();
  tls.cert = new_cert(hosts.empty() ? "localhost" : hosts.front().c_str(), tls.key);
  X509_set_issuer_name(tls.cert, X509_get_subject_name(ca));
  std::string names = "DNS:localhost,IP:127.0.0.1";
  for (const auto &host : hosts) names += ",DNS:" + host;
  add_ext(tls.cert, ca, NID_subject_alt_name, names);
  add_ext(tls.cert, ca, NID_basic_constraints, "critical,CA:FALSE");
  add_ext(tls.cert, ca, NID_key_usage, "critical,digitalSignature,keyEncipherment");
  add_ext(tls.cert, ca, NID_ext_key_usage, "serverAuth");
  add_ext(tls.cert, ca, NID_subject_key_identifier, "hash");
  add_ext(tls.cert, ca, NID_authority_key_identifier, "keyid:always");
  check(X509_sign(tls.cert, ca_key, EVP_sha256()) > 0, "sign server");

  // Lives until the test process ends; its destructor removes the folder.
  static TempDir folder;
  tls.ca_file = folder.path() / "test-ca.pem";
  FILE *out = std::fopen(tls.ca_file.c_str(), "w");
  check(out != nullptr, "write CA file");
  PEM_write_X509(out, ca);
  std::fclose(out);
  // After writing, the CA's certificate and key are freed; only the server key and certificate
  // stay in tls.
  X509_free(ca);
  EVP_PKEY_free(ca_key);
  return tls;
}

} // namespace

const FakeTls &fake_tls(const std::vector<std::string> &hosts) {
  // Static, so it is built on the first call with that call's hosts. Later calls get the same
  // certificate whatever hosts they pass.
  static FakeTls tls = make(hosts);
  return tls;
}

} // namespace ke::test
