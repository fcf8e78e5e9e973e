"""What the Network stand-in must do as the real Network does: listing, paging, filtering,
throttling, one observation, media and the archive's redirect."""
import datetime
import os
import re

from standin_client import (SATELLITE, Client, StandIn, StandInTest, links, observation, series,
                            when)

T0 = datetime.datetime(2025, 12, 20, 7, 0, tzinfo=datetime.timezone.utc)
LIST = '/api/observations/'


class Contract(StandInTest):
    def load(self, items):
        self.client.control('POST', 'observations', items)

    def test_observation_list_is_a_bare_array_with_link_header_next(self):
        self.load(series(30))
        first = self.client.get(LIST)
        self.assertEqual(first.status, 200)
        self.assertIsInstance(first.json(), list)
        self.assertEqual(len(first.json()), 25)
        self.assertEqual(set(links(first)), {'next'})
        self.assertRegex(links(first)['next'], r'^http://127\.0\.0\.1:\d+/api/observations/\?'
                         r'cursor=[^&]+$')
        second = self.client.get(links(first)['next'])
        self.assertEqual(len(second.json()), 5)
        self.assertEqual(set(links(second)), {'prev'})
        ids = [o['id'] for o in first.json() + second.json()]
        self.assertEqual(ids, list(range(1029, 999, -1)))

    def test_observation_list_is_newest_start_then_newest_end(self):
        self.load([observation(1, T0, minutes=5), observation(2, T0, minutes=9),
                   observation(3, T0 + datetime.timedelta(seconds=1), minutes=1)])
        self.assertEqual([o['id'] for o in self.client.get(LIST).json()], [3, 2, 1])

    def test_next_link_keeps_the_filters(self):
        self.load(series(60, norad_cat_id=SATELLITE) +
                  [dict(o, id=o['id'] + 100, norad_cat_id=11111) for o in series(60)])
        pages, url = [], LIST + '?norad_cat_id=%d&transmitter_mode=CW' % SATELLITE
        while url:
            reply = self.client.get(url)
            pages.append(reply.json())
            url = links(reply).get('next')
        self.assertEqual([len(p) for p in pages], [25, 25, 10])
        self.assertEqual({o['norad_cat_id'] for p in pages for o in p}, {SATELLITE})

    def test_observation_filters_select(self):
        hour = datetime.timedelta(hours=1)
        self.load([observation(1, T0, status='good', ground_station=7),
                   observation(2, T0 + hour, status='bad', ground_station=8,
                               transmitter_mode='FM'),
                   observation(3, T0 + 2 * hour, norad_cat_id=11111, ground_station=None),
                   observation(4, T0 + 3 * hour, status='failed', payload=None)])
        cases = [
            ({}, [4, 3, 2, 1]),
            ({'norad_cat_id': SATELLITE}, [4, 2, 1]),
            ({'norad_cat_id': 12}, []),
            ({'status': 'bad'}, [2]),
            ({'start': '2025-12-20T08:00:00Z'}, [4, 3, 2]),  # start >= t
            ({'start__lt': '2025-12-20T08:00:00Z'}, [1]),
            ({'end': '2025-12-20T08:08:00Z'}, [2, 1]),  # the observation's END <= t
            ({'end': '2025-12-20T08:07:59Z'}, [1]),
            ({'start': '2025-12-20T08:00:00Z', 'start__lt': '2025-12-20T10:00:00Z'}, [3, 2]),
            ({'ground_station': 8}, [2]),
            ({'transmitter_mode': 'CW'}, [4, 3, 1]),
            ({'satellite__norad_cat_id': 12}, [4, 3, 2, 1]),  # unknown names filter nothing
        ]
        for params, ids in cases:
            with self.subTest(params=params):
                reply = self.client.get(LIST, **params)
                self.assertEqual(reply.status, 200)
                self.assertEqual([o['id'] for o in reply.json()], ids)

    def test_bad_filter_value_is_refused_with_the_field_errors(self):
        for name, value in (('status', 'great'), ('start', 'yesterday'),
                            ('norad_cat_id', 'ISS')):
            with self.subTest(name=name):
                reply = self.client.get(LIST, **{name: value})
                self.assertEqual(reply.status, 400)
                self.assertEqual(list(reply.json()), [name])

    def test_page_parameter_is_refused(self):
        self.load(series(3))
        for page in ('1', '2'):
            reply = self.client.get(LIST, page=page)
            self.assertEqual(reply.status, 400)
            body = reply.json()
            self.assertIsInstance(body, list)
            self.assertIn("Parameter 'page' is now deprecated", body[0]['error'])
            self.assertIn("'Link' header", body[0]['error'])

    def test_observation_fields_are_in_their_served_form(self):
        self.load([observation(13005857, when('2025-12-20T07:03:55Z'), payload=
                               '/media/data_obs/2025/12/20/7/13005857/satnogs_13005857_'
                               '2025-12-20T07-03-55.ogg', demoddata=['/media/d/data_1'],
                               transmitter_baud=20.0, observer='someone'),
                   observation(23, when('2015-10-12T15:13:16Z'), payload=None, archived=True,
                               archive_url='https://archive.org/download/x/y.zip/a.ogg',
                               ground_station=None)])
        recent, old = self.client.get(LIST).json()
        base = self.info['url']
        self.assertEqual(recent['start'], '2025-12-20T07:03:55Z')
        self.assertEqual(recent['end'], '2025-12-20T07:11:55Z')
        self.assertEqual(recent['payload'], base + '/media/data_obs/2025/12/20/7/13005857/'
                         'satnogs_13005857_2025-12-20T07-03-55.ogg')
        self.assertEqual(recent['demoddata'], [{'payload_demod': base + '/media/d/data_1'}])
        self.assertEqual((recent['transmitter_baud'], recent['observer']), (20.0, 'someone'))
        self.assertLessEqual({'id', 'start', 'end', 'ground_station', 'station_name',
                              'station_lat', 'station_lng', 'station_alt', 'norad_cat_id',
                              'transmitter_mode', 'status', 'payload', 'archived',
                              'archive_url', 'waterfall', 'demoddata'}, set(recent))
        self.assertEqual((old['payload'], old['archived'], old['ground_station']),
                         (None, True, None))
        self.assertEqual(old['archive_url'], 'https://archive.org/download/x/y.zip/a.ogg')

    def test_one_observation_is_served_and_an_unknown_one_is_not_found(self):
        self.load(series(2))
        reply = self.client.get(LIST + '1001/')
        self.assertEqual((reply.status, reply.json()['id']), (200, 1001))
        for path in (LIST + '5/', LIST + 'abc/'):
            missing = self.client.get(path)
            self.assertEqual((missing.status, missing.json()), (404, {'detail': 'Not found.'}))

    def test_list_throttle_answers_429_with_retry_after(self):
        self.client.control('POST', 'throttle', {'network_anon': '3/min'})
        self.load(series(2))
        self.assertEqual([self.client.get(LIST).status for _ in range(3)], [200] * 3)
        refused = self.client.get(LIST)
        self.assertEqual(refused.status, 429)
        wait = int(refused.header('Retry-After'))
        self.assertTrue(0 < wait <= 60)
        self.assertEqual(refused.json(),
                         {'detail': 'Request was throttled. Expected available in %d seconds.'
                          % wait})
        # Only the list counts: one observation and the media are still served.
        self.assertEqual(self.client.get(LIST + '1000/').status, 200)
        self.client.control('PUT', 'media/data_obs/1000.ogg', b'OggS')
        self.assertEqual(self.client.get('/media/data_obs/1000.ogg').status, 200)

    def test_token_has_its_own_higher_rate(self):
        self.client.control('POST', 'throttle', {'network_anon': '2/min', 'network_user': '4/min'})
        token = self.info['network_token']
        self.assertEqual([self.client.get(LIST).status for _ in range(3)], [200, 200, 429])
        self.assertEqual([self.client.get(LIST, token=token).status for _ in range(5)],
                         [200] * 4 + [429])

    def test_default_anonymous_rate_is_60_an_hour(self):
        self.assertEqual(self.info['rates']['network_anon'], '60/hour')
        self.assertEqual(self.info['rates']['network_user'], '240/hour')
        statuses = [self.client.get(LIST).status for _ in range(61)]
        self.assertEqual(statuses, [200] * 60 + [429])
        self.assertGreater(int(self.client.get(LIST).header('Retry-After')), 3000)
        self.assertEqual(self.client.get(LIST, token=self.info['network_token']).status, 200)

    def test_a_wrong_token_is_refused_even_on_get(self):
        for token in ('not-a-key', self.info['db_token']):
            with self.subTest(token=token):
                for path in (LIST, LIST + '1/'):
                    reply = self.client.get(path, token=token)
                    self.assertEqual((reply.status, reply.json()),
                                     (401, {'detail': 'Invalid token.'}))

    def test_media_is_served_whole_and_archive_links_redirect(self):
        audio = bytes(range(256)) * 40
        self.client.control('PUT', 'media/data_obs/1000.ogg', audio)
        self.client.control('PUT', 'media/archive/item/part.zip/satnogs_1000.ogg', audio[:99])
        reply = self.client.get('/media/data_obs/1000.ogg')
        self.assertEqual((reply.status, reply.body), (200, audio))
        self.assertEqual(reply.header('Content-Type'), 'audio/ogg')
        self.assertEqual(reply.header('Content-Length'), str(len(audio)))
        moved = self.client.get('/archive/download/item/part.zip/satnogs_1000.ogg')
        self.assertIn(moved.status, (301, 302, 303, 307))
        target = moved.header('Location')
        self.assertEqual(target, self.info['url'] + '/media/archive/item/part.zip/'
                         'satnogs_1000.ogg')
        self.assertEqual(self.client.get(target).body, audio[:99])
        self.assertEqual(self.client.get('/media/data_obs/missing.ogg').status, 404)

    def test_rates_are_set_at_start_and_a_stopped_stand_in_refuses_connections(self):
        with StandIn(network_anon_rate='2/min') as info:
            other = Client(info)
            self.assertEqual([other.get(LIST).status for _ in range(3)], [200, 200, 429])
            self.assertTrue(re.fullmatch(r'\d+', other.get(LIST).header('Retry-After')))
        with self.assertRaises(ConnectionRefusedError):
            other.get(LIST)
        self.assertFalse(os.path.exists(info['state_dir']))
