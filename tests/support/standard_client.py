#!/usr/bin/python3
# A standard XMPP client (Debian's slixmpp, not code of this project) that the
# messaging tests drive as a peer: one JSON command a line on standard input,
# one JSON event a line on standard output.
#
#   {"cmd": "send", "to": JID, "body": TEXT, "type": "chat" | "groupchat", "id": ID (optional)}
#   {"cmd": "burst", "to": JID, "prefix": TEXT, "count": N, "type": ...}  N messages "<prefix><i>",
#                                          done once the server has taken them all; with
#                                          "room": JID, the lines go to `to` and to the room by turns
#   {"cmd": "join", "room": JID, "nick": NICK}
#   {"cmd": "configure", "room": JID}      members-only off, through the owner form
#   {"cmd": "grant", "room": JID, "jid": JID, "affiliation": "admin" | "member" | "none"}
#   {"cmd": "destroy", "room": JID}
#   {"cmd": "quit"}
#
# Events: {"event": "ready"}, {"event": "message", "from", "type", "body"},
# {"event": "result", "cmd", "ok", "condition"}; the results come in command order.
import asyncio
import json
import sys
import threading

from slixmpp import ClientXMPP
from slixmpp.exceptions import IqError, IqTimeout
from slixmpp.xmlstream import ET

NS_MUC = "http://jabber.org/protocol/muc"
NS_OWNER = "http://jabber.org/protocol/muc#owner"
NS_ADMIN = "http://jabber.org/protocol/muc#admin"
NS_DATA = "jabber:x:data"


def emit(event):
    sys.stdout.write(json.dumps(event, ensure_ascii=True) + "\n")
    sys.stdout.flush()


class Peer(ClientXMPP):
    def __init__(self, jid, password):
        super().__init__(jid, password)
        self.commands = asyncio.Queue()
        self.register_plugin("xep_0199")
        self.add_event_handler("session_start", self.on_start)
        self.add_event_handler("message", self.on_message)
        self.add_event_handler("groupchat_message", self.on_message)

    async def on_start(self, _):
        self.send_presence()
        await self.get_roster()
        emit({"event": "ready"})
        while True:
            command = await self.commands.get()
            if command.get("cmd") == "quit":
                self.disconnect()
                return
            ok, condition = await self.run(command)
            emit({"event": "result", "cmd": command.get("cmd"), "ok": ok, "condition": condition})

    def on_message(self, msg):
        if msg["type"] == "error" or not msg["body"]:
            return
        emit({"event": "message", "from": str(msg["from"]), "type": msg["type"], "body": msg["body"]})

    async def query(self, to, kind, xmlns, child=None):
        iq = self.make_iq(id=self.new_id(), ito=to, itype=kind)
        query = ET.Element("{%s}query" % xmlns)
        if child is not None:
            query.append(child)
        iq.append(query)
        try:
            await iq.send(timeout=10)
            return True, ""
        except IqError as error:
            return False, error.iq["error"]["condition"]
        except IqTimeout:
            return False, "timeout"

    async def run(self, command):
        cmd = command.get("cmd")
        if cmd == "send":
            msg = self.make_message(mto=command["to"], mbody=command["body"], mtype=command.get("type", "chat"))
            if "id" in command:
                msg["id"] = command["id"]
            msg.send()
            return True, ""
        if cmd == "burst":
            for i in range(int(command["count"])):
                if "room" in command and i % 2 == 1:
                    self.send_message(mto=command["room"], mbody="%s%d" % (command["prefix"], i), mtype="groupchat")
                    continue
                self.send_message(mto=command["to"], mbody="%s%d" % (command["prefix"], i),
                                  mtype=command.get("type", "chat"))
            # The server answers a ping only after what came before it on the stream.
            try:
                await self.plugin["xep_0199"].send_ping(self.boundjid.domain, timeout=30)
                return True, ""
            except (IqError, IqTimeout):
                return False, "no-ping-answer"
        if cmd == "join":
            return await self.join(command["room"], command["nick"])
        if cmd == "configure":
            form = ET.Element("{%s}x" % NS_DATA, {"type": "submit"})
            for var, value in (("FORM_TYPE", "http://jabber.org/protocol/muc#roomconfig"),
                               ("muc#roomconfig_membersonly", "0")):
                field = ET.SubElement(form, "{%s}field" % NS_DATA, {"var": var})
                ET.SubElement(field, "{%s}value" % NS_DATA).text = value
            return await self.query(command["room"], "set", NS_OWNER, form)
        if cmd == "grant":
            item = ET.Element("{%s}item" % NS_ADMIN, {"jid": command["jid"], "affiliation": command["affiliation"]})
            return await self.query(command["room"], "set", NS_ADMIN, item)
        if cmd == "destroy":
            return await self.query(command["room"], "set", NS_OWNER, ET.Element("{%s}destroy" % NS_OWNER))
        return False, "unknown-command"

    async def join(self, room, nick):
        answer = asyncio.get_running_loop().create_future()

        def on_presence(presence):
            if presence["from"].bare != room or answer.done():
                return
            if presence["type"] == "error":
                answer.set_result((False, presence["error"]["condition"]))
            elif presence["from"].resource == nick:
                answer.set_result((True, ""))

        self.add_event_handler("presence", on_presence)
        presence = self.make_presence(pto="%s/%s" % (room, nick))
        x = ET.Element("{%s}x" % NS_MUC)
        ET.SubElement(x, "{%s}history" % NS_MUC, {"maxstanzas": "0"})
        presence.append(x)
        presence.send()
        try:
            return await asyncio.wait_for(answer, 10)
        except asyncio.TimeoutError:
            return False, "timeout"
        finally:
            self.del_event_handler("presence", on_presence)


def main():
    jid, password, port = sys.argv[1], sys.argv[2], int(sys.argv[3])
    peer = Peer(jid, password)
    loop = peer.loop

    def read_commands():
        for line in sys.stdin:
            line = line.strip()
            if line:
                loop.call_soon_threadsafe(peer.commands.put_nowait, json.loads(line))
        loop.call_soon_threadsafe(peer.commands.put_nowait, {"cmd": "quit"})

    threading.Thread(target=read_commands, daemon=True).start()
    # The loopback test server has no certificate.
    peer.connect(("127.0.0.1", port), use_ssl=False, force_starttls=False, disable_starttls=True)
    peer.process(forever=False)


if __name__ == "__main__":
    main()
