#!/usr/bin/python3
"""A small FTP server for the tests: listens on 127.0.0.1 only, prints its port, and stops by
itself when its standard input closes or its lifetime ends."""

import argparse
import os
import socket
import sys
import threading
import time


def make_certificate(path):
    from OpenSSL import crypto
    key = crypto.PKey()
    key.generate_key(crypto.TYPE_RSA, 2048)
    cert = crypto.X509()
    cert.get_subject().CN = "127.0.0.1"
    cert.set_serial_number(int(time.time()))
    cert.gmtime_adj_notBefore(-60)
    cert.gmtime_adj_notAfter(24 * 3600)
    cert.set_issuer(cert.get_subject())
    cert.set_pubkey(key)
    cert.sign(key, "sha256")
    with open(path, "wb") as out:
        out.write(crypto.dump_certificate(crypto.FILETYPE_PEM, cert))
        out.write(crypto.dump_privatekey(crypto.FILETYPE_PEM, key))


HOSTILE = [
    ("file", "../x"),
    ("file", "a/b"),
    ("file", "/etc/passwd"),
    ("file", "..\\evil.txt"),
    ("file", "nul\0name"),
    ("file", ".."),
    ("file", "fine.txt"),
]


def slow_server(args, stop, deadline):
    """Logs anyone in and lists every folder through its data connection either four bytes a
    second, never ending ("drip"), or as a listing of about flood_mib MiB ("flood")."""
    sock = socket.socket()
    sock.bind(("127.0.0.1", 0))
    sock.listen(8)
    sock.settimeout(0.2)
    print(sock.getsockname()[1], flush=True)

    def serve(conn):
        conn.settimeout(None)
        data = None
        reader = conn.makefile("rb")

        def say(text):
            conn.sendall((text + "\r\n").encode())

        try:
            say("220 slow server ready.")
            for raw in reader:
                line = raw.decode("utf-8", "replace").strip()
                verb = line.split(" ")[0].upper()
                if verb == "USER":
                    say("331 Send password.")
                elif verb == "PASS":
                    say("230 Logged in.")
                elif verb == "PWD":
                    say('257 "/" is the current directory.')
                elif verb in ("CWD", "TYPE"):
                    say("250 OK.")
                elif verb == "EPSV":
                    data = socket.socket()
                    data.bind(("127.0.0.1", 0))
                    data.listen(1)
                    say("229 Entering extended passive mode (|||%d|)." % data.getsockname()[1])
                elif verb in ("LIST", "NLST") and data is not None:
                    say("150 Here it comes.")
                    channel, _ = data.accept()
                    if args.slow == "drip":
                        while not stop.is_set() and time.monotonic() < deadline:
                            channel.sendall(b"-")
                            # Four bytes a second: above the client's low-speed floor, so only
                            # the command's overall limit can end it.
                            time.sleep(0.25)
                    else:
                        row = b"-rw-r--r-- 1 u g 3 Jan 01 2020 " + b"x" * 60 + b".jpg\r\n"
                        block = row * 1024
                        for _ in range(args.flood_mib * 1024 * 1024 // len(block) + 1):
                            channel.sendall(block)
                    channel.close()
                    say("226 Done.")
                elif verb == "QUIT":
                    say("221 Bye.")
                    break
                else:
                    say("500 Not understood.")
        except OSError:
            pass
        finally:
            conn.close()

    while not stop.is_set() and time.monotonic() < deadline:
        try:
            conn = sock.accept()[0]
        except socket.timeout:
            continue
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root")
    ap.add_argument("--user", default="tester")
    ap.add_argument("--password", default="secret")
    ap.add_argument("--cert")
    ap.add_argument("--require-tls", action="store_true")
    ap.add_argument("--hostile", action="store_true")
    ap.add_argument("--no-mlsd", action="store_true")
    ap.add_argument("--silent", action="store_true")
    ap.add_argument("--throttle", type=int, default=0)
    ap.add_argument("--hang-up-after", type=int, default=0)
    ap.add_argument("--raw-names", action="store_true")
    ap.add_argument("--slow", choices=["drip", "flood"])
    ap.add_argument("--flood-mib", type=int, default=24)
    ap.add_argument("--make-cert")
    ap.add_argument("--lifetime", type=float, default=300)
    args = ap.parse_args()

    if args.make_cert:
        make_certificate(args.make_cert)
        return

    stop = threading.Event()

    def watch_stdin():
        sys.stdin.read()
        stop.set()

    threading.Thread(target=watch_stdin, daemon=True).start()
    deadline = time.monotonic() + args.lifetime

    if args.slow:
        slow_server(args, stop, deadline)
        return

    if args.silent:
        # Accepts connections and never says a word.
        sock = socket.socket()
        sock.bind(("127.0.0.1", 0))
        sock.listen(8)
        sock.settimeout(0.2)
        print(sock.getsockname()[1], flush=True)
        held = []
        while not stop.is_set() and time.monotonic() < deadline:
            try:
                held.append(sock.accept()[0])
            except socket.timeout:
                pass
        return

    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler, TLS_FTPHandler
    from pyftpdlib.servers import FTPServer
    from pyftpdlib import handlers
    import logging
    logging.basicConfig(level=logging.ERROR)

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
    base = TLS_FTPHandler if args.cert else FTPHandler

    class Handler(base):
        if args.raw_names:
            # Names are bytes: not announced as UTF-8, taken and given back unchanged.
            unicode_errors = "surrogateescape"

            def push(self, s):
                if s.startswith(" ") and " UTF8\r\n" in s:
                    s = s.replace(" UTF8\r\n", "")
                data = s.encode("utf8", "surrogateescape")
                handlers.asynchat.async_chat.push(self, data)

        def ftp_MLSD(self, path):
            if not args.hostile:
                return super().ftp_MLSD(path)
            lines = "".join("type=%s;size=3; %s\r\n" % (kind, name) for kind, name in HOSTILE)
            self.push_dtp_data(lines.encode("utf-8", "surrogateescape"), cmd="MLSD")
            return path

    if args.cert:
        from pyftpdlib.handlers import TLS_DTPHandler

        class DataHandler(TLS_DTPHandler):
            # A client may start the data connection's TLS handshake before it sends the
            # transfer command; the stock handler takes that early traffic for a hang-up.
            def readable(self):
                if self._ssl_accepting and not self._ssl_established:
                    return True
                return super().readable()

        Handler.dtp_handler = DataHandler
    elif args.throttle or args.hang_up_after:
        from pyftpdlib.handlers import ThrottledDTPHandler

        class SlowDataHandler(ThrottledDTPHandler):
            # A file's data at a set pace, and a server that hangs up part way through.
            read_limit = args.throttle
            write_limit = args.throttle

            def hang_up_when_due(self, coming=0):
                moved = self.tot_bytes_sent + self.tot_bytes_received + coming
                if args.hang_up_after and moved >= args.hang_up_after and self.connected:
                    control = self.cmd_channel
                    self.close()
                    control.close()
                    return True
                return False

            def send(self, data):
                sent = super().send(data)
                self.hang_up_when_due()
                return sent

            def recv(self, buffer_size):
                chunk = super().recv(buffer_size)
                # Hung up before the chunk is stored: the file stays short.
                return b"" if self.hang_up_when_due(len(chunk)) else chunk

        Handler.dtp_handler = SlowDataHandler
    Handler.authorizer = authorizer
    Handler.auth_failed_timeout = 0.2
    Handler.passive_ports = None
    if args.no_mlsd:
        Handler.proto_cmds = {k: v for k, v in Handler.proto_cmds.items()
                              if k not in ("MLSD", "MLST")}
    if args.cert:
        from OpenSSL import SSL
        Handler.certfile = args.cert
        context = Handler.get_ssl_context()
        # Clients resume the control connection's TLS session on data connections; without a
        # session id context the server's OpenSSL refuses that resumption.
        context.set_session_id(b"glimmerbook-test")
        Handler.tls_control_required = args.require_tls
        Handler.tls_data_required = args.require_tls
    server = FTPServer(("127.0.0.1", 0), Handler)
    print(server.address[1], flush=True)

    def check_stop():
        if stop.is_set() or time.monotonic() >= deadline:
            server.close_all()

    server.ioloop.call_every(0.2, check_stop)
    server.serve_forever(timeout=0.2, blocking=True, handle_exit=False)


if __name__ == "__main__":
    main()
