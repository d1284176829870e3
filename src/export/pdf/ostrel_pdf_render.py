"""Lays out the HTML on standard input as a PDF file with WeasyPrint.

Run by the app as: python3 -I ostrel_pdf_render.py

It loads WeasyPrint first, then reads its job from standard input: one line of JSON
{"root": render folder, "fonts": font cache, "out": PDF file}, then the HTML to its end. The app
may start it before it has a job, so that the loading is done when an export comes.

Relative addresses in the HTML name files in the render folder. The renderer reads no other file
than those of the render folder and the font cache, and nothing from the network; it runs no
script. On success it writes the PDF and prints {"pages": N} as one line. The app bounds its
memory; running out of it ends the run with exit code 3.
"""

import argparse
import errno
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


def import_weasyprint():
    """WeasyPrint, loaded without the library search it would do first.

    For each library WeasyPrint tries a few names that do not exist here before the soname that
    does; each failed name makes ctypes run ldconfig (or a compiler) to search for it, which costs
    a good part of a second. The sonames load directly, so the search is skipped; should the import
    still fail, it is tried again with the search.
    """
    import ctypes.util

    search = ctypes.util.find_library
    ctypes.util.find_library = lambda name: None
    try:
        import weasyprint
    except OSError:
        ctypes.util.find_library = search
        for module in [name for name in sys.modules if name.split(".")[0] == "weasyprint"]:
            del sys.modules[module]
        import weasyprint
    finally:
        ctypes.util.find_library = search
    return weasyprint


def keep_hints_when_subsetting():
    """Subset fonts keeping their hints and subroutines.

    WeasyPrint asks for both to be taken out of every embedded face. For the large CJK faces that
    takes longer than laying the whole document out, and saves only a few kilobytes.
    """
    from fontTools import subset

    class Options(subset.Options):
        def __init__(self, **kwargs):
            kwargs["hinting"] = True
            kwargs["desubroutinize"] = False
            super().__init__(**kwargs)

    subset.Options = Options


class OneLine(logging.Formatter):
    def format(self, record):
        return record.levelname.lower() + ": " + " ".join(record.getMessage().split())


def main():
    argparse.ArgumentParser(description=__doc__.splitlines()[0]).parse_args()

    handler = logging.StreamHandler(sys.stderr)
    handler.setFormatter(OneLine())
    logger = logging.getLogger("weasyprint")
    logger.handlers = [handler]
    logger.setLevel(logging.WARNING)
    logger.propagate = False

    weasyprint = import_weasyprint()
    keep_hints_when_subsetting()

    job = json.loads(sys.stdin.buffer.readline().decode("utf-8"))
    root = os.path.realpath(job["root"])
    folders = [root, os.path.realpath(job["fonts"])]
    html = sys.stdin.buffer.read().decode("utf-8")
    document = weasyprint.HTML(
        string=html, base_url="file://" + root + "/", url_fetcher=folder_fetcher(folders)
    ).render()
    document.write_pdf(job["out"])
    print(json.dumps({"pages": len(document.pages)}))
    return 0


OUT_OF_MEMORY = 3


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Exception as error:  # one line for the app's log, no trace of the note's text
        out_of_memory = isinstance(error, MemoryError) or getattr(error, "errno", None) == errno.ENOMEM
        try:
            print("error: " + type(error).__name__ + ": " + " ".join(str(error).split())[:300], file=sys.stderr)
        except MemoryError:
            pass
        sys.exit(OUT_OF_MEMORY if out_of_memory else 1)
