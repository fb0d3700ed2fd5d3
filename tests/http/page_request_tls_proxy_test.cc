// https with certificate verification, redirections between http and https, and a real proxy
// carrying http requests and https tunnels.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "http/page_request.h"
#include "loopback_server.h"
#include "raw_socket_server.h"
#include "self_signed_certificate.h"
#include "temp_directory.h"
#include "tinyproxy_process.h"

namespace ch {
namespace {

class PageRequestTlsProxy : public ::testing::Test {
 protected:
  // The certificate files live in the temporary directory, so teardown deletes certificate_ before
  // directory_.
  static void SetUpTestSuite() {
    directory_ = new TempDirectory;
    certificate_ = new CertificateFiles(MakeSelfSignedCertificate(directory_->Path().string()));
  }
  static void TearDownTestSuite() {
    delete certificate_;
    delete directory_;
  }

  // Both servers are made for each test, and each one's redirect handler reaches the other through
  // the fixture pointer. The pointer is only used when a request arrives, which is after both
  // servers exist.
  void SetUp() override {
    plain_ = std::make_unique<LoopbackServer>([this](httplib::Server& server) {
      server.Get("/page", [](const httplib::Request& request, httplib::Response& response) {
        // The page echoes the Via header. Without a proxy that header is empty; through the proxy
        // it shows the request passed the proxy.
        response.set_content("plain page via " + request.get_header_value("Via"), "text/plain");
      });
      server.Get("/to-https", [this](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(secure_->Url("/page"));
      });
    });
    secure_ = std::make_unique<LoopbackServer>(
        [this](httplib::Server& server) {
          server.Get("/page", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("secure page", "text/plain");
          });
          server.Get("/to-http", [this](const httplib::Request&, httplib::Response& response) {
            response.set_redirect(plain_->Url("/page"));
          });
        },
        *certificate_);
  }

  // A request that trusts the test certificate.
  static PageRequest Trusting(const std::string& url) {
    PageRequest request;
    request.url = Text(url);
    // This names the self-signed test certificate as trusted, which is what lets verification
    // accept the secure server.
    request.settings.trustedCertificateFile = certificate_->certificate;
    return request;
  }

  static TempDirectory* directory_;
  static CertificateFiles* certificate_;
  std::unique_ptr<LoopbackServer> plain_;
  std::unique_ptr<LoopbackServer> secure_;
};

TempDirectory* PageRequestTlsProxy::directory_ = nullptr;
CertificateFiles* PageRequestTlsProxy::certificate_ = nullptr;

TEST_F(PageRequestTlsProxy, TrustedCertificateGivesThePage) {
  PageRequest request = Trusting(secure_->Url("/page"));
  EXPECT_EQ(RequestPage(request).View(), "secure page");

  // The scheme in capitals is https too.
  const std::string port = std::to_string(secure_->Port());
  // The URL is spelt by hand so that the upper-case scheme reaches the parser as written.
  PageRequest capitals = Trusting("HTTPS://127.0.0.1:" + port + "/page");
  EXPECT_EQ(RequestPage(capitals).View(), "secure page");
}

TEST_F(PageRequestTlsProxy, UntrustedCertificateGivesNothing) {
  PageRequest request;
  request.url = Text(secure_->Url("/page"));
  // Without the trusted certificate, verification fails and no body comes back.
  EXPECT_EQ(BytesLength(RequestPage(request)), 0);
  // A failed request leaves responseHeaders as 5000 spaces rather than empty.
  EXPECT_EQ(request.responseHeaders.View(), std::string(5000, ' '));
  // FetchPageText carries no trusted certificate, so it fails the same way.
  EXPECT_EQ(FetchPageText(Text(secure_->Url("/page"))).View(), "");
}

TEST_F(PageRequestTlsProxy, HttpPageRedirectedToHttpsIsFollowed) {
  PageRequest request = Trusting(plain_->Url("/to-https"));
  EXPECT_EQ(RequestPage(request).View(), "secure page");
}

TEST_F(PageRequestTlsProxy, HttpsPageNeverContinuesOverHttp) {
  PageRequest request = Trusting(secure_->Url("/to-http"));
  // The downgrade from https to http is refused even though redirects are followed, so the body is
  // empty.
  EXPECT_EQ(BytesLength(RequestPage(request)), 0);

  PageRequest forbidden = Trusting(secure_->Url("/to-http"));
  forbidden.forbidRedirect = true;
  RequestPage(forbidden);
  // With forbidRedirect, the 302 head is still reported without any http request being made.
  EXPECT_EQ(forbidden.responseHeaders.View().substr(0, 13), "HTTP/1.1 302 ");
}

TEST_F(PageRequestTlsProxy, ProxyCarriesHttpRequests) {
  TinyproxyProcess proxy(secure_->Port());
  PageRequest request = Trusting(plain_->Url("/page"));
  request.proxy = Text(proxy.Address());
  const ByteSet body = RequestPage(request);
  // The proxy adds a Via value that starts with "1.1 " and names tinyproxy. The page echoes it,
  // proving the request went through the proxy.
  EXPECT_EQ(body.View().substr(0, 19), "plain page via 1.1 ");
  EXPECT_NE(body.View().find("tinyproxy"), std::string_view::npos);
}

TEST_F(PageRequestTlsProxy, ProxyTunnelsHttpsRequests) {
  TinyproxyProcess proxy(secure_->Port());
  PageRequest request = Trusting(secure_->Url("/page"));
  request.proxy = Text(proxy.Address());
  EXPECT_EQ(RequestPage(request).View(), "secure page");
  // A CONNECT line in the proxy's log proves the https request was tunnelled rather than fetched
  // by the proxy. The log is printed on failure.
  EXPECT_NE(proxy.Log().find("CONNECT 127.0.0.1:" + std::to_string(secure_->Port())),
            std::string::npos)
      << proxy.Log();
}

TEST_F(PageRequestTlsProxy, UnreachableProxyGivesNothing) {
  // FreeLoopbackPort gives a port with no listener, so the proxy connection fails.
  const std::string deadProxy = "127.0.0.1:" + std::to_string(FreeLoopbackPort());
  // Both schemes are checked: plain http goes to the proxy directly, and https would need a
  // tunnel.
  for (const std::string& url : {plain_->Url("/page"), secure_->Url("/page")}) {
    SCOPED_TRACE(url);
    PageRequest request = Trusting(url);
    request.proxy = Text(deadProxy);
    EXPECT_EQ(BytesLength(RequestPage(request)), 0);
  }
}

}  // namespace
}  // namespace ch
