#!/usr/bin/python3
"""Runs a program inside the parts of a systemd unit's sandbox that a
process can set up for itself, where no systemd runs as PID 1 (containers,
CI): the system call filter (SystemCallFilter=, SystemCallErrorNumber=,
SystemCallArchitectures=native, the address families of
RestrictAddressFamilies=) through libseccomp, MemoryDenyWriteExecute=
(PR_SET_MDWE), an empty CapabilityBoundingSet=, NoNewPrivileges=, UMask=
and Environment=. The groups of system calls are those systemd-analyze
lists. Mount, device and user settings are not set up here.

Usage: unit_sandbox.py UNIT PROGRAM [ARGS...]
"""
import ctypes
import errno
import os
import re
import socket
import subprocess
import sys

import seccomp

PR_CAPBSET_DROP = 24
PR_SET_NO_NEW_PRIVS = 38
PR_SET_MDWE = 65
PR_MDWE_REFUSE_EXEC_GAIN = 1


def service_settings(path):
    settings, section = [], None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line[0] in "#;":
                continue
            if line.startswith("["):
                section = line
            elif section == "[Service]" and "=" in line:
                key, value = line.split("=", 1)
                settings.append((key.strip(), value.strip()))
    return settings


def group(name, seen=None):
    """The system calls of a @group, its own groups expanded."""
    seen = seen if seen is not None else set()
    if name in seen:
        return set()
    seen.add(name)
    out = subprocess.run(["systemd-analyze", "syscall-filter", name], check=True,
                         capture_output=True, text=True).stdout
    calls = set()
    for line in out.splitlines()[1:]:
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        calls |= group(line, seen) if line.startswith("@") else {line}
    return calls


def filter_calls(values):
    """The allowed calls of SystemCallFilter= lines: an allow list, then removals."""
    allowed = None
    for value in values:
        deny = value.startswith("~")
        names = value.lstrip("~").split()
        calls = set().union(*(group(n) if n.startswith("@") else {n} for n in names))
        if allowed is None:
            if deny:
                sys.exit("unit_sandbox: a deny list alone is not emulated")
            allowed = calls
        elif deny:
            allowed -= calls
        else:
            allowed |= calls
    return allowed


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    settings = service_settings(sys.argv[1])
    values = lambda key: [v for k, v in settings if k == key]
    libc = ctypes.CDLL(None, use_errno=True)

    for value in values("Environment"):
        for item in re.findall(r'"[^"]*"|\S+', value):
            key, _, v = item.strip('"').partition("=")
            os.environ[key] = v
    for value in values("UMask"):
        os.umask(int(value, 8))
    if values("CapabilityBoundingSet") == [""]:
        for cap in range(64):
            libc.prctl(PR_CAPBSET_DROP, cap, 0, 0, 0)  # past the last one: EINVAL
    if "yes" in values("NoNewPrivileges"):
        if libc.prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0:
            sys.exit("unit_sandbox: PR_SET_NO_NEW_PRIVS refused")
    if "yes" in values("MemoryDenyWriteExecute"):
        if libc.prctl(PR_SET_MDWE, PR_MDWE_REFUSE_EXEC_GAIN, 0, 0, 0) != 0:
            sys.exit("unit_sandbox: this kernel has no PR_SET_MDWE (6.3 or later)")

    calls = filter_calls(values("SystemCallFilter"))
    if calls is not None:
        number = values("SystemCallErrorNumber")
        fail = seccomp.ERRNO(getattr(errno, number[-1])) if number else seccomp.KILL_PROCESS
        f = seccomp.SyscallFilter(defaction=fail)
        families = [getattr(socket, a) for v in values("RestrictAddressFamilies")
                    for a in v.split()]
        for call in sorted(calls):
            try:
                if call == "socket" and families:
                    for family in families:
                        f.add_rule(seccomp.ALLOW, call, seccomp.Arg(0, seccomp.EQ, family))
                else:
                    f.add_rule(seccomp.ALLOW, call)
            except (RuntimeError, ValueError, OSError):
                pass  # a call this architecture does not have
        f.load()
    os.execv(sys.argv[2], sys.argv[2:])


main()
