#!/usr/bin/python3
# A TLS server on 127.0.0.1 that asks its client to redo its keys mid-connection: openssl s_server
# (one connection at a time) on TLS 1.2, where it sends a HelloRequest (a renegotiation), or on
# TLS 1.3, where it sends a KeyUpdate asking the client to update its own keys too. It does so when
# a client sends a line holding "renegotiate", and then sends "after\n"; a line holding "ping" is
# answered with "pong\n". The log gets s_server's own lines: whether and how the renegotiation ended.
import subprocess
import sys

port, certificate, key, version, log = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5]
# s_server's commands: "r" renegotiates (TLS 1.2), "K" updates the keys and asks the peer to (TLS 1.3).
command = {"tls1_2": b"r\n", "tls1_3": b"K\n"}[version]
server = subprocess.Popen(
    ["openssl", "s_server", "-accept", "127.0.0.1:%d" % port, "-" + version, "-cert", certificate, "-key", key],
    stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
with open(log, "ab", buffering=0) as out:
    for line in server.stdout:
        out.write(line)
        if b"renegotiate" in line:
            server.stdin.write(command + b"after\n")
        elif b"ping" in line:
            server.stdin.write(b"pong\n")
        server.stdin.flush()
