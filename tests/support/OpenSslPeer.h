#pragma once
// Bare OpenSSL peers on loopback, blocking, for a thread of their own while the Qt side runs its event
// loop: a client that trusts one authority and can offer a session it was given before (with whether the
// server resumed it and how long its connect and handshake took), and a one-connection-at-a-time server
// that issues session tickets and tells whether each handshake resumed one.
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>

namespace opensslpeer {

struct Handshake
{
    bool ok = false;
    bool resumed = false;
    double connectAndHandshakeUs = 0; // from socket() to the handshake's end
    std::string error;
};

inline std::string lastError()
{
    char text[256] = {};
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    return text;
}

inline int loopbackSocket(unsigned short port, bool connectIt)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (connectIt && ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

class Client
{
public:
    // Trusts only the authority in caFile (PEM) and verifies the service's certificate, TLS 1.2 or later.
    explicit Client(const std::string &caFile)
    {
        std::signal(SIGPIPE, SIG_IGN); // OpenSSL writes to sockets the peer may have closed
        m_ctx = SSL_CTX_new(TLS_client_method());
        SSL_CTX_set_min_proto_version(m_ctx, TLS1_2_VERSION);
        SSL_CTX_set_verify(m_ctx, SSL_VERIFY_PEER, nullptr);
        m_ok = SSL_CTX_load_verify_locations(m_ctx, caFile.c_str(), nullptr) == 1;
    }
    ~Client()
    {
        forget();
        SSL_CTX_free(m_ctx);
    }
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    // Connects to 127.0.0.1:port and makes the handshake, offering the session kept from the previous
    // connection when asked to. With ticketWaitMs, reads that long afterwards for the session tickets
    // the server sends after the handshake, and keeps the last one.
    Handshake connect(unsigned short port, bool offerKept, int ticketWaitMs)
    {
        Handshake h;
        if (!m_ok) {
            h.error = "no authority loaded";
            return h;
        }
        const auto start = std::chrono::steady_clock::now();
        const int fd = loopbackSocket(port, true);
        if (fd < 0) {
            h.error = "connect failed";
            return h;
        }
        SSL *ssl = SSL_new(m_ctx);
        SSL_set_fd(ssl, fd);
        SSL_set1_host(ssl, "127.0.0.1");
        if (offerKept && m_kept)
            SSL_set_session(ssl, m_kept);
        if (SSL_connect(ssl) == 1) {
            h.connectAndHandshakeUs =
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
            h.ok = true;
            h.resumed = SSL_session_reused(ssl) == 1;
            if (ticketWaitMs > 0) {
                timeval tv{ticketWaitMs / 1000, (ticketWaitMs % 1000) * 1000};
                ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
                char byte;
                SSL_read(ssl, &byte, 1); // handles the tickets, then gives up waiting for data
                forget();
                m_kept = SSL_get1_session(ssl);
            }
            // A connection let go without its closing alert would make its session unresumable.
            SSL_shutdown(ssl);
        } else {
            h.error = lastError();
        }
        SSL_free(ssl);
        ::close(fd);
        ERR_clear_error();
        return h;
    }
    bool hasSession() const { return m_kept && SSL_SESSION_is_resumable(m_kept); }

private:
    void forget()
    {
        if (m_kept)
            SSL_SESSION_free(m_kept);
        m_kept = nullptr;
    }

    SSL_CTX *m_ctx = nullptr;
    SSL_SESSION *m_kept = nullptr;
    bool m_ok = false;
};

// Serves TLS 1.3 with session tickets on an ephemeral loopback port, one connection at a time: handshake,
// a short wait for the client to close, close.
class Server
{
public:
    Server(const std::string &certificateFile, const std::string &keyFile)
    {
        std::signal(SIGPIPE, SIG_IGN);
        m_ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_set_min_proto_version(m_ctx, TLS1_2_VERSION);
        m_ok = SSL_CTX_use_certificate_chain_file(m_ctx, certificateFile.c_str()) == 1
               && SSL_CTX_use_PrivateKey_file(m_ctx, keyFile.c_str(), SSL_FILETYPE_PEM) == 1;
        m_listen = loopbackSocket(0, false);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        m_ok = m_ok && m_listen >= 0 && ::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0
               && ::listen(m_listen, 8) == 0 && ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len) == 0;
        m_port = ntohs(a.sin_port);
    }
    ~Server()
    {
        if (m_listen >= 0)
            ::close(m_listen);
        SSL_CTX_free(m_ctx);
    }
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    bool ok() const { return m_ok; }
    unsigned short port() const { return m_port; }

    // Serves the next connection (waiting for it at most waitMs).
    Handshake serveOne(int waitMs)
    {
        Handshake h;
        timeval tv{waitMs / 1000, (waitMs % 1000) * 1000};
        ::setsockopt(m_listen, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        const int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd < 0) {
            h.error = "no connection";
            return h;
        }
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        SSL *ssl = SSL_new(m_ctx);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) {
            h.ok = true;
            h.resumed = SSL_session_reused(ssl) == 1;
            char byte;
            SSL_read(ssl, &byte, 1); // sends the tickets; returns when the client closes or the wait is over
            SSL_shutdown(ssl);
        } else {
            h.error = lastError();
        }
        SSL_free(ssl);
        ::close(fd);
        ERR_clear_error();
        return h;
    }

private:
    SSL_CTX *m_ctx = nullptr;
    int m_listen = -1;
    unsigned short m_port = 0;
    bool m_ok = false;
};

} // namespace opensslpeer
