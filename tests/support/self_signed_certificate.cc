#include "self_signed_certificate.h"

#include <stdexcept>

#include "run_command.h"

namespace ch {

CertificateFiles MakeSelfSignedCertificate(const std::string& directory) {
  CertificateFiles files{directory + "/certificate.pem", directory + "/key.pem"};
  // -nodes leaves the key unencrypted, so a server can load it without a passphrase. The
  // subjectAltName lists the IP as well as the name, so clients that check the host against it
  // accept 127.0.0.1.
  const int status =
      RunCommand({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                  "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                  "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout",
                  files.privateKey, "-out", files.certificate});
  if (status != 0) {
    throw std::runtime_error("openssl could not make a certificate");
  }
  return files;
}

}  // namespace ch
