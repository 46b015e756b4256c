# GStreamer's RTSP server (Debian's gir1.2-gst-rtsp-server-1.0) on 127.0.0.1, serving one MP4
# file as RTP over RTSP at /clip.mp4 through a media factory in its default configuration (every
# lower transport allowed, the server's own track controls "stream=0", "stream=1"). Every
# request it receives is printed as "REQ <method> <uri> cseq=<n> session=<value>".
#   python3 gst_rtsp_server.py FILE PORT VIDEO_PAY AUDIO_PAY
# VIDEO_PAY / AUDIO_PAY: the payloader elements (rtph264pay, rtpmp4vpay, rtph263ppay; rtpmp4gpay),
# "-" for none.
import sys
import gi
gi.require_version('Gst', '1.0')
gi.require_version('GstRtsp', '1.0')
gi.require_version('GstRtspServer', '1.0')
from gi.repository import Gst, GstRtsp, GstRtspServer, GLib

Gst.init(None)
path, port, vpay, apay = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
parts = ['filesrc location="%s" ! qtdemux name=d' % path]
n = 0
for pay, pad in ((vpay, 'video_0'), (apay, 'audio_0')):
    if pay != '-':
        parts.append('d.%s ! queue ! %s name=pay%d pt=%d' % (pad, pay, n, 96 + n))
        n += 1

server = GstRtspServer.RTSPServer()
server.set_address('127.0.0.1')
server.set_service(port)
factory = GstRtspServer.RTSPMediaFactory()
factory.set_launch('( ' + ' '.join(parts) + ' )')


def header(msg, field):
    r = msg.get_header(field, 0)
    return r[1] if r[0] == GstRtsp.RTSPResult.OK else ''


def seen(_client, ctx):
    r = ctx.request.parse_request()
    method = GstRtsp.rtsp_method_as_text(r[1])
    print('REQ %s %s cseq=%s session=%s' % (method, r[2], header(ctx.request, GstRtsp.RTSPHeaderField.CSEQ),
                                             header(ctx.request, GstRtsp.RTSPHeaderField.SESSION)), flush=True)


def connected(_server, client):
    for sig in ('describe-request', 'setup-request', 'play-request', 'teardown-request', 'options-request'):
        client.connect(sig, seen)


server.connect('client-connected', connected)
server.get_mount_points().add_factory('/clip.mp4', factory)
if server.attach(None) == 0:
    sys.exit(1)
print('ready', flush=True)
GLib.MainLoop().run()
