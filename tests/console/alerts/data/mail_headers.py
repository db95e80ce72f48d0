"""Reads a mail as a mail program would and writes what its headers say.

usage: mail_headers.py MAIL_FILE OUT_FILE
OUT_FILE gets three lines: the Subject decoded (RFC 2047) and written as UTF-8,
the Date as seconds since 1970 (or "bad date"), and the Message-ID as it is.
"""
import email
import email.policy
import email.utils
import sys

with open(sys.argv[1], "rb") as f:
    mail = email.message_from_binary_file(f, policy=email.policy.default)
subject = str(mail["Subject"])
try:
    date = str(int(email.utils.parsedate_to_datetime(str(mail["Date"])).timestamp()))
except (TypeError, ValueError):
    date = "bad date"
with open(sys.argv[2], "w", encoding="utf-8", newline="\n") as out:
    out.write(subject + "\n" + date + "\n" + str(mail["Message-ID"]) + "\n")
