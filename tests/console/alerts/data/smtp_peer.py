"""A loopback SMTP peer for the alert mail tests (Debian's python3-aiosmtpd).

usage: smtp_peer.py OUT_FOLDER SECONDS
Listens on 127.0.0.1 on a free port and writes it to OUT_FOLDER/port; every
accepted mail goes to OUT_FOLDER/mailNNN.eml (the data as received, dots
unstuffed) and mailNNN.env (sender, recipients); OUT_FOLDER/connections counts
the connections. A recipient starting with "reject" is refused with 550.
Ends after SECONDS.
"""
import asyncio
import os
import sys

from aiosmtpd.smtp import SMTP


class Handler:
    def __init__(self, out):
        self.out = out
        self.mails = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith("reject"):
            return "550 5.1.1 No such user here"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.mails += 1
        base = os.path.join(self.out, "mail%03d" % self.mails)
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content or envelope.content)
        with open(base + ".env", "w") as f:
            f.write("%s\n%s\n" % (envelope.mail_from, " ".join(envelope.rcpt_tos)))
        return "250 Message accepted"


async def main():
    out = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
    handler = Handler(out)
    connections = [0]

    def factory():
        connections[0] += 1
        with open(os.path.join(out, "connections"), "w") as f:
            f.write(str(connections[0]))
        return SMTP(handler, hostname="peer", decode_data=False, data_size_limit=None)

    loop = asyncio.get_running_loop()
    server = await loop.create_server(factory, "127.0.0.1", 0)
    port = server.sockets[0].getsockname()[1]
    with open(os.path.join(out, "port.tmp"), "w") as f:
        f.write(str(port))
    os.rename(os.path.join(out, "port.tmp"), os.path.join(out, "port"))
    await asyncio.sleep(seconds)
    server.close()


asyncio.run(main())
