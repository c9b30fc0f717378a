#!/usr/bin/env python3
# Password guessing from many loopback addresses against a platform process of its own (scratch INI and data
# folder, ports from --port-base), for a bounded time. Loopback only: the platform listens on 127.0.0.1 and
# every client binds one of 127.0.0.2 ... (1 + addresses) before it connects.
#
#   login: each address keeps signing in to account 10001 with wrong passwords over the login service.
#   room:  each address keeps entering room 1004 as account 10001 (its right account password) with wrong
#          room passwords over the room service.
#
# Each address has one attempt under way at a time. A refusal that tells a wait ("...请N秒后再试") is obeyed
# (the client's behaviour), unless --ignore-waits; a refusal without one is retried after --retry seconds.
# Meanwhile probes sign in with the right password (login) or enter with the room password as member 10002
# (room), retrying as told, and report how long they waited: one from a fresh address every --probe-every
# seconds from 10 s on, and one at 10 s from an address that got in once before the flood.
#
# Real checks: the platform runs with [Platform] Verbose=1, and its log line "sign-in refused: wrong password"
# is written only for a verdict reached by key stretching (a digest that proves nothing and is not refused
# unchecked); the tool counts those lines. A room password's refusal "房间密码错误！" is sent only after the
# comparison, so for rooms the answers carrying it are the checks (the platform logs no reason for them).
#
#   bench/guess_flood.py build/bin/quilvane-platform login [--seconds 120]
#   bench/guess_flood.py build/bin/quilvane-platform room --seconds 60
import argparse, hashlib, os, re, shutil, socket, ssl, struct, subprocess, sys, tempfile, threading, time

ap = argparse.ArgumentParser(description="Password guessing from many loopback addresses (see the file's head).")
ap.add_argument("binary")
ap.add_argument("target", choices=["login", "room"])
ap.add_argument("--seconds", type=float, default=120.0, help="length of the flood (at most 600)")
ap.add_argument("--addresses", type=int, default=64, help="guessing addresses 127.0.0.2 ... (at most 200)")
ap.add_argument("--port-base", type=int, default=17500, help="login = base, room = base+10, media = base+20, web = base+80")
ap.add_argument("--iterations", type=int, default=0, help="[Security] PasswordIterations (0: the platform's default)")
ap.add_argument("--ignore-waits", action="store_true", help="retry after --retry seconds whatever wait is told")
ap.add_argument("--retry", type=float, default=1.0, help="pause after a refusal that tells no wait (s)")
ap.add_argument("--probe-every", type=float, default=30.0, help="a legitimate probe starts this often (s), the first at 10 s")
ap.add_argument("--keep", action="store_true", help="keep the scratch folder (its platform log)")
args = ap.parse_args()
args.seconds = max(1.0, min(args.seconds, 600.0))
args.addresses = max(1, min(args.addresses, 200))

ACCOUNT, RIGHT = 10001, "demo10001"
MEMBER, MEMBER_PASSWORD = 10002, "demo10002"
ROOM, ROOM_PASSWORD = 1004, "vip1004"
LOGIN_PORT, ROOM_PORT, MEDIA_PORT, WEB_PORT = (args.port_base + k for k in (0, 10, 20, 80))
WRONG_PASSWORD = "密码错误，请重新输入！"
WRONG_ROOM_PASSWORD = "房间密码错误！"
TOLD_WAIT = re.compile(r"请(\d+)秒后再试")

# ---- The platform --------------------------------------------------------------------------------------------

scratch = tempfile.mkdtemp(prefix="guess_flood.")
ini = os.path.join(scratch, "platform.ini")
with open(ini, "w", encoding="utf-8") as f:
    f.write("[Platform]\r\nVerbose=1\r\n")
    f.write("[Login]\r\nAddress=127.0.0.1\r\nPort=%d\r\n" % LOGIN_PORT)
    f.write("[Web]\r\nAddress=127.0.0.1\r\nPort=%d\r\n" % WEB_PORT)
    f.write("[Room]\r\nAddress=127.0.0.1\r\nPort=%d\r\nDemoPassword%d=%s\r\n" % (ROOM_PORT, ROOM, ROOM_PASSWORD))
    f.write("[Media]\r\nEnabled=0\r\nAddress=127.0.0.1\r\nPort=%d\r\n" % MEDIA_PORT)
    if args.iterations > 0:
        f.write("[Security]\r\nPasswordIterations=%d\r\n" % args.iterations)
