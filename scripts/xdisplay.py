"""What the commands ask of an X display, over python3-xlib.

As a command: xdisplay.py window-manager exits 0 when the display has a window manager, 1 when it
has none (Xvfb, as the commands start it), 2 when the display cannot be reached.
"""
import sys
import time

from Xlib import X, display, error


def connect():
    # The display's socket can be there a moment before the server answers on it.
    for _ in range(50):
        try:
            return display.Display()
        except error.DisplayError:
            time.sleep(0.1)
    return display.Display()


def has_window_manager(screen_display):
    # Only one client at a time may redirect the root window's children: a window manager holds it.
    root = screen_display.screen().root
    refused = error.CatchError(error.BadAccess)
    root.change_attributes(event_mask=X.SubstructureRedirectMask, onerror=refused)
    screen_display.sync()
    if refused.get_error():
        return True
    root.change_attributes(event_mask=X.NoEventMask)
    screen_display.sync()
    return False


def main():
    if sys.argv[1:] != ["window-manager"]:
        sys.exit("usage: xdisplay.py window-manager")
    try:
        screen_display = connect()
    except error.DisplayError:
        sys.exit(2)
    sys.exit(0 if has_window_manager(screen_display) else 1)


if __name__ == "__main__":
    main()
