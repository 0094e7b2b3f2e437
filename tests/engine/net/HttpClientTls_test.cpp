// TLS peers are verified: a loopback HTTPS server with a self-signed certificate is refused,
// while a plain curl that trusts that certificate talks to the same server fine.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine/base/MainThreadQueue.h"
#include "engine/net/HttpClient.h"
#include "tests/engine/storage/TestHelpers.h"

namespace engine {
namespace {

using namespace std::chrono_literals;

// A one-hour certificate for 127.0.0.1, signed by its own key, made fresh for each run.
struct SelfSignedCertificate {
  // Both pointers are owned here and released in the destructor; the server only borrows the
  // object while it is being constructed.
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;

  SelfSignedCertificate() {
    key = EVP_EC_gen("P-256");
    cert = X509_new();
    // X.509 versions are encoded from zero, so 2 means version 3, the first that allows the
    // extensions added below.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Starting a minute in the past keeps the certificate valid if clock readings differ slightly.
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Issuer and subject are the same name, which together with signing by its own key makes the
    // certificate self-signed.
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    // The address entry lets a client match the certificate to the IP in the URL. CA:TRUE marks it
    // as an authority, so a client can load the same file as its trust anchor.
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                              std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
      X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
      X509_add_ext(cert, ext, -1);
      // X509_add_ext stores a copy, so this one still has to be freed.
      X509_EXTENSION_free(ext);
    }
    // Signing comes last because the signature covers every field and extension set above.
    X509_sign(cert, key, EVP_sha256());
  }
  ~SelfSignedCertificate() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }

  void writePem(const std::filesystem::path& file) const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // The data pointer refers to the BIO's own memory, so the bytes are copied out before the BIO
    // is freed.
    std::ofstream(file, std::ios::binary) << std::string(data, static_cast<std::size_t>(size));
    BIO_free(bio);
  }
};

// Answers every HTTPS request on 127.0.0.1 with "200 ok".
class TlsLoopbackServer {
 public:
  explicit TlsLoopbackServer(const SelfSignedCertificate& identity) {
    ctx_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(ctx_, identity.cert);
    SSL_CTX_use_PrivateKey(ctx_, identity.key);
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port was left at zero, so the system picks a free one; getsockname below reads back
    // which.
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    listen(fd_, 8);
    // The thread starts only once the context and the listening socket are ready, since run() uses
    // both. A client may connect as soon as the constructor returns.
    thread_ = std::thread([this] { run(); });
  }
  ~TlsLoopbackServer() {
    // The order matters: the flag ends the loop, and the join guarantees that nothing uses the
    // socket or context when they are released.
    stopping_ = true;
    thread_.join();
    close(fd_);
    SSL_CTX_free(ctx_);
  }

  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }
  int requestsAnswered() const { return answered_; }

 private:
  void run() {
    while (!stopping_) {
      pollfd p{fd_, POLLIN, 0};
      // The short wait makes an idle loop look at stopping_ again about every 20 ms.
      if (poll(&p, 1, 20) <= 0) continue;
      const int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      // A client that connects and then says nothing would otherwise block this single thread, and
      // with it the destructor's join.
      timeval timeout{5, 0};
      setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
      SSL* ssl = SSL_new(ctx_);
      SSL_set_fd(ssl, client);
      // A client that rejects the certificate breaks off the handshake, so no request is read and
      // answered_ stays as it was.
      if (SSL_accept(ssl) == 1) {
        std::string head;
        char buffer[4096];
        // Reads up to the blank line that ends the headers; it may arrive split over several
        // reads.
        while (head.find("\r\n\r\n") == std::string::npos) {
          const int n = SSL_read(ssl, buffer, sizeof buffer);
          if (n <= 0) break;
          head.append(buffer, static_cast<std::size_t>(n));
        }
        const std::string reply =
            "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
        if (SSL_write(ssl, reply.data(), static_cast<int>(reply.size())) > 0) ++answered_;
        SSL_shutdown(ssl);
      }
      // OpenSSL's error queue belongs to the thread, so errors from a failed handshake would
      // otherwise linger into the next connection.
      ERR_clear_error();
      SSL_free(ssl);
      close(client);
    }
  }

  SSL_CTX* ctx_ = nullptr;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> answered_{0};
  std::thread thread_;
};

size_t collect(char* data, size_t size, size_t count, void* out) {
  // curl treats any return value other than the full byte count as a write error and aborts the
  // transfer.
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

TEST(HttpClientTlsTest, AServerWhoseCertificateIsNotTrustedIsRefused) {
  // A proxy from the environment could take the requests away from the loopback server.
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) unsetenv(name);
  testing::ScratchFolder folder;
  const SelfSignedCertificate identity;
  identity.writePem(folder / "server.pem");
  TlsLoopbackServer server(identity);

  // The server is sound: a client told to trust its certificate gets the answer.
  CURL* trusting = curl_easy_init();
  std::string body;
  curl_easy_setopt(trusting, CURLOPT_URL, server.url().c_str());
  // This client trusts exactly the certificate the server presents, so verification stays on and
  // still succeeds.
  curl_easy_setopt(trusting, CURLOPT_CAINFO, (folder / "server.pem").c_str());
  curl_easy_setopt(trusting, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(trusting, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(trusting, CURLOPT_TIMEOUT_MS, 10000L);
  ASSERT_EQ(curl_easy_perform(trusting), CURLE_OK);
  curl_easy_cleanup(trusting);
  ASSERT_EQ(body, "ok");
  ASSERT_EQ(server.requestsAnswered(), 1);

  MainThreadQueue queue;
  testing::LogCapture logs;
  HttpClient client(queue);
  std::optional<HttpResponse> got;
  // The same server is now contacted by a client that has not been told about its certificate.
  client.post({server.url(), {}, "secret=1", "tls"}, [&](const HttpResponse& r) { got = r; });
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (!got && std::chrono::steady_clock::now() < end) {
    // The response is delivered through the queue, so waiting without draining would never fill in
    // the result.
    queue.drain();
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(got.has_value());
  EXPECT_FALSE(got->succeeded);
  EXPECT_EQ(got->failure, HttpFailure::Transport);
  // Transport covers other failures too, such as a refused connection, so the text must show that
  // the certificate was the cause.
  EXPECT_NE(got->error.find("certificate"), std::string::npos) << got->error;
  // The count still stands at the curl client's one request, so the posted body never reached the
  // server's reply step.
  EXPECT_EQ(server.requestsAnswered(), 1) << "the request went out over an unverified connection";
}

}  // namespace
}  // namespace engine
