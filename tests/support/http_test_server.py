#!/usr/bin/env python3
"""HTTP(S) server for the client tests: answers from a list of replies, logs every request.

http_test_server.py --replies FILE --log FILE --port-file FILE [--requests N] [--seconds T]
                    [--cert PEM --key PEM]

The replies file is a JSON list; request i gets entry min(i, last). An entry has
  "delay"   seconds to wait before answering (default 0)
  "status"  HTTP status (default 200)
  "body"    text sent as UTF-8, or "body_b64" for bytes, or "size" for that many "x" bytes
  "headers" extra reply headers
  "no_length"        true: no Content-Length, the body ends when the connection closes
  "declared_length"  a Content-Length to announce whatever the body is
  "drip_bytes", "drip_seconds"  send the body that many bytes at a time, waiting between them
Each request becomes one JSON line in the log as it arrives: its number, arrival time
(time.monotonic), method, path, headers, body (base64), the query and, for a form body, the
form as urllib.parse.parse_qs reads them, and for a multipart body the parts as the email
package reads them. The server binds 127.0.0.1 on a free port, writes the port to the port
file, and exits after N requests or T seconds.
"""
import argparse
import base64
import email.parser
import email.policy
import http.server
import json
import os
import sys
import threading
import time
import urllib.parse


def parse_multipart(content_type, body):
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
        b"MIME-Version: 1.0\r\nContent-Type: " + content_type.encode("latin-1") + b"\r\n\r\n" + body)
    parts = []
    for part in message.iter_parts():
        parts.append({
            "name": part.get_param("name", header="content-disposition"),
            "filename": part.get_filename(),
            "type": part.get_content_type(),
            "payload_b64": base64.b64encode(part.get_payload(decode=True) or b"").decode("ascii"),
        })
    return {"defects": [str(d) for d in message.defects], "parts": parts}


def main():
    args = argparse.ArgumentParser()
    args.add_argument("--replies", required=True)
    args.add_argument("--log", required=True)
    args.add_argument("--port-file", required=True)
    args.add_argument("--requests", type=int, default=1000)
    args.add_argument("--seconds", type=float, default=60)
    args.add_argument("--cert")
    args.add_argument("--key")
    options = args.parse_args()
    with open(options.replies, encoding="utf-8") as f:
        replies = json.load(f)

    lock = threading.Lock()
    state = {"count": 0}
    done = threading.Event()
    log = open(options.log, "a", encoding="utf-8")

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *unused):
            pass

        def handle_any(self):
            arrival = time.monotonic()
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length > 0 else b""
            with lock:
                index = state["count"]
                state["count"] += 1
            split = urllib.parse.urlsplit(self.path)
            entry = {
                "index": index,
                "time": arrival,
                "method": self.command,
                "path": self.path,
                "headers": [[k, v] for k, v in self.headers.items()],
                "body_b64": base64.b64encode(body).decode("ascii"),
                "query": urllib.parse.parse_qs(split.query, keep_blank_values=True),
            }
            content_type = self.headers.get("Content-Type") or ""
            if content_type.startswith("application/x-www-form-urlencoded"):
                entry["form"] = urllib.parse.parse_qs(body.decode("latin-1"), keep_blank_values=True,
                                                      encoding="utf-8", errors="strict")
            elif content_type.startswith("multipart/form-data"):
                entry["multipart"] = parse_multipart(content_type, body)
            with lock:
                log.write(json.dumps(entry) + "\n")
                log.flush()
            reply = replies[min(index, len(replies) - 1)] if replies else {}
            time.sleep(reply.get("delay", 0))
            self.answer(reply)
            if index + 1 >= options.requests:
                done.set()

        def answer(self, reply):
            if "body_b64" in reply:
                data = base64.b64decode(reply["body_b64"])
                size = len(data)
            elif "size" in reply:
                data = None
                size = reply["size"]
            else:
                data = reply.get("body", "").encode("utf-8")
                size = len(data)
            try:
                self.send_response(reply.get("status", 200))
                for name, value in reply.get("headers", {}).items():
                    self.send_header(name, value)
                if "declared_length" in reply:
                    self.send_header("Content-Length", str(reply["declared_length"]))
                elif not reply.get("no_length"):
                    self.send_header("Content-Length", str(size))
                self.send_header("Connection", "close")
                self.end_headers()
                if data is not None and "drip_bytes" in reply:
                    step = max(1, int(reply["drip_bytes"]))
                    for start in range(0, len(data), step):
                        if start > 0:
                            time.sleep(reply.get("drip_seconds", 1))
                        self.wfile.write(data[start:start + step])
                        self.wfile.flush()
                elif data is not None:
                    self.wfile.write(data)
                else:
                    block = b"x" * (1 << 20)
                    left = size
                    while left > 0:
                        n = min(left, len(block))
                        self.wfile.write(block[:n])
                        left -= n
                self.wfile.flush()
            except OSError:
                pass  # the client gave up: its time-out or its size limit

        do_GET = handle_any
        do_POST = handle_any
        do_PUT = handle_any
        do_DELETE = handle_any

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if options.cert:
        import ssl
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(options.cert, options.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    temp = options.port_file + ".part"
    with open(temp, "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(temp, options.port_file)

    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    done.wait(options.seconds)
    time.sleep(0.2)  # let the last reply leave
    server.shutdown()
    return 0


if __name__ == "__main__":
    sys.exit(main())
