"""Prints the messages of a Maildir as JSON, decoded by Python's own mail parser, so that
Velmora's tests check what a mail reader would see."""

import base64
import email
import email.policy
import json
import os
import sys


def describe(path):
    with open(path, "rb") as f:
        msg = email.message_from_binary_file(f, policy=email.policy.default)
    body = msg.get_body(preferencelist=("plain",))
    attachments = []
    for part in msg.iter_attachments():
        attachments.append({
            "name": part.get_filename(),
            "type": part.get_content_type(),
            "charset": part.get_param("charset"),
            "data": base64.b64encode(part.get_payload(decode=True) or b"").decode("ascii"),
        })
    to = msg["To"]
    return {
        "headers": [k for k in msg.keys()],
        "subject": str(msg["Subject"]) if msg["Subject"] is not None else None,
        "from": str(msg["From"]),
        "toName": to.addresses[0].display_name if to is not None and to.addresses else None,
        "toAddress": to.addresses[0].addr_spec if to is not None and to.addresses else None,
        "toCount": len(to.addresses) if to is not None else 0,
        "receiptTo": str(msg["Disposition-Notification-To"]) if msg["Disposition-Notification-To"] else None,
        "mailFrom": str(msg["X-MailFrom"]),
        "rcptTo": str(msg["X-RcptTo"]),
        "peer": str(msg["X-Peer"]),
        "body": body.get_content() if body is not None else None,
        "bodyCharset": body.get_content_charset() if body is not None else None,
        "attachments": attachments,
    }


def main(folder):
    result = []
    new = os.path.join(folder, "new")
    if os.path.isdir(new):
        names = sorted(os.listdir(new), key=lambda n: os.stat(os.path.join(new, n)).st_mtime_ns)
        for name in names:
            result.append(describe(os.path.join(new, name)))
    json.dump(result, sys.stdout)


if __name__ == "__main__":
    main(sys.argv[1])
