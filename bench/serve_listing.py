"""Answers every POST with a listing: ROWS entries for path=big (one folder per
20, the rest files, as the store names them), one folder "big" otherwise.
STYLE "tiny" makes the smallest entries a store could send. Prints its port."""
import http.server
import json
import socketserver
import sys

rows, style = int(sys.argv[1]), (sys.argv[2] if len(sys.argv) > 2 else 'store')
folders = rows // 20
if style == 'tiny':
    # About 32 bytes an entry: 8.1 million make a 251 MiB answer. Built from one block
    # repeated, so the server itself stays small.
    def block(kind, count):
        entries = [f'{{"name":"{i % 10}","path":"{i % 10}"{kind}}}' for i in range(100)]
        whole = ','.join(entries).encode()
        rest = ','.join(entries[:count % 100]).encode()
        return b','.join([whole] * (count // 100) + ([rest] if rest else []))
    big = (b'{"status":"success","data":{"folders":[' + block('', folders) + b'],"files":['
           + block(',"size":1', rows - folders) + b']}}')
else:
    folder_list = [{'name': f'folder-{i:06d}', 'path': f'big/folder-{i:06d}'} for i in range(folders)]
    file_list = [{'name': f'file-{i:06d}.txt', 'path': f'big/file-{i:06d}.txt', 'size': i % 1000}
                 for i in range(rows - folders)]
    big = json.dumps({'status': 'success', 'data': {'folders': folder_list, 'files': file_list}},
                     separators=(',', ':')).encode()
    del folder_list, file_list
root = b'{"status":"success","data":{"folders":[{"name":"big","path":"big"}],"files":[]}}'


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def do_POST(self):
        form = self.rfile.read(int(self.headers.get('Content-Length', 0)))
        body = big if b'path=big' in form else root
        self.send_response(200)
        self.send_header('Content-Type', 'application/json')
        self.send_header('Content-Length', str(len(body)))
        self.send_header('Connection', 'close')
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True

    def log_message(self, *args):
        pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


server = Server(('127.0.0.1', 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
