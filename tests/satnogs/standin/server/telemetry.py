"""The DB side: frames uploaded by anyone (form fields, never JSON) and read back with a key."""

from django.utils.dateparse import parse_datetime
from rest_framework import generics, serializers
from rest_framework.authentication import TokenAuthentication
from rest_framework.exceptions import NotFound, ValidationError
from rest_framework.pagination import CursorPagination
from rest_framework.parsers import FormParser, MultiPartParser
from rest_framework.permissions import AllowAny, IsAuthenticated
from rest_framework.response import Response
from rest_framework.throttling import UserRateThrottle

from . import state
from .models import DbToken, Satellite, Telemetry

UPLOAD_FIELDS = {'noradID', 'source', 'timestamp', 'frame', 'locator', 'longitude', 'latitude',
                 'version'}


class DbTokenAuthentication(TokenAuthentication):
    model = DbToken


class DbReadThrottle(UserRateThrottle):
    scope = 'db_read'
    THROTTLE_RATES = state.RATES


def coordinate(text, limit):
    value = float(text[:-1])
    if value > limit:
        raise serializers.ValidationError('Out of range.')
    return -value if text[-1] in 'SW' else value


def moment(text):
    """The time `text` gives, or None when it gives none."""
    try:
        return parse_datetime(text)
    except ValueError:  # well formed but impossible, such as month 13
        return None


def grid_square(lat, lng):
    """The six-character Maidenhead locator of a place."""
    lng, lat = lng + 180, lat + 90
    return (chr(65 + int(lng // 20)) + chr(65 + int(lat // 10)) + str(int(lng % 20 // 2)) +
            str(int(lat % 10)) + chr(97 + int(lng % 2 * 12)) + chr(97 + int(lat % 1 * 24)))


class UploadSerializer(serializers.Serializer):
    """The fields a SiDS upload carries, each checked for the form it is sent in."""
    noradID = serializers.RegexField(r'^[0-9]+$')
    source = serializers.CharField(max_length=45)
    timestamp = serializers.RegexField(r'^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{1,6})?Z$')
    frame = serializers.RegexField(r'^([0-9A-Fa-f]{2})+$')
    locator = serializers.ChoiceField(['longLat'])
    longitude = serializers.RegexField(r'^[0-9]{1,3}(\.[0-9]+)?[EW]$')
    latitude = serializers.RegexField(r'^[0-9]{1,2}(\.[0-9]+)?[NS]$')
    version = serializers.CharField(max_length=45, required=False, allow_blank=True)

    def validate_longitude(self, text):
        coordinate(text, 180)
        return text

    def validate_latitude(self, text):
        coordinate(text, 90)
        return text

    def validate_timestamp(self, text):
        if moment(text) is None:
            raise serializers.ValidationError('Not a time.')
        return text

    def validate(self, data):
        unknown = sorted(set(self.initial_data) - UPLOAD_FIELDS)
        if unknown:
            raise serializers.ValidationError({name: ['Not a SiDS field.'] for name in unknown})
        return data


class TelemetrySerializer(serializers.ModelSerializer):
    sat_id = serializers.SerializerMethodField()
    associated_satellites = serializers.SerializerMethodField()

    class Meta:
        model = Telemetry
        fields = ['sat_id', 'norad_cat_id', 'transmitter', 'app_source', 'decoded', 'frame',
                  'observer', 'timestamp', 'version', 'observation_id', 'station_id',
                  'associated_satellites']

    def get_sat_id(self, item):
        return Satellite(norad_cat_id=item.norad_cat_id).sat_id

    def get_associated_satellites(self, item):
        return []


class TelemetryCursorPagination(CursorPagination):
    page_size = 25
    ordering = '-timestamp'

    def get_paginated_response(self, data):
        response = super().get_paginated_response(data)
        links = [('<%s>; rel="%s"' % (url, rel)) for url, rel in
                 ((self.get_next_link(), 'next'), (self.get_previous_link(), 'prev')) if url]
        if links:
            response['Link'] = ', '.join(links)
        return response


class TelemetryView(generics.ListCreateAPIView):
    serializer_class = TelemetrySerializer
    pagination_class = TelemetryCursorPagination
    authentication_classes = [DbTokenAuthentication]
    parser_classes = [FormParser, MultiPartParser]

    def get_permissions(self):
        return [IsAuthenticated()] if self.request.method == 'GET' else [AllowAny()]

    def get_throttles(self):
        return [DbReadThrottle()] if self.request.method == 'GET' else []

    def get_queryset(self):
        params = self.request.query_params
        norad = params.get('satellite', '')
        if not norad:
            raise ValidationError({'detail': "A 'satellite' filter is required."})
        if not norad.isdigit() or not Satellite.objects.filter(norad_cat_id=norad).exists():
            raise NotFound()
        items = Telemetry.objects.filter(norad_cat_id=norad)
        for name, lookup in (('start', 'timestamp__gte'), ('end', 'timestamp__lte')):
            if params.get(name):
                when = moment(params[name])
                if when is None:
                    raise ValidationError({name: ['Enter a valid date/time.']})
                items = items.filter(**{lookup: when})
        return items

    def create(self, request, *args, **kwargs):
        upload = UploadSerializer(data=request.data)
        upload.is_valid(raise_exception=True)
        fields = upload.validated_data
        norad = int(fields['noradID'])
        Satellite.known(norad)
        lat = coordinate(fields['latitude'], 90)
        lng = coordinate(fields['longitude'], 180)
        Telemetry.objects.create(
            norad_cat_id=norad, timestamp=moment(fields['timestamp']),
            frame=fields['frame'], version=fields.get('version', ''),
            observer='%s-%s' % (fields['source'], grid_square(lat, lng)))
        return Response(status=201)
