// Error texts of the remote-access service and of the system codes it passes on, in the
// words a Spanish-language desktop shows them.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/ras/ras.h"

namespace orva::ras {
namespace {

// The texts are string literals, so the views stay valid for the whole program.
struct TextoError {
  DWORD codigo;
  std::string_view texto;
};

// System codes answered by FormatMessage. Any code not listed here gives an empty text.
constexpr TextoError kSistema[] = {
    {0, "La operación se completó correctamente."},
    {1, "Función incorrecta."},
    {2, "El sistema no puede encontrar el archivo especificado."},
    {3, "El sistema no puede encontrar la ruta especificada."},
    {5, "Acceso denegado."},
    {6, "Controlador no válido."},
    {8, "No hay suficiente almacenamiento disponible para procesar este comando."},
    {14, "No hay suficiente almacenamiento disponible para completar esta operación."},
    {21, "El dispositivo no está listo."},
    {31, "Uno de los dispositivos conectados al sistema no funciona."},
    {87, "El parámetro no es correcto."},
    {122, "El área de datos transferida a una llamada del sistema es demasiado pequeña."},
    {234, "Hay más datos disponibles."},
    {259, "No hay más datos disponibles."},
    {995,
     "La operación de E/S se anuló por una salida de subproceso o por una solicitud de "
     "aplicación."},
    {1460, "Esta operación ha finalizado porque se agotó el tiempo de espera."},
};

// Remote-access codes from 600 to 734, with gaps. RasGetErrorString searches only this table, so a
// system code such as 5 is rejected there even though FormatMessage knows it.
constexpr TextoError kAccesoRemoto[] = {
    {600, "Hay una operación pendiente."},
    {601, "Se detectó un identificador de puerto no válido."},
    {602, "El puerto especificado ya está abierto."},
    {603, "El búfer del llamador es demasiado pequeño."},
    {604, "Se especificó información incorrecta."},
    {605, "No se puede establecer la información del puerto."},
    {606, "El puerto especificado no está conectado."},
    {607, "Se detectó un evento no válido."},
    {608, "Se especificó un dispositivo que no existe."},
    {609, "Se especificó un tipo de dispositivo que no existe."},
    {610, "Se especificó un búfer no válido."},
    {611, "Se especificó una ruta que no está disponible."},
    {612, "Se especificó una ruta que no está asignada."},
    {613, "Se especificó una compresión no válida."},
    {614, "No hay suficientes búferes disponibles."},
    {615, "No se encontró el puerto especificado."},
    {616, "Hay una solicitud asincrónica pendiente."},
    {617, "El módem ya se está desconectando."},
    {618, "El puerto especificado no está abierto."},
    {619,
     "No se pudo establecer una conexión con el equipo remoto, por lo que se cerró el puerto usado "
     "para esta conexión."},
    {620, "No se encontraron extremos."},
    {621, "El sistema no puede abrir la agenda telefónica."},
    {622, "El sistema no puede cargar la agenda telefónica."},
    {623, "El sistema no pudo encontrar la entrada de la agenda telefónica para esta conexión."},
    {624, "El sistema no pudo actualizar la agenda telefónica."},
    {625, "El sistema encontró información no válida en la agenda telefónica."},
    {626, "No se puede cargar una cadena."},
    {627, "No se encuentra una clave."},
    {628, "Se cerró la conexión."},
    {629, "El equipo remoto cerró la conexión."},
    {630, "El módem se desconectó debido a un error de hardware."},
    {631, "El usuario desconectó el módem."},
    {632, "Se detectó un tamaño de estructura incorrecto."},
    {633, "El módem ya está en uso o no está configurado para marcar."},
    {634, "No se pudo registrar el equipo en la red remota."},
    {635, "Error desconocido."},
    {636, "El dispositivo conectado al puerto no es el esperado."},
    {637, "Se detectó una cadena que no se pudo convertir."},
    {638, "Se agotó el tiempo de espera de la solicitud."},
    {645, "Error interno de autenticación."},
    {646, "No se permite el inicio de sesión de la cuenta a esta hora del día."},
    {647, "La cuenta está deshabilitada."},
    {648, "La contraseña de esta cuenta expiró."},
    {649, "La cuenta no tiene permiso de acceso telefónico."},
    {650, "El servidor de acceso remoto no responde."},
    {651, "El módem informó de un error."},
    {652, "Se recibió una respuesta no reconocida del módem."},
    {660, "No se encontró el nombre del dispositivo en la configuración del módem."},
    {666, "El módem no está configurado correctamente."},
    {667, "El sistema no puede leer la configuración del módem."},
    {668, "Se perdió la conexión."},
    {669, "Se detectó un error en la línea."},
    {676, "La línea telefónica está ocupada."},
    {677, "Contestó una persona en lugar de un módem."},
    {678, "El equipo remoto no respondió."},
    {679, "El sistema no pudo detectar el portador."},
    {680, "No hay tono de marcado."},
    {691,
     "Se denegó el acceso porque el nombre de usuario o la contraseña no son válidos en el "
     "dominio."},
    {692, "Error de hardware en el módem."},
    {718, "Se agotó el tiempo de espera de una respuesta PPP válida del equipo remoto."},
    {720, "No hay protocolos de control PPP configurados."},
    {734, "Se terminó el protocolo de control de vínculos PPP."},
};

// A linear scan over a table whose size is deduced from the array; the first entry with the code
// is returned, and nullptr means the code has no text.
template <std::size_t N>
const TextoError* buscar(const TextoError (&tabla)[N], DWORD codigo) {
  for (const auto& t : tabla) {
    if (t.codigo == codigo) return &t;
  }
  return nullptr;
}

}  // namespace

// Returns a status and passes the text through the out-parameter. For example, 691 sets the text
// and gives ERROR_SUCCESS, while 2 is not a remote-access code and gives ERROR_INVALID_PARAMETER.
DWORD RasGetErrorString(DWORD code, std::string* text) {
  // Both failures return the same status and leave *text as it was, so the caller cannot tell a
  // null pointer from an unknown code.
  if (text == nullptr) return ERROR_INVALID_PARAMETER;
  const TextoError* t = buscar(kAccesoRemoto, code);
  if (t == nullptr) return ERROR_INVALID_PARAMETER;
  *text = std::string(t->texto);
  return ERROR_SUCCESS;
}

// Gives no status: because code 0 has a text, an empty result always means the code is not in the
// system table. For example, 5 gives "Acceso denegado." and 600 gives "".
std::string FormatMessage(DWORD code) {
  const TextoError* t = buscar(kSistema, code);
  return t == nullptr ? std::string() : std::string(t->texto);
}

}  // namespace orva::ras
