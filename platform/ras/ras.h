// The remote-access service (dial-up), as the suite's programs know it from Windows:
// phone-book entries, devices, active connections, an asynchronous dial that reports every
// state change to a notifier, hang-up, status and error texts, with the platform's state
// numbers and result codes.
//
// There is no modem behind it. The service's state (phone books, devices, connections and
// the configured outcome of each dial) is one SQLite file that every process shares, so a
// link dialled by one program is listed, and can be hung up, by another:
//   $ORVA_RAS, else ras.db in the installation directory.
// The process that dials drives its dial: a worker thread moves the connection through its
// states on the configured schedule and calls the notifier after each change. A dial still
// in progress when its process ends is dropped; a connected link stays up until hung up.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orva::ras {

using DWORD = std::uint32_t;
using HRASCONN = std::uint32_t;  // 0 = no connection
using RASCONNSTATE = DWORD;

// Connection states.
inline constexpr RASCONNSTATE RASCS_OpenPort = 0;
inline constexpr RASCONNSTATE RASCS_PortOpened = 1;
inline constexpr RASCONNSTATE RASCS_ConnectDevice = 2;
inline constexpr RASCONNSTATE RASCS_DeviceConnected = 3;
inline constexpr RASCONNSTATE RASCS_Authenticate = 5;
inline constexpr RASCONNSTATE RASCS_Authenticated = 14;
inline constexpr RASCONNSTATE RASCS_Connected = 0x2000;
inline constexpr RASCONNSTATE RASCS_Disconnected = 0x2001;

// Result and error codes (system codes below 600, remote-access codes from 600 on).
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_BUFFER_TOO_SMALL = 603;
inline constexpr DWORD ERROR_DEVICE_DOES_NOT_EXIST = 608;
inline constexpr DWORD ERROR_CANNOT_OPEN_PHONEBOOK = 621;
inline constexpr DWORD ERROR_CANNOT_FIND_PHONEBOOK_ENTRY = 623;
inline constexpr DWORD ERROR_CANNOT_WRITE_PHONEBOOK = 624;
inline constexpr DWORD ERROR_INVALID_SIZE = 632;
inline constexpr DWORD ERROR_PORT_NOT_AVAILABLE = 633;
inline constexpr DWORD ERROR_LINE_BUSY = 676;
inline constexpr DWORD ERROR_NO_ANSWER = 678;
inline constexpr DWORD ERROR_NO_CARRIER = 679;
inline constexpr DWORD ERROR_NO_DIALTONE = 680;
inline constexpr DWORD ERROR_AUTHENTICATION_FAILURE = 691;

// Message number the notifier receives with every state change.
inline constexpr unsigned WM_RASDIALEVENT = 0xCCCD;

// Entry options and protocols used by the suite.
inline constexpr DWORD RASEO_IpHeaderCompression = 0x00000008;
inline constexpr DWORD RASEO_RemoteDefaultGateway = 0x00000010;
inline constexpr DWORD RASNP_Ip = 0x00000004;
inline constexpr DWORD RASFP_Ppp = 0x00000001;

struct RASCONN {
  HRASCONN hrasconn = 0;
  std::string szEntryName;
  std::string szDeviceType;
  std::string szDeviceName;
};

struct RASCONNSTATUS {
  RASCONNSTATE rasconnstate = 0;
  DWORD dwError = 0;
  std::string szDeviceType;
  std::string szDeviceName;
};

struct RASENTRYNAME {
  std::string szEntryName;
};

struct RASDEVINFO {
  std::string szDeviceType;  // "modem", "isdn", "vpn", ...
  std::string szDeviceName;
};

struct RASDIALPARAMS {
  std::string szEntryName;
  std::string szPhoneNumber;  // empty: the entry's own number
  std::string szCallbackNumber;
  std::string szUserName;
  std::string szPassword;
  std::string szDomain;
};

