"""Settings of the stand-in. The launcher passes its choices in STANDIN_* variables."""
import os

STATE_DIR = os.environ.get('STANDIN_STATE_DIR', '/tmp/satnogs-standin')
MEDIA_ROOT = os.path.join(STATE_DIR, 'media')

SECRET_KEY = 'stand-in-for-tests-only'
DEBUG = False  # as in production: a POST without its trailing slash is redirected, not refused
ALLOWED_HOSTS = ['*']
USE_TZ = True
TIME_ZONE = 'UTC'
ROOT_URLCONF = 'server.urls'
DEFAULT_AUTO_FIELD = 'django.db.models.AutoField'

INSTALLED_APPS = [
    'django.contrib.contenttypes',
    'django.contrib.auth',
    'rest_framework',
    'django_filters',
    'server',
]
# Tables are made straight from the models: quicker to start than running migrations.
MIGRATION_MODULES = {'contenttypes': None, 'auth': None, 'server': None}

MIDDLEWARE = [
    'server.middleware.RecordRequests',
    'server.middleware.InjectFaults',
    'django.middleware.common.CommonMiddleware',
]

DATABASES = {
    'default': {
        'ENGINE': 'django.db.backends.sqlite3',
        'NAME': os.path.join(STATE_DIR, 'standin.sqlite3'),
        'OPTIONS': {'timeout': 20},
    }
}
# A recording loaded with PUT /_standin/media is as large as a real observation's audio (a
# 10-minute pass at 48 kHz is 3 MB of Ogg Vorbis and more); Django's default, 2.5 MB, would
# refuse it. 64 MB holds an hour's pass in any format a station publishes.
DATA_UPLOAD_MAX_MEMORY_SIZE = 64 * 1024 * 1024
CACHES = {'default': {'BACKEND': 'django.core.cache.backends.locmem.LocMemCache'}}
LOGGING = {'version': 1, 'disable_existing_loggers': True}

NETWORK_TOKEN = os.environ.get('STANDIN_NETWORK_TOKEN', 'network-test-key')
DB_TOKEN = os.environ.get('STANDIN_DB_TOKEN', 'db-test-key')

REST_FRAMEWORK = {
    'DEFAULT_RENDERER_CLASSES': ['rest_framework.renderers.JSONRenderer'],
    'DEFAULT_PARSER_CLASSES': ['rest_framework.parsers.JSONParser'],
    'DEFAULT_AUTHENTICATION_CLASSES': [],
    'DEFAULT_PERMISSION_CLASSES': ['rest_framework.permissions.AllowAny'],
    'DEFAULT_THROTTLE_RATES': {
        'network_anon': os.environ.get('STANDIN_NETWORK_ANON_RATE', '60/hour'),
        'network_user': os.environ.get('STANDIN_NETWORK_USER_RATE', '240/hour'),
        'db_read': os.environ.get('STANDIN_DB_READ_RATE', '6/minute'),
    },
}
