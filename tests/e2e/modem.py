# The modem side of the end-to-end dialing scenarios: opens a
# pseudo-terminal, names its line side in PATH_FILE (written whole, then
# renamed into place) and copies every byte the program sends it to
# BYTES_FILE until the line closes.
#   python3 modem.py PATH_FILE BYTES_FILE
import os, pty, select, sys
master, line = pty.openpty()
with open(sys.argv[1] + ".tmp", "w") as f:
    f.write(os.ttyname(line))
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
with open(sys.argv[2], "ab", buffering=0) as out:
    while True:
        ready, _, _ = select.select([master], [], [], 0.2)
        if ready:
            try:
                out.write(os.read(master, 1024))
            except OSError:
                break
