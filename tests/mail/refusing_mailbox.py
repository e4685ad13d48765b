"""aiosmtpd handler for Velmora's mail tests: a Maildir mailbox whose server refuses every
recipient whose address begins with "refused" (as a server refuses an unknown user)."""

from aiosmtpd.handlers import Mailbox


class RefusingMailbox(Mailbox):
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower().startswith("refused"):
            return "550 5.1.1 <%s>: Recipient address rejected: User unknown" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"
