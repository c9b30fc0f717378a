#pragma once
// TLS connections for load tools on a loadnet::Loop: a non-blocking TCP connection from a chosen loopback
// source address with an OpenSSL client on it, as the room engine speaks to a service (TLS 1.2 or later, the
// service's certificate checked against one authority, the last session ticket offered on the next
// connection). Thousands of them share one context; their buffers are let go between records, so that the
// tool's own memory stays small.
#include "LoadNet.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <QByteArray>

#include <cerrno>
#include <csignal>
#include <string>

namespace loadnet {

// The one client context of the tool: trusts the authority in caFile (PEM); keeps the sessions the service
// gives in the connection that was given them.
class TlsClientContext
{
public:
    explicit TlsClientContext(const std::string &caFile)
    {
        std::signal(SIGPIPE, SIG_IGN);
        m_ctx = SSL_CTX_new(TLS_client_method());
        SSL_CTX_set_min_proto_version(m_ctx, TLS1_2_VERSION);
        SSL_CTX_set_verify(m_ctx, SSL_VERIFY_PEER, nullptr);
        SSL_CTX_set_mode(m_ctx, SSL_MODE_RELEASE_BUFFERS | SSL_MODE_ENABLE_PARTIAL_WRITE
                                    | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        SSL_CTX_set_session_cache_mode(m_ctx, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
        SSL_CTX_sess_set_new_cb(m_ctx, &TlsClientContext::newSession);
        m_ok = SSL_CTX_load_verify_locations(m_ctx, caFile.c_str(), nullptr) == 1;
    }
    ~TlsClientContext() { SSL_CTX_free(m_ctx); }
    TlsClientContext(const TlsClientContext &) = delete;
    TlsClientContext &operator=(const TlsClientContext &) = delete;

    bool ok() const { return m_ok; }
    SSL_CTX *get() const { return m_ctx; }

private:
    static int newSession(SSL *ssl, SSL_SESSION *session);

    SSL_CTX *m_ctx = nullptr;
    bool m_ok = false;
};

// One TLS connection to 127.0.0.1:port. Subclasses answer onConnected (the handshake is over), onData (the
// plain bytes) and onClosed; any of them may close or reopen. The session last given on this object is
// offered on its next open().
class TlsConn : public Actor
{
public:
    TlsConn(Loop &loop, const TlsClientContext &ctx) : m_loop(loop), m_ctx(ctx) {}

    // Plain TCP instead of TLS (against a service that allows it): what TLS costs shows beside it.
    void setPlain(bool plain) { m_plain = plain; }
    ~TlsConn() override
    {
        closeFd();
        if (m_session)
            SSL_SESSION_free(m_session);
    }

    bool isOpen() const { return m_fd >= 0; }
    bool isReady() const { return m_fd >= 0 && m_state == Ready; }
    // Whether the last handshake resumed the session offered.
    bool resumed() const { return m_resumed; }
    bool hasSession() const { return m_session != nullptr; }

    bool open(uint32_t sourceHost, uint16_t port)
    {
        closeFd();
        const int fd = connectFrom(sourceHost, port);
        if (fd < 0)
            return false;
        m_fd = fd;
        m_state = Connecting;
        m_resumed = false;
        m_out.clear();
        m_loop.watch(fd, this, true);
        return true;
    }

    void send(const QByteArray &bytes)
    {
        if (m_fd < 0)
            return;
        m_out.append(bytes);
        if (m_state == Ready)
            flush();
    }

    // Sends the closing alert (as far as the socket takes it) and closes, without telling onClosed.
    void closeFd()
    {
        if (m_ssl) {
            if (m_state == Ready)
                SSL_shutdown(m_ssl);
            SSL_free(m_ssl);
            m_ssl = nullptr;
        }
        if (m_fd >= 0) {
            m_loop.forget(m_fd);
            ::close(m_fd);
            m_fd = -1;
        }
        m_state = Closed;
        m_out.clear();
        ERR_clear_error();
    }

    void onIo(uint32_t events) override
    {
        if (m_fd < 0)
            return;
        if (m_state == Connecting) {
            int err = 0;
            socklen_t len = sizeof err;
            getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &err, &len);
            if (err != 0 || (events & (EPOLLERR | EPOLLHUP))) {
                closeFd();
                onClosed(false, err ? err : ECONNREFUSED);
                return;
            }
            if (!(events & EPOLLOUT))
                return;
            const int one = 1;
            setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            if (m_plain) {
                m_state = Ready;
                m_loop.modify(m_fd, this, false);
                const int fd = m_fd;
                onConnected();
                if (m_fd != fd)
                    return;
                flush();
                return;
            }
            m_ssl = SSL_new(m_ctx.get());
            SSL_set_fd(m_ssl, m_fd);
            SSL_set1_host(m_ssl, "127.0.0.1");
            SSL_set_app_data(m_ssl, this);
            if (m_session)
                SSL_set_session(m_ssl, m_session);
            m_state = Handshaking;
        }
        if (m_state == Handshaking) {
            const int r = SSL_connect(m_ssl);
            if (r != 1) {
                const int e = SSL_get_error(m_ssl, r);
                if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
                    m_loop.modify(m_fd, this, e == SSL_ERROR_WANT_WRITE);
                    return;
                }
                m_error = sslError();
                closeFd();
                onClosed(false, EPROTO);
                return;
            }
            m_state = Ready;
            m_resumed = SSL_session_reused(m_ssl) == 1;
            m_loop.modify(m_fd, this, false);
            const int fd = m_fd;
            onConnected();
            if (m_fd != fd)
                return;
            flush();
            if (m_fd != fd)
                return;
        }
        readAll();
        if (m_fd >= 0 && (events & EPOLLOUT))
            flush();
    }

