"""Runs a stand-in D-Bus service on the session bus until it is killed."""
import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib


def serve(make_object, bus_name):
    """Exports make_object(bus), then takes bus_name: tests wait for the name, so the
    object answers by the time they see it."""
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    exported = make_object(bus)
    name = dbus.service.BusName(bus_name, bus)
    GLib.MainLoop().run()
    del exported, name
