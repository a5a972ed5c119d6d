#!/usr/bin/env python3
"""Sends one transaction through the ORVA connection control from Python, with ctypes.

    python3 trx.py URL SECONDS MESSAGE [LIBRARY]

LIBRARY is the path of liborva-conexiones.so.1 (default: found by the dynamic loader).
The settings store and the log are those of $ORVA_INSTALL_DIR (else the installed suite).
Prints the answer and how the send ended; exits with the same codes as the C example.
"""
import ctypes
import sys

OK = 0
DESENLACES = {0: "respuesta", 1: "sin respuesta", 2: "fallo"}


def cargar(ruta):
    lib = ctypes.CDLL(ruta)
    lib.orva_conectar_create.restype = ctypes.c_void_p
    lib.orva_conectar_destroy.argtypes = [ctypes.c_void_p]
    lib.orva_conectar_ErrNumber.argtypes = [ctypes.c_void_p]
    lib.orva_conectar_ErrNumber.restype = ctypes.c_int32
    lib.orva_conectar_ErrDescription.argtypes = [ctypes.c_void_p]
    lib.orva_conectar_ErrDescription.restype = ctypes.c_char_p
    lib.orva_conectar_set_DireccionHost.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    lib.orva_conectar_set_tiempoConec.argtypes = [ctypes.c_void_p, ctypes.c_int16]
    texto = ctypes.POINTER(ctypes.c_char)
    lib.orva_conectar_generarTrx.argtypes = [
        ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t,
        ctypes.POINTER(texto), ctypes.POINTER(ctypes.c_size_t)]
    lib.orva_conectar_Desenlace.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int)]
    lib.orva_conectar_Causa.argtypes = [
        ctypes.c_void_p, ctypes.POINTER(texto), ctypes.POINTER(ctypes.c_size_t)]
    return lib


def main(argv):
    if len(argv) not in (4, 5):
        print("usage: trx.py URL SECONDS MESSAGE [LIBRARY]", file=sys.stderr)
        return 3
    lib = cargar(argv[4] if len(argv) == 5 else "liborva-conexiones.so.1")
    c = lib.orva_conectar_create()
    if not c:
        return 3
    try:
        def comprobar(estado, que):
            if estado != OK:
                raise RuntimeError("%s: %d %s" % (que, lib.orva_conectar_ErrNumber(c),
                                                  lib.orva_conectar_ErrDescription(c).decode()))

        comprobar(lib.orva_conectar_set_DireccionHost(c, argv[1].encode()), "url")
        comprobar(lib.orva_conectar_set_tiempoConec(c, int(argv[2])), "tiempoConec")
        mensaje = argv[3].encode()
        dato, largo = ctypes.POINTER(ctypes.c_char)(), ctypes.c_size_t()
        comprobar(lib.orva_conectar_generarTrx(c, mensaje, len(mensaje), ctypes.byref(dato),
                                               ctypes.byref(largo)), "generarTrx")
        # Bytes, as they came: the answer may hold any byte.
        respuesta = ctypes.string_at(dato, largo.value)
        print("answer (%d bytes): %s" % (largo.value, respuesta.decode("latin-1")))
        desenlace = ctypes.c_int()
        comprobar(lib.orva_conectar_Desenlace(c, ctypes.byref(desenlace)), "Desenlace")
        comprobar(lib.orva_conectar_Causa(c, ctypes.byref(dato), ctypes.byref(largo)), "Causa")
        print("desenlace: %d (%s)" % (desenlace.value, DESENLACES[desenlace.value]))
        causa = ctypes.string_at(dato, largo.value).decode()
        if causa:
            print("causa: " + causa)
        return desenlace.value
    except RuntimeError as e:
        print("trx.py: error: %s" % e, file=sys.stderr)
        return 3
    finally:
        lib.orva_conectar_destroy(c)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