log_path = os.path.join(scratch, "platform.log")
out_path = os.path.join(scratch, "platform.out")
platform = subprocess.Popen([args.binary, "--config", ini, "--data-dir", os.path.join(scratch, "data")],
                            stdout=open(out_path, "wb"), stderr=open(log_path, "wb"), cwd=scratch)
t0 = time.time()
while time.time() - t0 < 30 and platform.poll() is None:
    if b"10006" in open(out_path, "rb").read():
        break
    time.sleep(0.1)
else:
    sys.exit("the platform did not start: %s" % open(out_path, "rb").read()[-400:].decode(errors="replace"))

def cpu_seconds(pid):
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

# ---- Wire ----------------------------------------------------------------------------------------------------

ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
ctx.check_hostname = False
ctx.verify_mode = ssl.CERT_NONE  # the platform's own authority; loopback only

def connect(source, port, timeout=10.0):
    s = socket.socket()
    s.bind((source, 0))
    s.settimeout(timeout)
    s.connect(("127.0.0.1", port))
    return ctx.wrap_socket(s, server_hostname="localhost")

def recv_exact(s, n):
    b = b""
    while len(b) < n:
        chunk = s.recv(n - len(b))
        if not chunk:
            raise ConnectionError("closed")
        b += chunk
    return b

def digest(password):
    return hashlib.md5(password.encode("gbk")).hexdigest()

def short(text, width):  # one length byte and room for width - 1 bytes
    b = text.encode("gbk")[: width - 1]
    return bytes([len(b)]) + b + b"\0" * (width - 1 - len(b))

def login_request(number, password):
    p = struct.pack("<II", 0x2030, 0x203D) + struct.pack("<IH", 0, 0) + b"\0" * 6 + struct.pack("<I", 0)
    p += struct.pack("<HI", 0, number) + short("", 32) + struct.pack("<I", int(time.time() * 1000) & 0xFFFFFFFF)
    p += short(digest(password), 34) + short(password, 34) + short("", 19)
    assert len(p) == 153
    return struct.pack("<I", len(p)) + p

def login_error(s):  # the reply's error text ("" = signed in)
    n = struct.unpack("<I", recv_exact(s, 4))[0]
    p = recv_exact(s, n)
    if n < 648 or struct.unpack_from("<I", p, 4)[0] != 0x203E:
        raise ValueError("not a sign-in reply")
    return p[25:25 + p[24]].decode("gbk", errors="replace")

def text16(t):
    b = t.encode("gbk")
    return struct.pack("<H", len(b)) + b

def enter_frame(number, password, room_password):
    body = struct.pack("<IIii", 0x0101, 1, ROOM, number) + text16(room_password) + text16(digest(password))
    body += struct.pack("<HBiB", 0, 0, 0, 0)
    return struct.pack("<I", len(body)) + body

def entry_outcome(s):  # "" = entered, otherwise the refusal
    while True:
        n = struct.unpack("<I", recv_exact(s, 4))[0]
        body = recv_exact(s, n)
        command = struct.unpack_from("<I", body)[0]
        if command == 0x0203:
            return ""
        if command == 0x0201:
            k = struct.unpack_from("<H", body, 4)[0]
            return body[6:6 + k].decode("gbk", errors="replace")

# ---- Guessing ------------------------------------------------------------------------------------------------

lock = threading.Lock()
counts = {"sent": 0, "answered": 0, "lost": 0, "connect_failed": 0, "resent": 0}
checked_at = []  # when each guess's check was answered (s into the flood)
texts = {}
told_waits = []
deadline = 0.0

