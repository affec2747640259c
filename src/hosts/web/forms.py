#!/usr/bin/env python3
"""The page's three forms from one build, run by the build after linking:

  forms.py page TEMPLATE ICON OUT      the page, its tab icon (a PNG) inlined
  forms.py worker SITE TEMPLATE        SITE/sw.js: the offline worker, with the
                                       site's files and their hashes
  forms.py single INDEX SCRIPT OUT     one HTML file, the script inlined
  forms.py scorm SITE PLATFORM VERSION OUT
                                       a SCORM 1.2 package of the site's page

Python because Emscripten needs it anyway, and its zipfile and hashlib make
the package and the hashes the same from one build to the next.
"""
import base64
import hashlib
import json
import re
import os
import sys
import zipfile
from xml.sax.saxutils import escape, quoteattr

# The program's script tag, whatever else it carries.
PAGE_SCRIPT = re.compile(r'<script src="acidbase\.js"[^>]*></script>')
OFFLINE_SCRIPT = '<script src="offline.js"></script>'
WORKER = 'sw.js'
# Files of the served site that only the served site has: the worker, and
# what makes it installable.
SERVED_ONLY = {WORKER, 'offline.js', 'manifest.webmanifest', 'icon-192.png', 'icon-512.png', 'icon-maskable-512.png'}
# The tab's icon, where the page's template leaves its place.
TAB_ICON = '<link rel="icon" href="data:,">'

TITLE = 'acidbase: a tutorial on acid-base disturbances'
# The self-test's score (0 to 100) that passes, for the platform and for the
# package's own script alike.
MASTERY_SCORE = 80


def read(path, mode='r'):
    with open(path, mode) as f:
        return f.read()


def write_if_changed(path, data):
    binary = isinstance(data, bytes)
    if os.path.exists(path) and read(path, 'rb' if binary else 'r') == data:
        return
    with open(path + '.new', 'wb' if binary else 'w') as f:
        f.write(data)
    os.replace(path + '.new', path)


def replace_once(text, old, new, where):
    if isinstance(old, str):
        old = re.compile(re.escape(old))
    if len(old.findall(text)) != 1:
        sys.exit(f'forms.py: {where} must hold {old.pattern} once')
    return old.sub(lambda m: new(m.group(0)) if callable(new) else new, text)


def page(template, icon, out):
    # In the page itself, so that every form has it, the one file and the
    # platform's package too, for no request of its own.
    data = base64.b64encode(read(icon, 'rb')).decode('ascii')
    text = replace_once(read(template), TAB_ICON, f'<link rel="icon" type="image/png" sizes="32x32" href="data:image/png;base64,{data}">', template)
    write_if_changed(out, text)


def worker(site, template):
    # Every file but the worker, each with its hash; the set's name is the
    # hash of them all, so a rebuild that changes any file is a new set.
    names = sorted(n for n in os.listdir(site) if n != WORKER and not n.startswith('.') and os.path.isfile(os.path.join(site, n)))
    files = {n: hashlib.sha256(read(os.path.join(site, n), 'rb')).hexdigest() for n in names}
    whole = hashlib.sha256(json.dumps(files, sort_keys=True).encode()).hexdigest()
    text = read(template)
    text = replace_once(text, "'@BUILD@'", json.dumps(whole[:16]), template)
    text = replace_once(text, "'@FILES@'", json.dumps(files, indent=2), template)
    write_if_changed(os.path.join(site, WORKER), text)


def inline(script):
    # Inside <script> an end tag or a comment opening would end or change it.
    for bad in ('</script', '<!--', '<script'):
        if bad in script.lower():
            sys.exit(f'forms.py: the script holds "{bad}" and cannot be inlined')
    return '<script>\n' + script + '\n</script>'


def single(index, script, out):
    page = read(index)
    page = replace_once(page, OFFLINE_SCRIPT + '\n', '', index)
    page = replace_once(page, PAGE_SCRIPT, inline(read(script)), index)
    write_if_changed(out, page)


def manifest(version, files):
    listed = '\n'.join(f'      <file href={quoteattr(n)}/>' for n in files)
    return f'''<?xml version="1.0" encoding="UTF-8"?>
<manifest identifier="org.acidbase.acidbase" version={quoteattr(version)}
  xmlns="http://www.imsproject.org/xsd/imscp_rootv1p1p2"
  xmlns:adlcp="http://www.adlnet.org/xsd/adlcp_rootv1p2">
  <metadata>
    <schema>ADL SCORM</schema>
    <schemaversion>1.2</schemaversion>
  </metadata>
  <organizations default="acidbase">
    <organization identifier="acidbase">
      <title>{escape(TITLE)}</title>
      <item identifier="tutorial" identifierref="page" isvisible="true">
        <title>{escape(TITLE)}</title>
        <adlcp:masteryscore>{MASTERY_SCORE}</adlcp:masteryscore>
      </item>
    </organization>
  </organizations>
  <resources>
    <resource identifier="page" type="webcontent" adlcp:scormtype="sco" href="index.html">
{listed}
    </resource>
  </resources>
</manifest>
'''


def scorm(site, platform, version, out):
    # The site's page with the platform's script before the program's, and
    # without the worker: a platform serves the package as it wants.
    page = read(os.path.join(site, 'index.html'))
    page = replace_once(page, OFFLINE_SCRIPT + '\n', '', 'index.html')
    page = replace_once(page, PAGE_SCRIPT, lambda tag: '<script src="scorm.js"></script>\n' + tag, 'index.html')
    script = replace_once(read(platform), "'@MASTERY@'", str(MASTERY_SCORE), platform)
    files = {'index.html': page.encode(), 'scorm.js': script.encode()}
    for n in sorted(os.listdir(site)):
        if n not in SERVED_ONLY and n not in files and not n.startswith('.'):
            files[n] = read(os.path.join(site, n), 'rb')
    entries = {'imsmanifest.xml': manifest(version, sorted(files)).encode()}
    entries.update(sorted(files.items()))
    tmp = out + '.new'
    with zipfile.ZipFile(tmp, 'w', zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for name, data in entries.items():
            info = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            z.writestr(info, data)
    os.replace(tmp, out)


if __name__ == '__main__':
    commands = {'page': (page, 3), 'worker': (worker, 2), 'single': (single, 3), 'scorm': (scorm, 4)}
    if len(sys.argv) < 2 or sys.argv[1] not in commands or len(sys.argv) - 2 != commands[sys.argv[1]][1]:
        sys.exit(__doc__)
    commands[sys.argv[1]][0](*sys.argv[2:])
