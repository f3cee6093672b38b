#!/usr/bin/python3
# A TLS echo server on 127.0.0.1 that tells how each client ended its connection: one line per
# connection in the log file, "close_notify" when the client's alert came before the end of the
# stream, "cut" when the stream ended (or broke) without it.
import socket
import ssl
import sys
import threading

port, certificate, key, log = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(certificate, key)
# An end without the alert is an error here, never taken for the alert.
context.options &= ~getattr(ssl, "OP_IGNORE_UNEXPECTED_EOF", 0)
listener = socket.create_server(("127.0.0.1", port))
written = threading.Lock()


def serve(raw):
    try:
        # Ragged ends are not taken as ends: only the client's close_notify makes recv return nothing.
        connection = context.wrap_socket(raw, server_side=True, suppress_ragged_eofs=False)
    except (ssl.SSLError, OSError):
        raw.close()
        return
    ending = "cut"
    try:
        while True:
            data = connection.recv(65536)
            if not data:
                ending = "close_notify"
                break
            connection.sendall(data)
    except (ssl.SSLError, OSError):
        ending = "cut"
    if ending == "close_notify":
        try:
            connection.unwrap()  # answered in kind, as a TLS peer does
        except (ssl.SSLError, OSError):
            pass
    with written:
        with open(log, "a") as out:
            out.write(ending + "\n")
    try:
        connection.close()
    except OSError:
        pass


while True:
    client, _ = listener.accept()
    threading.Thread(target=serve, args=(client,), daemon=True).start()
