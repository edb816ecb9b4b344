# Reads one message from stdin with python's email package, as another client would, and prints
# what it found as JSON: the thread headers, the decoded subject and every leaf part.
import base64
import email
import email.policy
import json
import sys

message = email.message_from_bytes(sys.stdin.buffer.read(), policy=email.policy.default)


def leaf(part):
    payload = part.get_payload(decode=True)
    if part.get_content_type() == "message/rfc822":
        inner = part.get_payload()[0]
        payload = inner.as_bytes(policy=email.policy.default.clone(linesep="\r\n"))
    entry = {
        "type": part.get_content_type(),
        "filename": part.get_filename(),
        "disposition": part.get_content_disposition(),
        "bytes": base64.b64encode(payload or b"").decode("ascii"),
    }
    if part.get_content_type() == "message/rfc822":
        entry["subject"] = str(inner["Subject"])
    if part.get_content_maintype() == "text":
        entry["text"] = part.get_content()
    return entry


parts = []
for part in message.walk():
    if part.is_multipart() and part.get_content_type() != "message/rfc822":
        continue
    parts.append(leaf(part))
    if part is not message and part.get_content_type() == "message/rfc822":
        break

print(json.dumps({
    "subject": str(message["Subject"] or ""),
    "from": str(message["From"] or ""),
    "messageId": str(message["Message-ID"] or ""),
    "inReplyTo": str(message["In-Reply-To"] or ""),
    "references": str(message["References"] or ""),
    "defects": len(message.defects),
    "parts": parts,
}))
