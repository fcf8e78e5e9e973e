from django.urls import include, path
from rest_framework.routers import SimpleRouter

from . import control
from .network import ObservationViewSet
from .telemetry import TelemetryView

router = SimpleRouter()
router.register('observations', ObservationViewSet)

urlpatterns = [
    path('api/', include(router.urls)),
    path('api/telemetry/', TelemetryView.as_view()),
    path('media/<path:path>', control.media),
    path('archive/download/<path:path>', control.archive_download),
    path('_standin/health', control.health),
    path('_standin/requests', control.requests),
    path('_standin/observations', control.observations),
    path('_standin/telemetry', control.telemetry),
    path('_standin/media/<path:path>', control.load_media),
    path('_standin/faults', control.faults),
    path('_standin/throttle', control.throttle),
    path('_standin/reset', control.reset),
]
