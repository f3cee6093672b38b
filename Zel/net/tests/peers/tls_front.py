#!/usr/bin/python3
"""A TLS server of the tests that serves one server name only, as a server holding several domains
does: a client that asks for another name, or for none, is refused with an "unrecognized name"
alert (RFC 6066 3). Behind the handshake it echoes, or relays to a plain server on 127.0.0.1.
Every name asked for is written to a log, a line each ("-" when none was sent).

    tls_front.py --port P --cert FOLDER/NAME --name SERVER-NAME --log FILE [--relay PORT]

Listens on 127.0.0.1 only; serves each connection on a thread of its own.
"""
import argparse
import select
import socket
import ssl
import threading


def log_line(path, lock, text):
    with lock, open(path, 'a', encoding='utf-8') as log:
        log.write(text + '\n')


def pump(tls, upstream):
    """Copies bytes both ways until either side ends. One thread owns the TLS object."""
    sockets = [tls, upstream]
    while True:
        ready = [tls] if tls.pending() else select.select(sockets, [], [])[0]
        for source in ready:
            data = source.recv(65536)
            if not data:
                return
            (upstream if source is tls else tls).sendall(data)


def serve(context, connection, relay):
    try:
        tls = context.wrap_socket(connection, server_side=True)
    except (ssl.SSLError, OSError):
        connection.close()
        return
    try:
        if relay:
            with socket.create_connection(('127.0.0.1', relay)) as upstream:
                pump(tls, upstream)
        else:
            while True:
                data = tls.recv(65536)
                if not data:
                    break
                tls.sendall(data)
    except (ssl.SSLError, OSError):
        pass
    finally:
        tls.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--port', type=int, required=True)
    parser.add_argument('--cert', required=True)
    parser.add_argument('--name', required=True)
    parser.add_argument('--log', required=True)
    parser.add_argument('--relay', type=int, default=0)
    args = parser.parse_args()

    lock = threading.Lock()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert + '.crt', args.cert + '.key')

    def check_name(_tls, name, _context):
        log_line(args.log, lock, name if name is not None else '-')
        if name is None or name.lower() != args.name.lower():
            return ssl.ALERT_DESCRIPTION_UNRECOGNIZED_NAME
        return None

    context.sni_callback = check_name
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(('127.0.0.1', args.port))
    listener.listen(16)
    while True:
        connection, _ = listener.accept()
        threading.Thread(target=serve, args=(context, connection, args.relay), daemon=True).start()


if __name__ == '__main__':
    main()