def note(text):
    with lock:
        counts["answered"] += 1
        texts[text] = texts.get(text, 0) + 1
        if text in (WRONG_PASSWORD, WRONG_ROOM_PASSWORD):
            checked_at.append(time.time() - flood_start)

def pause_after(text):
    m = TOLD_WAIT.search(text)
    if m and not args.ignore_waits:
        with lock:
            told_waits.append(int(m.group(1)))
        return float(m.group(1))
    if text in (WRONG_PASSWORD, WRONG_ROOM_PASSWORD):
        return 0.0
    return args.retry

def guess(a):
    source = "127.0.0.%d" % (2 + a)
    s, n, answered_here, resend = None, 0, 0, False
    while time.time() < deadline:
        try:
            if s is None:
                s = connect(source, LOGIN_PORT if args.target == "login" else ROOM_PORT)
                answered_here = 0
        except OSError:
            with lock:
                counts["connect_failed"] += 1
            time.sleep(args.retry)
            continue
        if not resend:
            n += 1
        wrong = "guess-%d-%d" % (a, n)
        try:
            s.settimeout(60)
            if args.target == "login":
                s.sendall(login_request(ACCOUNT, wrong))
            else:
                s.sendall(enter_frame(ACCOUNT, RIGHT, wrong))
            if not resend:
                with lock:
                    counts["sent"] += 1
            text = login_error(s) if args.target == "login" else entry_outcome(s)
        except (OSError, ConnectionError, ValueError, struct.error):
            # The login service ends a connection after a few failed sign-ins (the refusal goes out first):
            # a guess sent on such a connection is sent again on a new one, once, and counted once.
            resend = answered_here > 0 and not resend
            with lock:
                counts["resent" if resend else "lost"] += 1
            s.close()
            s = None
            continue
        resend = False
        answered_here += 1
        note(text)
        if args.target == "room":  # the service ends the connection after an entry is refused
            s.close()
            s = None
        wait = pause_after(text)
        if wait > 0:
            time.sleep(max(0.0, min(wait, deadline - time.time())))
    if s is not None:
        s.close()
    if resend:  # the flood ended before the guess was sent again: sent once, never answered
        with lock:
            counts["resent"] -= 1
            counts["lost"] += 1

# ---- Legitimate probes ---------------------------------------------------------------------------------------

probes = []

def legitimate(source):  # "" when in, otherwise the refusal
    try:
        s = connect(source, LOGIN_PORT if args.target == "login" else ROOM_PORT)
        s.settimeout(60)
        if args.target == "login":
            s.sendall(login_request(ACCOUNT, RIGHT))
            text = login_error(s)
        else:
            s.sendall(enter_frame(MEMBER, MEMBER_PASSWORD, ROOM_PASSWORD))
            text = entry_outcome(s)
        s.close()
        return text
    except (OSError, ConnectionError, ValueError, struct.error) as e:
        return "<%s>" % type(e).__name__

# A probe retries as it is told (or after --retry seconds) until it is in, for the flood's length and a
# minute more. "fresh" probes come from addresses never used before (127.0.1.x); the "known" one from
# 127.0.2.1, which got in once before the flood began (the guard trusts an address that proved the password).
def probe(start, source, kind):
    time.sleep(max(0.0, start - time.time()))
    began, tries, refusals, result = time.time(), 0, [], "not in"
    while time.time() - began < args.seconds + 60:
        tries += 1
        text = legitimate(source)
        if text == "":
            result = "in during the flood" if time.time() < deadline else "in only after the flood ended"
            break
        refusals.append(text)
        m = TOLD_WAIT.search(text)
        time.sleep(float(m.group(1)) if m else args.retry)
    with lock:
        probes.append((start - flood_start, source, kind, result, time.time() - began, tries, refusals))

# ---- Run -----------------------------------------------------------------------------------------------------

KNOWN = "127.0.2.1"
known_before = legitimate(KNOWN)
if known_before != "":
    sys.exit("the known address did not get in before the flood: %s" % known_before)
