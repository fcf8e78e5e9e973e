"""How the contract tests talk to the stand-in: plain HTTP on loopback (no proxy, no redirect
followed), and its control paths under /_standin/."""
import atexit
import datetime
import http.client
import json
import os
import sys
import unittest
import urllib.parse
import uuid

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'standin'))
from run_standin import StandIn  # noqa: E402

SATELLITE = 99999


class Reply:
    def __init__(self, response, body):
        self.status = response.status
        self.headers = response.headers
        self.body = body

    def header(self, name):
        return self.headers.get(name)

    def json(self):
        return json.loads(self.body)


class Client:
    def __init__(self, info):
        self.info = info

    def request(self, method, path, body=None, headers=None, timeout=10, port=None):
        """`path` may be a whole URL on this server, as found in a next link."""
        url = urllib.parse.urlsplit(path)
        target = url.path + ('?' + url.query if url.query else '')
        connection = http.client.HTTPConnection('127.0.0.1', port or self.info['port'],
                                                timeout=timeout)
        try:
            connection.request(method, target, body=body, headers=headers or {})
            response = connection.getresponse()
            return Reply(response, response.read())
        finally:
            connection.close()

    def get(self, path, token=None, **params):
        headers = {'Authorization': 'Token ' + token} if token else {}
        query = urllib.parse.urlencode(params)
        return self.request('GET', path + ('?' + query if query else ''), headers=headers)

    def post_form(self, path, fields, token=None):
        headers = {'Content-Type': 'application/x-www-form-urlencoded'}
        if token:
            headers['Authorization'] = 'Token ' + token
        return self.request('POST', path, urllib.parse.urlencode(fields), headers)

    def post_multipart(self, path, fields):
        boundary = uuid.uuid4().hex
        parts = ['--%s\r\nContent-Disposition: form-data; name="%s"\r\n\r\n%s\r\n'
                 % (boundary, name, value) for name, value in fields.items()]
        body = ''.join(parts) + '--%s--\r\n' % boundary
        return self.request('POST', path, body.encode(),
                            {'Content-Type': 'multipart/form-data; boundary=' + boundary})

    def control(self, method, name, data=None):
        body = data if isinstance(data, bytes) or data is None else json.dumps(data)
        reply = self.request(method, '/_standin/' + name, body)
        if reply.status >= 400:
            raise AssertionError('%s %s: %d %r' % (method, name, reply.status, reply.body))
        return reply.json()

    def received(self):
        return self.control('GET', 'requests')

    def stored_telemetry(self):
        return self.control('GET', 'telemetry')

    def fault(self, **fault):
        return self.control('POST', 'faults', fault)


def when(text):
    return datetime.datetime.fromisoformat(text.replace('Z', '+00:00'))


def iso(moment):
    return moment.strftime('%Y-%m-%dT%H:%M:%SZ')


def observation(number, start, minutes=8, **fields):
    """One observation as the tests load it: `start` a datetime, everything else defaulted."""
    item = {'id': number, 'start': iso(start), 'end': iso(start + datetime.timedelta(
        minutes=minutes)), 'norad_cat_id': SATELLITE, 'ground_station': 7,
        'station_name': 'Test station', 'station_lat': 49.7, 'station_lng': 8.9,
        'station_alt': 150, 'transmitter_mode': 'CW', 'status': 'good',
        'payload': '/media/data_obs/%d.ogg' % number, 'archived': False, 'archive_url': None,
        'waterfall': None, 'demoddata': []}
    item.update(fields)
    return item


def series(count, first=datetime.datetime(2025, 12, 20, 7, 0, tzinfo=datetime.timezone.utc),
           **fields):
    """`count` observations an hour apart, ids 1000 upwards, oldest first."""
    return [observation(1000 + i, first + datetime.timedelta(hours=i), **fields)
            for i in range(count)]


def frames(count, first=datetime.datetime(2026, 1, 5, 10, 0, tzinfo=datetime.timezone.utc)):
    """`count` telemetry frames of the test satellite, a minute apart, oldest first."""
    return [{'norad_cat_id': SATELLITE, 'frame': '%04X' % i, 'observer': 'N0CALL-JN49lr',
             'timestamp': iso(first + datetime.timedelta(minutes=i))} for i in range(count)]


def links(reply):
    """rel -> URL from a Link header."""
    found = {}
    for part in filter(None, (reply.header('Link') or '').split(',')):
        url, rel = part.split(';')
        found[rel.strip().split('=')[1].strip('"')] = url.strip().strip('<>')
    return found


_running = None


def shared_info():
    """The stand-in the fixture started (SATNOGS_STANDIN_INFO), else one for this process."""
    global _running
    path = os.environ.get('SATNOGS_STANDIN_INFO')
    if path:
        with open(path) as text:
            return json.load(text)
    if _running is None:
        _running = StandIn()
        info = _running.__enter__()
        _running.info = info
        atexit.register(stop_own)
    return _running.info


def stop_own():
    global _running
    if _running is not None:
        _running.__exit__()
        _running = None


class StandInTest(unittest.TestCase):
    """Each test begins with an empty stand-in at the rates it was started with."""

    def setUp(self):
        self.info = shared_info()
        self.client = Client(self.info)
        self.client.control('POST', 'reset')
