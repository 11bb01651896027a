"""Steps every walk shares: the sample account, the side menu, signing in on
the sign-in screen and choosing a profile on the chooser."""

import time

from .procs import wait_until

# The sample catalogue's account and its first profile.
SAMPLE_EMAIL, SAMPLE_PASSWORD, SAMPLE_PROFILE = "ana@reelvane.test", "ana12345", "Ana"


def settled(node, timeout=10, still_for=0.75):
    """The node once it has stopped moving (a sliding menu, a growing tile)."""
    seen = []

    def still():
        now = node.refresh().extents
        if seen and seen[-1][1] != now:
            seen.clear()
        seen.append((time.monotonic(), now))
        return seen[-1][0] - seen[0][0] >= still_for

    wait_until(still, timeout, interval=0.15, what="%r to stop moving" % (node,))
    return node


# -- the side menu ----------------------------------------------------------------
def open_menu(app, timeout=30):
    """Opens the side menu from the page's menu button; the menu."""
    app.find(role="push button", name="Menú", timeout=timeout).press()
    return app.find(name="Menú", role="dialog", timeout=15)


def menu_entry(app, name, timeout=30):
    """Opens the side menu; its entry `name` once the menu has slid in."""
    menu = open_menu(app, timeout)
    return settled(app.find(name=name, under=menu.handle, timeout=15))


# -- the profile chooser -----------------------------------------------------------
def chooser(app, timeout=30):
    """The profile chooser, once it shows."""
    return app.find(name="¿Quién está viendo?", timeout=timeout)


def profile_tile(app, name, timeout=20):
    return app.find(name=name, under=chooser(app).handle, timeout=timeout)


def choose_profile(app, name, timeout=30):
    """Taps a profile's tile on the chooser (once the store's reloads have
    stopped redrawing the tiles) and waits for the chooser to go."""
    settled(profile_tile(app, name, timeout=timeout))
    profile_tile(app, name).click()
    app.wait_gone(name="¿Quién está viendo?", timeout=20)


# -- the sign-in screen ------------------------------------------------------------
def sign_in(app, email=SAMPLE_EMAIL, password=SAMPLE_PASSWORD, profile=SAMPLE_PROFILE, timeout=30):
    """On the sign-in screen that shows: the e-mail and password, then the
    profile `profile` on the chooser (none when it is None)."""
    app.find(role="text", name="Email", timeout=timeout).set_text(email)
    app.find(role="password text", name="Contraseña", timeout=timeout).set_text(password)
    app.find(role="push button", name="Iniciar Sesión", timeout=timeout).press()
    if profile:
        choose_profile(app, profile, timeout=timeout)
