// What the editor shows: captions, messages, the interface types and link options, and the
// network's addresses an installer picks from. Every text is the one the user sees.
#pragma once

#include <array>
#include <string_view>

#include "orva/despliegue.h"

namespace orva::editor::textos {

// ---- Form Principal ----
inline constexpr std::string_view kVentana = "Editor ORVA";
inline constexpr std::string_view kTitulo = "Editor de Parámetros";
inline constexpr std::string_view kVersion = "Versión : ";
inline constexpr std::string_view lblNombre = "Programa";
inline constexpr std::string_view marcoPrograma = "Datos del Programa";
inline constexpr std::string_view lblTipo = "Tipo de Interface";
inline constexpr std::string_view lblIntervalo = "Intervalo en segundos ";
inline constexpr std::string_view lblTimeOut = "Time Out en segundos";
inline constexpr std::string_view lblHost = "Host";
inline constexpr std::string_view lblPagina = "Página";
inline constexpr std::string_view lblPuerto = "Puerto";
inline constexpr std::string_view lblCantidad = "Cantidad de Terminales";
inline constexpr std::string_view lblUnidad = "Unidad";
inline constexpr std::string_view lblDirIp = "Dirección Pc Proxy";
inline constexpr std::string_view lblPort = "Port Watch Dog";
inline constexpr std::string_view chkInternet = "Internet";
inline constexpr std::string_view chkDebug = "Debug";
inline constexpr std::string_view CkLargo = "Nombre de hasta 8 Caracteres";
inline constexpr std::string_view marcoConexion = "Tipo de Conexión";
inline constexpr std::string_view marcoAmbiente = "Ambiente";
inline constexpr std::string_view marcoTerminales = "Terminales";
inline constexpr std::string_view marcoAutorizador = "Autorizador";
inline constexpr std::string_view Directorios = "Crear Terminal";
inline constexpr std::string_view Agregar = "Agregar Terminal";
inline constexpr std::string_view Eliminar = "Eliminar Terminal";
inline constexpr std::string_view cmbOk = "Grabar";
inline constexpr std::string_view Codexit = "Exit";
inline constexpr std::string_view cmdSeleccionar = "Seleccionar Directorio";
inline constexpr std::string_view marcoDirectorio = "Seleccion de directorio";
inline constexpr std::string_view cmdAceptar = "Aceptar";
inline constexpr std::string_view cmdCancelar = "Cancelar";

// Interface types, in the order of the list, and the page each fills in.
struct TipoInterface {
  std::string_view nombre;
  std::string_view pagina;  // "" for the blank entry: the page stays as it is
};
inline constexpr std::array<TipoInterface, 5> tipos = {{
    {" ", ""},
    {"HL7", "/autorizador/Authl7.asp"},
    {"Servicio Web", "/autorizador/Autweb.asp"},
    {"Adesfa", "/autorizadortrxseg/autorizador.asmx"},
    {"Farmacias", "/autorizadortrxseg/autorizador.asmx"},
}};
inline constexpr std::string_view kAdesfa = "Adesfa";
inline constexpr std::string_view kHl7 = "HL7";

// Link options (index = "tipoConexion") and the "conexion" code each stores.
struct OpcionConexion {
  std::string_view caption;
  std::string_view codigo;
};
inline constexpr std::array<OpcionConexion, 5> conexiones = {{
    {"Default", "R"},
    {"Conexión por ADSL / Internet-Lan", "A"},
    {"Conexión por Cablemodem", "C"},
    {"Conexión ISP (proveedor internet)", "I"},
    {"Conexión Internet (Proxy Orva)", "R"},
}};
inline constexpr int kOpcionDefault = 0;
inline constexpr int kOpcionProxy = 4;

// Environment options: the host each sets.
inline constexpr std::array<std::string_view, 2> optOpciones = {"Producción default",
                                                                "Test default"};

// ---- The network's addresses (the deployment profile) ----
inline constexpr std::array<std::string_view, 2> kHostAmbiente = {
    despliegue::servidorProduccion, despliegue::servidorPruebas};
// What the "Internet" box puts in: the public server, its page and port.
inline constexpr std::string_view kHostPublico = despliegue::servidorPublico;
inline constexpr std::string_view kPaginaPublica = "/Autorizador.asp";
inline constexpr std::string_view kPuertoPublico = "80";
// The local address for which the page is stored as a single blank.
inline constexpr std::string_view kHostLocal = "127.0.0.1";

// ---- Messages ----
inline constexpr std::string_view msgNombre = "Seleccione el nombre del Programa";
inline constexpr std::string_view msgHost = "Ingrese la dirección del Host";
inline constexpr std::string_view msgPuerto = "Ingrese el número del Puerto";
inline constexpr std::string_view msgTipo = "Seleccione el tipo de Interface";
inline constexpr std::string_view msgTerminal = "Debe definir al menos una Terminal";
inline constexpr std::string_view msgIntervalo = "Ingrese el intervalo";
inline constexpr std::string_view msgEliminar = "¿ Desea Eliminar una Terminal ? ";
inline constexpr std::string_view msgSeleccionar = "Debe Seleccionar la Terminal a eliminar";
inline constexpr std::string_view msgUnidad = "La Unidad seleccionada es : ";
inline constexpr std::string_view msgAgregar = "Va agregar una nueva Terminal";
inline constexpr std::string_view msgImprimir = "¿Desea Imprimir la configuracion?";
inline constexpr std::string_view msgFallas =
    "La configuración no se grabó completa. Corrija lo siguiente y vuelva a grabar:";
inline constexpr std::string_view msgNoImprimio = "No se pudo imprimir la configuración: ";
inline constexpr std::string_view tituloTerminal = "Ingrese Terminal ";

// ---- Form Terminal ----
inline constexpr std::string_view kTerminalCaption = "Ingrese PC";
inline constexpr std::string_view kTerminalPregunta = "Ingrese ID de Terminal";
inline constexpr std::string_view kTerminalOk = "Ok";
inline constexpr std::string_view kTerminalCancel = "Cancel";
inline constexpr std::string_view msgNumeroTerminal = "Ingrese el numero de Terminal";

// ---- The configuration sheet ----
inline constexpr std::string_view hojaFuente = "Times New Roman";
inline constexpr std::string_view hojaTitulo = "Parametros de Configuracion";
inline constexpr std::string_view hojaSangria = "     ";
inline constexpr std::string_view hojaPrograma = "Programa : ";
inline constexpr std::string_view hojaHost = "Direccion del Host :";
inline constexpr std::string_view hojaPuerto = "Numero de Puerto : ";
inline constexpr std::string_view hojaIntervalo = "Intervalo en segundos :";
inline constexpr std::string_view hojaTimeOut = "Time Out Vanta en segundos : ";
inline constexpr std::string_view hojaCantidad = "Cantidad de maquinas : ";
inline constexpr std::string_view hojaDirectorio = "Directorio: ";
inline constexpr std::string_view hojaEntrega =
    "Por favor, entregar este documento a Mesa de Coordinación KAPO";
// The support desk's lines, from the deployment profile; a line it leaves empty is not printed.
inline constexpr std::string_view hojaTelefono = "Teléfono: ";
inline constexpr std::string_view hojaFax = "Fax: ";

}  // namespace orva::editor::textos
