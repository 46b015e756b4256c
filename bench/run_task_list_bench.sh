#!/usr/bin/env bash
# Measures the real main program with a large task list under Xvfb: bench_task_list writes a list
# of COUNT (default 100,000) tasks as "svdata" into a private copy of the program folder, the
# program starts there on a private X display (private settings, runtime and home folders), and
# the figures of RUNS (default 3) starts are printed, then their medians:
#   window_shown_s   from the start until the main window is mapped (xev reports it)
#   idle_cpu_pct     CPU time over 10 s of doing nothing, starting 1 s after the window came up
#   podcasts_idle_cpu_pct, robot_idle_cpu_pct  the same with the Podcasts page and with the Video
#                    Robot page shown (their page buttons clicked)
#   download_cpu_pct CPU time over 10 s while one task downloads from a loopback server that
#                    sends 1 MB/s (added through the Add button, started at once), from 5 s after
#                    the start on: after the first save of the list that a download makes (3 s
#                    in); the next is 200 times that save's time later (about 2 minutes for
#                    100,000 tasks), which adds 0.5 % over the whole time
#   steady_memory    its resident size at the end of the idle time (VmRSS)
#   peak_memory      the process's peak resident size over its whole life, as GNU time gives it
#                    (time starts the program, so none of this script's memory is counted in it)
#   exit_s           from a click on the Exit button (File > Exit's handler) until the process ended,
#                    with a list that changed during the run (its exit writes the file)
#   exit_unchanged_s the same for a second start on the saved list that changes nothing
# Xvfb and the program are ended by their process ids.
#   bench/run_task_list_bench.sh [BUILD_BIN] [COUNT] [RUNS]
source "$(dirname "$0")/lib.sh"
bin="$(cd "${1:-$(dirname "$0")/../build/bin}" && pwd)"
count="${2:-100000}"
runs="${3:-3}"
for tool in Xvfb xdotool xev /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/install-deps.sh installs it)"; exit 1; }
done
[ -x "$bin/Strevant" ] && [ -x "$bin/bench_task_list" ] || { echo "build the Release configuration first"; exit 1; }

