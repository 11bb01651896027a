"""Where the build put what the scenarios run."""

import os

BUILD_DIR = os.environ.get("REELVANE_BUILD_DIR") or os.path.abspath(
    os.path.join(os.path.dirname(__file__), "..", "..", "..", "..", "build"))
BUNDLE_DIR = os.path.join(BUILD_DIR, "bundle")
BACKEND_PROGRAM = os.path.join(BUILD_DIR, "bin", "reelvane-testbackend")
MEDIA_DIR = os.path.join(BUILD_DIR, "media")
FONTS_DIR = os.path.join(BUILD_DIR, "site-fonts")
CDN_DIR = os.path.join(BUILD_DIR, "cdn")
# Screenshots, logs and trees of each scenario are kept here.
ARTIFACTS_DIR = os.environ.get("REELVANE_E2E_ARTIFACTS") or os.path.join(BUILD_DIR, "e2e-artifacts")
# Debian's interpreter: the accessibility bindings are Debian packages.
PYTHON = "/usr/bin/python3"
