"""What a client test relies on beyond the two services: the requests written down exactly,
faults injected as asked, a refused port, and a clean start every time."""
import http.client
import json
import socket
import threading
import time

from standin_client import SATELLITE, StandInTest, frames, links, series

LIST = '/api/observations/'
AUDIO = b'OggS\x00\x02' + bytes(range(256)) * 16


class Contract(StandInTest):
    def test_requests_are_recorded_exactly(self):
        self.client.request('GET', LIST + '?norad_cat_id=5&status=good&status=bad',
                            headers={'Authorization': 'Token abc', 'User-Agent': 'probe/1'})
        self.client.request('POST', '/api/telemetry/', 'frame=AB&source=N0CALL&frame=CD',
                            {'Content-Type': 'application/x-www-form-urlencoded; charset=utf-8'})
        self.client.post_multipart('/api/telemetry/', {'noradID': '5'})
        self.client.request('POST', '/api/telemetry/', '{"noradID": 5}',
                            {'Content-Type': 'application/json'})
        self.client.control('GET', 'requests')  # control requests are not recorded
        got, form, multipart, posted_json = self.client.received()
        self.assertEqual((got['seq'], got['method'], got['path'], got['status']),
                         (1, 'GET', LIST, 401))
        self.assertEqual(got['query_string'], 'norad_cat_id=5&status=good&status=bad')
        self.assertEqual(got['query'], {'norad_cat_id': '5', 'status': ['good', 'bad']})
        self.assertEqual(got['headers']['Authorization'], 'Token abc')
        self.assertEqual(got['headers']['User-Agent'], 'probe/1')
        self.assertNotIn('Content-Type', got['headers'])
        self.assertEqual((got['content_type'], got['body'], got['form']), ('', '', {}))
        self.assertEqual(form['content_type'], 'application/x-www-form-urlencoded')
        self.assertEqual(form['headers']['Content-Type'],
                         'application/x-www-form-urlencoded; charset=utf-8')
        self.assertEqual(form['form'], {'frame': ['AB', 'CD'], 'source': 'N0CALL'})
        self.assertEqual(form['body'], 'frame=AB&source=N0CALL&frame=CD')
        self.assertEqual((multipart['content_type'], multipart['form']),
                         ('multipart/form-data', {'noradID': '5'}))
        self.assertEqual((posted_json['form'], posted_json['body'], posted_json['status']),
                         ({}, '{"noradID": 5}', 415))
        self.assertEqual([r['seq'] for r in self.client.control('GET', 'requests?since=2')],
                         [3, 4])
        self.assertEqual(self.client.control('DELETE', 'requests'), [])

    def test_fault_throttle_answers_429_as_often_as_asked(self):
        self.client.control('POST', 'observations', series(1))
        self.client.fault(path=LIST, kind='throttle', retry_after=2, times=2)
        replies = [self.client.get(LIST) for _ in range(3)]
        self.assertEqual([r.status for r in replies], [429, 429, 200])
        self.assertEqual(replies[0].header('Retry-After'), '2')
        self.assertEqual(replies[0].json(),
                         {'detail': 'Request was throttled. Expected available in 2 seconds.'})
        self.assertEqual([r['status'] for r in self.client.received()], [429, 429, 200])
        self.assertEqual(self.client.control('GET', 'faults'), [])

    def test_faults_spoil_answers_as_asked(self):
        self.client.control('POST', 'observations', series(30))
        self.client.control('PUT', 'media/a.ogg', AUDIO)
        token = self.info['db_token']
        self.client.control('POST', 'telemetry', frames(30))
        telemetry = '/api/telemetry/?satellite=%d' % SATELLITE

        def check_status(reply):
            self.assertEqual(reply.status, 500)

        def check_html(reply):
            self.assertEqual((reply.status, reply.header('Content-Type')),
                             (200, 'text/html; charset=utf-8'))
            self.assertTrue(reply.body.startswith(b'<!DOCTYPE html>'))

        def check_corrupt(reply):
            self.assertEqual((reply.status, reply.header('Content-Type')), (200, 'audio/ogg'))
            self.assertTrue(reply.body.startswith(b'OggS'))
            self.assertNotEqual(reply.body[:len(AUDIO)], AUDIO)

        def check_malformed(reply):
            self.assertEqual((reply.status, reply.header('Content-Type')),
                             (200, 'application/json'))
            self.assertRaises(ValueError, json.loads, reply.body)

        def check_foreign_link(reply):
            self.assertTrue(links(reply)['next'].startswith('http://elsewhere.invalid/api/'))

        def check_foreign_body(reply):
            self.assertTrue(reply.json()['next'].startswith('http://elsewhere.invalid/api/'))
            self.assertEqual(links(reply)['next'], reply.json()['next'])

        cases = [
            ({'kind': 'status', 'path': LIST}, LIST, check_status),
            ({'kind': 'status', 'path': '/media/*', 'status': 503}, '/media/a.ogg',
             lambda r: self.assertEqual(r.status, 503)),
            ({'kind': 'html', 'path': '/media/a.ogg'}, '/media/a.ogg', check_html),
            ({'kind': 'corrupt_ogg', 'path': '/media/a.ogg'}, '/media/a.ogg', check_corrupt),
            ({'kind': 'malformed_json', 'path': LIST}, LIST, check_malformed),
            ({'kind': 'foreign_next', 'path': LIST, 'host': 'http://elsewhere.invalid'}, LIST,
             check_foreign_link),
            ({'kind': 'foreign_next', 'path': '/api/telemetry/',
              'host': 'http://elsewhere.invalid'}, telemetry, check_foreign_body),
        ]
        for fault, path, check in cases:
            with self.subTest(fault=fault):
                self.client.fault(times=1, **fault)
                check(self.client.request('GET', path, headers={'Authorization': 'Token ' + token}
                                          if 'telemetry' in path else {}))
                self.assertEqual(self.client.get('/media/a.ogg').body, AUDIO)  # once only

    def test_fault_truncate_announces_more_than_it_sends(self):
        self.client.control('PUT', 'media/a.ogg', AUDIO)
        self.client.fault(path='/media/a.ogg', kind='truncate', keep=100)
        connection = http.client.HTTPConnection('127.0.0.1', self.info['port'], timeout=5)
        connection.request('GET', '/media/a.ogg')
        response = connection.getresponse()
        self.assertEqual(response.getheader('Content-Length'), str(len(AUDIO)))
        with self.assertRaises(http.client.IncompleteRead) as cut:
            response.read()
        self.assertEqual(cut.exception.partial, AUDIO[:100])
        connection.close()

    def test_fault_stall_after_sends_a_part_then_waits_then_the_rest(self):
        self.client.control('PUT', 'media/a.ogg', AUDIO)
        self.client.fault(path='/media/a.ogg', kind='stall_after', keep=100, seconds=1.5, times=1)
        connection = http.client.HTTPConnection('127.0.0.1', self.info['port'], timeout=5)
        started = time.monotonic()
        connection.request('GET', '/media/a.ogg')
        response = connection.getresponse()
        self.assertEqual(response.getheader('Content-Length'), str(len(AUDIO)))
        self.assertEqual(response.read(100), AUDIO[:100])
        self.assertLess(time.monotonic() - started, 1.0, 'the first part comes at once')
        self.assertEqual(response.read(), AUDIO[100:])
        self.assertGreaterEqual(time.monotonic() - started, 1.5, 'the rest after the wait')
        connection.close()

    def test_fault_stall_outlasts_a_client_timeout_without_blocking_others(self):
        self.client.fault(path=LIST, kind='stall', seconds=1.5, times=1)
        outcome = {}

        def stalled():
            started = time.monotonic()
            try:
                self.client.request('GET', LIST, timeout=0.5)
            except socket.timeout:
                outcome['timed_out_after'] = time.monotonic() - started

        thread = threading.Thread(target=stalled)
        thread.start()
        time.sleep(0.1)
        self.assertEqual(self.client.get(LIST + '1/').status, 404)  # answered meanwhile
        thread.join()
        self.assertIn('timed_out_after', outcome)
        self.assertEqual(self.client.received()[0]['path'], LIST)

    def test_fault_matches_method_and_path_only(self):
        self.client.fault(path='/api/telemetry/', kind='status', method='POST')
        self.client.fault(path='/media/x*', kind='status', status=502)
        self.assertEqual(self.client.get('/api/telemetry/').status, 401)
        self.assertEqual(self.client.post_form('/api/telemetry/', {}).status, 500)
        self.assertEqual(self.client.get('/media/xy/z.ogg').status, 502)
        self.assertEqual(self.client.get('/media/y.ogg').status, 404)
        self.assertEqual([f['used'] for f in self.client.control('GET', 'faults')], [1, 1])

    def test_control_requests_it_cannot_follow_are_refused(self):
        good, bad = series(2)
        del bad['start']
        cases = [('faults', {'path': LIST, 'kind': 'explode'}), ('faults', {'kind': 'status'}),
                 ('throttle', {'network': '1/s'}), ('observations', [good, bad]),
                 ('observations', '[{"id": 1,'), ('telemetry', [{'frame': 'AB'}])]
        for name, body in cases:
            with self.subTest(name=name, body=body):
                reply = self.client.request('POST', '/_standin/' + name,
                                            body if isinstance(body, str) else json.dumps(body))
                self.assertEqual(reply.status, 400)
                self.assertIn('error', reply.json())
        self.assertEqual(self.client.get(LIST).json(), [])  # nothing of a refused load
        self.assertEqual(self.client.control('GET', 'faults'), [])

    def test_refused_port_refuses(self):
        with self.assertRaises(ConnectionRefusedError):
            self.client.request('GET', LIST, port=self.info['refused_port'])

    def test_reset_forgets_everything(self):
        self.client.control('POST', 'observations', series(2))
        self.client.control('POST', 'telemetry', frames(2))
        self.client.control('PUT', 'media/a.ogg', AUDIO)
        self.client.control('POST', 'throttle', {'network_anon': '1/min'})
        self.client.fault(path='/media/b.ogg', kind='status')
        self.client.get(LIST)
        self.client.control('POST', 'reset')
        self.assertEqual((self.client.received(), self.client.control('GET', 'faults'),
                          self.client.stored_telemetry()), ([], [], []))
        self.assertEqual(self.client.get('/media/a.ogg').status, 404)
        self.assertEqual([self.client.get(LIST).json() for _ in range(2)], [[], []])
        self.assertEqual(self.client.control('GET', 'throttle'), self.info['rates'])