# The program keeps its task list in its own folder: a copy of the folder keeps build/bin clean.
mkdir -p "$work/prog"
cp -a "$bin/Strevant" "$bin/Language" "$work/prog/"
cp -a "$bin"/*.so "$work/prog/"
"$bin/bench_task_list" "$count" "$work/list.svdata" | sed 's/^/list: /'

display=
for n in $(seq 121 190); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=$n; break; fi
done
[ -n "$display" ] || { echo "no free X display number"; exit 1; }
# Xvfb writes the display number to its output once clients can connect.
start_server "$work/xvfb.log" Xvfb ":$display" -displayfd 1 -screen 0 1280x800x24 -nolisten tcp
wait_for_line "$server_pid" "$work/xvfb.log" "^$display\$" Xvfb

# The loopback server of the download: each request gets 60 MB at 1 MB/s.
start_server "$work/slow.out" /usr/bin/python3 -c '
import http.server, socketserver, time
class H(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def do_GET(self):
        total, block = 60_000_000, 100_000
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(total))
        self.end_headers()
        try:
            for _ in range(total // block):
                self.wfile.write(b"x" * block)
                time.sleep(0.1)
        except OSError:
            pass
    def log_message(self, *args):
        pass
class S(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
s = S(("127.0.0.1", 0), H)
print("port:", s.server_address[1], flush=True)
s.serve_forever()
'
wait_for_line "$server_pid" "$work/slow.out" '^port: ' "the download's server"
slow_port="$(sed -n 's/^port: //p' "$work/slow.out")"

DISPLAY=":$display" WORK="$work" RUNS="$runs" SLOW_PORT="$slow_port" /usr/bin/python3 - <<'PY'
import os, signal, statistics, subprocess, sys, time

work, runs = os.environ["WORK"], int(os.environ["RUNS"])
prog = os.path.join(work, "prog")
hz = os.sysconf("SC_CLK_TCK")

def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / hz  # utime + stime

def resident_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return 0.0

def on_alarm(signum, frame):
    raise TimeoutError()
signal.signal(signal.SIGALRM, on_alarm)

def wait_for_window(events):
    # xev reports each window mapped on the display as it happens; the program is the only
    # other client, and its main window is the one named so. Returns the window and the time.
    signal.alarm(60)
    try:
        for line in events.stdout:
            if not line.startswith("MapNotify"):
                continue
            at = time.monotonic()
            detail = events.stdout.readline()
            wid = detail.split("window ")[1].split(",")[0] if "window " in detail else ""
            name = subprocess.run(["xdotool", "getwindowname", str(int(wid, 16))], capture_output=True,
                                  text=True).stdout.strip() if wid else ""
            if name == "Strevant":
                return str(int(wid, 16)), at
    except TimeoutError:
        pass
    finally:
        signal.alarm(0)
    return None, None

def start_program(env, log, peak_file):
    # Starts the program (GNU time in front of it) and waits for its main window: the process,
    # the window, its pid and the seconds until it was mapped.
    events = subprocess.Popen(["xev", "-root", "-event", "substructure"], stdout=subprocess.PIPE, text=True)
    t0 = time.monotonic()
    timer = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", peak_file, os.path.join(prog, "Strevant")],
                             env=env, stdout=log, stderr=log)
    wid, at = wait_for_window(events)
    events.terminate()
    events.wait()
    if wid is None:
        timer.kill()
        timer.wait()
        sys.exit("the window did not come up; see the program's output:\n" + open(log.name).read())
    pid = int(subprocess.run(["xdotool", "getwindowpid", wid], capture_output=True, text=True, check=True).stdout)
    return timer, wid, pid, at - t0

def idle_cpu(pid, seconds=10.0):
    # The share of one CPU the program used over the next seconds.
    c0, w0 = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    c1, w1 = cpu_seconds(pid), time.monotonic()
    return 100.0 * (c1 - c0) / (w1 - w0)

# The buttons of the window's tool bars, at the window's first size (700x450) with Qt's own
# style: the centre of each button in the window.
PAGE_BUTTONS = {"Downloads": (59, 99), "Video Robot": (59, 141), "Podcasts": (59, 225)}
TOOL_BUTTONS = {"Add": (23, 47), "Exit": (435, 47)}

def click(window, at):
    subprocess.run(["xdotool", "mousemove", "--window", window, str(at[0]), str(at[1]), "click", "1"], check=True)

def show_page(wid, page):
    click(wid, PAGE_BUTTONS[page])
    time.sleep(1.0)

def window_named(name, seconds=20):
    # The window of that name once it is mapped (xdotool waits for it).
    r = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", name], capture_output=True,
                       text=True, timeout=seconds)
    return r.stdout.split()[0] if r.stdout.split() else None

def add_download(wid, url):
    # The tool bar's Add button (File > Add's handler): the add dialog opens with its address
    # field focused; its OK button.
    click(wid, TOOL_BUTTONS["Add"])
    dialog = window_named("^Add URL")
    if dialog is None:
        sys.exit("the Add button opened no dialog")
    time.sleep(0.5)
    subprocess.run(["xdotool", "type", "--delay", "5", url], check=True)
    time.sleep(0.5)
    click(dialog, (409, 367))

def exit_program(timer, wid, pid, events=None):
    # The tool bar's Exit button (File > Exit's handler; a click does not depend on how soon a
    # menu opens on a busy machine) and, with events (xev's report of the windows mapped, started
    # well before), Yes to the question that a running download brings up once its box is mapped.
    # The seconds from the click until the process ended.
    click(wid, TOOL_BUTTONS["Exit"])
    t1 = time.monotonic()
    if events:
        question, _ = wait_for_window(events)
        events.terminate()
        events.wait()
        if question is None:
            os.kill(pid, 9)
            timer.wait()
            sys.exit("the Exit button brought up no question while a download ran")
        subprocess.run(["xdotool", "windowfocus", "--sync", question], check=True)
        subprocess.run(["xdotool", "key", "Return"], check=True)
    signal.alarm(30)
    try:
        timer.wait()
    except TimeoutError:
        os.kill(pid, 9)
        timer.wait()
        sys.exit("the Exit button did not end the program")
    signal.alarm(0)
    return time.monotonic() - t1

results = []
for run in range(runs):
    for f in ("svdata", "svdata.bak", "vk.ini"):
        try:
            os.unlink(os.path.join(prog, f))
        except FileNotFoundError:
            pass
    subprocess.run(["cp", os.path.join(work, "list.svdata"), os.path.join(prog, "svdata")], check=True)
    home = os.path.join(work, f"home{run}")
    for d in ("run", "config", "home"):
        os.makedirs(os.path.join(home, d), mode=0o700, exist_ok=True)
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=os.path.join(home, "run"),
               XDG_CONFIG_HOME=os.path.join(home, "config"), HOME=os.path.join(home, "home"))
    log = open(os.path.join(home, "program.log"), "w")
    peak_file = os.path.join(home, "peak")
    timer, wid, pid, shown = start_program(env, log, peak_file)
    time.sleep(1.0)
    idle = idle_cpu(pid)
    steady = resident_mib(pid)
    show_page(wid, "Podcasts")
    podcasts_idle = idle_cpu(pid)
    show_page(wid, "Video Robot")
    robot_idle = idle_cpu(pid)
    show_page(wid, "Downloads")
    # The list changed in this run (its passwords were protected by bench_task_list's own secret
    # store, which this program cannot read, so they are dropped): the exit writes it anew.
    exit_s = exit_program(timer, wid, pid)
    with open(peak_file) as f:
        peak = int(f.read().split()[-1]) / 1024.0
    # A second start on the list as that exit saved it, changing nothing: its exit finds the file
    # already holding the list.
    timer, wid, pid, _ = start_program(env, log, peak_file)
    time.sleep(1.0)
    exit_unchanged = exit_program(timer, wid, pid)
    # A third start: one task downloads.
    timer, wid, pid, _ = start_program(env, log, peak_file)
    time.sleep(1.0)
    events = subprocess.Popen(["xev", "-root", "-event", "substructure"], stdout=subprocess.PIPE, text=True)
    add_download(wid, f"http://127.0.0.1:{os.environ['SLOW_PORT']}/slow.bin")
    time.sleep(5.0)
    download = idle_cpu(pid)
    exit_program(timer, wid, pid, events)
    results.append((shown, idle, steady, peak, exit_s, exit_unchanged, podcasts_idle, robot_idle, download))
    print(f"run {run + 1}: window_shown_s: {shown:.2f} idle_cpu_pct: {idle:.2f} podcasts_idle_cpu_pct: "
          f"{podcasts_idle:.2f} robot_idle_cpu_pct: {robot_idle:.2f} download_cpu_pct: {download:.2f} steady_memory: "
          f"{steady:.0f} MiB peak_memory: {peak:.0f} MiB exit_s: {exit_s:.2f} exit_unchanged_s: {exit_unchanged:.2f}",
          flush=True)

med = lambda k: statistics.median(r[k] for r in results)
print(f"window_shown_s: {med(0):.2f}")
print(f"idle_cpu_pct: {med(1):.2f}")
print(f"podcasts_idle_cpu_pct: {med(6):.2f}")
print(f"robot_idle_cpu_pct: {med(7):.2f}")
print(f"download_cpu_pct: {med(8):.2f}")
print(f"steady_memory: {med(2):.0f} MiB")
print(f"peak_memory: {med(3):.0f} MiB")
print(f"exit_s: {med(4):.2f}")
print(f"exit_unchanged_s: {med(5):.2f}")
PY
