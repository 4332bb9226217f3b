#!/usr/bin/env python3
"""Applies a PPF 3.0 patch to an image file in place.

Written from the published PPF 3.0 format description alone, as an applier independent
of kessa for the tests:

  0x00  "PPF30"                 0x05  encoding method, 2 for PPF 3.0
  0x06  description, 50 bytes   0x38  image type: 0 BIN, 1 GI
  0x39  block check: 1 when a validation block follows
  0x3A  undo data: 1 when every record carries the original bytes
  0x3B  one unused byte
  0x3C  validation block, 1024 bytes (only with block check): the image's bytes from
        0x9320 (BIN) or 0x80A0 (GI)
  then records: offset (8 bytes, little-endian), count (1 byte), count bytes of data and,
  with undo data, count more bytes: the original ones
  and at the end, optionally: "@BEGIN_FILE_ID.DIZ", text, "@END_FILE_ID.DIZ", the text's
  length (2 bytes, little-endian).

Usage: ppf3_apply.py IMAGE PATCH   (exit 1 with a message when the patch is refused)
"""
import sys

HEADER = 60
BLOCK = 1024
BEGIN_ID = b"@BEGIN_FILE_ID.DIZ"
END_ID = b"@END_FILE_ID.DIZ"


def refuse(message):
    sys.stderr.write("ppf3_apply: " + message + "\n")
    sys.exit(1)


def records_end(ppf):
    """Where the records stop: before the file id block, when there is one."""
    end = len(ppf)
    if end >= HEADER + len(BEGIN_ID) + len(END_ID) + 2 and ppf[end - 2 - len(END_ID):end - 2] == END_ID:
        length = ppf[end - 2] | ppf[end - 1] << 8
        start = end - 2 - len(END_ID) - length - len(BEGIN_ID)
        if start < HEADER or ppf[start:start + len(BEGIN_ID)] != BEGIN_ID:
            refuse("the file id block is damaged")
        return start
    return end


def apply(image_path, patch_path):
    with open(patch_path, "rb") as f:
        ppf = f.read()
    if len(ppf) < HEADER or ppf[0:5] != b"PPF30" or ppf[5] != 2:
        refuse("not a PPF 3.0 patch")
    image_type, block_check, undo = ppf[0x38], ppf[0x39], ppf[0x3A]
    end = records_end(ppf)
    at = HEADER
    with open(image_path, "r+b") as image:
        if block_check == 1:
            block = ppf[HEADER:HEADER + BLOCK]
            image.seek(0x80A0 if image_type == 1 else 0x9320)
            if image.read(BLOCK) != block:
                refuse("the validation block does not match the image")
            at += BLOCK
        while at < end:
            if end - at < 9:
                refuse("a record is cut short at %d" % at)
            offset = int.from_bytes(ppf[at:at + 8], "little")
            count = ppf[at + 8]
            at += 9
            data = ppf[at:at + count]
            at += count * (2 if undo == 1 else 1)
            if at > end:
                refuse("a record is cut short")
            image.seek(offset)
            image.write(data)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        refuse("usage: ppf3_apply.py IMAGE PATCH")
    apply(sys.argv[1], sys.argv[2])
