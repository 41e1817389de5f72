"""The webmail stack of the day benchmark, all on 127.0.0.1 and all in one
temporary folder: Dovecot (IMAP, one maildir user with a password) under a
private configuration, Roundcube served by PHP's built-in server through a
router that points it at its own configuration and SQLite database (behind a
small threaded front, see Front), and a small SMTP sink that files every
message it is given into the user's maildir.

Why a sink and not Postfix: Postfix wants its queue owned by its own system
account, a set-group-id postdrop and a master daemon that takes its paths from
/etc; the benchmark measures the client, and a message only has to arrive in
the mailbox the way a local delivery would put it there (Maildir tmp/ then a
rename into new/), which the sink does in a few lines."""

import grp
import http.client
import http.server
import os
import pwd
import shutil
import signal
import socket
import socketserver
import sqlite3
import subprocess
import tempfile
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROUNDCUBE = Path("/usr/share/roundcube")
USER, PASSWORD = "bench", "bench-password"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_port(port, proc, what, timeout=20):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if proc is not None and proc.poll() is not None:
            raise SystemExit(f"{what} ended at start (status {proc.returncode})")
        try:
            socket.create_connection(("127.0.0.1", port), 0.5).close()
            return
        except OSError:
            time.sleep(0.1)
    raise SystemExit(f"{what} did not listen on port {port}")


# -- SMTP sink -----------------------------------------------------------------------

class _Session(socketserver.StreamRequestHandler):
    def reply(self, line):
        self.wfile.write(line.encode() + b"\r\n")

    def handle(self):
        self.reply("220 127.0.0.1 bench sink")
        while True:
            line = self.rfile.readline()
            if not line:
                return
            verb = line.decode("latin-1").strip().split(" ")[0].upper()
            if verb == "EHLO":
                self.wfile.write(b"250-127.0.0.1\r\n250-8BITMIME\r\n250 SIZE 52428800\r\n")
            elif verb == "DATA":
                self.reply("354 end with a dot")
                body = []
                while True:
                    data = self.rfile.readline()
                    if not data or data in (b".\r\n", b".\n"):
                        break
                    body.append(data[1:] if data.startswith(b"..") else data)
                self.server.deliver(b"".join(body))
                self.reply("250 delivered")
            elif verb == "QUIT":
                self.reply("221 bye")
                return
            elif verb in ("HELO", "MAIL", "RCPT", "RSET", "NOOP"):
                self.reply("250 ok")
            else:
                self.reply("502 not here")


class SmtpSink(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, maildir, owner):
        super().__init__(("127.0.0.1", 0), _Session)
        self.maildir, self.owner, self.count = maildir, owner, 0
        self.lock = threading.Lock()
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def deliver(self, message):
        with self.lock:
            self.count += 1
            name = f"{time.time():.6f}.{os.getpid()}_{self.count}.bench"
        tmp = self.maildir / "tmp" / name
        tmp.write_bytes(message)
        os.chown(tmp, *self.owner)
        tmp.rename(self.maildir / "new" / name)


# -- a front for PHP's server ------------------------------------------------------

