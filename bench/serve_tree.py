"""Answers every POST with a listing of a generated tree below folder "big",
made the way a hostile store would to make a walk costly: every entry's
"path" is short, whatever its place.
  STYLE wide: 100 folders, each holding ENTRIES / 100 - 1 files.
  STYLE deep: 64 levels of 200-character folder names, ENTRIES / 65 files on each.
Prints its port. GET /served answers the listing bytes sent below the root
since the last GET /served (the root's own listing is not counted)."""
import http.server
import socketserver
import sys
import threading
import urllib.parse

style, entries = sys.argv[1], int(sys.argv[2])
deep_name = 'd' * 200
lock = threading.Lock()
served = 0


def files(count):
    return ','.join(f'{{"name":"dosya-{i:06d}.txt","path":"y","size":{i % 100000}}}' for i in range(count))


if style == 'wide':
    per_folder = files(entries // 100 - 1)
    big = ('{"status":"success","data":{"folders":['
           + ','.join(f'{{"name":"klasor-{i:03d}","path":"x"}}' for i in range(100)) + '],"files":[]}}').encode()
    inner = ('{"status":"success","data":{"folders":[],"files":[' + per_folder + ']}}').encode()
else:
    level = files(entries // 65)
    inner = ('{"status":"success","data":{"folders":[{"name":"' + deep_name + '","path":"x"}],"files":['
             + level + ']}}').encode()
    bottom = ('{"status":"success","data":{"folders":[],"files":[' + level + ']}}').encode()
root = b'{"status":"success","data":{"folders":[{"name":"big","path":"big"}],"files":[]}}'


def answer_for(path):
    if path != 'big' and not path.startswith('big/'):
        return root
    if style == 'wide':
        return big if path == 'big' else inner
    return bottom if path.count('/') >= 64 else inner


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def send(self, body, kind='application/json'):
        self.send_response(200)
        self.send_header('Content-Type', kind)
        self.send_header('Content-Length', str(len(body)))
        self.send_header('Connection', 'close')
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True

    def do_GET(self):
        global served
        with lock:
            count, served = served, 0
        self.send(str(count).encode(), 'text/plain')

    def do_POST(self):
        global served
        form = urllib.parse.parse_qs(self.rfile.read(int(self.headers.get('Content-Length', 0))).decode())
        path = form.get('path', [''])[0]
        body = answer_for(path)
        if body is not root:
            with lock:
                served += len(body)
        self.send(body)

    def log_message(self, *args):
        pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


server = Server(('127.0.0.1', 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
