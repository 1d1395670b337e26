#!/usr/bin/env python3
"""Start-up time and memory of the program against the bare window (bench/bare_window),
side by side in one run under a private Xvfb.

Each program is started RUNS times, in turns. A run measures the time from the start of
the process to its first frame on screen (both print "first frame" on stderr when
QM_REPORT_FIRST_FRAME is set) and, SETTLE seconds later, its resident memory.
Prints both medians and the ratios.

Usage: startup.py PROGRAM BARE_WINDOW [--runs N] [--settle S] [--dpi D]
"""
import argparse, os, select, shutil, statistics, subprocess, sys, tempfile, time


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def one_run(prog, env, settle):
    t0 = time.monotonic()
    p = subprocess.Popen([prog], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE)
    first = None
    buf = b""
    deadline = t0 + 30
    while first is None and time.monotonic() < deadline:
        r, _, _ = select.select([p.stderr], [], [], 0.05)
        if r:
            chunk = os.read(p.stderr.fileno(), 4096)
            if not chunk:
                break
            buf += chunk
            if b"first frame" in buf:
                first = time.monotonic() - t0
    rss = 0
    if first is not None:
        time.sleep(settle)
        rss = rss_kb(p.pid)
    p.kill()
    p.wait()
    if first is None:
        sys.exit(f"{prog}: no first frame within 30 s")
    return first * 1000.0, rss / 1024.0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("program")
    ap.add_argument("bare")
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--settle", type=float, default=2.0)
    ap.add_argument("--dpi", type=int, default=96)
    a = ap.parse_args()

    # Xvfb picks a free display number itself and writes it once it accepts clients.
    rfd, wfd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(wfd), "-screen", "0", "1920x1200x24", "-nolisten", "tcp",
                             "-noreset"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(wfd,))
    os.close(wfd)
    with os.fdopen(rfd) as r:
        number = r.readline().strip()
    if not number:
        sys.exit("Xvfb did not start")
    disp = f":{number}"
    tmp = tempfile.mkdtemp()
    try:
        if a.dpi != 96:
            # What xrdb would do: the resource the window system reads the content scale from.
            subprocess.run(["xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
                            f"Xft.dpi:\t{a.dpi}\n"],
                           env={**os.environ, "DISPLAY": disp}, check=True)
        appdata = os.path.join(tmp, "appdata")
        os.makedirs(os.path.join(appdata, "Quellmark"))
        with open(os.path.join(appdata, "Quellmark", "config.toml"), "w") as f:
            f.write('[online]\napi_url = "http://127.0.0.1:9/api"\n'
                    'update_url = "http://127.0.0.1:9/latest.json"\nauto_check_updates = false\n')
        env = {**os.environ, "DISPLAY": disp, "APPDATA": appdata, "HOME": tmp,
               "XDG_CONFIG_HOME": os.path.join(tmp, ".config"), "QM_REPORT_FIRST_FRAME": "1"}
        results = {"program": [], "bare": []}
        for _ in range(a.runs):
            for name, prog in (("bare", a.bare), ("program", a.program)):
                results[name].append(one_run(prog, env, a.settle))
        med = {k: (statistics.median(t for t, _ in v), statistics.median(m for _, m in v)) for k, v in results.items()}
        for k in ("bare", "program"):
            times = " ".join(f"{t:.0f}" for t, _ in results[k])
            print(f"{k:8s} first frame median {med[k][0]:7.0f} ms  resident {med[k][1]:6.1f} MB   (runs: {times})")
        print(f"ratio    first frame {med['program'][0] / med['bare'][0]:.2f}  resident {med['program'][1] / med['bare'][1]:.2f}")
    finally:
        xvfb.kill()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
