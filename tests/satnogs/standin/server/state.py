"""What the stand-in keeps in memory for the tests: the requests it received, the faults still
to inject, and the throttle rates in force (shared, by reference, with the throttle classes)."""
import threading

from django.conf import settings

LOCK = threading.Lock()
REQUESTS = []
FAULTS = []
START_RATES = dict(settings.REST_FRAMEWORK['DEFAULT_THROTTLE_RATES'])
RATES = dict(START_RATES)


def take_fault(method, path):
    """The first fault set for this request, counted as used; None when there is none."""
    with LOCK:
        for fault in FAULTS:
            wanted = fault['path']
            matches = path.startswith(wanted[:-1]) if wanted.endswith('*') else path == wanted
            if not matches or fault.get('method', method).upper() != method:
                continue
            if fault.get('times') is not None:
                fault['times'] -= 1
                if fault['times'] <= 0:
                    FAULTS.remove(fault)
            fault['used'] = fault.get('used', 0) + 1
            return dict(fault)
    return None
