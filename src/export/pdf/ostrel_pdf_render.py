"""Lays out the HTML on standard input as a PDF file with WeasyPrint.

Run by the app as: python3 -I ostrel_pdf_render.py --root DIR --fonts DIR --out FILE

Relative addresses in the HTML name files in the render folder (--root). The renderer reads no
other file than those of the render folder and the font cache (--fonts), and nothing from the
network; it runs no script. On success it writes the PDF and prints {"pages": N} as one line.
"""

import argparse
import json
import logging
import mimetypes
import os
import sys
from urllib.parse import unquote, urlsplit


class Refused(Exception):
    pass


def folder_fetcher(folders):
    """A URL fetcher that answers file addresses below `folders` and refuses everything else."""

    def fetch(url, timeout=10, ssl_context=None):
        parts = urlsplit(url)
        if parts.scheme != "file":
            raise Refused("only files of the render folder are read")
        path = os.path.realpath(unquote(parts.path))
        if not any(path.startswith(folder + os.sep) for folder in folders):
            raise Refused("the file is outside the render folder")
        with open(path, "rb") as handle:
            data = handle.read()
        return {"string": data, "mime_type": mimetypes.guess_type(path)[0], "redirected_url": url}

    return fetch


class OneLine(logging.Formatter):
    def format(self, record):
        return record.levelname.lower() + ": " + " ".join(record.getMessage().split())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--fonts", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    handler = logging.StreamHandler(sys.stderr)
    handler.setFormatter(OneLine())
    logger = logging.getLogger("weasyprint")
    logger.handlers = [handler]
    logger.setLevel(logging.WARNING)
    logger.propagate = False

    import weasyprint

    root = os.path.realpath(args.root)
    folders = [root, os.path.realpath(args.fonts)]
    html = sys.stdin.buffer.read().decode("utf-8")
    document = weasyprint.HTML(
        string=html, base_url="file://" + root + "/", url_fetcher=folder_fetcher(folders)
    ).render()
    document.write_pdf(args.out)
    print(json.dumps({"pages": len(document.pages)}))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Exception as error:  # one line for the app's log, no trace of the note's text
        print("error: " + type(error).__name__ + ": " + " ".join(str(error).split())[:300], file=sys.stderr)
        sys.exit(1)
