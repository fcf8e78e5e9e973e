"""Every request is written down before anything answers it; then a fault set for its path, if
any, replaces or spoils the answer."""
import json
import re
import time

from django.http import HttpResponse, JsonResponse, StreamingHttpResponse

from . import state

FORM_TYPES = ('application/x-www-form-urlencoded', 'multipart/form-data')
HTML_ERROR_PAGE = ('<!DOCTYPE html>\n<html><head><title>503 Service Unavailable</title></head>'
                   '<body><h1>Service Unavailable</h1><p>The server is temporarily unable to '
                   'service your request.</p></body></html>\n')


def flatten(querydict):
    """name -> value, or -> list of values when the name came more than once."""
    return {k: v[0] if len(v) == 1 else v for k, v in querydict.lists()}


def describe(request):
    body = request.body
    entry = {
        'time': time.time(),
        'method': request.method,
        'path': request.path,
        'query_string': request.META.get('QUERY_STRING', ''),
        'query': flatten(request.GET),
        'headers': dict(request.META.get('standin.headers', request.headers.items())),
        'content_type': request.content_type or '',
        'body': body[:100000].decode('utf-8', 'replace'),
        'form': {},
        'files': {},
        'status': None,
    }
    if request.method == 'POST' and request.content_type in FORM_TYPES:
        try:
            entry['form'] = flatten(request.POST)
            entry['files'] = {name: {'filename': f.name, 'size': f.size}
                              for name, f in request.FILES.items()}
        except Exception as error:  # a body that does not parse is worth recording too
            entry['form_error'] = str(error)
    return entry


class RecordRequests:
    def __init__(self, get_response):
        self.get_response = get_response

    def __call__(self, request):
        if request.path.startswith('/_standin/'):
            return self.get_response(request)
        entry = describe(request)
        with state.LOCK:
            entry['seq'] = len(state.REQUESTS) + 1
            state.REQUESTS.append(entry)
        response = self.get_response(request)
        entry['status'] = response.status_code
        return response


def throttled(fault):
    wait = int(fault.get('retry_after', 1))
    response = JsonResponse(
        {'detail': 'Request was throttled. Expected available in %d seconds.' % wait}, status=429)
    response['Retry-After'] = str(wait)
    return response


def server_error(fault):
    return HttpResponse(fault.get('body', '<h1>Server Error (500)</h1>'),
                        status=int(fault.get('status', 500)),
                        content_type=fault.get('content_type', 'text/html'))


def html_page(fault):
    return HttpResponse(HTML_ERROR_PAGE, content_type='text/html; charset=utf-8')


def malformed_json(fault):
    return HttpResponse('[{"id": 1, "start": "2025-12-20T07:0', content_type='application/json')


def truncate(fault, response):
    """Announces the whole length, sends only the first part; the connection then closes."""
    content = response.content
    keep = int(fault.get('keep', len(content) // 2))
    response.content = content[:keep]
    response['Content-Length'] = str(len(content))
    return response


def stall_after(fault, response):
    """Announces the whole length and sends the first part, then nothing for a while, then the
    rest: a download that stalls part way through. Other requests go on meanwhile."""
    content = response.content
    keep = int(fault.get('keep', len(content) // 2))
    seconds = float(fault.get('seconds', 30))

    def parts():
        yield content[:keep]
        time.sleep(seconds)
        yield content[keep:]

    streamed = StreamingHttpResponse(parts(), status=response.status_code,
                                     content_type=response.get('Content-Type'))
    streamed['Content-Length'] = str(len(content))
    return streamed


def corrupt_ogg(fault, response):
    """Keeps the 'OggS' capture pattern and the length; everything past the first page header
    becomes noise, so page checksums and the codec headers are all wrong."""
    content = response.content if response.status_code == 200 else b''
    head = content[:28] if content.startswith(b'OggS') else b'OggS'
    size = max(len(content), 4096)
    noise = bytes((i * 37 + 11) % 251 for i in range(size - len(head)))
    return HttpResponse(head + noise, content_type='audio/ogg')


def foreign_next(fault, response):
    """Points the next/previous links, in the Link header and in a JSON body, at another host."""
    host = fault.get('host', 'http://other-host.invalid')
    swap = lambda text: re.sub(r'https?://[^/<>"\s]+', host, text)
    if response.has_header('Link'):
        response['Link'] = swap(response['Link'])
    if response.get('Content-Type', '').startswith('application/json'):
        data = json.loads(response.content)
        if isinstance(data, dict):
            for key in ('next', 'previous'):
                if data.get(key):
                    data[key] = swap(data[key])
            response.content = json.dumps(data)
    return response


INSTEAD = {'throttle': throttled, 'status': server_error, 'html': html_page,
           'malformed_json': malformed_json}
AFTER = {'truncate': truncate, 'stall_after': stall_after, 'corrupt_ogg': corrupt_ogg,
         'foreign_next': foreign_next}
KINDS = set(INSTEAD) | set(AFTER) | {'stall'}


class InjectFaults:
    def __init__(self, get_response):
        self.get_response = get_response

    def __call__(self, request):
        fault = None
        if not request.path.startswith('/_standin/'):
            fault = state.take_fault(request.method, request.path)
        if fault is None:
            return self.get_response(request)
        kind = fault['kind']
        if kind == 'stall':
            time.sleep(float(fault.get('seconds', 30)))
            return self.get_response(request)
        if kind in INSTEAD:
            return INSTEAD[kind](fault)
        response = AFTER[kind](fault, self.get_response(request))
        if kind not in ('truncate', 'stall_after'):
            response['Content-Length'] = str(len(response.content))
        return response
