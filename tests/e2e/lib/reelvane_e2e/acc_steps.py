"""Steps of the accounts walks: signing up, the account's pages, the open
dialog, and reading what the local backend stored."""

import os
import struct
import zlib

from .procs import wait_until
from .steps import SAMPLE_EMAIL, SAMPLE_PASSWORD, menu_entry, settled, sign_in


# -- files -------------------------------------------------------------------
def write_png(path, width=64, height=64, rgb=(200, 40, 160)):
    """A small opaque PNG of one colour, written without image libraries."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    row = b"\x00" + bytes(rgb) * width
    data = (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(row * height))
            + chunk(b"IEND", b""))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    return data


# -- the backend's rows (through its control interface) -----------------------
def rows(scenario, table, query="select=*", project="catalogue"):
    """A table's rows as the backend holds them (a PostgREST query)."""
    return scenario.control.rows(project, table, query)


def wait_rows(scenario, table, predicate, query="select=*", timeout=20, what=None):
    """Waits until the table's rows satisfy predicate(rows); returns them."""
    found = []

    def check():
        found[:] = rows(scenario, table, query)
        return predicate(found)

    wait_until(check, timeout, interval=0.3, what=what or "rows of %s (%s)" % (table, query))
    return list(found)


def user_id(scenario, email, timeout=20):
    """The id of the account with that e-mail address, once it exists."""
    found = wait_until(lambda: scenario.control.sql("catalogue", "SELECT id FROM auth_users WHERE email = ?", [email]),
                       timeout, interval=0.3, what="the account %s" % email)
    return found[0][0]


# -- the sign-in screen --------------------------------------------------------
def field(app, name, timeout=15):
    """An entry field by its label; the password fields by theirs."""
    role = "password text" if "Contraseña" in name else "text"
    return app.find(role=role, name=name, timeout=timeout)


def fill(app, values, timeout=15):
    """Sets entry fields by their labels: {"Email": "...", ...}."""
    for label, text in values.items():
        field(app, label, timeout).set_text(text)


def open_auth_from_menu(app, timeout=40):
    """Home page (once it shows), side menu, "Iniciar Sesión / Registro": the
    sign-in screen."""
    app.find(name="Destacados", timeout=timeout)
    menu_entry(app, "Iniciar Sesión / Registro").click()
    return app.find(name="Iniciar Sesión", role="push button", timeout=15)


def sign_up(app, name, email, password):
    app.find(role="push button", name="Regístrate aquí").press()
    app.find(role="push button", name="Registrarse")
    fill(app, {"Nombre": name, "Email": email, "Contraseña": password, "Confirmar Contraseña": password})
    app.find(role="push button", name="Registrarse").press()


def sign_in_and_choose(app, profile, email=SAMPLE_EMAIL, password=SAMPLE_PASSWORD):
    """From the home page: the sign-in screen, the account, one profile;
    back on the home page."""
    open_auth_from_menu(app)
    sign_in(app, email, password, profile)
    app.find(name="Destacados", timeout=40)


def open_account_settings(app):
    """The side menu's profile header: the editor on the active profile."""
    menu_entry(app, "Editar perfil").click()
    return app.find(role="filler", name="Configuración de Cuenta", timeout=20)


def open_details_from_home(app, timeout=40):
    """Opens the first title of the home page's Top 10 (the window made as
    tall as the screen, so that the row shows); its title."""
    app.resize(*app.desktop.size)
    card = settled(app.find(name_re=r"^Top 1: ", timeout=timeout))
    card.click()
    app.find(role="label", name="Sinopsis", timeout=30)
    return card.name.split(": ", 1)[1]


# -- the system's open dialog --------------------------------------------------
def pick_file(app, path, timeout=20):
    """Chooses `path` in the open dialog the program shows: the path typed
    into its file-name field, then its open button."""
    dialog = app.find(role="dialog", name_re=r"^(Open|Abrir)", timeout=timeout)
    name = dialog.find(role="text", name_re=r"^(File name|Nombre)", timeout=10)
    name.focus()
    name.set_text(path)
    wait_until(lambda: name.refresh().text == path, 10, what="the path in the dialog's file-name field")
    dialog.find(role="push button", name_re=r"^(&?Open|&?Abrir)$").press()
    app.wait_gone(role="dialog", name_re=r"^(Open|Abrir)", timeout=15)
