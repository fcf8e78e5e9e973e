"""The Network side: the list of observations and one observation, read-only."""
from django_filters import rest_framework as filters
from rest_framework import serializers, viewsets
from rest_framework.authentication import TokenAuthentication
from rest_framework.pagination import CursorPagination
from rest_framework.response import Response
from rest_framework.throttling import AnonRateThrottle, UserRateThrottle

from . import state
from .models import NetworkToken, Observation

STATUSES = ('future', 'failed', 'bad', 'unknown', 'good')
PAGE_REFUSED = [{'error': "Parameter 'page' is now deprecated, please use 'Link' header for "
                          "the next or previous page."}]


class NetworkTokenAuthentication(TokenAuthentication):
    model = NetworkToken


class NetworkAnonThrottle(AnonRateThrottle):
    scope = 'network_anon'
    THROTTLE_RATES = state.RATES


class NetworkUserThrottle(UserRateThrottle):
    scope = 'network_user'
    THROTTLE_RATES = state.RATES

    def get_cache_key(self, request, view):
        if not (request.user and request.user.is_authenticated):
            return None  # the anonymous rate applies
        return super().get_cache_key(request, view)


class ObservationCursorPagination(CursorPagination):
    """25 a page, newest first; the page is a bare array, the links travel in 'Link'."""
    page_size = 25
    ordering = ('-start', '-end')

    def get_paginated_response(self, data):
        links = []
        if self.get_next_link():
            links.append('<%s>; rel="next"' % self.get_next_link())
        if self.get_previous_link():
            links.append('<%s>; rel="prev"' % self.get_previous_link())
        headers = {'Link': ', '.join(links)} if links else None
        return Response(data, headers=headers)


class NumberInFilter(filters.BaseInFilter, filters.NumberFilter):
    pass


class ObservationFilter(filters.FilterSet):
    id = filters.NumberFilter()
    observation_id = NumberInFilter(field_name='id')
    norad_cat_id = filters.NumberFilter()
    status = filters.ChoiceFilter(choices=[(s, s) for s in STATUSES])
    start = filters.IsoDateTimeFilter(field_name='start', lookup_expr='gte')
    start__lt = filters.IsoDateTimeFilter(field_name='start', lookup_expr='lt')
    end = filters.IsoDateTimeFilter(field_name='end', lookup_expr='lte')
    end__gt = filters.IsoDateTimeFilter(field_name='end', lookup_expr='gt')
    ground_station = filters.NumberFilter()
    transmitter_mode = filters.CharFilter()

    class Meta:
        model = Observation
        fields = []


def absolute(request, url):
    return request.build_absolute_uri(url) if url and url.startswith('/') else url


class ObservationSerializer(serializers.ModelSerializer):
    start = serializers.DateTimeField(format='%Y-%m-%dT%H:%M:%SZ')
    end = serializers.DateTimeField(format='%Y-%m-%dT%H:%M:%SZ')

    class Meta:
        model = Observation
        exclude = ['extra']

    def to_representation(self, instance):
        request = self.context['request']
        data = super().to_representation(instance)
        data.update((k, v) for k, v in instance.extra.items() if k not in data)
        for key in ('payload', 'archive_url', 'waterfall'):
            data[key] = absolute(request, data[key])
        data['demoddata'] = [
            {'payload_demod': absolute(request, d['payload_demod'] if isinstance(d, dict) else d)}
            for d in instance.demoddata]
        return data


class ObservationViewSet(viewsets.ReadOnlyModelViewSet):
    queryset = Observation.objects.all()
    serializer_class = ObservationSerializer
    filter_backends = [filters.DjangoFilterBackend]
    filterset_class = ObservationFilter
    pagination_class = ObservationCursorPagination
    authentication_classes = [NetworkTokenAuthentication]

    def get_throttles(self):
        if self.action == 'list':
            return [NetworkAnonThrottle(), NetworkUserThrottle()]
        return []

    def list(self, request, *args, **kwargs):
        if 'page' in request.query_params:
            return Response(PAGE_REFUSED, status=400)
        return super().list(request, *args, **kwargs)
