#!/usr/bin/python3
"""Starts and stops the local stand-in for SatNOGS Network and DB used by the tests.

  run_standin.py start --info FILE [options]   starts it in the background on 127.0.0.1 at a
                                                free port; FILE (JSON) says where and how
  run_standin.py stop --info FILE              stops it and removes its state folder
  run_standin.py serve [options]               runs it in the foreground (Ctrl-C stops it)

From Python: `with StandIn() as info: ...` (info as in FILE). Needs Debian's python3-django,
python3-djangorestframework and python3-django-filters.
"""
import sys
sys.dont_write_bytecode = True  # keeps the source tree clean

import argparse
import json
import os
import shutil
import signal
import socket
import socketserver
import subprocess
import tempfile
import time
import urllib.request
from wsgiref.simple_server import WSGIRequestHandler, WSGIServer

HERE = os.path.dirname(os.path.abspath(__file__))
OPTIONS = {  # option -> (environment variable, default)
    'network_anon_rate': ('STANDIN_NETWORK_ANON_RATE', '60/hour'),
    'network_user_rate': ('STANDIN_NETWORK_USER_RATE', '240/hour'),
    'db_read_rate': ('STANDIN_DB_READ_RATE', '6/minute'),
    'network_token': ('STANDIN_NETWORK_TOKEN', 'network-test-key'),
    'db_token': ('STANDIN_DB_TOKEN', 'db-test-key'),
}


class ThreadingServer(socketserver.ThreadingMixIn, WSGIServer):
    daemon_threads = True  # a stalled answer must not keep the server from stopping


class QuietHandler(WSGIRequestHandler):
    def get_environ(self):
        """Keeps the headers exactly as sent (wsgiref would add a default Content-Type)."""
        env = super().get_environ()
        for name in ('Content-Type', 'Content-Length'):
            if name not in self.headers:
                env.pop(name.upper().replace('-', '_'), None)
        env['standin.headers'] = list(self.headers.items())
        return env

    def log_message(self, format, *args):
        pass


def unused_port():
    """A port nobody listens on (just freed by the system): connecting to it is refused."""
    with socket.socket() as probe:
        probe.bind(('127.0.0.1', 0))
        return probe.getsockname()[1]


def serve(args):
    os.makedirs(args.state_dir, exist_ok=True)
    os.environ['STANDIN_STATE_DIR'] = args.state_dir
    for option, (variable, _) in OPTIONS.items():
        os.environ[variable] = getattr(args, option)
    os.environ['DJANGO_SETTINGS_MODULE'] = 'server.settings'
    sys.path.insert(0, HERE)
    import django
    django.setup()
    from django.contrib.auth.models import User
    from django.core.management import call_command
    from django.core.wsgi import get_wsgi_application
    from server.models import DbToken, NetworkToken
    call_command('migrate', run_syncdb=True, verbosity=0)
    NetworkToken.objects.get_or_create(
        key=args.network_token, user=User.objects.get_or_create(username='network-user')[0])
    DbToken.objects.get_or_create(
        key=args.db_token, user=User.objects.get_or_create(username='db-user')[0])

    server = ThreadingServer(('127.0.0.1', args.port), QuietHandler)
    server.set_app(get_wsgi_application())
    port = server.server_address[1]
    info = {'url': 'http://127.0.0.1:%d' % port, 'port': port, 'pid': os.getpid(),
            'state_dir': args.state_dir, 'refused_port': unused_port(),
            'network_token': args.network_token, 'db_token': args.db_token,
            'rates': {o[:-5]: getattr(args, o) for o in OPTIONS if o.endswith('_rate')}}
    if args.info:
        with open(args.info + '.part', 'w') as out:
            json.dump(info, out, indent=1)
        os.replace(args.info + '.part', args.info)
    print(json.dumps(info), flush=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    try:
        server.serve_forever(poll_interval=0.1)
    except KeyboardInterrupt:
        pass


def answers(url):
    try:
        with urllib.request.urlopen(url + '/_standin/health', timeout=2) as reply:
            return reply.status == 200
    except OSError:
        return False


def start(args, timeout=60):
    """Starts the server in its own session; returns its description once it answers."""
    if os.path.exists(args.info):
        stop(args)
    if not args.state_dir:
        args.state_dir = tempfile.mkdtemp(prefix='satnogs-standin-')
    command = [sys.executable, os.path.abspath(__file__), 'serve', '--info', args.info,
               '--state-dir', args.state_dir, '--port', str(args.port)]
    for option in OPTIONS:
        command += ['--' + option.replace('_', '-'), getattr(args, option)]
    with open(os.path.join(args.state_dir, 'server.log'), 'ab') as log:
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                   start_new_session=True)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise RuntimeError('the stand-in exited; see %s/server.log' % args.state_dir)
        if os.path.exists(args.info):
            with open(args.info) as text:
                info = json.load(text)
            if answers(info['url']):
                return info
        time.sleep(0.05)
    process.kill()
    raise RuntimeError('the stand-in did not answer within %d s' % timeout)


def running(pid):
    """Whether the process still runs: one that has exited but is not yet reaped does not."""
    try:
        with open('/proc/%d/stat' % pid) as stat:
            return stat.read().rsplit(')', 1)[1].split()[0] != 'Z'
    except FileNotFoundError:
        return False


def stop(args):
    """Stops the server FILE describes (if it still runs) and removes its state folder."""
    try:
        with open(args.info) as text:
            info = json.load(text)
    except (OSError, ValueError):
        return
    try:
        os.kill(info['pid'], signal.SIGTERM)
        for _ in range(100):
            if not running(info['pid']):
                break
            time.sleep(0.05)
        else:
            os.kill(info['pid'], signal.SIGKILL)
    except ProcessLookupError:
        pass
    shutil.rmtree(info['state_dir'], ignore_errors=True)
    os.remove(args.info)


class StandIn:
    """with StandIn(network_anon_rate='3/min') as info: ... (info['url'], info['db_token']...)"""

    def __init__(self, **options):
        self.folder = tempfile.mkdtemp(prefix='satnogs-standin-info-')
        self.args = parser().parse_args(['start', '--info', os.path.join(self.folder, 'info')])
        for key, value in options.items():
            setattr(self.args, key, value)

    def __enter__(self):
        try:
            return start(self.args)
        except BaseException:
            self.__exit__()
            raise

    def __exit__(self, *exc):
        stop(self.args)
        shutil.rmtree(self.folder, ignore_errors=True)


def parser():
    p = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    p.add_argument('action', choices=['start', 'stop', 'serve'])
    p.add_argument('--info', help='JSON file describing the running stand-in')
    p.add_argument('--state-dir', help='folder for its database and media (default: a new '
                   'temporary folder)')
    p.add_argument('--port', type=int, default=0, help='default: any free port')
    for option, (_, default) in OPTIONS.items():
        p.add_argument('--' + option.replace('_', '-'), default=default)
    return p


def main():
    args = parser().parse_args()
    if args.action == 'serve':
        args.state_dir = args.state_dir or tempfile.mkdtemp(prefix='satnogs-standin-')
        serve(args)
    elif not args.info:
        sys.exit('--info FILE is needed to %s it' % args.action)
    elif args.action == 'start':
        print(json.dumps(start(args)))
    else:
        stop(args)


if __name__ == '__main__':
    main()