    // The last TLS failure's text.
    const std::string &tlsError() const { return m_error; }

protected:
    virtual void onConnected() {}
    virtual void onData(const char *data, size_t len) = 0;
    // byPeer: the service closed or reset an open connection; otherwise connecting or the handshake failed.
    virtual void onClosed(bool byPeer, int err) = 0;

    Loop &loop() { return m_loop; }

private:
    friend class TlsClientContext;
    enum State { Closed, Connecting, Handshaking, Ready };

    static std::string sslError()
    {
        char text[256] = {};
        ERR_error_string_n(ERR_get_error(), text, sizeof text);
        return text;
    }

    void keepSession(SSL_SESSION *s)
    {
        if (m_session)
            SSL_SESSION_free(m_session);
        m_session = s;
    }

    void readAll()
    {
        char buf[16 * 1024];
        for (;;) {
            const int fd = m_fd;
            if (m_plain) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n > 0) {
                    onData(buf, size_t(n));
                    if (m_fd != fd)
                        return;
                    continue;
                }
                if (n < 0 && (errno == EAGAIN || errno == EINTR))
                    return;
                const int err = n == 0 ? 0 : errno;
                closeFd();
                onClosed(true, err);
                return;
            }
            const int n = SSL_read(m_ssl, buf, sizeof buf);
            if (n > 0) {
                onData(buf, size_t(n));
                if (m_fd != fd)
                    return;
                continue;
            }
            const int e = SSL_get_error(m_ssl, n);
            if (e == SSL_ERROR_WANT_READ)
                return;
            if (e == SSL_ERROR_WANT_WRITE) {
                m_loop.modify(m_fd, this, true);
                return;
            }
            const int err = e == SSL_ERROR_SYSCALL ? errno : 0;
            closeFd();
            onClosed(true, err);
            return;
        }
    }

    void flush()
    {
        while (m_fd >= 0 && !m_out.isEmpty() && m_plain) {
            const ssize_t n = ::send(m_fd, m_out.constData(), size_t(m_out.size()), MSG_NOSIGNAL);
            if (n > 0) {
                m_out.remove(0, n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                break;
            const int err = errno;
            closeFd();
            onClosed(true, err);
            return;
        }
        while (m_fd >= 0 && !m_out.isEmpty() && !m_plain) {
            const int n = SSL_write(m_ssl, m_out.constData(), int(m_out.size()));
            if (n > 0) {
                m_out.remove(0, n);
                continue;
            }
            const int e = SSL_get_error(m_ssl, n);
            if (e == SSL_ERROR_WANT_WRITE || e == SSL_ERROR_WANT_READ)
                break;
            const int err = errno;
            closeFd();
            onClosed(true, err);
            return;
        }
        if (m_fd >= 0)
            m_loop.modify(m_fd, this, !m_out.isEmpty());
    }

    Loop &m_loop;
    const TlsClientContext &m_ctx;
    int m_fd = -1;
    State m_state = Closed;
    SSL *m_ssl = nullptr;
    SSL_SESSION *m_session = nullptr;
    bool m_resumed = false;
    bool m_plain = false;
    QByteArray m_out;
    std::string m_error;
};

inline int TlsClientContext::newSession(SSL *ssl, SSL_SESSION *session)
{
    auto *c = static_cast<TlsConn *>(SSL_get_app_data(ssl));
    if (!c)
        return 0;
    c->keepSession(session);
    return 1; // the connection holds the reference now
}

} // namespace loadnet
