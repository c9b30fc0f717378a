#pragma once
// The hall socket component: one TLS connection to a login service, carrying whole packets of the login
// service. The component lives in the shared library ClientSocket of the program folder and is created
// through its exported factory CreateClientSocket; the client loads it with TClientSocketHelper.
//
// The connection is TLS; the server must present a certificate issued by the authority in
// "platform-ca.pem" beside the library (nothing else is trusted, and nothing ever goes out in clear). Why a
// server was refused is written to standard error.
//
// Inside the TLS connection each packet travels behind its length as a 4-byte little-endian number; the component
// frames what Send gets and hands the sink one whole packet per OnData. A frame of length 0 or above the
// limit closes the connection (OnClose).
//
// Every event is delivered on the thread that created the socket (the user-interface thread), never from
// inside a call of the caller into the component: Connect reports its outcome later, even a bad address.
// A sink may call any operation, Release included, from inside an event.
#include <cstdint>

class IClientSocket;

class IClientSocketSink
{
public:
    // status: 0 connected, otherwise one of the ConnectStatus failure values.
    virtual int32_t OnConnect(int32_t status, int32_t reserved, IClientSocket *socket) = 0;
    // One whole received packet; the bytes are valid only during the call.
    virtual int32_t OnData(const char *packet, int32_t length, IClientSocket *socket) = 0;
    // The connection ended without the owner asking (peer closed, network error, malformed frame).
    virtual int32_t OnClose(int32_t reason, IClientSocket *socket)
    {
        (void)reason;
        (void)socket;
        return 0;
    }

protected:
    ~IClientSocketSink() = default;
};

class IClientSocket
{
public:
    enum ConnectStatus : int32_t {
        Connected = 0,
        ConnectFailed = 1,   // refused, unreachable or another socket error
        ConnectTimedOut = 2, // no answer within the connect time-out
        ConnectBadAddress = 3, // the address is not a dotted IPv4 address, or the port is 0
        ConnectUntrusted = 4,  // the server's certificate is not one the platform's authority issued for it
        ConnectNoTrust = 5,    // the installation holds no usable authority ("platform-ca.pem")
    };
    enum CloseReason : int32_t {
        ClosedByPeer = 0,
        ClosedByError = 1,
        ClosedMalformed = 2, // a frame of length 0 or above the limit arrived
    };
    static constexpr int32_t DefaultConnectTimeoutMs = 10000;

    // Where events go; nullptr stops them. The sink must outlive the socket or be unset first.
    virtual void SetSink(IClientSocketSink *sink) = 0;
    // Starts connecting to a dotted IPv4 address; any current connection is dropped first (without
    // OnClose). The outcome arrives as OnConnect. Returns 0.
    virtual int32_t Connect(const char *address, uint16_t port) = 0;
    // Sends one packet. Returns the packet length, or -1 when not connected or the packet is empty or
    // longer than the frame limit (nothing is sent then).
    virtual int32_t Send(const char *data, int32_t length) = 0;
    // Closes the current connection, if any; data already sent is still delivered. No event follows.
    virtual void Close(int32_t reserved) = 0;
    // Connect time-out in milliseconds for later Connect calls (values below 1 restore the default).
    virtual void SetConnectTimeout(int32_t milliseconds) = 0;
    // Drops the connection and frees the component. The pointer is invalid afterwards.
    virtual void Release() = 0;

protected:
    ~IClientSocket() = default;
};

// The exported factory: extern "C" IClientSocket *CreateClientSocket();
using CreateClientSocketFunc = IClientSocket *(*)();
#define QV_CLIENT_SOCKET_FACTORY "CreateClientSocket"
