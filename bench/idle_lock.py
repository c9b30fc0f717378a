#!/usr/bin/env python3
# Idle TLS connections from several loopback addresses (127.0.x.y) against a platform process on ports of its
# own (17400-17480), then whether a newcomer from a fresh address is served, and how many of the idle
# connections are still open 11 s later. Loopback only; bounded by the counts given.
#   bench/idle_lock.py build/bin/quilvane-platform login 17 16
import os, socket, ssl, subprocess, sys, tempfile, time, re
binary, service, naddr, per = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
d = tempfile.mkdtemp()
ini = os.path.join(d, "platform.ini")
open(ini, "w").write("[Login]\r\nPort=17400\r\n[Web]\r\nPort=17480\r\n[Room]\r\nPort=17410\r\n[Media]\r\nEnabled=0\r\nPort=17420\r\n[Security]\r\nPasswordIterations=1000\r\n")
p = subprocess.Popen([binary, "--config", ini, "--data-dir", os.path.join(d, "data")], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
out = b""
t0 = time.time()
while b"10006" not in out and time.time() - t0 < 20:
    out += p.stdout.read1(65536)
port = {"login": 17400, "web": 17480, "room": 17410}[service]
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT); ctx.check_hostname = False; ctx.verify_mode = ssl.CERT_NONE
def connect(src):
    s = socket.socket(); s.bind((src, 0)); s.settimeout(5); s.connect(("127.0.0.1", port))
    return ctx.wrap_socket(s, server_hostname="localhost")
held = []
failed = 0
for a in range(naddr):
    for i in range(per):
        try: held.append(connect("127.0.%d.%d" % (1 + a // 250, 1 + a % 250)))
        except Exception: failed += 1
time.sleep(0.5)
def alive(s):
    try:
        s.settimeout(0.05); s.setblocking(False)
        try:
            data = s.recv(1)
            return data != b""
        except (ssl.SSLWantReadError, BlockingIOError): return True
    except Exception: return False
def newcomer():
    try: s = connect("127.0.99.1")
    except Exception as e: return "refused at the handshake"
    if service == "web":
        s.settimeout(5); s.sendall(b"GET /help HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        try: r = s.recv(64)
        except Exception: r = b""
        return "served " + r[:12].decode(errors="replace") if r.startswith(b"HTTP/1.1 200") else "refused " + r[:12].decode(errors="replace")
    time.sleep(1.0)
    return "served (connection kept)" if alive(s) else "refused (closed)"
print("%s: %d addresses x %d idle TLS connections (%d not made); newcomer: %s" % (service, naddr, per, failed, newcomer()))
time.sleep(11)
print("  after 11 s: %d of %d idle connections still open" % (sum(alive(s) for s in held), len(held)))
p.terminate(); p.wait()
