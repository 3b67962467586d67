#!/usr/bin/env python3
"""with_a11y_bus.py COMMAND [ARGS...]: runs COMMAND with an accessibility bus of its own up (the
end-to-end tests' private session bus, at-spi2-core's bus launcher and its registry), which the
program's X11 display finds on the root window and registers on; exits with COMMAND's status."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from accessibility import AccessibilityBus  # noqa: E402


def main():
    if len(sys.argv) < 2:
        sys.exit(f"usage: {sys.argv[0]} COMMAND [ARGS...]")
    with AccessibilityBus() as bus:
        sys.exit(subprocess.run(sys.argv[1:], env=bus.env).returncode)


if __name__ == "__main__":
    main()
