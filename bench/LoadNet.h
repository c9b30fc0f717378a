#pragma once
// A small event loop for load tools: one epoll set, many non-blocking TCP connections in one thread, and
// timers. Each connection is an object of its own (a Conn) that is reused across reconnections, so nothing
// the loop points at is ever freed while it runs. Connections can be made from a chosen loopback source
// address, so that per-address caps of a service are met the way many machines would meet them.
#include <QByteArray>
#include <QString>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <queue>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace loadnet {

// Monotonic nanoseconds.
inline int64_t nowNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

inline constexpr int64_t Ms = 1000000;
inline constexpr int64_t Sec = 1000000000;

// 127.0.0.x in host byte order.
inline uint32_t loopbackHost(int x) { return (127u << 24) | uint32_t(x & 0xFF); }

// A non-blocking socket from the loopback address `sourceHost` to the loopback port `port`, its connect
// started; -1 (with errno set) when it could not be made.
inline int connectFrom(uint32_t sourceHost, uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int one = 1;
    // The source port is chosen at connect time, for the destination: many connections per address.
    setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof one);
    sockaddr_in src{};
    src.sin_family = AF_INET;
    src.sin_addr.s_addr = htonl(sourceHost);
    sockaddr_in dst{};
    dst.sin_family = AF_INET;
    dst.sin_port = htons(port);
    dst.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&src), sizeof src) != 0
        || (::connect(fd, reinterpret_cast<sockaddr *>(&dst), sizeof dst) != 0 && errno != EINPROGRESS)) {
        const int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

class Loop;

// Anything the loop wakes: for input or output on its descriptor, or when its deadline passes.
class Actor
{
public:
    virtual ~Actor() = default;
    virtual void onIo(uint32_t events) { (void)events; }
    virtual void onTimer() {}

private:
    friend class Loop;
    int64_t m_deadline = -1;
};

class Loop
{
public:
    Loop() : m_ep(epoll_create1(EPOLL_CLOEXEC)) {}
    ~Loop()
    {
        if (m_ep >= 0)
            ::close(m_ep);
    }
    Loop(const Loop &) = delete;
    Loop &operator=(const Loop &) = delete;

    bool ok() const { return m_ep >= 0; }

    void watch(int fd, Actor *a, bool wantWrite) { control(EPOLL_CTL_ADD, fd, a, wantWrite); }
    void modify(int fd, Actor *a, bool wantWrite) { control(EPOLL_CTL_MOD, fd, a, wantWrite); }
    void forget(int fd) { epoll_ctl(m_ep, EPOLL_CTL_DEL, fd, nullptr); }

    // The actor's one timer: a later call replaces an earlier one; a negative time cancels it.
    void at(Actor *a, int64_t deadlineNs)
    {
        a->m_deadline = deadlineNs;
        if (deadlineNs >= 0)
            m_timers.emplace(deadlineNs, a);
    }

    // Runs input, output and timers until `done` holds (asked after every wake-up) or `untilNs` passes.
    // True when `done` held.
    bool run(const std::function<bool()> &done, int64_t untilNs)
    {
        epoll_event events[256];
        for (;;) {
            if (done())
                return true;
            int64_t now = nowNs();
            if (now >= untilNs)
                return false;
            fireTimers(now);
            if (done())
                return true;
            now = nowNs();
            int64_t wait = untilNs - now;
            if (!m_timers.empty())
                wait = std::min(wait, m_timers.top().first - now);
            const int waitMs = int(std::clamp<int64_t>((wait + Ms - 1) / Ms, 0, 100));
            const int n = epoll_wait(m_ep, events, 256, waitMs);
            for (int i = 0; i < n; ++i)
                static_cast<Actor *>(events[i].data.ptr)->onIo(events[i].events);
        }
    }

private:
    void control(int op, int fd, Actor *a, bool wantWrite)
    {
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLRDHUP | (wantWrite ? EPOLLOUT : 0u);
        ev.data.ptr = a;
        epoll_ctl(m_ep, op, fd, &ev);
    }

    void fireTimers(int64_t now)
    {
        while (!m_timers.empty() && m_timers.top().first <= now) {
            const auto [when, a] = m_timers.top();
            m_timers.pop();
            if (a->m_deadline != when)
                continue; // replaced or cancelled
            a->m_deadline = -1;
            a->onTimer();
        }
    }

    int m_ep;
    using Entry = std::pair<int64_t, Actor *>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> m_timers;
};

// One TCP connection to 127.0.0.1:port from a chosen loopback source address, non-blocking, with an output
// queue. Subclasses answer onConnected, onData and onClosed; any of them may close or reopen.
class Conn : public Actor
{
public:
    explicit Conn(Loop &loop) : m_loop(loop) {}
    ~Conn() override { closeFd(); }

    bool isOpen() const { return m_fd >= 0; }
    bool isConnected() const { return m_fd >= 0 && m_connected; }

    // Starts connecting; false (with errno set) when the socket could not even be made.
    bool open(uint32_t sourceHost, uint16_t port)
    {
        closeFd();
        const int fd = connectFrom(sourceHost, port);
        if (fd < 0)
            return false;
        m_fd = fd;
        m_connected = false;
        m_out.clear();
        m_loop.watch(fd, this, true);
        return true;
    }

    // Queues bytes and writes what the socket takes now.
    void send(const QByteArray &bytes)
    {
        if (m_fd < 0)
            return;
        m_out.append(bytes);
        if (m_connected)
            flush();
    }

    // Closes without telling onClosed.
    void closeFd()
    {
        if (m_fd < 0)
            return;
        m_loop.forget(m_fd);
        ::close(m_fd);
        m_fd = -1;
        m_connected = false;
        m_out.clear();
    }

    qsizetype pendingOutput() const { return m_out.size(); }

    void onIo(uint32_t events) override
    {
        if (m_fd < 0)
            return;
        if (!m_connected) {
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
            m_connected = true;
            const int one = 1;
            setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            m_loop.modify(m_fd, this, false);
            const int fd = m_fd;
            onConnected();
            if (m_fd != fd)
                return;
            flush();
            if (m_fd != fd)
                return;
        }
        if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) {
            char buf[64 * 1024];
            for (;;) {
                const int fd = m_fd;
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n > 0) {
                    onData(buf, size_t(n));
                    if (m_fd != fd)
                        return;
                    continue;
                }
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                    break;
                if (n < 0 && errno == EINTR)
                    continue;
                const int err = n == 0 ? 0 : errno;
                closeFd();
                onClosed(true, err);
                return;
            }
        }
        if ((events & EPOLLOUT) && m_fd >= 0)
            flush();
    }

protected:
    virtual void onConnected() {}
    virtual void onData(const char *data, size_t len) = 0;
    // byPeer: the other end closed or reset (err 0 for an orderly close); otherwise connecting failed.
    virtual void onClosed(bool byPeer, int err) = 0;

    Loop &loop() { return m_loop; }

private:
    void flush()
    {
        while (m_fd >= 0 && !m_out.isEmpty()) {
            const ssize_t n = ::send(m_fd, m_out.constData(), size_t(m_out.size()), MSG_NOSIGNAL);
            if (n > 0) {
                m_out.remove(0, n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            if (n < 0 && errno == EINTR)
                continue;
            const int err = errno;
            closeFd();
            onClosed(true, err);
            return;
        }
        if (m_fd >= 0)
            m_loop.modify(m_fd, this, !m_out.isEmpty());
    }

    Loop &m_loop;
    int m_fd = -1;
    bool m_connected = false;
    QByteArray m_out;
};

} // namespace loadnet
