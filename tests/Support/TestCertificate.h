/*
 * Generates a key, fills in a certificate for it, signs it with that same key and writes both as
 * PEM files into the given folder. Subject and issuer are one name and the extensions mark it as
 * an authority, so a client given the certificate as its CA file can verify a server that presents
 * it. Create returns the two paths; the caller's folder decides how long the files live.
 */
#pragma once
// A self-signed certificate made at test time (P-256 key, valid for a day) for HTTPS tests: the
// certificate doubles as its own certificate authority file. Needs libcrypto.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace TestSupport {

struct TestCertificate {
    std::filesystem::path certificate; // PEM certificate, also usable as the CA file
    std::filesystem::path key;         // PEM private key

    // `subjectAltName` such as "DNS:localhost,IP:127.0.0.1".
    static TestCertificate Create(const std::filesystem::path& folder, const std::string& subjectAltName,
                                  const std::string& stem = "server") {
        EVP_PKEY* pkey = EVP_EC_gen("P-256");
        if (!pkey) {
            throw std::runtime_error("EC key generation failed");
        }
        X509* cert = X509_new();
        // X.509 counts versions from zero: 2 means v3, the version that has extensions.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // Starting a minute in the past keeps clock rounding from making the certificate not yet
        // valid.
        X509_gmtime_adj(X509_getm_notBefore(cert), -60);
        X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 60 * 60);
        X509_set_pubkey(cert, pkey);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Lanternfig test"), -1, -1, 0);
        X509_set_issuer_name(cert, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        // The certificate is both issuer and subject in the extension context, as it signs itself.
        X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
        for (const auto& [nid, value] : {std::pair<int, std::string>{NID_subject_alt_name, subjectAltName},
                                         std::pair<int, std::string>{NID_basic_constraints, "critical,CA:TRUE"}}) {
            X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
            if (!extension) {
                throw std::runtime_error("certificate extension failed");
            }
            X509_add_ext(cert, extension, -1);
            X509_EXTENSION_free(extension);
        }
        // Signing comes last because the signature covers the name, dates, key and extensions set
        // above. The call returns the signature's size, so 0 is the failure.
        if (X509_sign(cert, pkey, EVP_sha256()) == 0) {
            throw std::runtime_error("certificate signing failed");
        }
        TestCertificate out{folder / (stem + "-cert.pem"), folder / (stem + "-key.pem")};
        std::FILE* certFile = std::fopen(out.certificate.c_str(), "wb");
        std::FILE* keyFile = std::fopen(out.key.c_str(), "wb");
        bool written = certFile && keyFile && PEM_write_X509(certFile, cert) == 1 &&
                       PEM_write_PrivateKey(keyFile, pkey, nullptr, nullptr, 0, nullptr, nullptr) == 1;
        if (certFile) {
            std::fclose(certFile);
        }
        if (keyFile) {
            std::fclose(keyFile);
        }
        X509_free(cert);
        EVP_PKEY_free(pkey);
        if (!written) {
            throw std::runtime_error("writing the test certificate failed");
        }
        return out;
    }
};

} // namespace TestSupport
