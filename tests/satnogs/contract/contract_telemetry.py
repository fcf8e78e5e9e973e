"""What the DB stand-in must do as the real DB does: taking SiDS uploads and giving telemetry
back to a key holder. Where it checks more than the real server, the test says so."""
import json

from standin_client import SATELLITE, StandInTest, frames, links

PATH = '/api/telemetry/'
UPLOAD = {'noradID': str(SATELLITE), 'source': 'N0CALL', 'timestamp': '2026-01-05T10:11:12.345Z',
          'frame': '48454C4C4F', 'locator': 'longLat', 'longitude': '8.95564E',
          'latitude': '49.73145N', 'version': 'kestavo 1.0'}


class Contract(StandInTest):
    def test_telemetry_post_is_stored_and_answered_201_with_empty_body(self):
        for send in (self.client.post_form, self.client.post_multipart):
            with self.subTest(send=send.__name__):
                self.client.control('DELETE', 'telemetry')
                reply = send(PATH, UPLOAD)
                self.assertEqual((reply.status, reply.body), (201, b''))
                stored, = self.client.stored_telemetry()
                self.assertEqual((stored['norad_cat_id'], stored['frame'], stored['observer'],
                                  stored['timestamp'], stored['version']),
                                 (SATELLITE, '48454C4C4F', 'N0CALL-JN49lr',
                                  '2026-01-05T10:11:12.345000Z', 'kestavo 1.0'))

    def test_telemetry_post_accepts_every_valid_form(self):
        cases = [{'version': None}, {'version': ''}, {'longitude': '59.34W', 'latitude': '06.12S'},
                 {'longitude': '180E', 'latitude': '90N'}, {'frame': 'deadbeef'},
                 {'timestamp': '2026-01-05T10:11:12Z'}, {'noradID': '123'}]
        for change in cases:
            with self.subTest(change=change):
                fields = {k: v for k, v in dict(UPLOAD, **change).items() if v is not None}
                self.assertEqual(self.client.post_form(PATH, fields).status, 201)

    def test_telemetry_post_refuses_bad_or_missing_fields(self):
        # The real server stores frames and times verbatim and ignores extra fields; the
        # stand-in refuses them so that a client's mistake shows.
        cases = [{name: None} for name in UPLOAD if name != 'version'] + [
            {'noradID': 'ISS'}, {'noradID': ''}, {'source': ''}, {'source': 'X' * 46},
            {'timestamp': '2026-01-05 10:11:12'}, {'timestamp': '2026-01-05T10:11:12+00:00'},
            {'timestamp': '2026-13-05T10:11:12Z'}, {'frame': ''}, {'frame': '48 45'},
            {'frame': '4845C'}, {'frame': 'HELLO'}, {'locator': 'JN49lr'},
            {'longitude': '8.95564'}, {'longitude': '-8.95564E'}, {'longitude': '8.95564e'},
            {'longitude': '180.1E'}, {'latitude': '49.73145'}, {'latitude': '90.5N'},
            {'latitude': '49.73145E'}, {'version': 'v' * 46}, {'observation_id': '5'},
            {'station_id': '7'}, {'satnogs_network': 'True'}]
        for change in cases:
            with self.subTest(change=change):
                fields = {k: v for k, v in dict(UPLOAD, **change).items() if v is not None}
                reply = self.client.post_form(PATH, fields)
                self.assertEqual(reply.status, 400)
                self.assertIsInstance(reply.json(), dict)
        self.assertEqual(self.client.stored_telemetry(), [])

    def test_telemetry_post_refuses_json(self):
        reply = self.client.request('POST', PATH, json.dumps(UPLOAD),
                                    {'Content-Type': 'application/json'})
        self.assertEqual(reply.status, 415)
        self.assertEqual(self.client.stored_telemetry(), [])

    def test_telemetry_post_is_not_deduplicated(self):
        for _ in range(2):
            self.assertEqual(self.client.post_form(PATH, UPLOAD).status, 201)
        self.assertEqual(len(self.client.stored_telemetry()), 2)

    def test_telemetry_post_without_slash_is_redirected(self):
        reply = self.client.post_form(PATH.rstrip('/'), UPLOAD)
        self.assertEqual(reply.status, 301)
        self.assertEqual(reply.header('Location'), PATH)
        self.assertEqual(self.client.stored_telemetry(), [])
        # Followed as a browser would, the POST becomes a GET and the frame is lost.
        self.assertEqual(self.client.get(reply.header('Location')).status, 401)

    def test_telemetry_post_with_a_wrong_token_is_refused(self):
        for token in ('not-a-key', self.info['network_token']):
            with self.subTest(token=token):
                self.assertEqual(self.client.post_form(PATH, UPLOAD, token=token).status, 401)
        self.assertEqual(self.client.post_form(PATH, UPLOAD, token=self.info['db_token']).status,
                         201)

    def test_telemetry_read_needs_token(self):
        self.client.control('POST', 'telemetry', frames(1))
        for token in (None, 'not-a-key', self.info['network_token']):
            with self.subTest(token=token):
                reply = self.client.get(PATH, token=token, satellite=SATELLITE)
                self.assertEqual(reply.status, 401)
                self.assertIn('detail', reply.json())
        self.assertEqual(self.client.get(PATH, token=self.info['db_token'],
                                         satellite=SATELLITE).status, 200)

    def test_telemetry_read_needs_a_known_satellite(self):
        self.client.control('POST', 'telemetry', frames(1))
        token = self.info['db_token']
        self.assertEqual(self.client.get(PATH, token=token).status, 400)
        self.assertEqual(self.client.get(PATH, token=token, start='2026-01-01T00:00:00Z').status,
                         400)
        self.assertEqual(self.client.get(PATH, token=token, satellite=12).status, 404)

    def test_telemetry_read_is_cursor_paged_newest_first(self):
        self.client.control('POST', 'telemetry', frames(30))
        first = self.client.get(PATH, token=self.info['db_token'], satellite=SATELLITE)
        body = first.json()
        self.assertEqual(set(body), {'next', 'previous', 'results'})
        self.assertEqual((len(body['results']), body['previous']), (25, None))
        self.assertIn('cursor=', body['next'])
        self.assertEqual(links(first)['next'], body['next'])
        second = self.client.get(body['next'], token=self.info['db_token']).json()
        self.assertEqual((len(second['results']), second['next']), (5, None))
        stamps = [r['timestamp'] for r in body['results'] + second['results']]
        self.assertEqual(stamps, sorted(stamps, reverse=True))
        self.assertEqual(len(set(stamps)), 30)
        self.assertLessEqual({'sat_id', 'norad_cat_id', 'transmitter', 'app_source', 'decoded',
                              'frame', 'observer', 'timestamp', 'version', 'observation_id',
                              'station_id'}, set(body['results'][0]))

    def test_telemetry_read_filters_by_time(self):
        self.client.control('POST', 'telemetry', frames(10))  # 10:00 .. 10:09
        cases = [({'start': '2026-01-05T10:05:00Z'}, 5), ({'end': '2026-01-05T10:02:00Z'}, 3),
                 ({'start': '2026-01-05T10:03:00Z', 'end': '2026-01-05T10:04:00Z'}, 2)]
        for params, count in cases:
            with self.subTest(params=params):
                self.client.control('POST', 'throttle', {})  # forgets the requests counted
                reply = self.client.get(PATH, token=self.info['db_token'], satellite=SATELLITE,
                                        **params)
                self.assertEqual(len(reply.json()['results']), count)
        reply = self.client.get(PATH, token=self.info['db_token'], satellite=SATELLITE,
                                start='soon')
        self.assertEqual(reply.status, 400)

    def test_telemetry_read_is_throttled_at_six_a_minute(self):
        self.client.control('POST', 'telemetry', frames(1))
        token = self.info['db_token']
        statuses = [self.client.get(PATH, token=token, satellite=SATELLITE).status
                    for _ in range(7)]
        self.assertEqual(statuses, [200] * 6 + [429])
        refused = self.client.get(PATH, token=token, satellite=SATELLITE)
        self.assertTrue(0 < int(refused.header('Retry-After')) <= 60)
        self.assertEqual(self.client.post_form(PATH, UPLOAD).status, 201)  # uploads are not
