// Keys and certificates as users keep them: made by the openssl program, locked and unlocked, right
// and wrong.
#include <stdlib.h>

#include <gtest/gtest.h>

#include "talvo_crypto.h"

#include "support/keys.h"
#include "support/memory_test.h"
#include "support/workshop.h"

namespace talvo::test {
namespace {

class OpenTest : public MemoryTest {
 protected:
  // Runs openssl and answers the file it wrote as "out".
  std::string make(const std::string &arguments) {
    EXPECT_TRUE(workshop_.run("openssl " + arguments)) << arguments << "\n"
                                                       << workshop_.read("log");
    return workshop_.read("out");
  }

  // "cert.pem", "key.pem" and "chain.pem" of an RSA leaf.
  void writeChain() {
    chain_ = makeChain();
    workshop_.write("cert.pem", chain_.leaf.pem());
    workshop_.write("key.pem", privateKeyPem(chain_.leaf.kind));
    workshop_.write("chain.pem", chain_.intermediate.pem() + chain_.root.pem());
  }

  Workshop workshop_;
  Chain chain_;
};

struct Opened {
  Certificate certificate;
  int32_t reason = -1;
};

Opened openCertificate(const std::string &bytes, const char *password) {
  Opened opened;
  opened.certificate.reset(
      TalvoPKICertOpenEx(bytes.data(), bytes.size(), password, &opened.reason));
  return opened;
}

// The reason, 0 when a key came out.
int32_t openKey(const std::string &bytes, const char *password) {
  int32_t reason = -1;
  const KeyPair key(TalvoPKICryptoOpenKeyPairEx(bytes.data(), bytes.size(), password, &reason));
  EXPECT_EQ(key != nullptr, reason == TALVO_OPEN_DONE);
  return reason;
}

int32_t pathLength(const TalvoPKICert *certificate) {
  TalvoPKICert **path = nullptr;
  int32_t count = 0;
  if (TalvoPKICertGetCertPath(certificate, &path, &count) != 1) {
    return 0;
  }
  TalvoPKICertFreeCertPath(path, count);
  return count;
}

TEST_F(OpenTest, KeysInEveryFormOfOpenssl) {
  workshop_.write("rsa.pem", privateKeyPem(KeyKind::rsa));
  workshop_.write("ec.pem", privateKeyPem(KeyKind::p256));
  workshop_.write("dsa.pem", privateKeyPem(KeyKind::dsa));
  workshop_.write("sm2.pem", privateKeyPem(KeyKind::sm2));
  for (const char *arguments :
       {"rsa -in rsa.pem -traditional -out out", "rsa -in rsa.pem -outform DER -out out",
        "ec -in ec.pem -out out", "ec -in ec.pem -outform DER -out out", "dsa -in dsa.pem -out out",
        "dsa -in dsa.pem -outform DER -out out", "pkey -in sm2.pem -outform DER -out out",
        "pkcs8 -topk8 -nocrypt -in ec.pem -out out",
        "pkcs8 -topk8 -nocrypt -in ec.pem -outform DER -out out",
        "ecparam -name secp384r1 -genkey -out out"}) {
    SCOPED_TRACE(arguments);
    EXPECT_EQ(openKey(make(arguments), nullptr), TALVO_OPEN_DONE);
  }
}

TEST_F(OpenTest, LockedKeysTellWhyTheyStayLocked) {
  workshop_.write("rsa.pem", privateKeyPem(KeyKind::rsa));
  for (const char *arguments :
       {"rsa -in rsa.pem -traditional -aes128 -passout pass:secret -out out",
        "rsa -in rsa.pem -traditional -des3 -passout pass:secret -out out",
        "pkcs8 -topk8 -in rsa.pem -passout pass:secret -out out",
        "pkcs8 -topk8 -in rsa.pem -passout pass:secret -outform DER -out out",
        "pkcs8 -topk8 -in rsa.pem -v1 PBE-SHA1-3DES -passout pass:secret -out out",
        "pkcs8 -topk8 -in rsa.pem -v1 PBE-SHA1-RC2-40 -provider legacy -provider default "
        "-passout pass:secret -out out",
        "pkcs8 -topk8 -in rsa.pem -v1 PBE-MD5-DES -provider legacy -provider default "
        "-passout pass:secret -out out"}) {
    SCOPED_TRACE(arguments);
    const std::string key = make(arguments);
    EXPECT_EQ(openKey(key, "secret"), TALVO_OPEN_DONE);
    EXPECT_EQ(openKey(key, "wrong"), TALVO_OPEN_PASSWORD_WRONG);
    EXPECT_EQ(openKey(key, ""), TALVO_OPEN_PASSWORD_WRONG);
    EXPECT_EQ(openKey(key, nullptr), TALVO_OPEN_PASSWORD_MISSING);
  }
}

TEST_F(OpenTest, Pkcs12OfTodayAndOfOld) {
  writeChain();
  const std::string common =
      "pkcs12 -export -in cert.pem -inkey key.pem -certfile chain.pem -out out ";
  for (const char *more :
       {"-passout pass:secret", "-passout pass:secret -legacy",
        "-passout pass:secret -keypbe PBE-SHA1-3DES -certpbe PBE-SHA1-3DES -macalg sha1"}) {
    SCOPED_TRACE(more);
    const std::string container = make(common + more);
    const Opened opened = openCertificate(container, "secret");
    EXPECT_EQ(opened.reason, TALVO_OPEN_DONE);
    EXPECT_EQ(TalvoPKICertHasKeyPair(opened.certificate.get()), 1);
    EXPECT_EQ(pathLength(opened.certificate.get()), 3);
    EXPECT_EQ(openKey(container, "secret"), TALVO_OPEN_DONE);
    EXPECT_EQ(openCertificate(container, "wrong").reason, TALVO_OPEN_PASSWORD_WRONG);
    EXPECT_EQ(openCertificate(container, nullptr).reason, TALVO_OPEN_PASSWORD_MISSING);
    EXPECT_EQ(openCertificate(container, nullptr).certificate, nullptr);
  }
  const std::string open = make(common + "-passout pass: -legacy");
  EXPECT_EQ(openCertificate(open, nullptr).reason, TALVO_OPEN_DONE);
  EXPECT_EQ(openCertificate(open, "").reason, TALVO_OPEN_DONE);
  const std::string bare = make("pkcs12 -export -nokeys -in cert.pem -passout pass:x -out out");
  EXPECT_EQ(TalvoPKICertHasKeyPair(openCertificate(bare, "x").certificate.get()), 0);
  EXPECT_EQ(openKey(bare, "x"), TALVO_OPEN_NO_KEY);
  EXPECT_EQ(openKey(open.substr(0, open.size() - 1), ""), TALVO_OPEN_UNREADABLE);
}

TEST_F(OpenTest, OldContainersNeedTheLegacyProvider) {
  writeChain();
  const std::string container =
      make("pkcs12 -export -in cert.pem -inkey key.pem -legacy -passout pass:secret -out out");
  const std::string key = make(
      "pkcs8 -topk8 -in key.pem -v1 PBE-SHA1-RC2-40 -provider legacy -provider default "
      "-passout pass:secret -out out");
  setenv("OPENSSL_MODULES", workshop_.path("").c_str(), 1);
  EXPECT_EQ(openCertificate(container, "secret").reason, TALVO_OPEN_LEGACY_PROVIDER_MISSING);
  EXPECT_EQ(openCertificate(container, "wrong").reason, TALVO_OPEN_PASSWORD_WRONG);
  EXPECT_EQ(openKey(key, "secret"), TALVO_OPEN_LEGACY_PROVIDER_MISSING);
  unsetenv("OPENSSL_MODULES");
  // The usual algorithms are still there, and the old ones still are not.
  EXPECT_EQ(openKey(key, "secret"), TALVO_OPEN_DONE);
  const Handle<EVP_CIPHER, EVP_CIPHER_free> old(EVP_CIPHER_fetch(nullptr, "RC2-CBC", nullptr));
  const Handle<EVP_CIPHER, EVP_CIPHER_free> usual(
      EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr));
  EXPECT_EQ(old, nullptr);
  EXPECT_NE(usual, nullptr);
}

TEST_F(OpenTest, BundleFindsTheCertificateOfItsKey) {
  const Chain chain = makeChain();
  const std::string key = privateKeyPem(chain.leaf.kind);
  const std::string leaf = chain.leaf.pem();
  const std::string others = chain.intermediate.pem() + chain.root.pem();
  for (const std::string &bundle :
       {key + leaf + others, leaf + others + key, others + key + leaf, others + leaf + key}) {
    const Opened opened = openCertificate(bundle, nullptr);
    EXPECT_EQ(opened.reason, TALVO_OPEN_DONE);
    EXPECT_EQ(TalvoPKICertHasKeyPair(opened.certificate.get()), 1);
    EXPECT_EQ(pathLength(opened.certificate.get()), 3);
  }
  // A key that belongs to no certificate is left out.
  const Opened stranger = openCertificate(others + privateKeyPem(KeyKind::dsa), nullptr);
  EXPECT_EQ(TalvoPKICertHasKeyPair(stranger.certificate.get()), 0);
  EXPECT_EQ(pathLength(stranger.certificate.get()), 2);
  EXPECT_EQ(openKey(leaf, nullptr), TALVO_OPEN_NO_KEY);
  EXPECT_EQ(openCertificate(key, nullptr).reason, TALVO_OPEN_UNREADABLE);
}

TEST_F(OpenTest, LockedKeyOfABundleWaitsForItsCredential) {
  const Identity identity = makeIdentity();
  workshop_.write("key.pem", privateKeyPem(identity.kind));
  const std::string traditional =
      make("rsa -in key.pem -traditional -aes256 -passout pass:secret -out out");
  constexpr int32_t kUnlock = 0x40000000;
  for (const std::string &locked : {encryptedKeyPem(identity.kind, "secret"), traditional}) {
    const std::string bundle = identity.pem() + locked;
    EXPECT_EQ(TalvoPKICertHasKeyPair(openCertificate(bundle, "secret").certificate.get()), 1);
    EXPECT_EQ(openCertificate(bundle, "wrong").reason, TALVO_OPEN_PASSWORD_WRONG);
    const Opened opened = openCertificate(bundle, nullptr);
    EXPECT_EQ(opened.reason, TALVO_OPEN_PASSWORD_MISSING);
    TalvoPKICert *certificate = opened.certificate.get();
    EXPECT_EQ(TalvoPKICertHasKeyPair(certificate), 2);
    EXPECT_EQ(KeyPair(TalvoPKICertGetCertKeyPair(certificate, 0, 2, "secret")), nullptr);
    EXPECT_EQ(KeyPair(TalvoPKICertGetCertKeyPair(certificate, kUnlock, 2, "wrong")), nullptr);
    EXPECT_EQ(KeyPair(TalvoPKICertGetCertKeyPair(certificate, kUnlock, 2, nullptr)), nullptr);
    const Certificate copy(TalvoPKICertDupCert(certificate));
    EXPECT_NE(KeyPair(TalvoPKICertGetCertKeyPair(copy.get(), kUnlock, 2, "secret")), nullptr);
    EXPECT_EQ(TalvoPKICertHasKeyPair(copy.get()), 1);
    EXPECT_NE(KeyPair(TalvoPKICertGetCertKeyPair(copy.get(), 0, 2, nullptr)), nullptr);
    EXPECT_EQ(TalvoPKICertHasKeyPair(certificate), 2);
  }
}

TEST_F(OpenTest, UnlockedKeyOfAnotherCertificateIsNotHandedOut) {
  const std::string bundle = makeIdentity().pem() + encryptedKeyPem(KeyKind::rsaOther, "secret");
  const Opened opened = openCertificate(bundle, nullptr);
  ASSERT_EQ(TalvoPKICertHasKeyPair(opened.certificate.get()), 2);
  TalvoPKICert *certificate = opened.certificate.get();
  EXPECT_EQ(KeyPair(TalvoPKICertGetCertKeyPair(certificate, 0x40000000, 2, "secret")), nullptr);
}

TEST_F(OpenTest, KeyIsGivenOnlyToItsOwnCertificate) {
  const Identity identity = makeIdentity({.kind = KeyKind::sm2});
  const Certificate certificate = identity.publicCertificate();
  const KeyPair right = identity.keyPair();
  const KeyPair wrong = makeIdentity({.kind = KeyKind::p256}).keyPair();
  EXPECT_EQ(TalvoPKICertSetKeyPair(certificate.get(), wrong.get()), 0);
  EXPECT_EQ(TalvoPKICertHasKeyPair(certificate.get()), 0);
  EXPECT_EQ(TalvoPKICertSetKeyPair(certificate.get(), right.get()), 1);
  EXPECT_EQ(TalvoPKICertHasKeyPair(certificate.get()), 1);
  EXPECT_EQ(KeyPair(TalvoPKICertGetCertKeyPair(certificate.get(), 0, 3, nullptr)), nullptr);
}

TEST_F(OpenTest, RubbishIsNoKey) {
  const std::string pem = privateKeyPem(KeyKind::p256);
  const std::string der = privateKeyDer(KeyKind::p256);
  for (const std::string &bytes :
       {std::string(), std::string("x"), der + "x", der.substr(1), pem.substr(0, pem.size() - 10),
        std::string("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"),
        std::string("-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: X,Y\n\n"
                    "AAAA\n-----END RSA PRIVATE KEY-----\n")}) {
    EXPECT_EQ(openKey(bytes, "x"), TALVO_OPEN_UNREADABLE) << bytes;
    EXPECT_EQ(openCertificate(bytes, "x").reason, TALVO_OPEN_UNREADABLE) << bytes;
  }
}

}  // namespace
}  // namespace talvo::test
