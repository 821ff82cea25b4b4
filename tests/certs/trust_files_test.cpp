// The system's CAs as the TLS connections take them: the certificates of the file that
// SSL_CERT_FILE names, read once and kept while that file holds the same.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "base/atomic_write.h"
#include "base/file_system.h"
#include "platform/certs/trust_files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certs.h"

namespace vt::test {
namespace {

// The file written again (a new stamp each time): the same bytes keep the list already
// read, other bytes give their certificates, and a file that cannot be read gives none.
TEST(TrustFiles, TheSystemsCasAreReadAgainOnlyWhenTheirFileHoldsOtherBytes) {
  TempDir dir;
  TestCerts certs(dir.path());
  ASSERT_TRUE(certs.ok());
  ASSERT_TRUE(certs.Make("anna", "anna@example.org"));
  std::string ca, anna;
  ASSERT_TRUE(modTools::ReadAllBytes(certs.Path("ca.pem"), ca));
  ASSERT_TRUE(modTools::ReadAllBytes(certs.Path("anna.pem"), anna));
  const std::string file = dir.path() + "/cas.pem";
  setenv("SSL_CERT_FILE", file.c_str(), 1);
  ASSERT_EQ(certfiles::SystemCaFile(), file);

  ASSERT_TRUE(modTools::AtomicWriteFile(file, ca));
  const auto first = certfiles::SystemCas();
  EXPECT_EQ(first->size(), 1u);
  ASSERT_TRUE(modTools::AtomicWriteFile(file, ca));
  EXPECT_EQ(certfiles::SystemCas(), first) << "the same bytes: the list already read";
  ASSERT_TRUE(modTools::AtomicWriteFile(file, ca + anna));
  const auto second = certfiles::SystemCas();
  EXPECT_NE(second, first);
  EXPECT_EQ(second->size(), 2u);
  ASSERT_TRUE(modTools::AtomicWriteFile(file, anna + ca));
  EXPECT_NE(certfiles::SystemCas(), second) << "the same size, other bytes";

  std::filesystem::remove(file);
  std::filesystem::create_directory(file);
  EXPECT_TRUE(certfiles::SystemCas()->empty());
  unsetenv("SSL_CERT_FILE");
}

}  // namespace
}  // namespace vt::test
