# Orca writes its debug file, the tests' record of what it speaks, through a
# block buffer that holds the last lines back until more come. The tests read
# it while Orca speaks, so that file alone is written a line at a time.
import builtins
import os

_record = os.environ.get("ACIDBASE_ORCA_RECORD")
_open = builtins.open


def _open_record_by_lines(file, mode="r", buffering=-1, *args, **kwargs):
    if _record and file == _record and "w" in mode:
        buffering = 1
    return _open(file, mode, buffering, *args, **kwargs)


builtins.open = _open_record_by_lines
