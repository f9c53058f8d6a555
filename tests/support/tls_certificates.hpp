/*
 * Makes P-256 keys and X.509 certificates in memory with OpenSSL and hands them out as PEM text.
 * Constructing an authority creates its key and a CA certificate; issue() then signs server
 * certificates with that key, so a client accepts them once it trusts the text from
 * certificate_pem(). Every certificate comes from build(), where a null issuer means the
 * certificate signs itself. A failure caught by check() surfaces as std::runtime_error.
 */
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace zan::test {

// Throw-away keys and certificates made at test time, so no test depends on
// files that expire or on the machine's trust store.
struct pem_pair
{
    std::string certificate;
    std::string key;
};

class test_authority
{
  public:
    // build() reads key_ while cert_ is being initialised, which works because key_ is declared
    // first. The certificate is valid from now for 365 days.
    explicit test_authority(const std::string& name)
      : key_{ new_key() }
      , cert_{ build(name, "", key_.get(), nullptr, nullptr, 0, 365, true) }
    {
    }

    std::string certificate_pem() const { return to_pem(cert_.get()); }

    // A server certificate for the common name with the alternative names
    // (e.g. "DNS:localhost,IP:127.0.0.1"), valid between the day offsets.
    pem_pair issue(const std::string& name,
                   const std::string& alt_names,
                   long from_days = -1,
                   long to_days = 30) const
    {
        auto key = new_key();
        // The fresh key goes into the certificate, while key_ signs it and cert_ supplies the
        // issuer name.
        auto cert =
          build(name, alt_names, key.get(), key_.get(), cert_.get(), from_days, to_days, false);
        return { to_pem(cert.get()), key_pem(key.get()) };
    }

    // A certificate that signs itself, trusted by nobody.
    static pem_pair self_signed(const std::string& name, const std::string& alt_names)
    {
        auto key = new_key();
        // Without an issuer, build() signs with this same key and uses the certificate's own
        // subject as issuer.
        auto cert = build(name, alt_names, key.get(), nullptr, nullptr, -1, 30, false);
        return { to_pem(cert.get()), key_pem(key.get()) };
    }

  private:
    using key_ptr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
    using cert_ptr = std::unique_ptr<X509, decltype(&X509_free)>;

    static void check(bool ok)
    {
        if (!ok)
            throw std::runtime_error{ "test certificate: OpenSSL call failed" };
    }

    static key_ptr new_key()
    {
        key_ptr key{ EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), &EVP_PKEY_free };
        check(key != nullptr);
        return key;
    }

    static void add_extension(X509* cert, X509* issuer, int nid, const std::string& value)
    {
        X509V3_CTX ctx;
        // ctx is uninitialised stack memory; this clears its configuration database pointer, since
        // the values come from strings alone.
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
        check(ext != nullptr);
        check(X509_add_ext(cert, ext, -1) == 1);
        // X509_add_ext stored a copy, so this one is still ours to free.
        X509_EXTENSION_free(ext);
    }

    static cert_ptr build(const std::string& name,
                          const std::string& alt_names,
                          EVP_PKEY* key,
                          EVP_PKEY* issuer_key,
                          X509* issuer,
                          long from_days,
                          long to_days,
                          bool authority)
    {
        // Shared by all authorities in the process, so two certificates with the same issuer name
        // still differ in serial number.
        static long serial = 1;
        cert_ptr cert{ X509_new(), &X509_free };
        check(cert != nullptr);
        // The field counts from zero: 2 means version 3, the one that allows extensions.
        check(X509_set_version(cert.get(), 2) == 1);
        ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
        // Offsets are seconds from now: -1 day gives -86400, the same time yesterday.
        X509_gmtime_adj(X509_getm_notBefore(cert.get()), from_days * 86400);
        X509_gmtime_adj(X509_getm_notAfter(cert.get()), to_days * 86400);
        check(X509_set_pubkey(cert.get(), key) == 1);
        X509_NAME* subject = X509_get_subject_name(cert.get());
        X509_NAME_add_entry_by_txt(subject,
                                   "CN",
                                   MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(name.c_str()),
                                   -1,
                                   -1,
                                   0);
        // The subject must be set by now, since a self-signed certificate copies it as its issuer.
        X509* signer = issuer ? issuer : cert.get();
        check(X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)) == 1);
        add_extension(
          cert.get(), signer, NID_basic_constraints, authority ? "critical,CA:TRUE" : "CA:FALSE");
        // "hash" derives the identifier from the public key, so X509_set_pubkey has to come
        // earlier.
        add_extension(cert.get(), signer, NID_subject_key_identifier, "hash");
        if (authority)
            add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        else
            add_extension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        if (!alt_names.empty())
            add_extension(cert.get(), signer, NID_subject_alt_name, alt_names);
        // Signing comes last because the signature covers everything set above. Success returns
        // the signature's size, hence > 0 and not == 1.
        check(X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256()) > 0);
        return cert;
    }

    // Takes ownership of the BIO. data points into its buffer, so the text is copied before the
    // BIO is freed.
    static std::string drain(BIO* bio)
    {
        char* data = nullptr;
        long size = BIO_get_mem_data(bio, &data);
        std::string text(data, static_cast<std::size_t>(size));
        BIO_free(bio);
        return text;
    }

    static std::string to_pem(X509* cert)
    {
        BIO* bio = BIO_new(BIO_s_mem());
        check(bio != nullptr && PEM_write_bio_X509(bio, cert) == 1);
        return drain(bio);
    }

    static std::string key_pem(EVP_PKEY* key)
    {
        BIO* bio = BIO_new(BIO_s_mem());
        // No cipher and no passphrase: the key is written unencrypted.
        check(bio != nullptr &&
              PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1);
        return drain(bio);
    }

    // Keep key_ before cert_: the constructor initialises them in this order.
    key_ptr key_;
    cert_ptr cert_;
};

} // namespace zan::test
