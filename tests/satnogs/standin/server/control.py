"""What the tests drive: loading data and media, reading the requests received, setting faults
and throttle rates, and starting afresh. Also the media files and the archive's redirect."""
import functools
import json
import mimetypes
import os
import shutil

from django.conf import settings
from django.core.cache import cache
from django.db import transaction
from django.http import Http404, HttpResponse, HttpResponseRedirect, JsonResponse
from django.utils.dateparse import parse_datetime
from django.views.decorators.http import require_http_methods

from . import state
from .middleware import KINDS
from .models import Observation, Satellite, Telemetry
from .telemetry import TelemetrySerializer

OBSERVATION_FIELDS = {f.name for f in Observation._meta.get_fields()} - {'extra'}
mimetypes.add_type('audio/ogg', '.ogg')


def json_body(request):
    data = json.loads(request.body or b'[]')
    return data if isinstance(data, list) else [data]


def refused(message):
    return JsonResponse({'error': message}, status=400)


def checked(view):
    """A control request the stand-in cannot follow is a 400 that says why, not a 500."""
    @functools.wraps(view)
    def wrapper(request, *args, **kwargs):
        try:
            with transaction.atomic():  # all of a load, or none of it
                return view(request, *args, **kwargs)
        except Http404:
            raise
        except Exception as error:
            return refused('%s: %s' % (type(error).__name__, error))
    return wrapper


@require_http_methods(['GET', 'DELETE'])
@checked
def requests(request):
    with state.LOCK:
        if request.method == 'DELETE':
            state.REQUESTS.clear()
        since = int(request.GET.get('since', 0))
        return JsonResponse([r for r in state.REQUESTS if r['seq'] > since], safe=False)


@require_http_methods(['POST', 'DELETE'])
@checked
def observations(request):
    if request.method == 'DELETE':
        Observation.objects.all().delete()
        return JsonResponse({'loaded': 0})
    items = json_body(request)
    for item in items:
        fields = {k: v for k, v in item.items() if k in OBSERVATION_FIELDS}
        fields['extra'] = {k: v for k, v in item.items() if k not in OBSERVATION_FIELDS}
        for key in ('start', 'end'):
            fields[key] = parse_datetime(fields[key])
        Observation.objects.update_or_create(id=fields.pop('id'), defaults=fields)
        Satellite.known(item['norad_cat_id'])
    return JsonResponse({'loaded': len(items)}, status=201)


@require_http_methods(['GET', 'POST', 'DELETE'])
@checked
def telemetry(request):
    if request.method == 'DELETE':
        Telemetry.objects.all().delete()
    elif request.method == 'POST':
        items = json_body(request)
        for item in items:
            Satellite.known(item['norad_cat_id'])
            Telemetry.objects.create(**dict(item, timestamp=parse_datetime(item['timestamp'])))
        return JsonResponse({'loaded': len(items)}, status=201)
    stored = Telemetry.objects.order_by('id')
    return JsonResponse([dict(TelemetrySerializer(t).data, id=t.id) for t in stored], safe=False)


def media_file(path):
    full = os.path.realpath(os.path.join(settings.MEDIA_ROOT, path))
    if not full.startswith(os.path.realpath(settings.MEDIA_ROOT) + os.sep):
        raise Http404()
    return full


@require_http_methods(['PUT', 'DELETE'])
def load_media(request, path):
    full = media_file(path)
    if request.method == 'DELETE':
        if os.path.exists(full):
            os.remove(full)
        return JsonResponse({'path': path})
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, 'wb') as out:
        out.write(request.body)
    return JsonResponse({'path': path, 'url': request.build_absolute_uri('/media/' + path),
                         'size': len(request.body)}, status=201)


@require_http_methods(['GET', 'POST', 'DELETE'])
@checked
def faults(request):
    if request.method == 'POST':
        new = json_body(request)
        for fault in new:
            if fault.get('kind') not in KINDS or not str(fault.get('path', '')).startswith('/'):
                return refused('A fault needs a path beginning with / and a kind among %s.'
                               % ', '.join(sorted(KINDS)))
        with state.LOCK:
            state.FAULTS.extend(new)
    with state.LOCK:
        if request.method == 'DELETE':
            state.FAULTS.clear()
        return JsonResponse(state.FAULTS, safe=False, status=201 if request.method == 'POST' else 200)


@require_http_methods(['GET', 'POST'])
@checked
def throttle(request):
    """Sets rates such as {"network_anon": "3/min"}; any change forgets the requests counted."""
    if request.method == 'POST':
        rates = json.loads(request.body)
        if not set(rates) <= set(state.RATES):
            return refused('Known rates: %s.' % ', '.join(sorted(state.RATES)))
        state.RATES.update(rates)
        cache.clear()
    return JsonResponse(state.RATES)


@require_http_methods(['POST'])
def reset(request):
    """Back to the state just after start: no data, media, requests, faults or counts."""
    for model in (Observation, Telemetry, Satellite):
        model.objects.all().delete()
    shutil.rmtree(settings.MEDIA_ROOT, ignore_errors=True)
    with state.LOCK:
        state.REQUESTS.clear()
        state.FAULTS.clear()
        state.RATES.clear()
        state.RATES.update(state.START_RATES)
    cache.clear()
    return JsonResponse({'reset': True})


def health(request):
    return JsonResponse({'ok': True})


def media(request, path):
    full = media_file(path)
    if not os.path.isfile(full):
        raise Http404()
    content_type = mimetypes.guess_type(full)[0] or 'application/octet-stream'
    with open(full, 'rb') as data:  # whole, not streamed, so that faults can spoil it
        return HttpResponse(data.read(), content_type=content_type)


def archive_download(request, path):
    """Like the archive's download links: a redirect to where the file really is."""
    return HttpResponseRedirect(request.build_absolute_uri('/media/archive/' + path))
