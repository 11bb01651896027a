"""End-to-end harness: the real bundle against the real local backend
program, driven from outside through the accessibility tree."""

from .app import App, Node
from .backend import Backend
from .bundle import make_bundle
from .desktop import Desktop
from .opener import Opener
from .procs import wait_until
from .scenario import Scenario, main
