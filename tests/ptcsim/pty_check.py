#!/usr/bin/env python3
"""Manual check of `ptcsim --link` on a pseudo-terminal, in real time (about 25 s).

    python3 tests/ptcsim/pty_check.py build/ptcsim

Opens the link twice (the terminal program closing and reopening the line), checks the reset
banner, the status answer, a connect and a hard disconnect each time, that the simulator
stays idle on the CPU, and that SIGTERM removes the link. Exits non-zero on a failure.
"""
import os, select, signal, subprocess, sys, time, tty

def main():
    binary = sys.argv[1]
    link = f"/tmp/ptcsim-check-{os.getpid()}"
    sim = subprocess.Popen([binary, "--link", link, "--seed", "3"], stdout=subprocess.PIPE, text=True)
    try:
        assert sim.stdout.readline().strip() == link, "prints the path"
        assert os.path.islink(link)
        for session in range(2):
            fd = os.open(link, os.O_RDWR | os.O_NOCTTY)
            tty.setraw(fd)
            def send(data):
                for c in data:
                    os.write(fd, bytes([c]))
                    time.sleep(0.01)
            def read(seconds):
                out, end = b"", time.time() + seconds
                while time.time() < end:
                    if select.select([fd], [], [], 0.05)[0]:
                        out += os.read(fd, 4096)
                return out
            send(b"\x1bPT\rTerm 3\r"); read(0.3)
            send(b"reset\r"); banner = read(1.5)
            assert b"Pactor" in banner and banner[banner.index(b".") + 1:][:1].isdigit(), banner
            send(b"\x1e"); assert read(0.3) == b"\x1e\x03", "standby status"
            send(b"C DL1ABC\r"); assert b"*** CONNECTED TO DL1ABC" in read(7.0)
            send(b"\x1e"); assert read(0.5)[:2] == b"\x1e\x2b", "PACTOR link, sending, idle"
            send(b"\x1bDD\r"); assert b"DISCONNECTED" in read(0.8)
            os.close(fd)
            print(f"session {session + 1}: ok")
        cpu = sum(int(v) for v in open(f"/proc/{sim.pid}/stat").read().split()[13:15])
        time.sleep(3)
        idle = sum(int(v) for v in open(f"/proc/{sim.pid}/stat").read().split()[13:15]) - cpu
        assert idle <= 5, f"{idle} clock ticks of CPU in 3 idle seconds"
        sim.send_signal(signal.SIGTERM)
        assert sim.wait(5) == 0
        assert not os.path.lexists(link), "SIGTERM removes the link"
        print("ok")
    finally:
        if sim.poll() is None:
            sim.kill()

if __name__ == "__main__":
    main()
