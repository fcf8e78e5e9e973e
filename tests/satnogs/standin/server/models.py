"""What the stand-in stores: satellites, observations, telemetry frames and the two API keys."""
from django.conf import settings
from django.db import models


class Satellite(models.Model):
    norad_cat_id = models.IntegerField(unique=True)
    name = models.CharField(max_length=100, default='New Satellite')

    @property
    def sat_id(self):
        return 'SAT-%05d' % self.norad_cat_id

    @classmethod
    def known(cls, norad_cat_id):
        return cls.objects.get_or_create(norad_cat_id=norad_cat_id)[0]


class Observation(models.Model):
    id = models.IntegerField(primary_key=True)
    start = models.DateTimeField()
    end = models.DateTimeField()
    ground_station = models.IntegerField(null=True)
    station_name = models.CharField(max_length=100, null=True)
    station_lat = models.FloatField(null=True)
    station_lng = models.FloatField(null=True)
    station_alt = models.IntegerField(null=True)
    norad_cat_id = models.IntegerField()
    transmitter_mode = models.CharField(max_length=20, default='CW')
    status = models.CharField(max_length=10, default='good')
    # URLs: absolute ones are served as they are, ones beginning with '/' on this server.
    payload = models.CharField(max_length=500, null=True)
    archived = models.BooleanField(default=False)
    archive_url = models.CharField(max_length=500, null=True)
    waterfall = models.CharField(max_length=500, null=True)
    demoddata = models.JSONField(default=list)
    # Any other field of the real record (transmitter_uuid, tle0, client_metadata...).
    extra = models.JSONField(default=dict)


class Telemetry(models.Model):
    norad_cat_id = models.IntegerField()
    timestamp = models.DateTimeField()
    frame = models.TextField()
    observer = models.CharField(max_length=60)
    version = models.CharField(max_length=45, blank=True, default='')
    app_source = models.CharField(max_length=20, default='sids')
    observation_id = models.IntegerField(null=True)
    station_id = models.IntegerField(null=True)
    transmitter = models.CharField(max_length=40, null=True)
    decoded = models.TextField(null=True)


class NetworkToken(models.Model):
    """A user's Network API key; it opens nothing on the DB side."""
    key = models.CharField(max_length=40, primary_key=True)
    user = models.ForeignKey(settings.AUTH_USER_MODEL, on_delete=models.CASCADE,
                             related_name='network_tokens')


class DbToken(models.Model):
    """A user's DB API key; it opens nothing on the Network side."""
    key = models.CharField(max_length=40, primary_key=True)
    user = models.ForeignKey(settings.AUTH_USER_MODEL, on_delete=models.CASCADE,
                             related_name='db_tokens')