cpu_before = cpu_seconds(platform.pid)
flood_start = time.time()
deadline = flood_start + args.seconds
guessers = [threading.Thread(target=guess, args=(a,)) for a in range(args.addresses)]
probers = [threading.Thread(target=probe, args=(flood_start + min(10.0, args.seconds / 2), KNOWN, "known"))]
k, at = 0, min(10.0, args.seconds / 2)
while at < args.seconds and k < 20:
    probers.append(threading.Thread(target=probe, args=(flood_start + at, "127.0.1.%d" % (1 + k), "fresh")))
    k, at = k + 1, at + max(1.0, args.probe_every)
for t in guessers + probers:
    t.start()
for t in guessers:
    t.join()
elapsed = time.time() - flood_start  # the guessers' time; a probe still waiting goes on alone
cpu_used = cpu_seconds(platform.pid) - cpu_before
for t in probers:
    t.join()
time.sleep(0.5)
platform.terminate()
platform.wait(timeout=30)

# ---- Report --------------------------------------------------------------------------------------------------

log = open(log_path, "rb").read().decode("utf-8", errors="replace")
stretched_wrong = log.count("sign-in refused: wrong password for %d" % ACCOUNT)
refused_unchecked = log.count("sign-in refused unchecked:")
checks = stretched_wrong if args.target == "login" else texts.get(WRONG_ROOM_PASSWORD, 0)

print("%s guessing: %d addresses (127.0.0.2-127.0.0.%d), one attempt at a time each, %.1f s%s"
      % (args.target, args.addresses, 1 + args.addresses, elapsed, ", waits ignored" if args.ignore_waits else ""))
print("  attempts sent %d, answers %d, lost without an answer %d, connections failed %d"
      % (counts["sent"], counts["answered"], counts["lost"], counts["connect_failed"]))
if counts["resent"]:
    print("  (%d guesses met a connection the service had ended after its refusals and were sent again on a new one)"
          % counts["resent"])
for text, n in sorted(texts.items(), key=lambda x: -x[1]):
    print("    %6d  %s" % (n, text or "<accepted>"))
if args.target == "login":
    print("  platform log: %d wrong passwords found by key stretching, %d refused unchecked (probes included)"
          % (stretched_wrong, refused_unchecked))
    print("  real checks of guesses (platform log): %d, %.2f/s" % (checks, checks / elapsed))
else:
    print("  platform log: %d entries refused (any reason, probes included), %d entered (probes)"
          % (log.count("closed: entry refused"), len(re.findall(r"entered room %d" % ROOM, log))))
    print("  real checks of guesses (answers %s): %d, %.2f/s" % (WRONG_ROOM_PASSWORD, checks, checks / elapsed))
if checked_at:
    buckets = [0] * (int(elapsed // 10) + 1)
    for t in checked_at:
        buckets[min(int(t // 10), len(buckets) - 1)] += 1
    times = sorted(checked_at)
    burst = max(sum(1 for u in times[i:] if u - t < 1.0) for i, t in enumerate(times))
    print("  checks answered per 10 s: %s; most within any 1 s: %d" % (" ".join(map(str, buckets)), burst))
print("  platform CPU during the flood: %.1f s" % cpu_used)
if told_waits:
    print("  waits told to guessers: %d, %d-%d s, mean %.1f s" % (len(told_waits), min(told_waits), max(told_waits),
                                                                  sum(told_waits) / len(told_waits)))
what = "right password of %d" % ACCOUNT if args.target == "login" else "member %d with the room password" % MEMBER
for at, source, kind, result, waited, tries, refusals in sorted(probes, key=lambda p: (p[0], p[2])):
    told = ", ".join(refusals[:6]) + (" ..." if len(refusals) > 6 else "")
    print("  %s address %s at %.0f s (%s): %s after %.1f s, %d tries%s"
          % (kind, source, at, what, result, waited, tries, ("; told: " + told) if told else ""))
if args.keep:
    print("  scratch folder kept: %s" % scratch)
else:
    shutil.rmtree(scratch, ignore_errors=True)