// A phone-book entry: the fields the suite writes and reads. IP addresses and the
// other numeric fields of the platform's record are always zero here and are not kept.
struct RASENTRY {
  DWORD dwfOptions = 0;
  DWORD dwCountryID = 0;
  DWORD dwCountryCode = 0;
  std::string szAreaCode;
  std::string szLocalPhoneNumber;
  std::vector<std::string> alternateNumbers;
  DWORD dwFrameSize = 0;
  DWORD dwfNetProtocols = 0;
  DWORD dwFramingProtocol = 0;
  std::string szScript;
  std::string szDeviceType;
  std::string szDeviceName;
};

// Called on the service's worker thread after every state change of a dial:
// (connection, WM_RASDIALEVENT, new state, error or 0, extended error or 0).
using RasDialFunc1 = std::function<void(HRASCONN, unsigned, RASCONNSTATE, DWORD, DWORD)>;

// A phone book is named by its path; "" is the default phone book.
DWORD RasEnumConnections(std::vector<RASCONN>* connections);
DWORD RasGetConnectStatus(HRASCONN handle, RASCONNSTATUS* status);  // 6 once it is gone
DWORD RasEnumEntries(std::string_view phonebook, std::vector<RASENTRYNAME>* entries);
DWORD RasEnumDevices(std::vector<RASDEVINFO>* devices);
// Fills the stored number, user, password and domain of params->szEntryName.
DWORD RasGetEntryDialParams(std::string_view phonebook, RASDIALPARAMS* params, bool* passwordSaved);
// Stores user, password and domain for params.szEntryName (removePassword: forget it).
DWORD RasSetEntryDialParams(std::string_view phonebook, const RASDIALPARAMS& params,
                            bool removePassword);
DWORD RasGetEntryProperties(std::string_view phonebook, std::string_view entry, RASENTRY* record);
// Creates the entry or replaces its properties (its stored credentials stay).
DWORD RasSetEntryProperties(std::string_view phonebook, std::string_view entry,
                            const RASENTRY& record);
DWORD RasDeleteEntry(std::string_view phonebook, std::string_view entry);
// Starts the dial and returns at once; *handle is the new connection (0 when the dial
// could not start). The first notification comes from the worker thread, never from here.
DWORD RasDial(std::string_view phonebook, const RASDIALPARAMS& params, RasDialFunc1 notifier,
              HRASCONN* handle);
// Ends the connection. Once it returns, no notification for that handle is running or
// will come, and the status of the handle answers 6.
DWORD RasHangUp(HRASCONN handle);
// Remote-access error texts (600 on); ERROR_INVALID_PARAMETER for an unknown code.
DWORD RasGetErrorString(DWORD code, std::string* text);
// System error texts (below 600); "" for an unknown code.
std::string FormatMessage(DWORD code);

// ---- Administration of the stand-in (no Windows counterpart) ----

// How one dial ends. Conecta passes through states 5 and 14 to 8192 over demoraMs; Falla
// reports error after demoraMs and stays in its last state until hung up; NoContesta
// stays in state 2 until hung up.
struct Resultado {
  enum class Accion { Conecta, Falla, NoContesta };
  Accion accion = Accion::Conecta;
  int demoraMs = 0;
  DWORD error = 0;
};

// Outcomes are looked up by key: the number as dialled, the number after its last ","
// (without the prefix), the entry name, then "*". A key holds a sequence: each dial that
// uses the key takes the next outcome, and the last one repeats.
inline constexpr std::string_view kResultadoPorDefecto = "*";

std::string archivoEstado();

// Empties the state file and puts back the defaults: one modem and a dial that connects
// after 1000 ms; no phone-book entries, no connections.
DWORD reiniciar();
DWORD fijarResultados(std::string_view clave, const std::vector<Resultado>& resultados);
DWORD quitarResultados(std::string_view clave);
struct ResultadoConfigurado {
  std::string clave;
  std::vector<Resultado> resultados;
  int usados = 0;  // dials that have already taken one of them
};
DWORD listarResultados(std::vector<ResultadoConfigurado>* lista);
DWORD agregarDispositivo(const RASDEVINFO& device);
DWORD quitarDispositivos();

// "conecta:1000", "falla:678:200", "nocontesta" (and back).
bool leerResultado(std::string_view texto, Resultado* resultado);
std::string textoResultado(const Resultado& resultado);

}  // namespace orva::ras
