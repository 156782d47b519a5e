#!/usr/bin/python3
"""A recording freedesktop notification service for the tests, on the session bus of
DBUS_SESSION_BUS_ADDRESS. It answers Notify, CloseNotification, GetCapabilities,
GetServerInformation and the Inhibited property, and offers the test a control
interface (org.ostrel.TestNotifications): the calls it received as JSON, the
notifications still open, switching do-not-disturb, the capabilities it reports (and
how often they were asked), and emitting ActionInvoked."""
import json

import dbus
import dbus.service
from bus_service import serve

IFACE = "org.freedesktop.Notifications"
CONTROL = "org.ostrel.TestNotifications"
PATH = "/org/freedesktop/Notifications"
CAPABILITIES = ["actions", "body", "body-markup"]


class Service(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.calls = []
        self.open = {}
        self.next_id = 1
        self.inhibited = False
        self.capabilities = CAPABILITIES
        self.capabilities_asked = 0

    @dbus.service.method(IFACE, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, timeout):
        nid = int(replaces_id) if int(replaces_id) in self.open else self.next_id
        if nid == self.next_id:
            self.next_id += 1
        self.open[nid] = str(summary)
        self.calls.append({"id": nid, "app_name": str(app_name), "replaces_id": int(replaces_id),
                           "app_icon": str(app_icon), "summary": str(summary), "body": str(body),
                           "actions": [str(a) for a in actions],
                           "desktop_entry": str(hints.get("desktop-entry", ""))})
        return dbus.UInt32(nid)

    @dbus.service.method(IFACE, in_signature="u")
    def CloseNotification(self, nid):
        if self.open.pop(int(nid), None) is not None:
            self.NotificationClosed(nid, dbus.UInt32(3))

    @dbus.service.method(IFACE, out_signature="as")
    def GetCapabilities(self):
        self.capabilities_asked += 1
        return dbus.Array(self.capabilities, signature="s")

    @dbus.service.method(IFACE, out_signature="ssss")
    def GetServerInformation(self):
        return ("recorder", "ostrel-tests", "1", "1.2")

    @dbus.service.signal(IFACE, signature="us")
    def ActionInvoked(self, nid, key):
        pass

    @dbus.service.signal(IFACE, signature="uu")
    def NotificationClosed(self, nid, reason):
        pass

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface == IFACE and name == "Inhibited":
            return dbus.Boolean(self.inhibited)
        raise dbus.exceptions.DBusException("no such property", name="org.freedesktop.DBus.Error.UnknownProperty")

    @dbus.service.method(CONTROL, out_signature="s")
    def Calls(self):
        return json.dumps(self.calls)

    @dbus.service.method(CONTROL, out_signature="u")
    def OpenCount(self):
        return len(self.open)

    @dbus.service.method(CONTROL, in_signature="b")
    def SetInhibited(self, value):
        self.inhibited = bool(value)

    @dbus.service.method(CONTROL, out_signature="u")
    def CapabilitiesAsked(self):
        return self.capabilities_asked

    @dbus.service.method(CONTROL, in_signature="as")
    def SetCapabilities(self, capabilities):
        self.capabilities = [str(c) for c in capabilities]

    @dbus.service.method(CONTROL)
    def Reset(self):
        self.calls, self.open, self.inhibited = [], {}, False
        self.capabilities, self.capabilities_asked = CAPABILITIES, 0

    @dbus.service.method(CONTROL, in_signature="us")
    def Invoke(self, nid, key):
        self.ActionInvoked(nid, key)


if __name__ == "__main__":
    serve(Service, IFACE)