class _Forward(http.server.BaseHTTPRequestHandler):
    """One request, passed on whole to PHP's server over a connection of its
    own. PHP's workers each serve one connection at a time, so the engine's
    idle connections (its speculative preconnections, kept-alive ones) would
    hold them all and stall the page; here they only hold a thread."""

    protocol_version = "HTTP/1.1"

    def _forward(self):
        body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
        headers = {k: v for k, v in self.headers.items() if k.lower() not in ("connection", "keep-alive")}
        upstream = http.client.HTTPConnection("127.0.0.1", self.server.php_port, timeout=60)
        try:
            upstream.request(self.command, self.path, body=body or None, headers=headers)
            answer = upstream.getresponse()
            data = answer.read()
        finally:
            upstream.close()
        self.send_response(answer.status, answer.reason)
        for key, value in answer.getheaders():
            if key.lower() not in ("connection", "transfer-encoding", "content-length", "keep-alive"):
                self.send_header(key, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    do_GET = do_POST = do_HEAD = _forward

    def log_message(self, *args):
        pass


class Front(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, php_port):
        super().__init__(("127.0.0.1", 0), _Forward)
        self.php_port = php_port
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def handle_error(self, request, client_address):
        pass  # a page that went before its answer came


# -- the stack -------------------------------------------------------------------------

DOVECOT_CONF = """\
base_dir = {root}/dovecot-run
state_dir = {root}/dovecot-state
log_path = {root}/dovecot.log
protocols = imap
listen = 127.0.0.1
ssl = no
disable_plaintext_auth = no
auth_mechanisms = plain login
default_internal_user = {user}
default_internal_group = {group}
default_login_user = {user}
first_valid_uid = {uid}
mail_location = maildir:{root}/mail
mail_uid = {uid}
mail_gid = {gid}
passdb {{
  driver = passwd-file
  args = scheme=PLAIN username_format=%u {root}/dovecot-users
}}
userdb {{
  driver = static
  args = uid={uid} gid={gid} home={root}/mail-home
}}
namespace inbox {{
  inbox = yes
  mailbox Sent {{
    auto = subscribe
    special_use = \\Sent
  }}
  mailbox Trash {{
    auto = subscribe
    special_use = \\Trash
    autoexpunge = 1m
  }}
}}
service imap-login {{
  inet_listener imap {{
    address = 127.0.0.1
    port = {port}
  }}
  inet_listener imaps {{
    port = 0
  }}
}}
service auth {{
  unix_listener auth-userdb {{
    user = {user}
  }}
}}
"""

ROUNDCUBE_CONF = """<?php
$config = [];
$config['db_dsnw'] = 'sqlite:///{root}/roundcube.sqlite?mode=0600';
$config['imap_host'] = '127.0.0.1:{imap}';
$config['smtp_host'] = '127.0.0.1:{smtp}';
$config['smtp_user'] = '';
$config['smtp_pass'] = '';
$config['des_key'] = 'bench-day-key-24-chars!!';
$config['temp_dir'] = '{root}/roundcube-temp/';
$config['log_dir'] = '{root}/roundcube-logs/';
$config['plugins'] = ['bench_rounds'];
$config['skin'] = 'elastic';
$config['language'] = 'en_US';
$config['enable_installer'] = false;
$config['sent_mbox'] = '';
$config['trash_mbox'] = 'Trash';
$config['draft_autosave'] = 0;
$config['refresh_interval'] = 0;
// Roundcube's default: a message opens in the list's preview frame.
$config['layout'] = 'widescreen';
$config['message_show_email'] = false;
$config['mail_domain'] = 'example.com';
$config['session_lifetime'] = 600;
$config['bench_report'] = 'http://127.0.0.1:{report}';
$config['bench_pause_ms'] = {pause_ms};
"""

ROUTER = """<?php
// Roundcube from the distribution's folders, with this stack's configuration
// and plugins.
define('INSTALL_PATH', '{roundcube}/');
define('RCMAIL_CONFIG_DIR', '{root}/roundcube-config');
define('RCUBE_PLUGINS_DIR', '{root}/roundcube-plugins/');
$path = parse_url($_SERVER['REQUEST_URI'], PHP_URL_PATH);
if (strncmp($path, '/plugins/', 9) === 0) {{
    $file = realpath(RCUBE_PLUGINS_DIR . substr($path, 9));
    if ($file !== false && is_file($file) && substr($file, -4) !== '.php') {{
        $types = ['js' => 'text/javascript', 'css' => 'text/css', 'png' => 'image/png', 'svg' => 'image/svg+xml'];
        header('Content-Type: ' . ($types[pathinfo($file, PATHINFO_EXTENSION)] ?? 'application/octet-stream'));
        readfile($file);
        return true;
    }}
}}
$file = realpath('{roundcube}' . $path);
if ($path !== '/' && $file !== false && is_file($file) && substr($file, -4) !== '.php') {{
    return false;
}}
chdir('{roundcube}');
$_SERVER['SCRIPT_NAME'] = '/index.php';
require '{roundcube}/index.php';
"""


class Stack:
    """Dovecot, the SMTP sink and Roundcube, started on entry and stopped on
    exit; `url` is Roundcube's address, `report_port` the port its round
    script reports to, `pause` the seconds it idles after each step."""

    def __init__(self, report_port, pause=0.0):
        self.report_port = report_port
        self.pause = pause
        self.procs = []

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _start(self):
        self.root = Path(tempfile.mkdtemp(prefix="velmora-day-"))
        os.chmod(self.root, 0o755)
        # Dovecot takes no user mail with the id of root: the mail then
        # belongs to an unprivileged account.
        account = pwd.getpwuid(os.getuid()) if os.getuid() != 0 else pwd.getpwnam("nobody")
        uid, gid = account.pw_uid, account.pw_gid
        for sub in ("mail/cur", "mail/new", "mail/tmp", "mail-home", "dovecot-run", "dovecot-state"):
            (self.root / sub).mkdir(parents=True)
        for sub in ("mail", "mail/cur", "mail/new", "mail/tmp", "mail-home"):
            os.chown(self.root / sub, uid, gid)
        (self.root / "dovecot-users").write_text(f"{USER}:{{PLAIN}}{PASSWORD}\n")
        imap = free_port()
        conf = self.root / "dovecot.conf"
        conf.write_text(DOVECOT_CONF.format(root=self.root, user=account.pw_name,
                                            group=_group(gid),
                                            uid=uid, gid=gid, port=imap))
        dovecot = subprocess.Popen(["/usr/sbin/dovecot", "-F", "-c", str(conf)], stdout=subprocess.DEVNULL,
                                   stderr=open(self.root / "dovecot.err", "wb"), start_new_session=True)
        self.procs.append(dovecot)
        wait_port(imap, dovecot, "dovecot")

        self.sink = SmtpSink(self.root / "mail", (uid, gid))
        smtp = self.sink.server_address[1]

        for sub in ("roundcube-config", "roundcube-temp", "roundcube-logs", "roundcube-plugins"):
            (self.root / sub).mkdir()
        # The distribution's plugins beside the benchmark's own.
        for plugin in (ROUNDCUBE / "plugins").iterdir():
            (self.root / "roundcube-plugins" / plugin.name).symlink_to(plugin.resolve())
        (self.root / "roundcube-plugins" / "bench_rounds").symlink_to(HERE / "bench_rounds")
        (self.root / "roundcube-config" / "config.inc.php").write_text(
            ROUNDCUBE_CONF.format(root=self.root, imap=imap, smtp=smtp, report=self.report_port,
                                 pause_ms=int(self.pause * 1000)))
        # The distribution's defaults, wherever its layout keeps them.
        for name in ("defaults.inc.php", "mimetypes.php"):
            found = next(p for p in (Path("/etc/roundcube") / name, ROUNDCUBE / "config" / name) if p.exists())
            (self.root / "roundcube-config" / name).symlink_to(found.resolve())
        # Roundcube makes no tables of its own.
        with sqlite3.connect(self.root / "roundcube.sqlite") as db:
            db.executescript((ROUNDCUBE / "SQL" / "sqlite.initial.sql").read_text())
        router = self.root / "router.php"
        router.write_text(ROUTER.format(root=self.root, roundcube=ROUNDCUBE))
        web = free_port()
        # Enough workers that the page's parallel requests never queue behind
        # one another.
        env = dict(os.environ, PHP_CLI_SERVER_WORKERS="4")
        php = subprocess.Popen(["php", "-S", f"127.0.0.1:{web}", "-t", str(ROUNDCUBE), str(router)],
                               stdout=subprocess.DEVNULL, stderr=open(self.root / "php.log", "wb"),
                               cwd=ROUNDCUBE, env=env, start_new_session=True)
        self.procs.append(php)
        wait_port(web, php, "php -S")
        self.front = Front(web)
        self.url = f"http://127.0.0.1:{self.front.server_address[1]}/"

    def __exit__(self, *exc):
        for proc in reversed(self.procs):
            # PHP's server forks its workers into the same group, and they
            # outlive their leader: the whole group goes.
            for sig in (signal.SIGTERM, signal.SIGKILL):
                try:
                    os.killpg(proc.pid, sig)
                except ProcessLookupError:
                    break
                try:
                    proc.wait(5)
                    time.sleep(0.2)
                except subprocess.TimeoutExpired:
                    pass
        if getattr(self, "front", None):
            self.front.shutdown()
            self.front.server_close()
        if getattr(self, "sink", None):
            self.sink.shutdown()
            self.sink.server_close()
        if getattr(self, "root", None) and not os.environ.get("BENCH_KEEP_STACK"):
            shutil.rmtree(self.root, ignore_errors=True)
        return False


def _group(gid):
    return grp.getgrgid(gid).gr_name
