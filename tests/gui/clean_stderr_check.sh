#!/usr/bin/env bash
# The window tests' check of the error output (scripts/run-xvfb
# --clean-stderr): which lines fail a run that itself succeeded, and that a
# run's own failure is kept.
set -uo pipefail
wrapper=$1
failures=0
expect() {
  local wanted=$1 text=$2 status=$3
  local got=0
  "$wrapper" --clean-stderr sh -c 'printf "%s\n" "$1" >&2; exit "$2"' check "$text" "$status" >/dev/null 2>&1 || got=$?
  if [ "$got" != "$wanted" ]; then
    echo "FAILED: '$text' (command exit $status) gave exit $got, wanted $wanted" >&2
    failures=$((failures + 1))
  fi
}
# exit  line on the error output                                                                 command's exit
expect 1 '*** BUG ***'                                                                            0
expect 1 'In pixman_region32_init_rect: Invalid rectangle passed'                                 0
expect 1 "(Kx:812): Gtk-CRITICAL **: 13:29:05.749: gtk_box_gadget_distribute: assertion 'size >= 0' failed in GtkScrollbar" 0
expect 1 "(Kx:812): GLib-CRITICAL **: 13:29:05.749: g_source_remove: assertion 'tag > 0' failed"   0
expect 1 "(Kx:812): GLib-GObject-CRITICAL **: 13:29:05.749: g_object_unref: assertion failed"     0
expect 1 "(Kx:812): Gdk-CRITICAL **: 13:29:05.749: gdk_window_get_origin: assertion failed"       0
expect 1 "(Kx:812): Gtk-WARNING **: 13:29:05.749: Negative content height -3 (allocation 7, extents 5x5) while allocating gadget (node button, owner GtkButton)" 0
expect 1 "(Kx:812): Gtk-WARNING **: 13:29:05.749: Negative content width -5 (allocation 2, extents 4x3) while allocating gadget (node toolbar, owner GtkToolbar)" 0
expect 1 "(Kx:812): Gtk-WARNING **: 13:29:05.749: gtk_widget_size_allocate(): attempt to allocate widget with width -5 and height 17" 0
expect 1 "(Kx:812): Gtk-WARNING **: 13:29:05.749: Allocating size to GtkScrollbar 0x55d0 without calling gtk_widget_get_preferred_width/height()" 0
expect 0 "(Kx:812): dconf-WARNING **: 13:29:05.749: failed to commit changes to dconf: Failed to execute child process" 0
expect 0 'the program says Gtk-WARNING ** in a sentence of its own'                               0
expect 0 'the program says Gtk-CRITICAL in a sentence of its own'                                 0
expect 0 'Segment Of Operation: nothing wrong'                                                    0
expect 0 ''                                                                                       0
expect 3 'plain words'                                                                            3
expect 3 '*** BUG ***'                                                                            3
# The error output still reaches whoever runs the test.
seen=$("$wrapper" --clean-stderr sh -c 'echo "kept line" >&2' 2>&1 >/dev/null)
if [ "$seen" != "kept line" ]; then
  echo "FAILED: the error output did not come through: '$seen'" >&2
  failures=$((failures + 1))
fi
exit $((failures > 0))
