#!/usr/bin/env python3
# Writes an nginx "combined" access log by serving a small site with a real
# nginx on 127.0.0.1 and sending it a fixed sequence of requests from a few
# loopback addresses. Usage: make_nginx_log.py OUTPUT [LINES] (needs nginx; the fixture beside it was made with 1150)
import http.client, os, random, shutil, socket, subprocess, sys, tempfile, time

out = sys.argv[1]
lines = int(sys.argv[2]) if len(sys.argv) > 2 else 1150
work = tempfile.mkdtemp(prefix="nginx-log-")
site = os.path.join(work, "site")
for d in ("images", "download", "api/v1"):
    os.makedirs(os.path.join(site, d))
files = {"index.html": b"<html><body>hello</body></html>\n", "images/logo.png": b"\x89PNG" + b"x" * 1200,
         "download/report-unique-7731.pdf": b"%PDF-1.4" + b"y" * 5000, "api/v1/status": b'{"ok":true}\n',
         "robots.txt": b"User-agent: *\nDisallow:\n"}
for name, data in files.items():
    with open(os.path.join(site, name), "wb") as f:
        f.write(data)
sock = socket.socket()
sock.bind(("127.0.0.1", 0))
port = sock.getsockname()[1]
sock.close()
log = os.path.join(work, "access.log")
conf = os.path.join(work, "nginx.conf")
with open(conf, "w") as f:
    f.write(f"""daemon off; master_process off; worker_processes 1; pid {work}/nginx.pid;
error_log {work}/error.log;
events {{ worker_connections 64; }}
http {{
  access_log {log} combined;
  client_body_temp_path {work}/body; proxy_temp_path {work}/proxy; fastcgi_temp_path {work}/fcgi;
  uwsgi_temp_path {work}/uwsgi; scgi_temp_path {work}/scgi;
  server {{ listen 127.0.0.1:{port}; root {site}; }}
}}
""")
nginx = subprocess.Popen(["nginx", "-c", conf, "-p", work])
try:
    for _ in range(100):
        try:
            socket.create_connection(("127.0.0.1", port), 0.1).close()
            break
        except OSError:
            time.sleep(0.05)
    rnd = random.Random(7731)
    agents = ["curl/7.88.1", "Wget/1.21.3", "python-requests/2.31.0",
              "Mozilla/5.0 (X11; Linux x86_64; rv:115.0) Gecko/20100101 Firefox/115.0"]
    requests = [("GET", "/"), ("GET", "/index.html"), ("GET", "/images/logo.png"), ("GET", "/robots.txt"),
                ("GET", "/search?q=disk+full"), ("GET", "/missing/page.html"), ("POST", "/api/v1/status"),
                ("GET", "/api/v1/status"), ("HEAD", "/index.html"), ("GET", "/images")]
    for n in range(lines):
        method, path = requests[rnd.randrange(len(requests))]
        if n == 600:
            method, path = "GET", "/download/report-unique-7731.pdf"
        source = "127.0.0.%d" % (1 + rnd.randrange(9))
        headers = {"User-Agent": agents[rnd.randrange(len(agents))]}
        if rnd.random() < 0.4:
            headers["Referer"] = "http://127.0.0.1:%d/index.html" % port
        c = http.client.HTTPConnection("127.0.0.1", port, source_address=(source, 0), timeout=5)
        c.request(method, path, body=b"a=1" if method == "POST" else None, headers=headers)
        c.getresponse().read()
        c.close()
finally:
    nginx.terminate()
    nginx.wait()
shutil.copyfile(log, out)
shutil.rmtree(work)
