// A certificate for an https server on 127.0.0.1, made with the openssl command.
#pragma once

#include <string>

namespace ch {

struct CertificateFiles {
  std::string certificate;  // PEM; also what a client trusts to accept the server
  std::string privateKey;   // PEM
};

// Writes a fresh self-signed certificate for the host 127.0.0.1 (and localhost), valid for two
// days, and its key into `directory`. Throws std::runtime_error when openssl fails.
CertificateFiles MakeSelfSignedCertificate(const std::string& directory);

}  // namespace ch
