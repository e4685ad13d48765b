"""An SMTP server for Velmora's mail tests that asks for a log-on (AUTH PLAIN/LOGIN) and can
offer STARTTLS. It stores what it accepts in a Maildir, like aiosmtpd's Mailbox handler.

usage: auth_smtpd.py --port N --maildir DIR --user U --password P [--cert C --key K]
"""

import argparse
import signal
import ssl

from aiosmtpd.controller import Controller
from aiosmtpd.handlers import Mailbox
from aiosmtpd.smtp import AuthResult, LoginPassword


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--maildir", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()

    stop = {signal.SIGTERM, signal.SIGINT}
    signal.pthread_sigmask(signal.SIG_BLOCK, stop)

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login == args.user.encode()
              and auth_data.password == args.password.encode())
        # handled=False: the server itself answers 535 to a refused log-on.
        return AuthResult(success=ok, handled=False)

    options = dict(authenticator=authenticator, auth_required=True, auth_require_tls=bool(args.cert))
    if args.cert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)
        options.update(tls_context=context, require_starttls=True)

    controller = Controller(Mailbox(args.maildir), hostname="127.0.0.1", port=args.port, **options)
    controller.start()
    signal.sigwait(stop)
    controller.stop()


if __name__ == "__main__":
    main()
