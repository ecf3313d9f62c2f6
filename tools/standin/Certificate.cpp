/*
 * Builds a self-signed P-256 authority and a server certificate signed by it, and returns both
 * with the server's private key as PEM text. Each certificate takes the same path: a key, an
 * unsigned body, its extensions, then the signature, which must come last because it covers
 * everything set before. The authority's private key is dropped on return, so nothing more can be
 * signed under it. An OpenSSL call that fails throws through `require`.
 */
#include "standin/Certificate.h"

#include <memory>
#include <stdexcept>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace standin {
namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

constexpr long kDay = 24 * 60 * 60;
constexpr long kValidDays = 7;
// Serials must differ within one issuer, and both certificates name the authority as issuer.
constexpr long kAuthoritySerial = 1;
constexpr long kServerSerial = 2;

void require(bool succeeded) {
    if (!succeeded) {
        // Takes the oldest error off this thread's queue. The reason is null when the queue is
        // empty or the code has no known text.
        const char* const reason = ERR_reason_error_string(ERR_get_error());
        throw std::runtime_error(std::string("cannot make a certificate: ") + (reason != nullptr ? reason : "?"));
    }
}

Key makeKey() {
    Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    require(key != nullptr);
    return key;
}

Certificate makeUnsigned(const std::string& name, EVP_PKEY* key, long serial) {
    Certificate certificate(X509_new(), X509_free);
    X509* const x509 = certificate.get();
    // Extensions need version 3. X509_set_pubkey takes its own reference, so the caller still owns
    // the key.
    require(x509 != nullptr && X509_set_version(x509, X509_VERSION_3) == 1 && X509_set_pubkey(x509, key) == 1);
    require(ASN1_INTEGER_set(X509_get_serialNumber(x509), serial) == 1);
    // Starting a day back tolerates a client whose clock runs behind; the whole span is thus 1 + 7
    // = 8 days.
    require(X509_gmtime_adj(X509_getm_notBefore(x509), -kDay) != nullptr);
    require(X509_gmtime_adj(X509_getm_notAfter(x509), kValidDays * kDay) != nullptr);
    require(X509_NAME_add_entry_by_txt(X509_get_subject_name(x509), "CN", MBSTRING_UTF8,
                                       reinterpret_cast<const unsigned char*>(name.c_str()), -1, -1, 0) == 1);
    return certificate;
}

void addExtension(X509* certificate, int id, const char* value) {
    const std::unique_ptr<X509_EXTENSION, decltype(&X509_EXTENSION_free)> extension(
        X509V3_EXT_conf_nid(nullptr, nullptr, id, value), X509_EXTENSION_free);
    // X509_add_ext stores a copy, so the extension is still freed here.
    require(extension != nullptr && X509_add_ext(certificate, extension.get(), -1) == 1);
}

void sign(X509* certificate, const X509* issuer, EVP_PKEY* issuerKey) {
    require(X509_set_issuer_name(certificate, X509_get_subject_name(issuer)) == 1);
    require(X509_sign(certificate, issuerKey, EVP_sha256()) > 0);
}

template <class Write>
std::string toPem(Write write) {
    const std::unique_ptr<BIO, decltype(&BIO_free)> memory(BIO_new(BIO_s_mem()), BIO_free);
    require(memory != nullptr && write(memory.get()) == 1);
    char* text = nullptr;
    const long size = BIO_get_mem_data(memory.get(), &text);
    // The text lies inside the BIO and has no terminator, so it is copied by length before the BIO
    // is freed.
    return {text, static_cast<std::size_t>(size)};
}

} // namespace

Certificates makeCertificates(const std::string& authorityName) {
    const Key authorityKey = makeKey();
    const Certificate authority = makeUnsigned(authorityName, authorityKey.get(), kAuthoritySerial);
    addExtension(authority.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(authority.get(), NID_key_usage, "critical,keyCertSign");
    sign(authority.get(), authority.get(), authorityKey.get());

    const Key serverKey = makeKey();
    const Certificate server = makeUnsigned("Stand-in server", serverKey.get(), kServerSerial);
    addExtension(server.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    sign(server.get(), authority.get(), authorityKey.get());

    return {
        .authority = toPem([&](BIO* out) { return PEM_write_bio_X509(out, authority.get()); }),
        .server = toPem([&](BIO* out) { return PEM_write_bio_X509(out, server.get()); }),
        .serverKey = toPem([&](BIO* out) {
            return PEM_write_bio_PrivateKey(out, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
        }),
    };
}

} // namespace standin
