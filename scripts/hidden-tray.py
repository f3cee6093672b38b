"""A system tray that shows nothing, for a display that has none (Xvfb).

Without a tray, Wine shows the programs' tray icons in a window of its own at the top-left corner,
over Zel's account row. Owning the tray's selection is enough for Wine to hand the icons here;
nothing embeds them, so they stay unseen, as in a desktop's tray that is out of view.

Usage: hidden-tray.py READY_FILE. The file is made once the tray is ours. The tray ends when the
display goes, or when another tray takes the selection. It leaves a tray that is already there alone.
"""
import sys

from Xlib import X, error
from Xlib.protocol import event

from xdisplay import connect


def main():
    ready_file = sys.argv[1]
    screen_display = connect()
    root = screen_display.screen().root
    selection = screen_display.intern_atom("_NET_SYSTEM_TRAY_S%d" % screen_display.get_default_screen())
    if screen_display.get_selection_owner(selection) != X.NONE:
        open(ready_file, "w").close()
        return
    tray = root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
    tray.set_selection_owner(selection, X.CurrentTime)
    if screen_display.get_selection_owner(selection) != tray:
        # Another tray took it in between: the icon has a tray, as above.
        open(ready_file, "w").close()
        return
    # Programs that started before the tray learn of it from the MANAGER message on the root window.
    manager = screen_display.intern_atom("MANAGER")
    announce = event.ClientMessage(window=root, client_type=manager,
                                   data=(32, [X.CurrentTime, selection, tray.id, 0, 0]))
    root.send_event(announce, event_mask=X.StructureNotifyMask)
    screen_display.flush()
    open(ready_file, "w").close()
    try:
        while screen_display.next_event().type != X.SelectionClear:
            pass
    except error.ConnectionClosedError:
        pass


if __name__ == "__main__":
    main()
